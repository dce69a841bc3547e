// The state of the one view in progress, shared by the viewer's files through viewer_view:
// the viewer's one state struct, put back by viewer_state_reset with a fresh one.
//
// The buffer holds VIEW_BUFFER_SIZE bytes from buffer_position, a multiple of VIEW_STEP
// (so of 256: long lines are cut on file offsets that are multiples of 256, the same places
// whichever buffer window shows them). The line table has one entry per line of the buffer.
// It has room for a line end in every byte of the buffer, so a window of very short lines
// is always indexed to its end and no line is ever skipped.
#pragma once

#include <cstdint>

#include "dos/dos.h"

inline constexpr int VIEW_BUFFER_SIZE = 12288;
inline constexpr int VIEW_STEP = 6144;  // the buffer moves by half its size
inline constexpr int VIEW_CUT = 256;    // longest line piece
inline constexpr int VIEW_TEXT_ROWS = 23;
inline constexpr int VIEW_COLUMN_MAX = 1967;  // + 80 columns stays inside the scratch line
inline constexpr int VIEW_SCRATCH_COLUMNS = 2048;
inline constexpr int VIEW_LINE_TABLE_SIZE = VIEW_BUFFER_SIZE + 1;
inline constexpr uint32_t VIEW_READ_AHEAD = 256 * 1024;  // End's reads through the file

inline constexpr uint16_t VIEW_SHOW_HIGH = 2;  // display flag: bytes as they are
inline constexpr uint16_t VIEW_NO_TABS = 4;    // display flag: no tab expansion

struct LineEntry {
    uint16_t start;   // offset of the line's first byte in the buffer
    uint16_t length;  // its bytes, without the line end
};

struct ViewerState {
    uint8_t* buffer = nullptr;
    DosHandle file = -1;
    uint64_t file_length = 0;
    uint64_t buffer_position = 0;
    uint16_t bytes_in_buffer = 0;
    int16_t end_of_file = 0;
    LineEntry lines[VIEW_LINE_TABLE_SIZE];
    uint16_t line_count = 0;
    uint16_t indexed_end = 0;  // buffer offset where the unindexed rest begins
    uint16_t top_line = 0;
    uint64_t line_number = 1;  // of the top line, from 1
    uint16_t column = 0;
    uint16_t display_flags = 0;
    uint16_t tab_setting = 8;  // 2 NoTabs, 4 or 8
    uint16_t tab_width = 8;
    uint16_t tab_mask = uint16_t(-8);
    int16_t bottom_known = 0;
    uint64_t mark_position = 0;  // the bottom bookmark
    uint64_t mark_line_number = 0;
    uint16_t mark_top_line = 0;
    int16_t status_redraw = 1;
    int16_t read_failed = 0;       // a read failed since End began its walk
    int progress_columns = -1;     // bar length last drawn
    bool fail_allocation = false;  // test hook: the next view finds no memory for its buffer
};

// The state of the view, for the viewer's files (viewer_state.cpp).
ViewerState& viewer_view();
// A view begins from the start state; a pending test fault stays for it.
void viewer_view_begin();
// Back to the start state (viewer_reset, for tests): no view, no pending test fault.
void viewer_state_reset();

// Buffer (viewer_buffer.cpp). fill reads from buffer_position and indexes the lines.
void viewer_fill_buffer();
// While End walks: fills come from one larger read-ahead window (false: no memory for it,
// fills read as usual). The end copies the last window into the view's own buffer.
bool viewer_read_ahead_begin();
void viewer_read_ahead_end();
void viewer_index_lines();
uint16_t viewer_find_line(uint16_t offset);
// Offset of the byte after the line end of line k (the next line's start).
uint16_t viewer_next_start(uint16_t k);

// Drawing (viewer_draw.cpp).
void viewer_draw_rows();
void viewer_draw_status();
void viewer_draw_progress();
