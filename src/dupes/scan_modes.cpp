// The table of scan modes.
#include "dupes/scan_modes.h"

#include <cctype>
#include <cstring>

#include "dupes/grouping.h"
#include "dupes/sort.h"

static_assert(SCAN_NAME == 0, "scan_mode starts as 0, the first row");

void group_by_alias() {
    sort_index_by_length();
    if (!abort_requested) group_by_contents();
}

// clang-format off
const ScanModeRow SCAN_MODES[SCAN_MODE_COUNT] = {
    {0,  "NAME",   "File Name",        "NAME",   "Duplicates found by comparison of file NAMES.",                       "name",   12, group_by_name,   false},
    {1,  "LENGTH", "File Length",      "LENGTH", "Duplicates found by comparison of file LENGTHS.",                     "length", 0,  group_by_length, false},
    {2,  "ALIAS",  "File Content",     "ALIAS",  "Duplicates found by comparison of contents using ALIAS mode.",        "alias",  0,  group_by_alias,  true},
    {3,  "NAME 1", "First 1 Letter",   "N1",     "Duplicates found by comparison of first 1 letter(s) in the NAME.",  "n1",     1,  group_by_name,   false},
    {4,  "NAME 2", "First 2 Letters",  "N2",     "Duplicates found by comparison of first 2 letter(s) in the NAME.",  "n2",     2,  group_by_name,   false},
    {5,  "NAME 3", "First 3 Letters",  "N3",     "Duplicates found by comparison of first 3 letter(s) in the NAME.",  "n3",     3,  group_by_name,   false},
    {6,  "NAME 4", "First 4 Letters",  "N4",     "Duplicates found by comparison of first 4 letter(s) in the NAME.",  "n4",     4,  group_by_name,   false},
    {7,  "NAME 5", "First 5 Letters",  "N5",     "Duplicates found by comparison of first 5 letter(s) in the NAME.",  "n5",     5,  group_by_name,   false},
    {8,  "NAME 6", "First 6 Letters",  "N6",     "Duplicates found by comparison of first 6 letter(s) in the NAME.",  "n6",     6,  group_by_name,   false},
    {9,  "NAME 7", "First 7 Letters",  "N7",     "Duplicates found by comparison of first 7 letter(s) in the NAME.",  "n7",     7,  group_by_name,   false},
    {10, "NAME 8", "First 8 Letters",  "N8",     "Duplicates found by comparison of first 8 letter(s) in the NAME.",  "n8",     8,  group_by_name,   false},
    {11, "NAME 9", "First 9 Letters",  "N9",     "Duplicates found by comparison of first 9 letter(s) in the NAME.",  "n9",     9,  group_by_name,   false},
    {12, "NAME10", "First 10 Letters", "N10",    "Duplicates found by comparison of first 10 letter(s) in the NAME.", "n10",    10, group_by_name,   false},
    {13, "NAME11", "First 11 Letters", "N11",    "Duplicates found by comparison of first 11 letter(s) in the NAME.", "n11",    11, group_by_name,   false},
};
// clang-format on

const ScanModeRow* scan_mode_find(ScanMode mode) {
    if (mode < 0 || mode >= SCAN_MODE_COUNT) return nullptr;
    return &SCAN_MODES[mode];
}

const ScanModeRow* scan_mode_from_option(const char* text) {
    for (const ScanModeRow& row : SCAN_MODES)
        if (std::strcmp(text, row.option_word) == 0) return &row;
    if (text[0] != 'N' || !std::isdigit(static_cast<unsigned char>(text[1]))) return nullptr;
    uint16_t n = 0;  // read as a 16-bit value; characters behind the number are ignored
    for (const char* p = text + 1; std::isdigit(static_cast<unsigned char>(*p)); ++p)
        n = static_cast<uint16_t>(n * 10 + (*p - '0'));
    if (n == 0) return nullptr;
    for (const ScanModeRow& row : SCAN_MODES)
        if (row.name_letters == n) return &row;
    return nullptr;
}

bool scan_mode_set(ScanMode mode) {
    if (scan_mode_find(mode) == nullptr) return false;
    scan_mode = mode;
    return true;
}

const ScanModeRow& scan_mode_current() {
    const ScanModeRow* row = scan_mode_find(scan_mode);
    dupes_check(row != nullptr, "scan_mode names a row of the scan-mode table");
    return row != nullptr ? *row : SCAN_MODES[SCAN_NAME];
}
