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
// - Rows live for the whole run (the table is constant).
#pragma once

#include <cstdint>

#include "base/globals.h"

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

inline constexpr ScanMode SCAN_MODE_COUNT = 14;
extern const ScanModeRow SCAN_MODES[SCAN_MODE_COUNT];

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

// Alias mode's pass: the file index in length order, then the content classes.
void group_by_alias();
