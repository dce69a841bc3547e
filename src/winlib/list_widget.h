// The list chooser: a highlight bar over the rows of a shown window.
//
// Every chooser of the interface (the pull-down menus, the scan-mode chooser, and the
// disk, disk-statistics, help-topic and archive-definition choosers) is one ListWidget:
// the window shows `rows` list rows from window row `first_row`; the bar covers `width`
// cells from `column` on the row of the cursor. The widget owns the cursor and the first
// item shown; the caller owns the window and what the rows say.
//
// Use:
//     ListWidget list;
//     list.window = chooser_window;       // shown by the caller
//     list.first_row = 1;                 // window row of list row 0
//     list.column = 1;
//     list.width = 21;                    // bar cells
//     list.rows = 14;                     // list rows in the window
//     list.count = 14;                    // items
//     list.bar_attr = 0x0F;
//     KeyCode last = list_run(list, my_keys);
//     int chosen = list_item(list);       // top + cursor
//
// my_keys(list, key) is called for every key that is not Up or Down and answers:
//     ListKey::handled  the key did its work; go on reading keys
//     ListKey::ignored  the key means nothing here: refuse_beep, go on
//     ListKey::done     the chooser ends; list_run returns that key
//     ListKey::redraw   the items changed: every row is drawn again, then go on
// The handler may change the list (window, rows, count, cursor) before it answers; it
// keeps any result of its own (the entry chosen) in its own state.
//
// Scrolling (Up and Down are always taken by the widget, and never beep):
//     ListScroll::wrap  the menus and the scan-mode chooser: the bar moves over the rows;
//                       past the last row it comes back on the first and the other way.
//     ListScroll::stop  the disk choosers and the help topics: the bar stops at the first
//                       and last row, then the list scrolls one item (top), never above
//                       0 and never past max_top (count - rows, or count - 1 when the last
//                       item may reach the first row). Scrolling redraws every row.
//
// moved(list), when set, is called after every move of the bar or the list (the menus
// keep their shared entry index in step with it).
//
// Drawing: a row is drawn by restoring it from the window's image, then calling
// draw_row (when set) to write its item's text; the bar recolours `width` cells with
// bar_attr. With bar_attr LIST_BAR_BY_ROW the widget paints no bar: draw_row is told
// which row is under the bar and writes it in its own colours.
#pragma once

#include <cstdint>

#include "winlib/keyboard.h"
#include "winlib/window.h"

enum class ListKey : int16_t { handled, ignored, done, redraw };
enum class ListScroll : int16_t { wrap, stop };

inline constexpr int16_t LIST_BAR_BY_ROW = -1;

struct ListWidget;
using ListKeyHandler = ListKey (*)(ListWidget& list, KeyCode key);
// Writes item on window row first_row + row (just restored from the image).
using ListRowWriter = void (*)(const ListWidget& list, int row, int item, bool under_bar);

struct ListWidget {
    WinHandle window = -1;
    int16_t first_row = 1;
    int16_t column = 1;
    int16_t width = 0;
    int16_t rows = 0;
    int16_t count = 0;
    int16_t max_top = 0;  // stop scrolling only
    ListScroll scroll = ListScroll::wrap;
    int16_t bar_attr = 0x0F;  // or LIST_BAR_BY_ROW
    int16_t top = 0;          // first item shown
    int16_t cursor = 0;       // list row under the bar
    ListRowWriter draw_row = nullptr;
    void (*moved)(const ListWidget& list) = nullptr;
    void* owner = nullptr;  // for the handler and the row writer
};

inline int list_item(const ListWidget& list) {
    return list.top + list.cursor;
}
// Paints the bar on the cursor row.
void list_draw_bar(const ListWidget& list);
// Restores one list row from the image and writes its item (without the bar).
void list_draw_row(const ListWidget& list, int row);
// Every row, then the bar.
void list_draw(const ListWidget& list);
// Up and Down by the scroll rule (handled, the rows redrawn); any other key: ignored.
ListKey list_move(ListWidget& list, KeyCode key);
// Reads keys with get_key until the handler answers done; returns that key. The bar is
// painted before every key is read. May not return, as get_key (winlib/keyboard.h).
KeyCode list_run(ListWidget& list, ListKeyHandler handler);
