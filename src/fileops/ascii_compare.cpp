// The external compare of the marked file and the current file.
#include "fileops/ascii_compare.h"

#include <cstdio>
#include <new>
#include <string>

#include "archive/law_programs.h"
#include "archive/laws.h"
#include "archive/runner.h"
#include "base/globals.h"
#include "base/report.h"
#include "base/settings.h"
#include "dupes/duplist.h"
#include "fileops/archive_members.h"
#include "fileops/entry_path.h"
#include "fileops/tags.h"
#include "viewer/viewer.h"
#include "winlib/video.h"

namespace {

// A side's result as the command's code (-1: ready).
int side_code(SideResult r, int extract_failed) {
    switch (r) {
        case SideResult::ready:
            return -1;
        case SideResult::not_a_file:
            return AC_NOT_A_FILE;
        case SideResult::no_memory:
            return AC_NO_MEMORY;
        case SideResult::extract_failed:
            return extract_failed;
        case SideResult::no_path:
            break;
    }
    // Only no_path breaks out of the switch to get here. Its code, 9, has no text in
    // ascii_compare_text.
    return AC_NO_PATH;
}

}  // namespace

// The cheap checks come first, so an empty list, a missing mark or a file compared with itself
// ends the command before anything is resolved or extracted.
int ascii_compare(DupIndex marked, DupIndex current) {
    if (dup_entry_count == 0) return AC_EMPTY_LIST;
    if (mark_is_none(marked)) return AC_NOTHING_MARKED;
    if (marked == current) return AC_ITSELF;
    ResolvedFile mark;
    ResolvedFile cur;
    if (!dup_resolve(current, &cur) || !dup_resolve(marked, &mark)) return AC_NOT_A_FILE;

    // The destructors of a and b remove extracted copies on every return below, so both must stay
    // in scope until the program has run.
    CompareSide a;
    CompareSide b;
    int code = side_code(compare_side_prepare(mark, work_dir_1, &a), AC_EXTRACT_MARKED);
    if (code >= 0) return code;
    // The second working directory keeps this copy apart from the marked one, even when both
    // members have the same name.
    code = side_code(compare_side_prepare(cur, work_dir_2, &b), AC_EXTRACT_CURRENT);
    if (code >= 0) return code;

    status_line("Performing FC.EXE...");
    uint16_t* saved = nullptr;
    if (settings().compare_law.compare_screen_save == 1) {
        // If this allocation fails, the compare still runs and the screen is simply not put back.
        saved = new (std::nothrow) uint16_t[SCREEN_COLUMNS * SCREEN_ROWS];
        if (saved != nullptr) video_get_rect(1, 1, SCREEN_COLUMNS, SCREEN_ROWS, saved);
    }
    // With compare_order 1 the marked file is the first argument; with 0 or a negative value the
    // current file is.
    std::string first = run_host_path(settings().compare_law.compare_order > 0 ? a.path : b.path);
    std::string second = run_host_path(settings().compare_law.compare_order > 0 ? b.path : a.path);
    // The array borrows the text of first and second, so both strings must outlive the run.
    const char* args[] = {first.c_str(), second.c_str(), nullptr};
    int16_t run = run_program(RUN_CAPTURED, settings().compare_law.compare_program, args, true);
    // The picture was taken after the status message was set, so it is put back before the status
    // line is cleared.
    if (saved != nullptr) {
        video_put_rect(1, 1, SCREEN_COLUMNS, SCREEN_ROWS, saved);
        cursor_refresh();
        delete[] saved;
    }
    status_line("");
    if (run == 1) return AC_NO_MEMORY;
    if (run == 2) return AC_CANT_RUN;
    // Any run result other than 1 or 2 leads here, and the captured output decides the outcome.
    switch (view_file(capture_path)) {
        case VIEW_OK:
            return AC_SHOWN;
        case VIEW_NO_MEMORY:
            return AC_NO_MEMORY;
        default:
            return AC_NO_RESULTS;
    }
}

const char* ascii_compare_text(int code) {
    switch (code) {
        case AC_NOT_A_FILE:
            return NOT_A_FILE_TEXT;
        case AC_EXTRACT_MARKED:
            return "Problem extracting marked file.";
        case AC_EXTRACT_CURRENT:
            return "Problem extracting current file.";
        case AC_NO_MEMORY:
            return "Not enough memory.";
        case AC_NOTHING_MARKED:
            return "No file is marked.";
        case AC_ITSELF:
            return "Why compare a file to itself ?";
        case AC_EMPTY_LIST:
            return NO_DUPLICATES_TEXT;
        case AC_NO_RESULTS:
            return "FC.EXE produced no results.";
        case AC_CANT_RUN:
            return "Problem running FC.EXE. Check FC.EXE Laws under setup.";
        default:
            return nullptr;
    }
}
