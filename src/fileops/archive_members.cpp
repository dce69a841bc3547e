// Extracting and deleting the archive member behind a duplicate-list entry.
#include "fileops/archive_members.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "archive/law_programs.h"
#include "base/report.h"
#include "dupes/duplist.h"
#include "dupes/resolved_entry.h"
#include "scan/members.h"
#include "scan/records.h"
#include "winlib/sound.h"

namespace {

int member_result(int run_result) {
    return run_result == 1 ? 4 : run_result == 0 ? 0 : 3;  // refused: as a program that cannot run
}

// The length is capped one short of the field, so a name that fills it without a terminator is not
// read past its end.
std::string shown_name(const FileRecord& record) {
    return std::string(record.name, strnlen(record.name, sizeof record.name - 1));
}

// The entry resolved, or its failure code (1 past the end, 2 a separator).
int resolve_entry(DupIndex entry, ResolvedFile* file) {
    if (entry >= dup_entry_count) return 1;
    return dup_resolve(entry, file) ? 0 : 2;
}

}  // namespace

int extract_resolved(const ResolvedFile& file, char* out, const char* target_dir) {
    out[0] = '\0';
    status_linef("Extracting %s...", shown_name(file.record).c_str());
    int run = 2;
    if (!file.member || !file.member_known) {
        run = 2;
    } else if (file.member_is_folder) {
        run = MEMBER_ALSO_FOLDER;
    } else {
        // A copy only when the program succeeded and it is as long as the record says.
        run = archive_extract(RUN_CAPTURED, file.law, file.archive_dos.c_str(),
                              file.member_name.c_str(), file.length(), target_dir, out);
    }
    status_line("");
    for (int k = 0; k < 3; ++k) beep(0);
    if (run == 0 && out[0] == '\0') return 3;  // the run left no copy ZEP could take
    return member_result(run);
}

int extract_member(DupIndex entry, char* out, const char* target_dir) {
    out[0] = '\0';
    ResolvedFile file;
    if (int failed = resolve_entry(entry, &file)) return failed;
    return extract_resolved(file, out, target_dir);
}

int delete_resolved(const ResolvedFile& file) {
    status_linef("Archive deleting %s...", shown_name(file.record).c_str());
    int16_t run = 2;
    // A member that is also a folder of others goes with all of them: never deleted.
    if (file.member && file.member_known && !file.member_is_folder) {
        run = archive_delete(RUN_CAPTURED, file.law, file.archive_dos.c_str(),
                             file.member_name.c_str());
    }
    status_line("");
    // A delete program that reports a failure has not deleted the member: the list keeps it.
    if (run == 0 && run_exit_code() != 0) return 3;
    return member_result(run);
}

int delete_member(DupIndex entry) {
    ResolvedFile file;
    if (int failed = resolve_entry(entry, &file)) return failed;
    return delete_resolved(file);
}

// Only an extracted copy is removed. For a plain file the flag stays false, because path then
// names the user's own file.
CompareSide::~CompareSide() {
    if (extracted) remove_temp_file(path);
}

SideResult compare_side_prepare(const ResolvedFile& file, const char* work_dir, CompareSide* side) {
    if (!file.member) {
        std::string now;
        if (locate_resolved(file, &now) != 0) return SideResult::no_path;
        std::snprintf(side->path, sizeof side->path, "%s", now.c_str());
        return SideResult::ready;
    }
    char copy[PATH_BUF];
    switch (extract_resolved(file, copy, work_dir)) {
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
