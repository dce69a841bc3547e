// The list chooser: bar, rows and the two scroll rules.
#include "winlib/list_widget.h"

#include "winlib/sound.h"

namespace {

// Rows that hold the bar: a wrapping list never has more items than rows.
int16_t last_row(const ListWidget& list) {
    // A wrapping list with 5 items in 14 rows gives 4, so the bar turns round at the last item and
    // skips the blank rows below it. In every other case the last window row, rows - 1, is the
    // limit.
    int16_t n = list.scroll == ListScroll::wrap && list.count < list.rows ? list.count : list.rows;
    return int16_t(n - 1);
}

// Restoring comes before writing, because it wipes the old text and any bar colour left on the
// row. With top 3, row 2 writes item 5. Rows past the last item are passed to draw_row too, so a
// row writer must check the item against count.
void draw_row_with(const ListWidget& list, int row, bool under_bar) {
    (void)win_restore_line(list.window, list.first_row + row);
    if (list.draw_row != nullptr) list.draw_row(list, row, list.top + row, under_bar);
}

// Only takes the bar off the old row, which must happen while cursor still names it. The new bar
// is painted by the next list_draw_bar, as at the head of the loop in list_run.
void move_wrapping(ListWidget& list, int step) {
    int16_t last = last_row(list);
    list_draw_row(list, list.cursor);
    if (step < 0) {
        list.cursor = list.cursor <= 0 ? last : int16_t(list.cursor - 1);
    } else {
        list.cursor = list.cursor >= last ? int16_t(0) : int16_t(list.cursor + 1);
    }
}

void move_stopping(ListWidget& list, int step) {
    int16_t last = last_row(list);
    if (step < 0) {
        if (list.cursor > 0) {
            list_draw_row(list, list.cursor);
            --list.cursor;
        } else if (list.top > 0) {
            // The cursor stays on its row while every row gets a different item, so one row's
            // redraw is not enough.
            --list.top;
            list_draw(list);
        }
    } else {
        if (list.cursor < last) {
            list_draw_row(list, list.cursor);
            ++list.cursor;
        } else if (list.top < list.max_top) {
            // With 20 items, 14 rows and max_top 6, the end is top 6 and cursor 13, which is item
            // 19.
            ++list.top;
            list_draw(list);
        }
    }
}

}  // namespace

void list_draw_bar(const ListWidget& list) {
    if (list.rows <= 0) return;
    if (list.bar_attr == LIST_BAR_BY_ROW) {
        draw_row_with(list, list.cursor, true);
        return;
    }
    (void)win_set_attr(list.window, list.column, list.first_row + list.cursor,
                       uint8_t(list.bar_attr), list.width);
}

void list_draw_row(const ListWidget& list, int row) {
    draw_row_with(list, row, false);
}

void list_draw(const ListWidget& list) {
    for (int row = 0; row < list.rows; ++row) draw_row_with(list, row, false);
    list_draw_bar(list);
}

ListKey list_move(ListWidget& list, KeyCode key) {
    if (key != KEY_UP && key != KEY_DOWN) return ListKey::ignored;
    // An empty list still answers handled, so list_run does not beep and moved is not called.
    if (list.rows <= 0 || list.count <= 0) return ListKey::handled;
    int step = key == KEY_UP ? -1 : 1;
    if (list.scroll == ListScroll::wrap) {
        move_wrapping(list, step);
    } else {
        move_stopping(list, step);
    }
    if (list.moved != nullptr) list.moved(list);
    return ListKey::handled;
}

KeyCode list_run(ListWidget& list, ListKeyHandler handler) {
    for (;;) {
        // Painted before get_key, which pushes the screen to the terminal when it has to wait.
        // This does not clear an older bar: a handler that moves the cursor itself must redraw the
        // old row or answer redraw.
        list_draw_bar(list);
        KeyCode key = get_key();
        if (list_move(list, key) == ListKey::handled) continue;
        switch (handler(list, key)) {
            case ListKey::handled:
                break;
            case ListKey::ignored:
                refuse_beep();
                break;
            case ListKey::redraw:
                list_draw(list);
                break;
            case ListKey::done:
                return key;
        }
    }
}
