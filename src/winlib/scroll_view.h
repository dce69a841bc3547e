// The scroll view: the lines of a shown window, moved with the cursor keys.
//
// Every scrolled text of the interface is one ScrollView: the duplicate window (a bar over
// the entries), the full help text and See Results (no bar: the moves take the top line).
// The file viewer keeps its own buffer and steps, and names its keys with scroll_move_of.
// The view shows `rows` window rows from window row `first_row`, line top + r on view row r.
// It owns top, cursor and column; the caller owns the window (shown while the view is used)
// and what the lines say.
//
// Use:
//     ScrollView view;
//     view.window = help_window;          // shown by the caller
//     view.first_row = 1;                 // window row of view row 0
//     view.rows = 23;
//     view.moves = SCROLL_LINES | SCROLL_PAGES | SCROLL_ENDS;
//     view.draw_row = my_row_writer;
//     scroll_set_count(view, lines);
//     scroll_draw(view);
//     ScrollResult r = scroll_key(view, key);
//     if (!r.handled) ...                 // not a move of this view: the caller's key
//     if (r.draw == ScrollDraw::page) scroll_draw(view);
//
// Moves (at a limit nothing moves and nothing beeps; an empty view, count 0, never moves):
//     Up, Down     with a bar: the bar moves one row; on the first or last row the lines
//                  scroll by one instead, top never below 0 nor past max_top, and the bar
//                  never passes the last line. Without a bar: the top moves by one.
//     PgUp, PgDn   top by `rows`, within 0..max_top; the bar keeps its row, raised to the
//                  last line when it would pass it.
//     Home, End    top 0 and the bar on row 0, or top max_top and the bar on the last row
//                  (on the last line of a short list); both put the column back to 0.
//     Left, Right  the column by one, within 0..column_max.
// Only the moves named in `moves` are taken. count is the number of lines, max_top the
// largest top: scroll_set_count sets count - rows (0 for a short list); a caller that
// learns its lines while it reads them (See Results) sets count and max_top itself.
//
// The result says whether the key was taken and what the caller must draw:
//     handled false        the key is not one of the view's moves: it passes upward
//     ScrollDraw::none     nothing (nothing moved, or a one-line scroll already drawn)
//     ScrollDraw::bar      the bar moved: the line now on view row left_row lost it (-1:
//                          scrolled out), the cursor row gets it
//     ScrollDraw::page     the top jumped: every row (scroll_draw), then the bar
//     ScrollDraw::column   the column changed: the rows that show it
// A one-line move of the top, when the view covers the whole inside of its window, moves
// the window's rows (win_scroll) and draws only the row that came in; with a bar that row is
// the cursor row, restored from the image for the bar's owner to write (ScrollDraw::bar). A
// view on part of its window answers ScrollDraw::page instead.
//
// Drawing: scroll_draw_row restores a view row from the window's image and, when its line
// exists (below count), calls draw_row to write it; scroll_draw does every row. The view
// paints no bar: its owner draws the bar on the cursor row.
#pragma once

#include <cstdint>

#include "winlib/keyboard.h"
#include "winlib/window.h"

enum class ScrollMove : uint8_t { none, up, down, page_up, page_down, home, end, left, right };

// Bits of ScrollView::moves.
inline constexpr uint8_t SCROLL_LINES = 1;     // Up, Down
inline constexpr uint8_t SCROLL_PAGES = 2;     // PgUp, PgDn
inline constexpr uint8_t SCROLL_ENDS = 4;      // Home, End
inline constexpr uint8_t SCROLL_SIDEWAYS = 8;  // Left, Right
inline constexpr uint8_t SCROLL_ALL = 15;

enum class ScrollDraw : uint8_t { none, bar, page, column };

struct ScrollResult {
    bool handled = false;
    ScrollDraw draw = ScrollDraw::none;
    int16_t left_row = -1;  // ScrollDraw::bar only
};

struct ScrollView;
// Writes line on window row first_row + row (just restored from the image).
using ScrollRowWriter = void (*)(const ScrollView& view, int row, int32_t line);

struct ScrollView {
    WinHandle window = -1;
    int16_t first_row = 1;
    int16_t rows = 0;
    bool bar = false;  // a bar on the cursor row; without it cursor stays 0
    uint8_t moves = SCROLL_ALL;
    int32_t count = 0;
    int32_t max_top = 0;
    int32_t top = 0;     // first line shown
    int16_t cursor = 0;  // view row under the bar
    uint16_t column = 0;
    uint16_t column_max = 0;
    ScrollRowWriter draw_row = nullptr;
    void* owner = nullptr;  // for the row writer
};

// The move a key names: the cursor keys, ScrollMove::none for every other key.
ScrollMove scroll_move_of(KeyCode key);

inline int32_t scroll_line(const ScrollView& view) {
    return view.top + view.cursor;
}
// count, and max_top = count - rows (0 when all lines fit).
void scroll_set_count(ScrollView& view, int32_t count);

ScrollResult scroll_move(ScrollView& view, ScrollMove move);
inline ScrollResult scroll_key(ScrollView& view, KeyCode key) {
    return scroll_move(view, scroll_move_of(key));
}

void scroll_draw_row(const ScrollView& view, int row);
void scroll_draw(const ScrollView& view);
