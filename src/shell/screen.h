// The windows of the interface, the main screen and the status windows.
//
// screen_build() opens every window of the catalog once (hidden) from the images of
// images.h; their owners read the handles through screen_windows(). main_screen_open()
// then draws the main screen. Status writes into a hidden window draw nothing (the window
// manager refuses them). Count formats return static buffers, one per routine, overwritten
// by the next call of the same routine.
#pragma once

#include <cstdint>

#include "base/formats.h"
#include "base/report.h"
#include "listout/listfile.h"
#include "winlib/video.h"
#include "winlib/window.h"

// The catalog's window handles (-1 until screen_build; listout keeps the list dialog's
// handle too, list_dialog_window).
struct ScreenWindows {
    WinHandle menu_bar = -1, title = -1, scan_stats = -1, scan_style = -1, selected_disk = -1;
    WinHandle dup = -1;
    WinHandle menus[5] = {-1, -1, -1, -1, -1};  // Help, Setup, Run, Analyze, Exit
    WinHandle mode_chooser = -1, keep_chooser = -1, progress = -1, msg_box = -1, status_box = -1;
    WinHandle full_help = -1, context_help = -1, topics = -1;
    WinHandle disk_stats_chooser = -1, disk_chooser = -1, mask_dialog = -1;
    WinHandle list_dialog = -1;
    WinHandle output_viewer = -1, compare_editor = -1, law_editor = -1, law_chooser = -1;
};

// Display colours set by main_screen_open from the display type; the colour-adapter values
// until then.
struct ScreenColours {
    uint8_t line = 0x57, bar = 0x1E, marked = 0xDE, bar_marked = 0x9E;
    uint8_t status_text = 0x0F, msg_text = 0x0F, title = 0x0B;
    uint8_t list_line = 0x70, list_cursor = 0x0F, field_edit = 0x0F, field_rest = 0x1F;
};

// Both are kept by the module (screen_reset closes the windows and puts both back).
const ScreenWindows& screen_windows();
const ScreenColours& screen_colours();

const char* screen_title();  // the title line's text ("" until main_screen_open)
// screen_save_area lives in winlib/video.h.

int screen_build();  // 0, or -1 when any window could not be opened
void main_screen_open();
// status_refresh, status_refresh_dirs, status_refresh_files and status_refresh_counts are
// reporting operations (base/report.h); the screen_* routines below implement them.
void screen_refresh_all();      // every status field
void screen_show_dirs();        // Directys (the scan)
void screen_show_files();       // Files (the scan)
void screen_show_dup_counts();  // DupFiles and DupBytes (grouping)
void screen_show_disk();        // Selected Disk from disk_stats, then status_refresh_dups
void status_refresh_disk();     // reads the current disk's figures, then screen_show_disk
void status_refresh_dups();
void status_refresh_mode();  // the Mode field (the scan-mode chooser)
void screen_reset();         // closes the catalog windows, handles back to -1 (tests)
