// Window manager: rectangles of the text screen drawn from screen images.
//
// Contract:
// - win_open takes a free slot of the 35-slot table (lowest index first) and returns its
//   handle; the window starts hidden. The first win_open of the run (or after win_reset)
//   classifies the display adapter (video_display_type) and sets video mode 3 when the screen
//   is not 80x25 on page 0. Results: handle 0-34; -1 no free slot; -2 out of memory (nothing
//   stays allocated); -3 the window does not lie fully on the 80x25 screen, or the image is
//   present and its size differs from the window's (an empty image from bad art lands here).
// - The image is not copied: it must outlive the window and stay unchanged in size. A null
//   image is allowed; showing such a window only saves and later restores the screen.
// - win_show saves the screen under the window (and under its shadow), cells and the glyphs
//   over them (winlib/wide_text.h), then draws the image and the shadow; win_hide puts the
//   saved cells and glyphs back, so that what lay under it shows exactly as before. There
//   is no stacking order: callers hide overlapping windows in the reverse order of showing
//   them. The shadow keeps the glyphs it falls on.
// - A write of text takes the glyphs off the cells it writes (win_puts_cells lays its
//   own); a change of colour (win_set_attr) keeps them.
// - Writes take window-relative (column, row); (0, 0) is the top-left frame cell. They are
//   not clipped to the window; anything that would fall outside the 80x25 screen is
//   dropped. Texts longer than 80 characters are cut to 80.
// - Status results (all int16_t): 0 success; -2 handle out of range or slot not open
//   (-1 for win_close); -1 window not shown; -3 empty text or count 0. win_scroll returns 1
//   for a hidden window. Invalid calls change nothing.
// - The shadow falls one row below and two columns right of the window; it keeps each
//   cell's character and attribute bit 7 and takes the rest from the shadow attribute. The
//   part that would fall beyond the screen edge is not drawn.
// - win_edit_field (field_editor.cpp) edits a buffer of width + 1 bytes in place; see below.
//   It reads keys, so it may not return (winlib/keyboard.h).
// - win_reset frees every window and forgets the first-open state (tests, shutdown).
#pragma once

#include <cstdint>
#include <vector>

#include "winlib/keyboard.h"
#include "winlib/screen_image.h"
#include "winlib/video.h"
#include "winlib/wide_text.h"

using WinHandle = int16_t;

constexpr int WIN_MAX_WINDOWS = 35;
constexpr uint8_t WIN_FLAG_SHADOW = 0x01;
constexpr uint8_t WIN_FLAG_SHOWN = 0x02;

struct WindowRecord {
    int16_t x = 0;  // 0-based screen column and row of the top-left (frame) corner
    int16_t y = 0;
    int16_t width = 0;  // cells, frame included
    int16_t height = 0;
    const ScreenImage* image = nullptr;  // the caller's, not owned
    uint16_t* background = nullptr;      // owned, width * height cells; null = slot free
    uint16_t* bottom_save = nullptr;     // owned, width cells (shadow only)
    uint16_t* right_save = nullptr;      // owned, 2 * (height - 1) cells (shadow only)
    // The glyphs over the cells of the three saves, laid out as they are (owned).
    CellGlyph* background_glyphs = nullptr;
    CellGlyph* bottom_glyphs = nullptr;
    CellGlyph* right_glyphs = nullptr;
    uint8_t flags = 0;  // WIN_FLAG_SHADOW, WIN_FLAG_SHOWN
    uint8_t shadow_attr = 0;
};

[[nodiscard]] WinHandle win_open(int x, int y, int width, int height, int shadow,
                                 uint8_t shadow_attr, const ScreenImage* image);
int16_t win_close(WinHandle handle);
int16_t win_show(WinHandle handle);
int16_t win_hide(WinHandle handle);

// Text in the colours already on the screen (only the character bytes change).
int16_t win_puts(WinHandle handle, int column, int row, const char* text);
int16_t win_printf(WinHandle handle, int column, int row, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// Text in the given attribute.
int16_t win_puts_attr(WinHandle handle, int column, int row, uint8_t attr, const char* text);
int16_t win_printf_attr(WinHandle handle, int column, int row, uint8_t attr, const char* format,
                        ...) __attribute__((format(printf, 5, 6)));
// Text as screen cells in the given attribute, with the glyphs of the cells laid over them.
int16_t win_puts_cells(WinHandle handle, int column, int row, uint8_t attr,
                       const std::vector<TextCell>& cells);
int16_t win_putc(WinHandle handle, int column, int row, uint8_t ch);
int16_t win_putc_attr(WinHandle handle, int column, int row, uint8_t attr, uint8_t ch);
// Recolours count cells from (column, row), keeping their characters.
int16_t win_set_attr(WinHandle handle, int column, int row, uint8_t attr, int count);

// Moves the inside of the window (frame excluded) one row up (direction 0) or down; the
// row that becomes free keeps its old content.
int16_t win_scroll(WinHandle handle, int direction);
// Redraws one row of the window from its image. -2 also when the window has no image,
// -3 when the row lies outside the image.
int16_t win_restore_line(WinHandle handle, int row);

// Field editor. Edits buffer (width + 1 bytes) on row `row` of a shown window from column
// `column`. allowed: the characters that may be typed (a blank in it lets the cursor step
// onto blanks); upper_case: non-zero turns typed letters to capitals; help: called on F1
// (null: F1 becomes event -1); key_routine: reads each key (called with 0; required);
// event_routine: told -1 (F1 without help), -2 (move or type past an edge), -3 (a Ctrl key
// without ASCII code or Ctrl-C) or the key code of a refused key; a non-zero answer ends
// the edit. Results: 1 Enter (trailing blanks cut), 0 Esc (buffer padded to width),
// -5 ended by the event routine, -1 not shown, -2 bad handle, -3 width below 1 or null
// buffer, -4 no key routine. The cursor shape is restored on every return.
[[nodiscard]] int16_t win_edit_field(WinHandle handle, char* buffer, int width, int column, int row,
                                     const char* allowed, int upper_case, void (*help)(),
                                     KeyCode (*key_routine)(int), int (*event_routine)(int));

// get_key in the shape win_edit_field wants for its key routine.
KeyCode win_read_key(int unused);

// The record of an open window, or null for a bad handle or free slot.
[[nodiscard]] const WindowRecord* win_record(WinHandle handle);
[[nodiscard]] int win_open_count();
[[nodiscard]] bool win_is_shown(WinHandle handle);

void win_reset();
