// The 80x25 text screen ("video memory"), the cursor and the adapter.
//
// Contract:
// - The screen is 25 rows of 80 16-bit cells held here: character byte (code page 437) in
//   the low byte, PC attribute in the high byte. Every operation works on these cells; the
//   screen backend (screen_backend.h) shows them on a terminal when there is one.
// - Rectangle copies take 1-based inclusive corners (column 1..80, row 1..25) and a caller
//   buffer of (right-left+1)*(bottom-top+1) cells, row after row. Scrolls and the cursor
//   position are 0-based. Coordinates outside the screen are the caller's fault: copies and
//   scrolls clip them to the screen so memory is never overrun.
// - The snow calls (video_wait_retrace, video_disable, video_enable) exist for callers that
//   honour snow_removal; on this machine they do nothing.
// - Nothing here fails or reports an error. video_reset() restores the start state (tests).
#pragma once

#include <cstdint>
#include <string>

inline constexpr int SCREEN_COLUMNS = 80;
inline constexpr int SCREEN_ROWS = 25;
inline constexpr uint16_t BLANK_CELL = 0x0720;     // blank, light grey on black
inline constexpr uint16_t CURSOR_HIDDEN = 0x2000;  // start line with bit 5 set
inline constexpr uint16_t CURSOR_COLOUR_SHAPE = 0x0607;
inline constexpr uint16_t CURSOR_MONO_SHAPE = 0x0B0C;

// DisplayType: 1 monochrome, 2 CGA, 3 EGA, 4 VGA class; 2 until the first window opens
// (win_open classifies the adapter and sets it).
int16_t video_display_type();
void video_set_display_type(int16_t type);
extern int16_t snow_removal;  // 0 at start; toggled by the user
extern int16_t scroll_guard;  // set while a captured child runs: BIOS scrolls are swallowed

// The screen memory as a plain value.
struct TextScreen {
    uint16_t cells[SCREEN_ROWS * SCREEN_COLUMNS];
    int cursor_column;
    int cursor_row;
    uint16_t cursor_shape;  // start line high byte, end line low byte; 2000h = hidden
    int video_mode;         // 3 colour text, 7 monochrome text

    // Glyphs drawn over cells on a UTF-8 terminal (winlib/wide_text.h): a glyph holds
    // while its cell keeps the value it had when the glyph was put there.
    char32_t glyphs[SCREEN_ROWS * SCREEN_COLUMNS];
    uint16_t glyph_cells[SCREEN_ROWS * SCREEN_COLUMNS];

    uint16_t cell(int column, int row) const { return cells[row * SCREEN_COLUMNS + column]; }
    // The glyph shown over a cell, or 0 (none, or its cell was written since). The second
    // half of a wide character counts only while the first half holds too.
    char32_t glyph(int column, int row) const;
    // One row (0-based) as 80 columns of UTF-8 text, code page 437 decoded, not trimmed;
    // a glyph replaces its cell (a wide one its two cells).
    std::string row_text(int row) const;
    // 25 lines of row_text, each ended by '\n'.
    std::string to_string() const;
    // 25 lines of 80 attributes as two hex digits each (160 characters), each ended by '\n'.
    std::string attr_dump() const;
};
const TextScreen& video_screen();

// Adapter classification: 1 when the equipment word says monochrome, else what the
// display answers (the terminal backend sets 4 for colour, 1 without colours; headless 4).
int16_t video_detect_adapter();
void video_set_adapter_kind(int16_t kind);  // what the display answers (backend, tests)

// Mode 3 (7 on monochrome), 80 columns, page 0, 25 rows. Setting a mode clears the screen,
// homes the cursor and gives it the mode's normal shape.
void video_get_mode(int* mode, int* columns, int* page, int* rows);
void video_set_mode(int mode);

void video_get_rect(int left, int top, int right, int bottom, uint16_t* cells);
// The shared whole-screen buffer (4000 bytes): the list writer, the program runner and
// the viewer copy the screen into it before handing it over, and back afterwards.
extern uint16_t screen_save_area[SCREEN_COLUMNS * SCREEN_ROWS];
void video_put_rect(int left, int top, int right, int bottom, const uint16_t* cells);

// Move the rows of a rectangle by one row, glyphs with their cells; the row that is
// vacated keeps its old content.
void video_scroll_up(int column, int row, int width, int height);
void video_scroll_down(int column, int row, int width, int height);

// The BIOS scroll service (functions 06h up, 07h down) behind the video interrupt filter:
// corners 0-based inclusive; lines 0 clears the window with blanks of attr. While
// scroll_guard is set a scroll with lines != 0 is swallowed. Returns 1 done, 0 swallowed.
int video_bios_scroll(int function, int lines, uint8_t attr, int left, int top, int right,
                      int bottom);

void video_wait_retrace();
void video_disable();
void video_enable();

// Cursor: hide depth and the kept shape/position follow the hide/show pairing rules.
uint16_t cursor_get_shape();
void cursor_set_shape(int start, int end);
void cursor_get_position(int* column, int* row);
void cursor_set_position(int column, int row);
void cursor_hide();
void cursor_show();
void cursor_refresh();

// Puts a glyph over the cell as it is now (0 takes it away); see TextScreen::glyphs.
void video_put_glyph(int column, int row, char32_t glyph);
// Takes away the glyphs of a row's columns [column, column + width).
void video_clear_glyphs(int column, int row, int width);
// A glyph as the screen keeps it: the glyph and the cell value it was put over.
struct CellGlyph {
    char32_t glyph;
    uint16_t cell;
};
// Copies of the glyphs of a rectangle, laid out as video_get_rect's cells; a window saves
// them with the cells under it and puts both back.
void video_get_glyph_rect(int left, int top, int right, int bottom, CellGlyph* glyphs);
void video_put_glyph_rect(int left, int top, int right, int bottom, const CellGlyph* glyphs);
// video_put_rect for a change of colour: a glyph shown over a cell whose character byte
// stays keeps showing over it.
void video_recolour_rect(int left, int top, int right, int bottom, const uint16_t* cells);

// Counts every change of the screen cells or cursor; the backend repaints when it moves.
uint32_t video_change_count();
void video_reset();
