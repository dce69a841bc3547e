// The disk-statistics chooser: the available drives with their sizes.
#include "shell/disk_stats_chooser.h"

#include <cstddef>
#include <cstdio>

#include "scan/drives.h"
#include "shell/disk_chooser.h"
#include "shell/help.h"
#include "shell/screen.h"
#include "winlib/list_widget.h"
#include "winlib/window.h"

namespace {

// A drive of the statistics chooser: its letter and size.
void stats_row(int d, char* text, size_t size) {
    std::snprintf(text, size, "       %c:      %s  ", 'A' + d,
                  disk_size_text(drive_total_bytes[d], true));
}

// The answer is kept in the DriveList's chosen.
ListKey chooser_key(ListWidget& list, KeyCode key) {
    KeyCode& chosen = static_cast<DriveList*>(list.owner)->chosen;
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
    // Rows of 24 cells: "       C:      9999.9K  ".
    DriveList drives{screen_windows().disk_stats_chooser, 24, stats_row, chooser_key};
    drive_list_run(&drives);
    return drives.chosen;
}
