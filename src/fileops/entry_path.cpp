// The file behind a duplicate-list entry.
#include "fileops/entry_path.h"

#include <cstdio>
#include <string>

#include "dos/dos.h"
#include "dupes/duplist.h"
#include "scan/file_ids.h"
#include "scan/host_names.h"

// On false, *out is left untouched. Handle 0 marks a group separator.
bool dup_entry_record(DupIndex entry, FileRecord* out) {
    if (entry >= dup_entry_count) return false;
    const VmHandle handle = duplist_entry(entry);
    if (handle == 0) return false;
    *out = file_record_copy(handle);
    return true;
}

int dup_entry_path(DupIndex entry, char* out) {
    // Cleared first, so a failed call leaves an empty string and not old text.
    out[0] = '\0';
    if (entry >= dup_entry_count) return 1;
    FileRecord rec{};
    if (!dup_entry_record(entry, &rec)) return 2;
    std::snprintf(out, ENTRY_PATH_BUF, "%s", record_full_path(&rec));
    return 0;
}

// Results 1 and 2 come straight from dup_entry_path. A member, or a file without an identity,
// keeps that path and returns 0 unchecked; on 3, out still holds the path that was looked for.
int dup_entry_file_path(DupIndex entry, char* out) {
    if (int failed = dup_entry_path(entry, out)) return failed;
    FileRecord rec{};
    DosFileId id{};
    if (!dup_entry_record(entry, &rec) || record_in_archive(rec) ||
        !file_id_of(duplist_entry(entry), &id)) {
        return 0;
    }
    std::string now;
    if (locate_record_file(duplist_entry(entry), out, id, &now) != 0) return 3;
    std::snprintf(out, ENTRY_PATH_BUF, "%s", now.c_str());
    return 0;
}

int locate_record_file(VmHandle record, const char* path, const DosFileId& id, std::string* now) {
    std::string host;
    // Binding the known host path comes first because it spares the search that dos_locate_file
    // makes.
    if (record_host_path(record, &host) && dos_bind_file(path, host, id) == 0) {
        *now = path;
        return 0;
    }
    return dos_locate_file(path, id, now);
}

// *now starts as the DOS path and changes only when the search finds the file, so it is usable
// whatever is returned.
int locate_resolved(const ResolvedFile& file, std::string* now) {
    *now = file.dos_path;
    if (file.member || !file.id.known()) return 0;
    if (!file.host_path.empty() &&
        dos_bind_file(file.dos_path.c_str(), file.host_path, file.id) == 0)
        return 0;
    std::string found;
    const int where = dos_locate_file(file.dos_path.c_str(), file.id, &found);
    if (where == 0) *now = found;
    return where;
}

// Archive indexes lie below FILE_NO_ARCHIVE; a loose file's does not.
bool record_in_archive(const FileRecord& rec) {
    return file_arc_index(&rec) < FILE_NO_ARCHIVE;
}
