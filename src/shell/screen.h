// The windows of the interface, the main screen and the status windows.
//
// screen_build() opens every window of the catalog once (hidden) from the images of
// images.h; the handles are globals read by their owners. main_screen_open() then draws
// the main screen. Status writes into a hidden window draw nothing (the window manager
// refuses them). Count formats return static buffers, one per routine, overwritten by
// the next call of the same routine.
#pragma once

#include <cstdint>

#include "winlib/window.h"

// Window handles (-1 until screen_build).
extern WinHandle win_menu_bar, win_title, win_scan_stats, win_scan_style, win_selected_disk;
extern WinHandle win_dup;
extern WinHandle win_menus[5];  // Help, Setup, Run, Analyze, Exit
extern WinHandle win_mode_chooser, win_progress, win_msg_box, win_status_box;
extern WinHandle win_full_help, win_context_help, win_topics;
extern WinHandle win_disk_stats_chooser, win_disk_chooser, win_mask_dialog, win_list_dialog;
extern WinHandle win_output_viewer, win_compare_editor, win_law_editor;

// Display colours set by main_screen_open from the display type.
extern uint8_t colour_line, colour_bar, colour_marked, colour_bar_marked;
extern uint8_t colour_status_text, colour_msg_text, colour_title;
extern uint8_t colour_list_line, colour_list_cursor, colour_field_edit, colour_field_rest;

extern const char* const SCAN_MODE_NAMES[14];
extern char title_text[32];
extern uint16_t screen_save_area[80 * 25];

int screen_build();  // 0, or -1 when any window could not be opened
void main_screen_open();
void status_refresh();
void status_refresh_disk();
void status_refresh_dups();
// Single fields rewritten in place by the jobs: Directys and Files (the scan), DupFiles
// and DupBytes (grouping), the Mode field (the scan-mode chooser).
void status_refresh_scan();
void status_refresh_counts();
void status_refresh_mode();
// Counts with thousands separators ("4,294,967,295"), never wrapped: format_long_commas
// takes 64-bit values, format_word_commas the counts shown in the 16-bit fields (their
// true value when larger). format_fit returns the full figure when it fits `width`
// characters, else a shorter true form in binary units, the decimal cut, not rounded
// ("12,345.5 GB"); at most "16 EB" wide.
const char* format_long_commas(uint64_t value);
const char* format_word_commas(uint32_t value);
const char* format_fit(uint64_t value, int width);
void screen_reset();  // closes the catalog windows, handles back to -1 (tests)
