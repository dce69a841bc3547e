// Pull-down menus: opening, the shared entry index, wrapping, Enter, Esc and hot keys.
#include "shell/menus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/globals.h"
#include "dupes/scan_modes.h"
#include "shell/screen.h"
#include "support/shell_script.h"
#include "winlib/keyboard.h"
#include "winlib/sound.h"
#include "winlib/window.h"

namespace {

constexpr uint8_t BAR = 0x0F;
constexpr int MENU_COLUMN[5] = {8, 21, 37, 50, 58};  // left edge of each menu window

// The screen row of the bar when it is on entry e of the open menu.
int entry_row(int e) {
    return e + 2;
}

// Only `menu` is shown, with the bar on `entry` and its title highlighted in the bar.
void expect_open(int menu, int entry) {
    static const char* const TITLES[5] = {" Help ", " Setup ", " Run ", " Analyze ", " Exit "};
    static const int TITLE_COLUMN[5] = {8, 21, 36, 50, 66};
    for (int m = 0; m < 5; ++m) EXPECT_EQ(win_is_shown(screen_windows().menus[m]), m == menu) << m;
    EXPECT_EQ(menu_index(), menu);
    EXPECT_EQ(menu_entry(), entry);
    EXPECT_TRUE(screen_attr_run(MENU_COLUMN[menu] + 1, entry_row(entry), 18, BAR));
    const int title_column = TITLE_COLUMN[menu];
    const int title_length = int(std::string(TITLES[menu]).size());
    EXPECT_EQ(screen_text(title_column, 0, title_length), TITLES[menu]);
    EXPECT_TRUE(screen_attr_run(title_column, 0, title_length, BAR));
    int highlighted = 0;
    for (int c = 0; c < 80; ++c) highlighted += screen_attr(c, 0) == BAR;
    EXPECT_EQ(highlighted, title_length) << "one title only";
}

bool shows(int row, const std::string& text) {
    return screen_text(0, row, 80).find(text) != std::string::npos;
}

using MenuTest = ShellTest;

TEST_F(MenuTest, StartsOnFullHelpAndEscReopensTheLastMenu) {
    run_shell_script({
        [] {
            expect_open(0, 0);
            EXPECT_FALSE(screen_attr_run(MENU_COLUMN[0] + 1, entry_row(1), 18, BAR));

            push_key(KEY_DOWN);
        },
        [] {
            expect_open(0, 1);
            push_key(KEY_ESC);
        },
        [] {
            EXPECT_EQ(menu_active, 0);
            EXPECT_FALSE(win_is_shown(screen_windows().menus[0]));
            EXPECT_EQ(screen_attr(8, 0), 0x70);  // the bar row is back to its image
            push_key(KEY_ESC);                   // in the duplicate window: the menus again
        },
        [] {
            EXPECT_EQ(menu_active, 1);
            expect_open(0, 1);
        },
    });
}

TEST_F(MenuTest, LeftAndRightWrapAndLowerTheSharedEntry) {
    run_shell_script({
        [] {
            push_key(KEY_ALT_A);  // a hot key while Help is open: opens Analyze
            push_key(KEY_UP);     // wraps from Mark to Move to Trash
        },
        [] {
            expect_open(3, 12);
            push_key(KEY_LEFT);
        },
        [] {
            expect_open(2, 1);    // Run on Resort
            push_key(KEY_RIGHT);  // Analyze
            push_key(KEY_RIGHT);  // Exit
        },
        [] {
            expect_open(4, 1);
            push_key(KEY_RIGHT);  // from Exit to Help
        },
        [] {
            expect_open(0, 1);
            push_key(KEY_LEFT);  // and back
        },
        [] { expect_open(4, 1); },
    });
}

TEST_F(MenuTest, UpAndDownWrapInsideAMenu) {
    run_shell_script({
        [] {
            push_key(KEY_ALT_S);
            push_key(KEY_UP);
        },
        [] {
            expect_open(1, 7);  // Copy to Keep
            push_key(KEY_DOWN);
        },
        [] { expect_open(1, 0); },
    });
}

TEST_F(MenuTest, EnterOnNoiseToggleRunsItAndReopensSetup) {
    run_shell_script({
        [] {
            push_key(KEY_ALT_S);
            for (int i = 0; i < 5; ++i) push_key(KEY_DOWN);
            push_key(KEY_ENTER);
        },
        [] {
            EXPECT_TRUE(shows(12, "Sounds are now OFF"));
            EXPECT_EQ(sound_enabled, 0);
            EXPECT_FALSE(win_is_shown(screen_windows().menus[1]));
            push_key(KEY_ESC);
        },
        [] { expect_open(1, 5); },
    });
}

TEST_F(MenuTest, HotKeysWorkWhileAMenuIsOpen) {
    run_shell_script({
        [] { push_key(KEY_F4); },
        [] {
            EXPECT_TRUE(win_is_shown(screen_windows().mode_chooser));
            EXPECT_FALSE(win_is_shown(screen_windows().menus[0]));

            push_key(KEY_DOWN);
            push_key(KEY_ENTER);
        },
        [] {
            EXPECT_EQ(scan_mode, SCAN_LENGTH);
            expect_open(0, 0);
            push_key('Q');  // no meaning: a beep, then the menu again
        },
        [] {
            EXPECT_EQ(beep_count(), 1);
            expect_open(0, 0);
        },
    });
}

TEST_F(MenuTest, HelpEntriesAndF1KeepTheMenus) {
    run_shell_script({
        [] { push_key(KEY_F1); },  // F1 on Full Help: the viewer itself
        [] {
            EXPECT_TRUE(win_is_shown(screen_windows().full_help));
            push_key(KEY_ESC);
        },
        [] {
            expect_open(0, 0);
            push_key(KEY_ENTER);  // Full Help runs at once, then Help again
        },
        [] {
            EXPECT_TRUE(win_is_shown(screen_windows().full_help));
            push_key(KEY_ESC);
        },
        [] {
            expect_open(0, 0);
            EXPECT_EQ(menu_active, 1);
            push_key(KEY_DOWN);
            push_key(KEY_ENTER);  // Topics likewise
        },
        [] {
            EXPECT_TRUE(win_is_shown(screen_windows().topics));
            push_key(KEY_ESC);
        },
        [] {
            expect_open(0, 1);
            push_key(KEY_ALT_S);  // Setup keeps the entry: Scan Mask
            push_key(KEY_F1);     // its page
        },
        [] {
            EXPECT_TRUE(shows(6, "[ Scan Mask ]"));
            push_key(KEY_ESC);
        },
        [] {
            expect_open(1, 1);
            push_key(KEY_ALT_A);  // Analyze keeps the entry: Bin Compare
            for (int i = 0; i < 7; ++i) push_key(KEY_DOWN);
            push_key(KEY_ENTER);  // Disk Stats runs its chooser at once
        },
        [] {
            EXPECT_EQ(menu_entry(), 8);
            EXPECT_TRUE(win_is_shown(screen_windows().disk_stats_chooser));
            push_key(KEY_ESC);
        },
        [] {
            // Left with Esc: the queued Esc closes the menus too.
            EXPECT_FALSE(win_is_shown(screen_windows().disk_stats_chooser));
            EXPECT_EQ(menu_active, 0);
            for (int m = 0; m < 5; ++m) EXPECT_FALSE(win_is_shown(screen_windows().menus[m]));
        },
    });
}

TEST_F(MenuTest, ExitEntryAsksTheExitQuestion) {
    int steps = run_shell_script({
        [] {
            push_key(KEY_ALT_E);
            push_key(KEY_ENTER);
        },
        [] {
            EXPECT_TRUE(shows(19, "Are you sure you want to EXIT ZEP (y/N) ?"));
            push_key('y');
        },
    });
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(keep_running, 0);
    EXPECT_EQ(menu_active, 1);  // the menus stay pulled down for the next shell_run
}

}  // namespace

namespace {

// F1 on every menu entry: the page of its context (the full text on Full Help), and the
// menu stays open on the same entry.
TEST_F(MenuTest, F1OnEveryEntryShowsItsPage) {
    struct Entry {
        int menu;
        const char* title;  // nullptr: the full-help viewer
    };
    static const Entry ENTRIES[] = {
        {0, nullptr},
        {0, "[ Choose Help Topic ]"},
        {1, "[ Choose Disks ]"},
        {1, "[ Scan Mask ]"},
        {1, "[ Scan Mode ]"},
        {1, "[ Archive Laws ]"},
        {1, "[ FC.EXE Laws ]"},
        {1, "[ Turn Sound On/Off ]"},
        {1, "[ Snow Removal ]"},
        {2, "[ Begin Scan ]"},
        {2, "[ Resort ]"},
        {3, "[ Mark File for Comparison ]"},
        {3, "[ Perform Binary Compare ]"},
        {3, "[ Delete File ]"},
        {3, "[ Write the List of Duplicates ]"},
        {3, "[ Viewing a File ]"},
        {3, "[ Toggle File Tag ]"},
        {3, "[ Untag All Files ]"},
        {3, "[ Perform Ascii Compare ]"},
        {3, "[ Show Disk Statistics ]"},
        {3, "[ See Results ]"},
        {4, "[ Exit and Return to DOS ]"},
        {4, "[ Shell to DOS ]"},
    };
    int entries_of[5] = {};
    for (const Entry& e : ENTRIES) ++entries_of[e.menu];
    // Every step pushes keys: a step that pushed none would read as Esc.
    std::vector<ShellStep> steps;
    int entry = 0;
    for (size_t i = 0; i < std::size(ENTRIES); ++i) {
        const Entry& e = ENTRIES[i];
        const bool first_of_menu = i == 0 || ENTRIES[i - 1].menu != e.menu;
        // The entry index is shared: Right keeps it (lowered to the new menu's last
        // entry), so Up leads back to the first entry.
        const int ups = first_of_menu ? std::min(entry, entries_of[e.menu] - 1) : 0;
        entry = first_of_menu ? 0 : entry + 1;
        steps.push_back([e, i, first_of_menu, ups] {
            if (i > 0) {
                EXPECT_FALSE(win_is_shown(screen_windows().context_help));
                EXPECT_FALSE(win_is_shown(screen_windows().full_help));
                EXPECT_TRUE(win_is_shown(screen_windows().menus[ENTRIES[i - 1].menu]))
                    << "the menu stays open";
            }
            if (first_of_menu && e.menu > 0) push_key(KEY_RIGHT);
            for (int up = 0; up < ups; ++up) push_key(KEY_UP);
            if (!first_of_menu) push_key(KEY_DOWN);
            push_key(KEY_F1);
        });
        steps.push_back([e, entry] {
            EXPECT_EQ(menu_index(), e.menu);
            EXPECT_EQ(menu_entry(), entry);
            if (e.title == nullptr) {
                EXPECT_TRUE(win_is_shown(screen_windows().full_help));
            } else {
                EXPECT_TRUE(win_is_shown(screen_windows().context_help)) << e.title;
                EXPECT_TRUE(shows(6, e.title)) << e.title;
            }
            push_key(KEY_ESC);
        });
    }
    run_shell_script(steps);
}

}  // namespace
