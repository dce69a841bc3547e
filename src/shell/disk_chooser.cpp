// The disk chooser: the available drives, each with "Yes" or "No " and its size.
#include "shell/disk_chooser.h"

#include <cstdio>

#include "base/report.h"
#include "scan/drives.h"
#include "shell/help.h"
#include "shell/screen.h"
#include "winlib/list_widget.h"
#include "winlib/sound.h"
#include "winlib/window.h"

namespace {

constexpr int LIST_FIRST_ROW = 5;
constexpr int LIST_ROWS = 4;

void draw_drive(const ListWidget& list, int row, int item, bool under_bar) {
    const DriveList& drives = *static_cast<const DriveList*>(list.owner);
    const uint8_t attr = under_bar ? screen_colours().list_cursor : screen_colours().list_line;
    const int d = avail_drive_at(item);
    if (d < 0) {
        (void)win_printf_attr(list.window, 1, LIST_FIRST_ROW + row, attr, "%*s", drives.width, "");
        return;
    }
    char text[80];
    drives.row_text(d, text, sizeof text);
    (void)win_printf_attr(list.window, 1, LIST_FIRST_ROW + row, attr, "%s", text);
}

// A drive of the disk chooser: selected or not, its letter and size.
void selected_row(int d, char* text, size_t size) {
    std::snprintf(text, size, "  %3s       %c:   %s   ",
                  (drive_flags[d] & DRIVE_SELECTED) ? "Yes" : "No ", 'A' + d,
                  disk_size_text(drive_total_bytes[d], false));
}

ListKey chooser_key(ListWidget& list, KeyCode key) {
    switch (key) {
        case KEY_F1:
            help_show_context(HELP_CHOOSE_DISKS);
            return ListKey::handled;
        case KEY_SPACE: {
            const int d = avail_drive_at(list_item(list));
            if (d < 0) return ListKey::ignored;
            // A keep drive is scanned whenever another drive is: its folders reached from
            // that drive too (a bind mount) must be listed under the keep drive.
            if (drive_is_keep(d) && (drive_flags[d] & DRIVE_SELECTED) != 0) {
                status_linef("Drive %c: is a keep drive (/k=): it stays selected", 'A' + d);
                return ListKey::ignored;
            }
            drive_flags[d] = uint16_t(drive_flags[d] ^ DRIVE_SELECTED);
            return ListKey::redraw;
        }
        case KEY_ENTER:
        case KEY_ESC:
            return ListKey::done;
        default:
            return ListKey::ignored;
    }
}

}  // namespace

const char* disk_size_text(uint64_t bytes, bool kilo) {
    static char text[48];
    static const char UNITS[] = "KMGTPE";
    // Tenths of the unit, cut: bytes / 100 for K, bytes / 100,000 for M, ...
    int unit = kilo && bytes < 1000000 ? 0 : 1;
    // The divisor is a tenth of the unit, so the quotient carries one decimal: with kilo set,
    // 737280 / 100 = 7372 gives " 737.2K".
    uint64_t divisor = unit == 0 ? 100 : 100000;
    // 9,999,999,999 bytes give 99999 tenths and stay "9999.9M"; 10,000,000,000 give 100000, so the
    // next divisor applies and the text is "  10.0G". The limit of 5 keeps unit inside UNITS.
    while (bytes / divisor > 99999 && unit < 5) {  // "9999.9" is the widest that fits
        divisor *= 1000;
        ++unit;
    }
    const uint64_t tenths = bytes / divisor;
    std::snprintf(text, sizeof text, "%4llu.%llu%c", static_cast<unsigned long long>(tenths / 10),
                  static_cast<unsigned long long>(tenths % 10), UNITS[unit]);
    return text;
}

void drive_list_run(DriveList* drives) {
    const int count = avail_drive_list_build();
    ListWidget list;
    list.window = drives->window;
    list.first_row = LIST_FIRST_ROW;
    list.column = 1;
    list.width = int16_t(drives->width);
    list.rows = LIST_ROWS;
    list.count = int16_t(count);
    // The list scrolls until the last drive stands in the first row.
    list.max_top = int16_t(count > 0 ? count - 1 : 0);
    list.scroll = ListScroll::stop;
    list.bar_attr = LIST_BAR_BY_ROW;
    list.draw_row = draw_drive;
    list.owner = drives;
    (void)win_show(drives->window);
    list_draw(list);
    (void)list_run(list, drives->keys);
    (void)win_hide(drives->window);
}

void disk_chooser() {
    // Rows of 27 cells: "  Yes       C:   9999.9M   ".
    DriveList drives{screen_windows().disk_chooser, 27, selected_row, chooser_key};
    drive_list_run(&drives);
}
