// Binary compare: the marked file against the file under the cursor, byte by byte.
//
// binary_compare returns a result code (BC_*); binary_compare_text gives the message the
// duplicate window shows for it (nullptr for a code outside the table). Nothing in the
// list, the counters or the files changes, and the mark stays.
// Files inside archives cannot be extracted yet: they fail as a failed extraction does.
#pragma once

#include <cstdint>

#include "dupes/duplist.h"

enum BinaryCompareResult : int {
    BC_SAME = 0,
    BC_NOT_EQUAL = 1,
    BC_NOT_A_FILE = 2,
    BC_EXTRACT_MARKED = 3,
    BC_EXTRACT_CURRENT = 4,
    BC_NO_MEMORY = 5,
    BC_NOTHING_MARKED = 6,
    BC_ITSELF = 7,
    BC_SIZES_DIFFER = 8,
    BC_OPEN_MARKED = 9,
    BC_OPEN_CURRENT = 10,
    BC_EMPTY_LIST = 11,
};

int binary_compare(DupIndex marked, DupIndex current);
const char* binary_compare_text(int code);
