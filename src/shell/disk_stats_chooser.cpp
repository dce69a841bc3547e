// The disk-statistics chooser: the available drives with their sizes.
#include "shell/disk_stats_chooser.h"

#include "scan/drives.h"
#include "shell/disk_chooser.h"
#include "shell/help.h"
#include "shell/screen.h"
#include "winlib/list_widget.h"
#include "winlib/window.h"

namespace {

constexpr int LIST_FIRST_ROW = 5;
constexpr int LIST_ROWS = 4;
constexpr int ROW_WIDTH = 24;

void draw_drive(const ListWidget& list, int row, int item, bool under_bar) {
    const uint8_t attr = under_bar ? screen_colours().list_cursor : screen_colours().list_line;
    const int d = avail_drive_at(item);
    if (d < 0) {
        (void)win_printf_attr(list.window, 1, LIST_FIRST_ROW + row, attr, "%*s", ROW_WIDTH, "");
        return;
    }
    (void)win_printf_attr(list.window, 1, LIST_FIRST_ROW + row, attr, "       %c:      %s  ",
                          'A' + d, disk_size_text(drive_total_bytes[d], true));
}

// The answer is kept in the KeyCode that list.owner points at.
ListKey chooser_key(ListWidget& list, KeyCode key) {
    KeyCode& chosen = *static_cast<KeyCode*>(list.owner);
    switch (key) {
        case KEY_F1:
            help_show_context(HELP_DISK_STATS);
            return ListKey::handled;
        case KEY_ENTER:
            // A blank row gives 8000h, which names no drive.
            chosen = KeyCode(KEY_CTRL | (avail_drive_at(list_item(list)) + 1));
            return ListKey::done;
        case KEY_ESC:
            chosen = 0;
            return ListKey::done;
        default:
            return ListKey::ignored;
    }
}

}  // namespace

KeyCode disk_stats_chooser() {
    const int count = avail_drive_list_build();
    ListWidget list;
    list.window = screen_windows().disk_stats_chooser;
    list.first_row = LIST_FIRST_ROW;
    list.column = 1;
    list.width = ROW_WIDTH;
    list.rows = LIST_ROWS;
    list.count = int16_t(count);
    list.max_top = int16_t(count > 0 ? count - 1 : 0);
    list.scroll = ListScroll::stop;
    list.bar_attr = LIST_BAR_BY_ROW;
    list.draw_row = draw_drive;
    KeyCode chosen = 0;
    list.owner = &chosen;
    (void)win_show(screen_windows().disk_stats_chooser);
    list_draw(list);
    (void)list_run(list, chooser_key);
    (void)win_hide(screen_windows().disk_stats_chooser);
    return chosen;
}
