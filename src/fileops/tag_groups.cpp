// G: every file but one of each group tagged; the totals of the tagged files.
#include "fileops/tag_groups.h"

#include <cstdio>
#include <string>

#include "base/formats.h"
#include "base/report.h"
#include "dupes/duplist.h"
#include "dupes/hard_links.h"
#include "fileops/tags.h"
#include "scan/records.h"

namespace {

// Sets or clears the tag of the entry's file; keeps tagged_count right.
void set_tag(uint16_t entry, bool tag) {
    const VmHandle handle = duplist_entry(entry);
    auto* rec = static_cast<FileRecord*>(vm_fetch(file_store, handle));
    if (rec == nullptr || ((rec->flags & FILE_TAGGED) != 0) == tag) return;
    rec->flags = tag ? uint16_t(rec->flags | FILE_TAGGED) : uint16_t(rec->flags & ~FILE_TAGGED);
    vm_mark_dirty(file_store, handle);
    if (tag) {
        tagged_count++;
    } else if (tagged_count > 0) {
        tagged_count--;
    }
}

}  // namespace

TaggedTotals tagged_totals() {
    TaggedTotals totals;
    for (uint32_t k = 0; k < dup_entry_count; k++) {
        const VmHandle handle = duplist_entry(uint16_t(k));
        if (handle == 0) continue;
        const FileRecord rec = file_record_copy(handle);
        if ((rec.flags & FILE_TAGGED) == 0) continue;
        totals.files++;
        totals.bytes += file_length(&rec);
    }
    return totals;
}

void tagged_totals_text(char* buffer, size_t size) {
    const TaggedTotals totals = tagged_totals();
    const std::string files = format_long_commas(totals.files);
    (void)std::snprintf(buffer, size, TAGGED_TOTALS_TEXT, files.c_str(),
                        totals.files == 1 ? "" : "s", format_long_commas(totals.bytes));
}

int tag_groups() {
    if (dup_entry_count == 0) {
        msg_box(NO_DUPLICATES_TEXT);
        return 0;
    }
    for (uint32_t k = 0; k < dup_entry_count;) {
        if (duplist_entry(uint16_t(k)) == 0) {
            k++;
            continue;
        }
        uint16_t first = 0;
        uint16_t end = 0;
        dup_group_bounds(uint16_t(k), &first, &end);
        const bool keep_drives = dup_group_has_keep(first, end);
        for (uint16_t e = first; e < end; e++) {
            const bool kept = keep_drives ? dup_entry_on_keep_drive(e) : e == first;
            set_tag(e, !kept);
        }
        k = end;
    }
    return 1;
}

void tagged_totals_show() {
    char text[96];
    tagged_totals_text(text, sizeof text);
    status_line(text);
}
