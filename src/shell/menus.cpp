// Pull-down menus: the menu bar's five menus, answering with the hot key of the entry chosen.
#include "shell/menus.h"

#include "base/help_ids.h"
#include "shell/disk_stats_chooser.h"
#include "shell/help.h"
#include "shell/screen.h"
#include "winlib/list_widget.h"
#include "winlib/sound.h"
#include "winlib/window.h"

int16_t menu_active = 1;
int16_t menu_index = 0;
int16_t menu_entry = 0;

namespace {

constexpr int MENU_COUNT = 5;
constexpr uint8_t MENU_BAR_ATTR = 0x0F;  // the bar on the entry and the open menu's title
constexpr int MENU_BAR_CELLS = 18;

// What Enter does on an entry.
enum MenuAction : uint8_t {
    ACT_KEY,         // return the entry's key code
    ACT_FULL_HELP,   // run the full-help viewer, reopen the Help menu
    ACT_TOPICS,      // run the topics list, reopen the Help menu
    ACT_DISK_STATS,  // run the disk-statistics chooser
};

struct MenuEntry {
    MenuAction action;
    KeyCode key;
    int16_t context;  // help context of F1; -1: the full-help viewer
};

struct Menu {
    int16_t title_column;
    const char* title;  // the bar title with one blank on each side
    int16_t entry_count;
    MenuEntry entries[10];
};

const Menu MENUS[MENU_COUNT] = {
    {8, " Help ", 2, {{ACT_FULL_HELP, 0, -1}, {ACT_TOPICS, 0, HELP_TOPICS}}},
    {21,
     " Setup ",
     7,
     {{ACT_KEY, KEY_F2, HELP_CHOOSE_DISKS},
      {ACT_KEY, KEY_F3, HELP_SCAN_MASK},
      {ACT_KEY, KEY_F4, HELP_SCAN_MODE},
      {ACT_KEY, 'A', HELP_ARCHIVE_LAWS},
      {ACT_KEY, 'C', HELP_COMPARE_LAWS},
      {ACT_KEY, 'N', HELP_SOUND},
      {ACT_KEY, 'W', HELP_SNOW_REMOVAL}}},
    {36, " Run ", 2, {{ACT_KEY, KEY_F5, HELP_BEGIN_SCAN}, {ACT_KEY, KEY_SHIFT_F5, HELP_RESORT}}},
    {50,
     " Analyze ",
     10,
     {{ACT_KEY, KEY_F6, HELP_MARK},
      {ACT_KEY, KEY_F7, HELP_BINARY_COMPARE},
      {ACT_KEY, KEY_F8, HELP_DELETE},
      {ACT_KEY, KEY_F9, HELP_WRITE_LIST},
      {ACT_KEY, KEY_F10, HELP_VIEW},
      {ACT_KEY, 'T', HELP_TAG},
      {ACT_KEY, 'U', HELP_UNTAG_ALL},
      {ACT_KEY, 'F', HELP_ASCII_COMPARE},
      {ACT_DISK_STATS, 0, HELP_DISK_STATS},
      {ACT_KEY, 'R', HELP_SEE_RESULTS}}},
    {66, " Exit ", 2, {{ACT_KEY, KEY_ALT_X, HELP_EXIT}, {ACT_KEY, 'S', HELP_DOS_SHELL}}},
};

const Menu& open_menu() {
    return MENUS[menu_index];
}
WinHandle open_window() {
    return win_menus[menu_index];
}

// The open menu's entries under the bar; its cursor is the shared entry index.
ListWidget menu_list;
// What menu_run answers when the list is done.
KeyCode menu_result = 0;

// Pulls down the menu of menu_index (wrapped) with the bar on the shared entry index.
void menu_open() {
    win_restore_line(win_menu_bar, 0);
    if (menu_index > MENU_COUNT - 1) menu_index = 0;
    if (menu_index < 0) menu_index = MENU_COUNT - 1;
    const Menu& m = open_menu();
    win_puts_attr(win_menu_bar, m.title_column, 0, MENU_BAR_ATTR, m.title);
    win_show(open_window());
    if (menu_entry > m.entry_count - 1) menu_entry = int16_t(m.entry_count - 1);
    if (menu_entry < 0) menu_entry = 0;
    menu_list = ListWidget{};
    menu_list.window = open_window();
    menu_list.first_row = 1;
    menu_list.column = 1;
    menu_list.width = MENU_BAR_CELLS;
    menu_list.rows = m.entry_count;
    menu_list.count = m.entry_count;
    menu_list.bar_attr = MENU_BAR_ATTR;
    menu_list.cursor = menu_entry;
    menu_list.moved = [](const ListWidget& list) { menu_entry = list.cursor; };
    list_draw_bar(menu_list);
}

// Hides the open menu and gives the bar row its plain look back.
void menu_close() {
    win_hide(open_window());
    win_restore_line(win_menu_bar, 0);
}

// Disk Stats: the chosen drive as its Ctrl-letter code, which the shell turns into a
// switch of the Selected Disk window; 0 after Esc, and also for a blank row (8000h names
// no drive, so nothing is done and nothing is refused). The Esc queued behind it closes
// the menus once the shell has handled the answer.
KeyCode menu_disk_stats() {
    const KeyCode chosen = disk_stats_chooser();
    push_key(KEY_ESC);
    const int drive_code = chosen & 0xFF;
    return drive_code >= 3 && drive_code <= 26 ? chosen : 0;
}

ListKey menu_key(ListWidget& list, KeyCode key) {
    const MenuEntry& e = open_menu().entries[menu_entry];
    switch (key) {
        case KEY_LEFT:
        case KEY_RIGHT:
            win_hide(open_window());
            menu_index = int16_t(menu_index + (key == KEY_LEFT ? -1 : 1));
            menu_open();
            list = menu_list;
            return ListKey::handled;
        case KEY_F1:
            if (e.context < 0) {
                help_full_view();
            } else {
                help_context(e.context);
            }
            return ListKey::handled;
        case KEY_ENTER:
            menu_close();
            switch (e.action) {
                case ACT_FULL_HELP:
                case ACT_TOPICS:
                    if (e.action == ACT_FULL_HELP) {
                        help_full_view();
                    } else {
                        help_topics();
                    }
                    menu_index = 0;
                    menu_open();
                    list = menu_list;
                    return ListKey::handled;
                case ACT_DISK_STATS:
                    menu_result = menu_disk_stats();
                    return ListKey::done;
                case ACT_KEY:
                    menu_result = e.key;
                    return ListKey::done;
            }
            return ListKey::handled;
        case KEY_ESC:
            menu_close();
            menu_active = 0;
            menu_result = 0;
            return ListKey::done;
        default:
            // A hot key struck while the menu is open: the shell handles it, then the
            // menu comes back.
            menu_close();
            menu_result = key;
            return ListKey::done;
    }
}

}  // namespace

KeyCode menu_run() {
    menu_active = 1;
    menu_open();
    menu_result = 0;
    (void)list_run(menu_list, menu_key);
    return menu_result;
}

void menus_reset() {
    menu_active = 1;
    menu_index = 0;
    menu_entry = 0;
    menu_list = ListWidget{};
    menu_result = 0;
}
