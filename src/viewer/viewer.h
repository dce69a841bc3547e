// The file viewer and its three windows.
//
// viewer_init() runs once at start-up, after the first window of the run is open; the
// windows' images are static data that live for the whole run. The windows start hidden;
// viewer_reset() closes them and puts the handles back to -1 (tests).
#pragma once

#include <cstdint>

#include "winlib/window.h"

extern WinHandle viewer_win_progress, viewer_win_help, viewer_win_screen;

// Creates the progress window, the help box and the full-screen window, in that order.
// 0, or -1 when any could not be created.
int viewer_init();
void viewer_reset();
