// The view command: resolve a duplicate-list entry to its file and show it in the viewer.
#include "fileops/view_cmd.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "archive/law_programs.h"
#include "base/globals.h"
#include "base/report.h"
#include "dupes/duplist.h"
#include "fileops/archive_members.h"
#include "fileops/entry_path.h"
#include "scan/records.h"
#include "viewer/viewer.h"

namespace {

constexpr const char* EMPTY_LIST = "No duplicate files in list.  Function cancelled.";
constexpr const char* NOT_A_FILE = "That's not a file !";
constexpr const char* CANT_EXTRACT = "Can't extract that file.";
constexpr const char* OUT_OF_MEMORY = "Out of memory.";

// Indexed by the viewer's result minus one.
constexpr const char* VIEWER_MESSAGES[] = {
    "The viewer needs about 16k more memory",
    "The viewer couldn't open that file",
    "Why view a file of 0 length ?",
};

}  // namespace

void view_command(DupIndex entry) {
    if (entry >= dup_entry_count) {
        msg_box(EMPTY_LIST);
        return;
    }
    ResolvedFile file;
    if (!dup_resolve(entry, &file)) {
        msg_box(NOT_A_FILE);
        return;
    }
    char path[ENTRY_PATH_BUF];
    const bool member = file.member;
    if (member) {
        // An archive member is viewed as its extracted copy, which goes again afterwards.
        switch (extract_resolved(file, path, work_dir_1)) {
            case 0:
                break;
            case 4:
                msg_box(OUT_OF_MEMORY);
                return;
            default:
                msg_box(CANT_EXTRACT);
                return;
        }
    } else {
        std::string now;
        if (locate_resolved(file, &now) != 0) {
            msg_box(VIEWER_MESSAGES[VIEW_CANT_OPEN - 1]);  // not the scan's file any more
            return;
        }
        std::snprintf(path, sizeof path, "%s", now.c_str());
    }
    const int16_t result = view_file(path);
    if (member) remove_temp_file(path);
    if (result >= VIEW_NO_MEMORY && result <= VIEW_EMPTY) msg_box(VIEWER_MESSAGES[result - 1]);
}
