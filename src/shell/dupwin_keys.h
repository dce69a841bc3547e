// The command table of the duplicate window: every key with its handler, its help context
// and its entry in the pull-down menus.
//
// shell_dispatch (shell/dupwin.h) folds a letter to upper case, looks the key up with
// command_of_key and runs the row's handler; a key without a row is refused with a beep.
// The menus (shell/menus.h) show the rows that name an entry, in entry order: F1 on an
// entry shows the row's help context (HELP_FULL_TEXT: the full help text), and Enter does
// the row's MenuAction. Mostly that gives the row's key back to the loop, which then runs
// the handler exactly as for the key struck, so a menu entry and its key cannot differ.
//
// A row names one key (last == key) or the range key..last (the Ctrl drive letters); a row
// whose key is KEY_NONE is a menu entry only. No key has two rows, every menu's entries are
// numbered from 0 without a gap, and every entry reaches a handler (tests check all three).
// The table is constant data: a returned row lives for the whole run.
#pragma once

#include <cstdint>
#include <span>

#include "winlib/keyboard.h"

inline constexpr KeyCode KEY_NONE = 0;  // a menu entry without a key of its own

// Menus of the menu bar, left to right.
enum MenuId : int8_t {
    NO_MENU = -1,
    MENU_HELP = 0,
    MENU_SETUP,
    MENU_RUN,
    MENU_ANALYZE,
    MENU_EXIT,
    MENU_COUNT,
};

// What Enter does on a menu entry.
enum class MenuAction : uint8_t {
    give_key,     // the menus answer the row's key; they are pulled down again after it ran
    help_viewer,  // the handler runs at once (a help viewer), then the row's menu again
    disk_stats,   // the disk-statistics chooser runs; the menus answer the Ctrl code of the
                  // drive chosen (a key of the row's range), or 0, and then close
};

// F1 on the entry opens the full help text instead of a context page.
inline constexpr int16_t HELP_FULL_TEXT = -1;

// Runs the command of a key. 1 when shell_run must return to the main driver. May not
// return: commands read keys and touch the stores.
using CommandHandler = int (*)(KeyCode key);

struct Command {
    KeyCode key;
    KeyCode last;  // the last key of the range; key for a single key
    CommandHandler run;
    int16_t help;  // help context of the command
    MenuId menu;
    int8_t entry;  // the entry's index in its menu
    MenuAction action;
};

std::span<const Command> command_table();
// The row of a key as the loop hands it over (letters in upper case); nullptr for none.
const Command* command_of_key(KeyCode key);
// The row of entry `entry` of a menu, nullptr for none; and the number of its entries.
const Command* command_of_entry(int menu, int entry);
int menu_entry_count(int menu);
