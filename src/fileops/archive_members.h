// Members of archives in the duplicate list: extracted for reading, deleted from their
// archive, by the programs of their archive definition (output captured).
//
// Results of both: 0 the program ran (and an extraction left its copy; its report is in the
// capture file; a delete program must also end with exit code 0); 1 the entry index is not below
// dup_entry_count; 2 the entry is a group separator; 3 the program could not be run (or the
// member's real name is not known, or its name would reach the program as an option, or is
// also a folder of other members of its archive, or the extraction left no copy, or the
// extraction program failed or made a copy of another length than the member's, or the
// delete program ended with another exit code); 4 no memory to run it.
#pragma once

#include <cstdint>

#include "dupes/resolved_entry.h"
#include "fileops/entry_path.h"
#include "scan/records.h"

// Extracts entry's member into target_dir (a working directory); out (PATH_BUF bytes)
// receives the path of the copy, which the caller removes with remove_temp_file.
int extract_member(DupIndex entry, char* out, const char* target_dir);
int delete_member(DupIndex entry);
// The same for a file resolved already (an entry that is no member gives 3).
int extract_resolved(const ResolvedFile& file, char* out, const char* target_dir);
int delete_resolved(const ResolvedFile& file);

// One file of a compare: the path to open, and whether it is an extracted copy of an
// archive member, which goes again on every way out of the command.
struct CompareSide {
    char path[ENTRY_PATH_BUF] = "";
    bool extracted = false;
    CompareSide() = default;
    CompareSide(const CompareSide&) = delete;
    CompareSide& operator=(const CompareSide&) = delete;
    ~CompareSide();
};

// Results of compare_side_prepare.
enum class SideResult { ready, not_a_file, no_memory, extract_failed, no_path };

// Makes the file ready to be opened: a plain file by the path it has now (the very file
// the scan saw, entry_path.h), a member extracted into work_dir first.
SideResult compare_side_prepare(const ResolvedFile& file, const char* work_dir, CompareSide* side);
