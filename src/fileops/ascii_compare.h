// The external compare ("Perform Ascii Compare", key F): the compare program of the
// compare-program settings runs on the marked file and the current file with its output
// captured, and the captured report is shown in the file viewer.
//
// Contract:
// - The program gets exactly two arguments, the two files' host paths: marked first when
//   the order word of the settings is positive (parameters that name %1 before %2), the
//   current file first otherwise (a fresh configuration has order 0). The parameter text
//   only sets the order.
// - Archive members are extracted first (marked into work_dir_1, current into
//   work_dir_2); every copy is removed before the command returns.
// - Results (AC_*) and their messages: ascii_compare_text (nullptr for 0 and 9).
#pragma once

#include <cstdint>

#include "dupes/duplist.h"

enum AsciiCompareResult : int {
    AC_SHOWN = 0,
    AC_NOT_A_FILE = 2,
    AC_EXTRACT_MARKED = 3,
    AC_EXTRACT_CURRENT = 4,
    AC_NO_MEMORY = 5,
    AC_NOTHING_MARKED = 6,
    AC_ITSELF = 7,
    AC_NO_PATH = 9,
    AC_EMPTY_LIST = 11,
    AC_NO_RESULTS = 12,
    AC_CANT_RUN = 13,
};

int ascii_compare(DupIndex marked, DupIndex current);
const char* ascii_compare_text(int code);
