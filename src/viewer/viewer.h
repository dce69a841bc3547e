// The file viewer and its three windows.
//
// viewer_init() runs once at start-up, after the first window of the run is open; the
// windows' images are static data that live for the whole run. The windows start hidden;
// viewer_reset() closes them and puts the handles back to -1 (tests).
//
// view_file(path) shows a file full screen, read-only, until the user presses Esc. The file
// is read through the DOS layer into one 12,288-byte buffer that slides along it in steps
// of 6,144 bytes, so memory does not grow with the file. Keys are read with get_key_raw and
// named by key_of_bios_word (the Ctrl cursor keys keep codes of their own); the cursor keys
// are the moves of scroll_move_of (winlib/scroll_view.h). Results:
//   VIEW_OK 0          viewed, left with Esc
//   VIEW_NO_MEMORY 1   the buffer could not be allocated
//   VIEW_CANT_OPEN 2   the file could not be opened
//   VIEW_EMPTY 3       the file has length 0
// On every return the full-screen window is hidden, the file closed and the buffer freed.
#pragma once

#include <cstdint>

#include "winlib/window.h"

struct ViewerWindows {
    WinHandle progress = -1;
    WinHandle help = -1;
    WinHandle screen = -1;
};
// The three windows (all -1 before viewer_init and after viewer_reset).
const ViewerWindows& viewer_windows();

// Creates the progress window, the help box and the full-screen window, in that order.
// 0, or -1 when any could not be created.
int viewer_init();
void viewer_reset();

inline constexpr int VIEW_OK = 0;
inline constexpr int VIEW_NO_MEMORY = 1;
inline constexpr int VIEW_CANT_OPEN = 2;
inline constexpr int VIEW_EMPTY = 3;

int16_t view_file(const char* path);

// Test hook: the next view finds no memory for its buffer.
void viewer_fail_next_allocation();
