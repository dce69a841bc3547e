// Pull-down menus: the menu bar's five menus, answering with the hot key of the entry chosen.
// The entries, their keys and help contexts are the rows of the command table (dupwin_keys.h).
#include "shell/menus.h"

#include "shell/disk_stats_chooser.h"
#include "shell/dupwin_keys.h"
#include "shell/help.h"
#include "shell/screen.h"
#include "winlib/list_widget.h"
#include "winlib/sound.h"
#include "winlib/window.h"

int16_t menu_active = 1;

namespace {

constexpr uint8_t MENU_BAR_ATTR = 0x0F;  // the bar on the entry and the open menu's title
constexpr int MENU_BAR_CELLS = 18;

// A menu's title in the bar; its entries are the rows of the command table that name it.
struct Menu {
    int16_t title_column;
    const char* title;  // the bar title with one blank on each side
};

const Menu MENUS[MENU_COUNT] = {
    {8, " Help "}, {21, " Setup "}, {36, " Run "}, {50, " Analyze "}, {66, " Exit "},
};

// The module's state beside menu_active and the open menu's indices; menus_reset assigns
// a fresh one.
struct MenusState {
    int16_t menu_index = 0;  // open menu: 0 Help, 1 Setup, 2 Run, 3 Analyze, 4 Exit
    int16_t menu_entry = 0;  // shared entry index
    // The open menu's entries under the bar; its cursor is the shared entry index.
    ListWidget menu_list;
    // What menu_run answers when the list is done.
    KeyCode menu_result = 0;
};
MenusState state;

const Menu& open_menu() {
    return MENUS[state.menu_index];
}
WinHandle open_window() {
    return screen_windows().menus[state.menu_index];
}

// Pulls down the menu of the menu index (wrapped) with the bar on the shared entry index.
void menu_open() {
    win_restore_line(screen_windows().menu_bar, 0);
    if (state.menu_index > MENU_COUNT - 1) state.menu_index = 0;
    if (state.menu_index < 0) state.menu_index = MENU_COUNT - 1;
    const Menu& m = open_menu();
    win_puts_attr(screen_windows().menu_bar, m.title_column, 0, MENU_BAR_ATTR, m.title);
    win_show(open_window());
    const int16_t entry_count = int16_t(menu_entry_count(state.menu_index));
    if (state.menu_entry > entry_count - 1) state.menu_entry = int16_t(entry_count - 1);
    if (state.menu_entry < 0) state.menu_entry = 0;
    state.menu_list = ListWidget{};
    state.menu_list.window = open_window();
    state.menu_list.first_row = 1;
    state.menu_list.column = 1;
    state.menu_list.width = MENU_BAR_CELLS;
    state.menu_list.rows = entry_count;
    state.menu_list.count = entry_count;
    state.menu_list.bar_attr = MENU_BAR_ATTR;
    state.menu_list.cursor = state.menu_entry;
    state.menu_list.moved = [](const ListWidget& list) { state.menu_entry = list.cursor; };
    list_draw_bar(state.menu_list);
}

// Hides the open menu and gives the bar row its plain look back.
void menu_close() {
    win_hide(open_window());
    win_restore_line(screen_windows().menu_bar, 0);
}

// Disk Stats: the chosen drive as its Ctrl-letter code (a key of the entry's range), which
// the shell turns into a switch of the Selected Disk window; 0 after Esc, and also for a
// blank row (8000h names no drive, so nothing is done and nothing is refused). The Esc
// queued behind it closes the menus once the shell has handled the answer.
KeyCode menu_disk_stats(const Command& entry) {
    const KeyCode chosen = disk_stats_chooser();
    push_key(KEY_ESC);
    return chosen >= entry.key && chosen <= entry.last ? chosen : 0;
}

ListKey menu_key(ListWidget& list, KeyCode key) {
    const Command* e = command_of_entry(state.menu_index, state.menu_entry);
    if (e == nullptr) return ListKey::ignored;
    switch (key) {
        case KEY_LEFT:
        case KEY_RIGHT:
            win_hide(open_window());
            state.menu_index = int16_t(state.menu_index + (key == KEY_LEFT ? -1 : 1));
            menu_open();
            list = state.menu_list;
            return ListKey::handled;
        case KEY_F1:
            if (e->help == HELP_FULL_TEXT) {
                help_full_view();
            } else {
                help_context(e->help);
            }
            return ListKey::handled;
        case KEY_ENTER:
            menu_close();
            switch (e->action) {
                case MenuAction::help_viewer:
                    (void)e->run(e->key);
                    state.menu_index = e->menu;
                    menu_open();
                    list = state.menu_list;
                    return ListKey::handled;
                case MenuAction::disk_stats:
                    state.menu_result = menu_disk_stats(*e);
                    return ListKey::done;
                case MenuAction::give_key:
                    state.menu_result = e->key;
                    return ListKey::done;
            }
            return ListKey::handled;
        case KEY_ESC:
            menu_close();
            menu_active = 0;
            state.menu_result = 0;
            return ListKey::done;
        default:
            // A hot key struck while the menu is open: the shell handles it, then the
            // menu comes back.
            menu_close();
            state.menu_result = key;
            return ListKey::done;
    }
}

}  // namespace

KeyCode menu_run() {
    menu_active = 1;
    menu_open();
    state.menu_result = 0;
    (void)list_run(state.menu_list, menu_key);
    return state.menu_result;
}

int16_t menu_index() {
    return state.menu_index;
}

int16_t menu_entry() {
    return state.menu_entry;
}

void menu_select(int16_t index, int16_t entry) {
    state.menu_index = index;
    state.menu_entry = entry;
}

void menus_reset() {
    menu_active = 1;
    state = MenusState{};
}
