// The file behind a duplicate-list entry.
#include "fileops/entry_path.h"

#include <cstdio>

#include "dupes/duplist.h"

bool dup_entry_record(uint16_t entry, FileRecord* out) {
    if (entry >= dup_entry_count) return false;
    const VmHandle handle = duplist_entry(entry);
    if (handle == 0) return false;
    *out = file_record_copy(handle);
    return true;
}

int dup_entry_path(uint16_t entry, char* out) {
    out[0] = '\0';
    if (entry >= dup_entry_count) return 1;
    FileRecord rec{};
    if (!dup_entry_record(entry, &rec)) return 2;
    std::snprintf(out, ENTRY_PATH_BUF, "%s", record_full_path(&rec));
    return 0;
}

bool record_in_archive(const FileRecord& rec) {
    return file_arc_index(&rec) < FILE_NO_ARCHIVE;
}
