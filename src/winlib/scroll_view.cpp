// The scroll view: the moves of the cursor keys over the lines of a window.
#include "winlib/scroll_view.h"

#include <algorithm>

namespace {

constexpr int SCROLL_UP = 0;  // win_scroll directions: the rows move up (Down) or down (Up)
constexpr int SCROLL_DOWN = 1;

uint8_t move_bit(ScrollMove move) {
    switch (move) {
        case ScrollMove::up:
        case ScrollMove::down:
            return SCROLL_LINES;
        case ScrollMove::page_up:
        case ScrollMove::page_down:
            return SCROLL_PAGES;
        case ScrollMove::home:
        case ScrollMove::end:
            return SCROLL_ENDS;
        case ScrollMove::left:
        case ScrollMove::right:
            return SCROLL_SIDEWAYS;
        case ScrollMove::none:
            break;
    }
    return 0;
}

// True when the view's rows are the whole inside of its window, so win_scroll moves
// exactly them.
bool covers_window(const ScrollView& view) {
    const WindowRecord* w = win_record(view.window);
    return w != nullptr && view.first_row == 1 && view.rows == w->height - 2;
}

// The bar may not pass the last line.
int16_t last_row(const ScrollView& view) {
    const int32_t lines = view.count - view.top;
    return int16_t(std::min<int32_t>(view.rows, lines) - 1);
}

ScrollResult drawn(ScrollDraw draw, int16_t left_row = -1) {
    return ScrollResult{true, draw, left_row};
}

// The top moved by one line (step -1 or 1). The window's rows follow it when they are all
// the view's; the row that came in is drawn, or left to the bar's owner.
ScrollResult one_line(ScrollView& view, int step) {
    view.top += step;
    if (!covers_window(view)) return drawn(ScrollDraw::page);
    const int row = step < 0 ? 0 : view.rows - 1;
    (void)win_scroll(view.window, step < 0 ? SCROLL_DOWN : SCROLL_UP);
    if (!view.bar) {
        scroll_draw_row(view, row);
        return drawn(ScrollDraw::none);
    }
    (void)win_restore_line(view.window, view.first_row + row);
    // The line that had the bar moved one row with the others.
    return drawn(ScrollDraw::bar, int16_t(view.cursor - step));
}

ScrollResult line_up(ScrollView& view) {
    if (view.bar && view.cursor > 0) {
        --view.cursor;
        return drawn(ScrollDraw::bar, int16_t(view.cursor + 1));
    }
    if (view.top > 0) return one_line(view, -1);
    return drawn(ScrollDraw::none);
}

ScrollResult line_down(ScrollView& view) {
    if (view.bar && view.cursor < last_row(view)) {
        ++view.cursor;
        return drawn(ScrollDraw::bar, int16_t(view.cursor - 1));
    }
    if (view.top < view.max_top) return one_line(view, 1);
    return drawn(ScrollDraw::none);
}

// A new top (and cursor and column); page when anything changed.
ScrollResult jump(ScrollView& view, int32_t top, int16_t cursor, uint16_t column) {
    if (top == view.top && cursor == view.cursor && column == view.column) {
        return drawn(ScrollDraw::none);
    }
    view.top = top;
    view.cursor = cursor;
    view.column = column;
    return drawn(ScrollDraw::page);
}

// PgUp and PgDn keep the bar's row unless it would pass the last line.
ScrollResult page(ScrollView& view, int32_t top) {
    if (top == view.top) return drawn(ScrollDraw::none);
    view.top = top;
    if (view.bar) view.cursor = std::min(view.cursor, last_row(view));
    return drawn(ScrollDraw::page);
}

ScrollResult sideways(ScrollView& view, int step) {
    if (step < 0 ? view.column == 0 : view.column >= view.column_max) {
        return drawn(ScrollDraw::none);
    }
    view.column = uint16_t(view.column + step);
    return drawn(ScrollDraw::column);
}

}  // namespace

ScrollMove scroll_move_of(KeyCode key) {
    switch (key) {
        case KEY_UP:
            return ScrollMove::up;
        case KEY_DOWN:
            return ScrollMove::down;
        case KEY_PGUP:
            return ScrollMove::page_up;
        case KEY_PGDN:
            return ScrollMove::page_down;
        case KEY_HOME:
            return ScrollMove::home;
        case KEY_END:
            return ScrollMove::end;
        case KEY_LEFT:
            return ScrollMove::left;
        case KEY_RIGHT:
            return ScrollMove::right;
        default:
            return ScrollMove::none;
    }
}

void scroll_set_count(ScrollView& view, int32_t count) {
    view.count = count;
    view.max_top = std::max<int32_t>(0, count - view.rows);
}

ScrollResult scroll_move(ScrollView& view, ScrollMove move) {
    if ((move_bit(move) & view.moves) == 0) return ScrollResult{};
    if (view.count <= 0 || view.rows <= 0) return drawn(ScrollDraw::none);
    switch (move) {
        case ScrollMove::up:
            return line_up(view);
        case ScrollMove::down:
            return line_down(view);
        case ScrollMove::page_up:
            return page(view, std::max<int32_t>(0, view.top - view.rows));
        case ScrollMove::page_down:
            return page(view, std::max(view.top, std::min(view.max_top, view.top + view.rows)));
        case ScrollMove::home:
            return jump(view, 0, 0, 0);
        case ScrollMove::end: {
            const int32_t top = view.max_top;
            const int16_t cursor =
                view.bar ? int16_t(std::min<int32_t>(view.rows, view.count - top) - 1) : 0;
            return jump(view, top, cursor, 0);
        }
        case ScrollMove::left:
            return sideways(view, -1);
        case ScrollMove::right:
            return sideways(view, 1);
        case ScrollMove::none:
            break;
    }
    return ScrollResult{};
}

void scroll_draw_row(const ScrollView& view, int row) {
    (void)win_restore_line(view.window, view.first_row + row);
    const int32_t line = view.top + row;
    if (line < view.count && view.draw_row != nullptr) view.draw_row(view, row, line);
}

void scroll_draw(const ScrollView& view) {
    for (int row = 0; row < view.rows; ++row) scroll_draw_row(view, row);
}
