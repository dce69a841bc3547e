// The command table: one row for a key, menus numbered without gaps, every entry reaching a
// handler, and the entries of each menu with their keys and help contexts in menu order.
#include "shell/dupwin_keys.h"

#include <gtest/gtest.h>

#include <cctype>
#include <vector>

#include "base/help_ids.h"

namespace {

// Checks the command table from both sides, by key code through command_of_key and by menu place
// through command_of_entry. A row answers the codes from its key to its last, so the first test
// counts how many rows claim each 16-bit code. The second walks the menus entry by entry and
// counts what it meets, and the third compares them with a list written out by hand. No shell or
// screen is started.
TEST(CommandTable, NoKeyHasTwoRows) {
    // The counter is wider than a key code: a 16-bit one would wrap from 0xFFFF to 0 and the loop
    // would not end.
    for (uint32_t key = 1; key <= 0xFFFF; ++key) {
        int rows = 0;
        for (const Command& c : command_table()) {
            rows += c.key != KEY_NONE && key >= c.key && key <= c.last ? 1 : 0;
        }
        ASSERT_LE(rows, 1) << std::hex << key;
        // The loop folds letters to upper case: a row for a lower-case letter is never met.
        if (key < 0x80 && std::islower(int(key))) {
            EXPECT_EQ(rows, 0) << char(key);
        }
    }
    // A range whose end lies below its start matches no code, so the count above would not notice
    // it.
    for (const Command& c : command_table()) EXPECT_LE(c.key, c.last) << std::hex << c.key;
    EXPECT_EQ(command_of_key(KEY_NONE), nullptr);
}

TEST(CommandTable, EveryMenuEntryReachesAHandler) {
    int entries = 0;
    for (int menu = MENU_HELP; menu < MENU_COUNT; ++menu) {
        const int count = menu_entry_count(menu);
        ASSERT_GT(count, 0) << menu;
        for (int entry = 0; entry < count; ++entry) {
            SCOPED_TRACE(testing::Message() << "menu " << menu << " entry " << entry);
            // Looked up by position, so a hole in the numbering gives a null pointer here, before
            // the pointer is used below.
            const Command* c = command_of_entry(menu, entry);
            ASSERT_NE(c, nullptr) << "entries are numbered without a gap";
            ++entries;
            ASSERT_NE(c->run, nullptr);
            EXPECT_TRUE(c->help == HELP_FULL_TEXT ||
                        (c->help >= 0 && c->help < HELP_CONTEXT_COUNT));
            // The key the entry answers (every key of the range for Disk Stats) is
            // dispatched to the entry's own handler.
            if (c->action == MenuAction::give_key || c->action == MenuAction::disk_stats) {
                ASSERT_NE(c->key, KEY_NONE);
                EXPECT_EQ(command_of_key(c->key), c);
                EXPECT_EQ(command_of_key(c->last), c);
            }
        }
        EXPECT_EQ(command_of_entry(menu, count), nullptr);
    }
    // Counts the same rows from the table's side. Each menu place was met once above, so a second
    // row for one place makes this sum larger than entries.
    int rows_in_menus = 0;
    for (const Command& c : command_table()) rows_in_menus += c.menu != NO_MENU ? 1 : 0;
    EXPECT_EQ(rows_in_menus, entries) << "no two rows share an entry";
}

TEST(CommandTable, MenusListTheirEntriesInOrder) {
    struct Entry {
        KeyCode key;
        int help;
        MenuAction action;
    };
    constexpr MenuAction KEY = MenuAction::give_key;
    // The outer index is the menu number and the place in the inner list is the entry number, so a
    // new or moved command must be entered here at the same place.
    const std::vector<Entry> menus[MENU_COUNT] = {
        {{KEY_NONE, HELP_FULL_TEXT, MenuAction::help_viewer},
         {KEY_SHIFT_F1, HELP_TOPICS, MenuAction::help_viewer}},
        {{KEY_F2, HELP_CHOOSE_DISKS, KEY},
         {KEY_F3, HELP_SCAN_MASK, KEY},
         {KEY_F4, HELP_SCAN_MODE, KEY},
         {'A', HELP_ARCHIVE_LAWS, KEY},
         {'C', HELP_COMPARE_LAWS, KEY},
         {'N', HELP_SOUND, KEY},
         {'W', HELP_SNOW_REMOVAL, KEY},
         {'O', HELP_FILE_ACTIONS, KEY}},
        {{KEY_F5, HELP_BEGIN_SCAN, KEY}, {KEY_SHIFT_F5, HELP_RESORT, KEY}},
        {{KEY_F6, HELP_MARK, KEY},
         {KEY_F7, HELP_BINARY_COMPARE, KEY},
         {KEY_F8, HELP_DELETE, KEY},
         {KEY_F9, HELP_WRITE_LIST, KEY},
         {KEY_F10, HELP_VIEW, KEY},
         {'T', HELP_TAG, KEY},
         {'U', HELP_UNTAG_ALL, KEY},
         {'F', HELP_ASCII_COMPARE, KEY},
         {0x8003, HELP_DISK_STATS, MenuAction::disk_stats},
         {'R', HELP_SEE_RESULTS, KEY},
         {'H', HELP_FILE_ACTIONS, KEY},
         {'K', HELP_FILE_ACTIONS, KEY},
         {'B', HELP_FILE_ACTIONS, KEY}},
        {{KEY_ALT_X, HELP_EXIT, KEY}, {'S', HELP_DOS_SHELL, KEY}},
    };
    for (int menu = 0; menu < MENU_COUNT; ++menu) {
        ASSERT_EQ(menu_entry_count(menu), int(menus[menu].size())) << menu;
        for (size_t entry = 0; entry < menus[menu].size(); ++entry) {
            SCOPED_TRACE(testing::Message() << "menu " << menu << " entry " << entry);
            const Command* c = command_of_entry(menu, int(entry));
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->key, menus[menu][entry].key);
            EXPECT_EQ(c->help, menus[menu][entry].help);
            EXPECT_EQ(c->action, menus[menu][entry].action);
        }
    }
    // The list above holds no range end, so that of Disk Stats is checked here: 0x8000 plus the
    // letter's number, 26 or 0x1A for Z.
    const Command* drives = command_of_entry(MENU_ANALYZE, 8);
    ASSERT_NE(drives, nullptr);
    EXPECT_EQ(drives->last, 0x801A) << "Ctrl-C to Ctrl-Z";
}

}  // namespace
