// Binary compare of the marked file and the current file.
#include "fileops/binary_compare.h"

#include <cstdio>

#include "archive/law_programs.h"
#include "base/globals.h"
#include "dos/dos.h"
#include "dupes/duplist.h"
#include "dupes/grouping.h"
#include "fileops/archive_members.h"
#include "fileops/entry_path.h"
#include "fileops/tags.h"

namespace {

constexpr const char* RESULT_TEXTS[] = {
    "Files are the same.",
    "Files are not equal.",
    NOT_A_FILE_TEXT,
    "Problem extracting marked file.",
    "Problem extracting current file.",
    "Not enough memory.",
    "No file is marked.",
    "Why compare a file to itself ?",
    "Different size files can't be the same.",
    "Can't open marked file.",
    "Can't open current file.",
    NO_DUPLICATES_TEXT,
};

// A side's result as the command's code (-1: ready).
int side_code(SideResult r, int extract_failed, int path_failed) {
    switch (r) {
        case SideResult::ready:
            return -1;
        case SideResult::not_a_file:
            return BC_NOT_A_FILE;
        case SideResult::no_memory:
            return BC_NO_MEMORY;
        case SideResult::extract_failed:
            return extract_failed;
        case SideResult::no_path:
            break;
    }
    return path_failed;
}

}  // namespace

int binary_compare(DupIndex marked, DupIndex current) {
    if (dup_entry_count == 0) return BC_EMPTY_LIST;
    if (mark_is_none(marked)) return BC_NOTHING_MARKED;
    if (marked == current) return BC_ITSELF;
    ResolvedFile cur;
    ResolvedFile mark;
    if (!dup_resolve(current, &cur) || !dup_resolve(marked, &mark)) return BC_NOT_A_FILE;
    if (mark.length() != cur.length()) return BC_SIZES_DIFFER;

    CompareSide mark_side;
    CompareSide cur_side;
    int code = side_code(compare_side_prepare(mark, work_dir_1, &mark_side), BC_EXTRACT_MARKED,
                         BC_OPEN_MARKED);
    if (code >= 0) return code;
    code = side_code(compare_side_prepare(cur, work_dir_2, &cur_side), BC_EXTRACT_CURRENT,
                     BC_OPEN_CURRENT);
    if (code >= 0) return code;

    const DosHandle a = dos_open(mark_side.path, DOS_OPEN_READ);
    if (a < 0) return BC_OPEN_MARKED;
    const DosHandle b = dos_open(cur_side.path, DOS_OPEN_READ);
    if (b < 0) {
        (void)dos_close(a);
        return BC_OPEN_CURRENT;
    }
    const int equal = compare_open_files(a, b);
    (void)dos_close(a);
    (void)dos_close(b);
    if (equal == 1) return BC_SAME;
    return compare_status == 2 ? BC_NO_MEMORY : BC_NOT_EQUAL;
}

const char* binary_compare_text(int code) {
    constexpr int count = int(sizeof RESULT_TEXTS / sizeof RESULT_TEXTS[0]);
    return code >= 0 && code < count ? RESULT_TEXTS[code] : nullptr;
}
