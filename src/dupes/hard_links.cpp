// Hard links in the duplicate list and the bytes a clean-up of a group frees.
#include "dupes/hard_links.h"

#include <algorithm>
#include <vector>

#include "dupes/duplist.h"
#include "scan/drives.h"
#include "scan/file_ids.h"
#include "scan/records.h"
#include "scan/scan.h"

void dup_group_bounds(DupIndex entry, DupIndex* first, DupIndex* end) {
    DupIndex a = entry;
    while (a > 0 && duplist_entry(DupIndex(a - 1)) != 0) a--;
    DupIndex b = entry;
    while (b < dup_entry_count && duplist_entry(b) != 0) b++;
    *first = a;
    *end = b;
}

bool dup_entry_on_keep_drive(DupIndex entry) {
    if (keep_drive_mask() == 0 || entry >= dup_entry_count) return false;
    const VmHandle h = duplist_entry(entry);
    if (h == 0) return false;
    const FileRecord r = file_record_copy(h);
    return drive_is_keep(file_drive(&r));
}

bool dup_group_has_keep(DupIndex first, DupIndex end) {
    if (keep_drive_mask() == 0) return false;
    for (DupIndex k = first; k < end; k++) {
        if (dup_entry_on_keep_drive(k)) return true;
    }
    return false;
}

int32_t dup_link_of(DupIndex entry) {
    if (entry >= dup_entry_count) return -1;
    const VmHandle h = duplist_entry(entry);
    // A file of one name is nobody's other name, unless a mount bound it onto another
    // name: most lines end here.
    if (h == 0 || (file_links_of(h) < 2 && !scan_saw_file_mounts())) return -1;
    DosFileId id{};
    if (!file_id_of(h, &id)) return -1;
    DupIndex first = 0;
    DupIndex end = 0;
    dup_group_bounds(entry, &first, &end);
    for (DupIndex k = first; k < entry; k++) {
        DosFileId other{};
        if (file_id_of(duplist_entry(k), &other) && other.dev == id.dev && other.ino == id.ino) {
            return k;
        }
    }
    return -1;
}

void ReclaimTally::add(uint64_t dev, uint64_t ino, uint32_t links, uint64_t size,
                       bool on_keep_drive) {
    const bool first = !started_;
    started_ = true;
    any_keep_ = any_keep_ || on_keep_drive;
    // A file of one name is nobody's other name unless a mount bound it onto another name.
    if (ino == 0 || (links < 2 && !scan_saw_file_mounts())) {
        if (!first) not_first_ += size;
        if (!on_keep_drive) not_on_keep_ += size;
        return;
    }
    names_.push_back(Name{dev, ino, size, links, on_keep_drive, first});
}

uint64_t ReclaimTally::total() {
    // The files kept are those on keep drives, or without any the group's first file.
    const bool keep_drives = any_keep_;
    uint64_t freed = keep_drives ? not_on_keep_ : not_first_;
    std::sort(names_.begin(), names_.end(), [](const Name& a, const Name& b) {
        return a.dev != b.dev ? a.dev < b.dev : a.ino < b.ino;
    });
    for (size_t i = 0; i < names_.size();) {
        size_t j = i + 1;
        while (j < names_.size() && names_[j].dev == names_[i].dev &&
               names_[j].ino == names_[i].ino) {
            j++;
        }
        bool kept = false;
        for (size_t n = i; n < j; n++)
            kept = kept || (keep_drives ? names_[n].on_keep : names_[n].first);
        // A file with names outside the group stays on disk when its names here go.
        const uint32_t links = names_[i].links > 0 ? names_[i].links : 1;
        if (!kept && j - i >= links) freed += names_[i].size;
        i = j;
    }
    *this = ReclaimTally{};
    return freed;
}

uint64_t dup_group_reclaimable(DupIndex first, DupIndex end) {
    ReclaimTally tally;
    for (DupIndex k = first; k < end; k++) {
        const VmHandle h = duplist_entry(k);
        if (h == 0) continue;
        const FileRecord r = file_record_copy(h);
        DosFileId id{};
        if (file_arc_index(&r) != FILE_NO_ARCHIVE || !file_id_of(h, &id)) id = DosFileId{};
        tally.add(id.dev, id.ino, file_links_of(h), file_length(&r), drive_is_keep(file_drive(&r)));
    }
    return tally.total();
}
