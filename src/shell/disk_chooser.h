// The disk chooser (F2): toggles which drives the next scan reads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "winlib/keyboard.h"
#include "winlib/list_widget.h"
#include "winlib/window.h"

// Lists the available drives; Space toggles a drive's selected bit, Enter or Esc ends.
// The toggles made stay (there is no cancel).
void disk_chooser();

// A drive size for the drive lists: six characters and a unit letter, in decimal units
// (K 1,000, M 1,000,000, G, T, P bytes), the tenths cut, never rounded up. The first unit
// is M, or K when kilo is set and the size is below one M; a size that would need more
// than six characters goes to the next unit. Static buffer, overwritten by the next call.
const char* disk_size_text(uint64_t bytes, bool kilo);

// The drive list both drive choosers show in their window: the available drives, one a row
// on window rows 5 to 8, each row `width` cells from column 1 that `row_text` writes for
// drive number d (a blank row past the last drive), in the list colours or the bar's. The
// list scrolls until the last drive stands in the first row. `keys` handles the keys the
// list does not take; list.owner points at the DriveList, whose `chosen` it may set.
struct DriveList {
    WinHandle window = -1;
    int width = 0;
    void (*row_text)(int d, char* text, size_t size) = nullptr;
    ListKeyHandler keys = nullptr;
    KeyCode chosen = 0;
};

// Shows the window, runs the list until keys answers done, hides the window.
void drive_list_run(DriveList* drives);
