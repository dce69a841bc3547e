// The windows of the interface, the main screen and the status windows.
//
// screen_build() opens every window of the catalog once (hidden) from the images of
// images.h; the handles are globals read by their owners. main_screen_open() then draws
// the main screen. Status writes into a hidden window draw nothing (the window manager
// refuses them). Count formats return static buffers, one per routine, overwritten by
// the next call of the same routine.
#pragma once

#include <cstdint>

#include "base/formats.h"
#include "base/report.h"
#include "listout/listfile.h"
#include "winlib/video.h"
#include "winlib/window.h"

// Window handles (-1 until screen_build).
extern WinHandle win_menu_bar, win_title, win_scan_stats, win_scan_style, win_selected_disk;
extern WinHandle win_dup;
extern WinHandle win_menus[5];  // Help, Setup, Run, Analyze, Exit
extern WinHandle win_mode_chooser, win_progress, win_msg_box, win_status_box;
extern WinHandle win_full_help, win_context_help, win_topics;
extern WinHandle win_disk_stats_chooser, win_disk_chooser,
    win_mask_dialog;  // win_list_dialog: listout
extern WinHandle win_output_viewer, win_compare_editor, win_law_editor, win_law_chooser;

// Display colours set by main_screen_open from the display type.
extern uint8_t colour_line, colour_bar, colour_marked, colour_bar_marked;
extern uint8_t colour_status_text, colour_msg_text, colour_title;
extern uint8_t colour_list_line, colour_list_cursor, colour_field_edit, colour_field_rest;

extern const char* const SCAN_MODE_NAMES[14];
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
