// The scan modes: one row per mode, and everything that differs between modes is a field
// of its row. The status window, the mode chooser, the /m= option, the list file, the JSON
// list, the main driver and G all read this table; a new mode is a new row (and, when no
// pass fits, a new grouping pass declared in dupes/grouping.h).
//
// Contract:
// - A mode is a 16-bit number, the index of its row: 0 Name, 1 Length, 2 Alias, 3..13 the
//   first 1..11 name letters. scan_mode (base/globals.h) holds the current one.
// - Every place that sets scan_mode from outside the program (the command line, the
//   chooser) goes through scan_mode_set, which refuses a number outside the table; so
//   scan_mode_current always names a row.
// - The table is constant: rows live for the whole run.
#pragma once

#include <cstdint>
#include <iterator>

#include "base/globals.h"
#include "dupes/grouping.h"

inline constexpr ScanMode SCAN_NAME = 0;
inline constexpr ScanMode SCAN_LENGTH = 1;
inline constexpr ScanMode SCAN_ALIAS = 2;
inline constexpr ScanMode SCAN_FIRST_N = 3;  // 3..13: first 1..11 letters

struct ScanModeRow {
    ScanMode mode;              // its number, the index of the row
    const char* status_name;    // the Scan Style window's Mode field ("NAME 1")
    const char* chooser_line;   // its line in the mode chooser ("First 1 Letter")
    const char* option_word;    // the value of /m= that picks it, in capitals ("N1")
    const char* list_sentence;  // the list file's sentence under the header
    const char* json_word;      // the JSON list's "mode"
    uint16_t name_letters;      // name letters its groups share (12 all; 0 not by name)
    void (*group)();            // its grouping pass (dupes/grouping.h), run after each scan
    bool groups_by_contents;    // its groups are proven by contents: G and delete compare nothing
};

// Alias mode's pass: the file index in length order, then the content classes.
void group_by_alias();

// The table: a new mode is a new row here.
// clang-format off
inline constexpr ScanModeRow SCAN_MODES[] = {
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
inline constexpr ScanMode SCAN_MODE_COUNT = ScanMode(std::size(SCAN_MODES));

// Every row's number is its index (so scan_mode's start value, 0, is the Name row).
constexpr bool scan_modes_numbered() {
    for (ScanMode k = 0; k < SCAN_MODE_COUNT; ++k)
        if (SCAN_MODES[k].mode != k) return false;
    return true;
}
static_assert(scan_modes_numbered(), "rows numbered in order");

// The row of a mode, or nullptr for a number outside the table.
const ScanModeRow* scan_mode_find(ScanMode mode);
// The row whose /m= value is text (capitals as the command line gives them): a row's word,
// or 'N' and a number of letters (N12 is Name; what follows the digits is ignored).
// nullptr: no mode has that value.
const ScanModeRow* scan_mode_from_option(const char* text);
// Makes mode the current mode; false (and scan_mode left as it was) outside the table.
bool scan_mode_set(ScanMode mode);
// The row of scan_mode. A number outside the table is a bookkeeping fault (reported in
// debug builds); the Name row stands for it.
const ScanModeRow& scan_mode_current();
