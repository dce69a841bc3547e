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

uint64_t dup_group_reclaimable(DupIndex first, DupIndex end) {
    struct Name {
        uint64_t dev;
        uint64_t ino;  // 0: no identity (a member), a file of its own
        uint64_t size;
        uint32_t links;
        bool kept;
    };
    // Only files that may have another name here are held and sorted: a group of a
    // million files of one name each is counted as it is read, in no memory.
    std::vector<Name> names;
    uint64_t freed = 0;
    const bool keep_drives = dup_group_has_keep(first, end);
    const bool mounts = scan_saw_file_mounts();
    for (DupIndex k = first; k < end; k++) {
        const VmHandle h = duplist_entry(k);
        if (h == 0) continue;
        const FileRecord r = file_record_copy(h);
        const bool kept = keep_drives ? drive_is_keep(file_drive(&r)) : k == first;
        DosFileId id{};
        if (file_arc_index(&r) != FILE_NO_ARCHIVE || !file_id_of(h, &id)) id = DosFileId{};
        const uint32_t links = file_links_of(h);
        if (id.ino == 0 || (links < 2 && !mounts)) {
            if (!kept) freed += file_length(&r);
            continue;
        }
        names.push_back(Name{id.dev, id.ino, file_length(&r), links, kept});
    }
    std::sort(names.begin(), names.end(), [](const Name& a, const Name& b) {
        return a.dev != b.dev ? a.dev < b.dev : a.ino < b.ino;
    });
    for (size_t i = 0; i < names.size();) {
        size_t j = i + 1;
        if (names[i].ino != 0) {
            while (j < names.size() && names[j].dev == names[i].dev &&
                   names[j].ino == names[i].ino) {
                j++;
            }
        }
        bool kept = false;
        for (size_t n = i; n < j; n++) kept = kept || names[n].kept;
        // A file with names outside the group stays on disk when its names here go.
        const uint32_t links = names[i].links > 0 ? names[i].links : 1;
        if (!kept && (names[i].ino == 0 || j - i >= links)) freed += names[i].size;
        i = j;
    }
    return freed;
}
