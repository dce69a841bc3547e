// The duplicate window: the interactive loop of the program.
//
// shell_run() returns when the user (or the queued keys of an unattended run) asks for
// Begin Scan (rescan_needed 1), Resort (rescan_needed 0) or Exit (keep_running 0).
// Call it only after screen_build() and main_screen_open(). shell_run, shell_dispatch and
// every command may not return: they read keys and touch the stores. The view state (top index,
// cursor row, wide_offset) lives here; dupwin_reset() puts it back to its start values.
// Everything reads the DupList through duplist_entry() and the FileRecords through
// file_store; nothing here owns them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dupes/duplist.h"
#include "scan/records.h"
#include "winlib/keyboard.h"

inline constexpr int DUP_LINE_WIDTH = 78;  // characters of one list line
inline constexpr int DUP_PAGE_LINES = 14;  // lines shown, window rows 1..14
// The Path column scrolls as far as a DOS path may go.
inline constexpr uint16_t WIDE_OFFSET_MAX = MAX_PATH_LEN;
inline constexpr uint16_t HOST_OFFSET_MAX = 4095;  // the host view (L): a host path's length

extern DupIndex current_entry;  // top index + cursor row
extern uint16_t wide_offset;    // first path character shown on the cursor line
// The view of the list: the entry on window row 1 and the cursor row (0..13). Setting
// them draws nothing; the caller draws the page.
DupIndex dup_top_index();
uint16_t dup_cursor_row();
void dup_set_view(DupIndex top_index, uint16_t cursor_row);

void shell_run();
// A text the status line shows once, when shell_run is next entered (after a scan: what
// the scan left out). nullptr or "" shows nothing.
void shell_set_entry_status(const char* text);
const char* dup_format_line(DupIndex entry);  // 78 characters; static buffer
void dup_draw_page();
// Handles one command key by its row of the command table (shell/dupwin_keys.h). Returns 1
// when shell_run must return to the main driver.
int shell_dispatch(KeyCode key);

// Cursor moves of the key table, the moves of a ScrollView (winlib/scroll_view.h) over the
// list; each returns 1 when something moved (the loop then draws the cursor bar and the
// marker again), 0 otherwise. All do nothing on an empty list.
int dup_cursor_up();
int dup_cursor_down();
int dup_page_up();
int dup_page_down();
int dup_home();
int dup_end();
int dup_scroll_right();
int dup_scroll_left();
// wide_offset back to 0. A cursor line scrolled sideways is written again at once from the
// start of its path, so that no line keeps showing a shifted path once the offset is 0.
void dup_reset_wide_offset();
// Draws the cursor bar and the marker now (before a status text is shown over the page).
void dup_draw_cursor_bar();
// The column after a file's name: '*' an archive member, '=' another name (hard link) of a
// file listed earlier in its group, else a blank. The same in both views.
char dup_name_mark(DupIndex entry, const FileRecord& rec);
// The line's tail after the path: the length (10 wide, shortened when longer), the date and
// the time, as both views show them ("      1234 01-02-27 04:17a").
void dup_length_and_time(const FileRecord& rec, char* out, size_t size);
// Asks the loop to draw the cursor bar before the next key; line_render non-zero rewrites
// the whole cursor line (its text changed) instead of recolouring it.
void dup_request_redraw(int line_render);

void dupwin_reset();
