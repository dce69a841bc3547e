// The file behind a duplicate-list entry.
//
// dup_entry_path writes the full path of an entry's file (its directory's path and its
// name) into out, which holds ENTRY_PATH_BUF bytes: 0 done; 1 the index is not below
// dup_entry_count; 2 the entry is a group separator. For a file inside an archive the path
// names the member under the archive's directory record, which nothing on disk answers to.
//
// dup_entry_record copies the FileRecord of a file entry (false for a separator or an
// index past the end); the copy outlives the next store access.
#pragma once

#include <cstdint>
#include <string>

#include "dos/dos.h"
#include "dupes/resolved_entry.h"
#include "scan/records.h"

inline constexpr int ENTRY_PATH_BUF = DIR_PATH_BUF + 13;

int dup_entry_path(DupIndex entry, char* out);
// The path of the very file the scan found for an entry, to open it: as dup_entry_path,
// but a plain file is looked for by its identity under its name (its 8.3 form may have
// changed since, as names it clashed with came or went), and 3 when it is not there (gone,
// or another file has its name now). A member's path is dup_entry_path's.
int dup_entry_file_path(DupIndex entry, char* out);
bool dup_entry_record(DupIndex entry, FileRecord* out);
// Where the plain file of FileRecord handle record, of identity id, is now, as
// dos_locate_file answers for path: but first at the host path the scan kept for it, and
// when that is still the file, path is bound to it (dos_bind_file) and no directory is
// read, neither here nor by the commands that then open, examine or delete path.
int locate_record_file(VmHandle record, const char* path, const DosFileId& id, std::string* now);
// Where the plain file of a resolved entry is now, found by its identity as
// locate_record_file finds it: 0 found (*now its path); 1 another file has its name; -1
// it is gone. A file without an identity is taken at its DOS path.
int locate_resolved(const ResolvedFile& file, std::string* now);
// True for a file entry that lies inside an archive.
bool record_in_archive(const FileRecord& rec);
