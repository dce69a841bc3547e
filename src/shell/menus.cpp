// Pull-down menus: the menu bar's five menus, answering with the hot key of the entry chosen.
#include "shell/menus.h"

#include "shell/help.h"
#include "shell/screen.h"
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
    {8, " Help ", 2, {{ACT_FULL_HELP, 0, -1}, {ACT_TOPICS, 0, 37}}},
    {21,
     " Setup ",
     7,
     {{ACT_KEY, KEY_F2, 1},
      {ACT_KEY, KEY_F3, 2},
      {ACT_KEY, KEY_F4, 3},
      {ACT_KEY, 'A', 4},
      {ACT_KEY, 'C', 40},
      {ACT_KEY, 'N', 36},
      {ACT_KEY, 'W', 44}}},
    {36, " Run ", 2, {{ACT_KEY, KEY_F5, 6}, {ACT_KEY, KEY_SHIFT_F5, 38}}},
    {50,
     " Analyze ",
     10,
     {{ACT_KEY, KEY_F6, 5},
      {ACT_KEY, KEY_F7, 16},
      {ACT_KEY, KEY_F8, 7},
      {ACT_KEY, KEY_F9, 8},
      {ACT_KEY, KEY_F10, 9},
      {ACT_KEY, 'T', 10},
      {ACT_KEY, 'U', 11},
      {ACT_KEY, 'F', 12},
      {ACT_DISK_STATS, 0, 14},
      {ACT_KEY, 'R', 17}}},
    {66, " Exit ", 2, {{ACT_KEY, KEY_ALT_X, 15}, {ACT_KEY, 'S', 13}}},
};

const Menu& open_menu() {
    return MENUS[menu_index];
}
WinHandle open_window() {
    return win_menus[menu_index];
}

void draw_entry_bar() {
    win_set_attr(open_window(), 1, menu_entry + 1, MENU_BAR_ATTR, MENU_BAR_CELLS);
}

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
    draw_entry_bar();
}

// Hides the open menu and gives the bar row its plain look back.
void menu_close() {
    win_hide(open_window());
    win_restore_line(win_menu_bar, 0);
}

// The disk-statistics chooser of the Analyze menu. It does not exist yet, so the entry
// is refused; the menu stays open (0 brings the loop back to the menus).
KeyCode menu_disk_stats() {
    refuse_beep();
    return 0;
}

}  // namespace

KeyCode menu_run() {
    menu_active = 1;
    menu_open();
    for (;;) {
        const Menu& m = open_menu();
        const MenuEntry& e = m.entries[menu_entry];
        KeyCode key = get_key();
        switch (key) {
            case KEY_UP:
                win_restore_line(open_window(), menu_entry + 1);
                menu_entry = menu_entry == 0 ? int16_t(m.entry_count - 1) : int16_t(menu_entry - 1);
                draw_entry_bar();
                break;
            case KEY_DOWN:
                win_restore_line(open_window(), menu_entry + 1);
                menu_entry = menu_entry >= m.entry_count - 1 ? int16_t(0) : int16_t(menu_entry + 1);
                draw_entry_bar();
                break;
            case KEY_LEFT:
            case KEY_RIGHT:
                win_hide(open_window());
                menu_index = int16_t(menu_index + (key == KEY_LEFT ? -1 : 1));
                menu_open();
                break;
            case KEY_F1:
                if (e.context < 0) {
                    help_full_view();
                } else {
                    help_context(e.context);
                }
                break;
            case KEY_ENTER:
                menu_close();
                switch (e.action) {
                    case ACT_FULL_HELP:
                        help_full_view();
                        menu_index = 0;
                        menu_open();
                        break;
                    case ACT_TOPICS:
                        help_topics();
                        menu_index = 0;
                        menu_open();
                        break;
                    case ACT_DISK_STATS:
                        return menu_disk_stats();
                    case ACT_KEY:
                        return e.key;
                }
                break;
            case KEY_ESC:
                menu_close();
                menu_active = 0;
                return 0;
            default:
                // A hot key struck while the menu is open: the shell handles it, then the
                // menu comes back.
                menu_close();
                return key;
        }
    }
}

void menus_reset() {
    menu_active = 1;
    menu_index = 0;
    menu_entry = 0;
}
