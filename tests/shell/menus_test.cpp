// Pull-down menus: opening, the shared entry index, wrapping, Enter, Esc and hot keys.
#include "shell/menus.h"

#include <gtest/gtest.h>

#include <string>

#include "base/globals.h"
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
    for (int m = 0; m < 5; ++m) EXPECT_EQ(win_is_shown(win_menus[m]), m == menu) << m;
    EXPECT_EQ(menu_index, menu);
    EXPECT_EQ(menu_entry, entry);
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
            EXPECT_FALSE(win_is_shown(win_menus[0]));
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
            push_key(KEY_UP);     // wraps from Mark to See Results
        },
        [] {
            expect_open(3, 9);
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
            expect_open(1, 6);  // Snow Removal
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
            EXPECT_FALSE(win_is_shown(win_menus[1]));
            push_key(KEY_ESC);
        },
        [] { expect_open(1, 5); },
    });
}

TEST_F(MenuTest, HotKeysWorkWhileAMenuIsOpen) {
    run_shell_script({
        [] { push_key(KEY_F4); },
        [] {
            EXPECT_TRUE(win_is_shown(win_mode_chooser));
            EXPECT_FALSE(win_is_shown(win_menus[0]));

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
        [] { push_key(KEY_F1); },
        [] {
            expect_open(0, 0);
            push_key(KEY_ENTER);  // Full Help runs at once, then Help again
        },
        [] {
            expect_open(0, 0);
            EXPECT_EQ(menu_active, 1);
            push_key(KEY_DOWN);
            push_key(KEY_ENTER);  // Topics likewise
        },
        [] {
            expect_open(0, 1);
            push_key(KEY_ALT_A);  // Analyze keeps the entry: Bin Compare
            for (int i = 0; i < 7; ++i) push_key(KEY_DOWN);
            push_key(KEY_ENTER);  // Disk Stats
        },
        [] { expect_open(3, 8); },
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
