// Extracting and deleting the archive member behind a duplicate-list entry.
#include "fileops/archive_members.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "archive/law_programs.h"
#include "base/report.h"
#include "dupes/duplist.h"
#include "scan/members.h"
#include "scan/records.h"
#include "winlib/sound.h"

namespace {

// The entry's record, or its failure code (1 past the end, 2 a separator).
int entry_record(uint16_t entry, FileRecord* record) {
    if (entry >= dup_entry_count) return 1;
    VmHandle handle = duplist_entry(entry);
    if (handle == 0) return 2;
    *record = file_record_copy(handle);  // fetched again: the law index is read from it
    return 0;
}

int member_result(int run_result) {
    return run_result == 1 ? 4 : run_result == 0 ? 0 : 3;  // refused: as a program that cannot run
}

std::string shown_name(const FileRecord& record) {
    return std::string(record.name, strnlen(record.name, sizeof record.name - 1));
}

}  // namespace

int extract_member(uint16_t entry, char* out, const char* target_dir) {
    out[0] = '\0';
    FileRecord record{};
    if (int failed = entry_record(entry, &record)) return failed;
    status_linef("Extracting %s...", shown_name(record).c_str());
    // A copy only when the program succeeded and it is as long as the record says.
    const int run = member_extract(record, target_dir, out);
    status_line("");
    for (int k = 0; k < 3; ++k) beep(0);
    if (run == 0 && out[0] == '\0') return 3;  // the run left no copy ZEP could take
    return member_result(run);
}

int delete_member(uint16_t entry) {
    FileRecord record{};
    if (int failed = entry_record(entry, &record)) return failed;
    status_linef("Archive deleting %s...", shown_name(record).c_str());
    char archive[DIR_PATH_BUF];
    std::string member;
    bool folder = false;
    int16_t run = 2;
    // A member that is also a folder of others goes with all of them: never deleted.
    if (member_source(record, archive, &member, &folder) == 0 && !folder) {
        run = archive_delete(RUN_CAPTURED, file_arc_index(&record), archive, member.c_str());
    }
    status_line("");
    // A delete program that reports a failure has not deleted the member: the list keeps it.
    if (run == 0 && run_exit_code() != 0) return 3;
    return member_result(run);
}

CompareSide::~CompareSide() {
    if (extracted) remove_temp_file(path);
}

SideResult compare_side_prepare(uint16_t entry, const FileRecord& rec, const char* work_dir,
                                CompareSide* side) {
    if (!record_in_archive(rec)) {
        return dup_entry_file_path(entry, side->path) == 0 ? SideResult::ready
                                                           : SideResult::no_path;
    }
    char copy[PATH_BUF];
    switch (extract_member(entry, copy, work_dir)) {
        case 0:
            break;
        case 2:
            return SideResult::not_a_file;
        case 4:
            return SideResult::no_memory;
        default:
            return SideResult::extract_failed;
    }
    std::snprintf(side->path, sizeof side->path, "%s", copy);
    side->extracted = true;
    return SideResult::ready;
}
