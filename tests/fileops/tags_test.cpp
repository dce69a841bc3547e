// Tags (T, U) and the mark (F6) in the duplicate window, from the keys and the menu.
#include "fileops/tags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/globals.h"
#include "fileops/fileops_fixture.h"
#include "shell/menus.h"
#include "shell/screen.h"
#include "winlib/sound.h"
#include "winlib/window.h"

namespace {

// Drives the duplicate list with queued keys and checks the effects both in memory (record flags,
// counters, cursor and mark indices) and in the characters and colours on the screen. In a script
// one step queues keys and the next looks at what they did, so a check belongs to the keys of the
// step before it. The tests on the shared tree rely on fixed entry numbers, while the empty-list
// test builds a list of its own. One test calls the tag functions directly, without a script.
constexpr uint8_t TAG_MARK = 0x10;

// Entries: X.TXT 0-1, separator 2, Y.TXT 3-4.
const std::vector<std::pair<std::string, std::string>> TREE = {
    {"A/X.TXT", "x"}, {"B/X.TXT", "x"}, {"A/Y.TXT", "yy"}, {"B/Y.TXT", "yy"}};

// Maps the entry straight to a screen row, so it holds only while entry 0 is at the top of the
// page.
bool tag_shown(uint16_t entry) {
    return screen_char(1, FIRST_LIST_ROW + entry) == TAG_MARK;
}
// Reads the record and not the screen, so a stale page cannot hide a wrong flag. The entry must be
// a file: a separator has no record to copy.
bool entry_tagged(uint16_t entry) {
    return (file_record_copy(duplist_entry(entry)).flags & FILE_TAGGED) != 0;
}

class TagsTest : public FileopsTest {
   protected:
    void SetUp() override {
        FileopsTest::SetUp();
        make_list(TREE);
        // Four files and one separator make 5. The tests use these indices as constants, so a list
        // of another shape has to stop them here.
        ASSERT_EQ(dup_entry_count, 5);
    }
};

// The cursor goes 0, 1, 2, 3 over three Ts, but the count stops at 2 because the separator takes
// no tag.
TEST_F(TagsTest, TagMovesTheCursorOnAndASeparatorOnlyBeeps) {
    run_shell_script({
        [] { push_key('T'); },
        [] {
            EXPECT_TRUE(entry_tagged(0));
            EXPECT_TRUE(tag_shown(0));
            EXPECT_EQ(current_entry, 1);
            push_key('t');
        },
        [] {
            EXPECT_TRUE(entry_tagged(1));
            EXPECT_EQ(tagged_count, 2);
            EXPECT_EQ(current_entry, 2);
            EXPECT_EQ(beep_count(), 0);
            push_key('T');  // the separator
        },
        [] {
            EXPECT_EQ(beep_count(), 1);
            EXPECT_EQ(tagged_count, 2);
            EXPECT_EQ(current_entry, 3);
            // Up stops on the separator too, so it takes three to get from 3 to 0. T on the tagged
            // file then clears it: the count drops from 2 to 1.
            push_keys({KEY_UP, KEY_UP, KEY_UP, 'T'});  // the first file again
        },
        [] {
            EXPECT_FALSE(entry_tagged(0));
            EXPECT_FALSE(tag_shown(0));
            EXPECT_EQ(tagged_count, 1);
            EXPECT_EQ(current_entry, 1);
        },
    });
}

// Chosen from the Analyze menu, T tags without moving on (the menu comes back).
TEST_F(TagsTest, TagFromTheMenuKeepsTheCursor) {
    // The menu has to be open on its Tag entry before the script starts, since the first key is
    // the Enter that chooses it.
    menu_active = 1;
    menu_select(3, 5);  // Analyze, Tag
    run_shell_script({
        [] { push_key(KEY_ENTER); },
        [] {
            EXPECT_TRUE(entry_tagged(0));
            EXPECT_EQ(current_entry, 0);
            EXPECT_TRUE(win_is_shown(screen_windows().menus[3]));
            EXPECT_EQ(beep_count(), 0);
            push_key(KEY_ESC);
        },
    });
}

TEST_F(TagsTest, UntagAllClearsEveryTagOrSaysWhyNot) {
    run_shell_script({
        [] { push_key('u'); },
        [] {
            EXPECT_TRUE(row_shows(MSG_ROW, "No files have been tagged.  Function cancelled."));
            EXPECT_FALSE(win_is_shown(screen_windows().progress));
            push_keys({KEY_ESC, 'T'});  // each T queues its Down behind what is queued
        },
        [] { push_key('T'); },
        [] {
            // Each T has a step of its own, because two queued together would both act before the
            // first Down and the second would untag the same file. Here the cursor is on separator
            // 2, and Down takes it to 3, which makes tags on 0, 1 and 3.
            push_keys({KEY_DOWN, 'T'});
        },
        [] {
            EXPECT_EQ(tagged_count, 3);
            EXPECT_TRUE(tag_shown(3));
            push_key('U');
        },
        [] {
            EXPECT_EQ(tagged_count, 0);
            for (uint16_t e : {0, 1, 3}) {
                EXPECT_FALSE(entry_tagged(e)) << e;
                EXPECT_FALSE(tag_shown(e)) << e;
            }
            EXPECT_FALSE(win_is_shown(screen_windows().progress));
            push_key(KEY_HOME);
        },
    });
}

// Esc during the pass does not stop it and leaves no abort request for what follows.
TEST_F(TagsTest, UntagPassIgnoresEsc) {
    for (uint16_t e : {0, 1, 3, 4}) toggle_tag(e);
    // The Esc is queued before the pass starts, so it is already waiting while the tags are
    // cleared.
    keyboard_type(0x011B, 0);
    untag_all();
    EXPECT_EQ(abort_requested, 0);
    EXPECT_EQ(tagged_count, 0);
    for (uint16_t e : {0, 1, 3, 4}) EXPECT_FALSE(entry_tagged(e)) << e;
}

// There is one mark: F6 on another file moves it, and F6 on the marked file removes it. The row
// colour depends on both cursor and mark, so the steps go through all four combinations.
TEST_F(TagsTest, MarkMovesAndComesOff) {
    run_shell_script({
        [] { push_key(KEY_F6); },
        [] {
            EXPECT_EQ(marked_entry, 0);
            EXPECT_TRUE(screen_attr_run(1, FIRST_LIST_ROW, 78, screen_colours().bar_marked));
            push_key(KEY_DOWN);
        },
        [] {
            EXPECT_TRUE(screen_attr_run(1, FIRST_LIST_ROW, 78, screen_colours().marked));
            push_key(KEY_F6);  // the mark moves to the second file
        },
        [] {
            EXPECT_EQ(marked_entry, 1);
            EXPECT_TRUE(screen_attr_run(1, FIRST_LIST_ROW, 78, screen_colours().line));
            EXPECT_TRUE(screen_attr_run(1, FIRST_LIST_ROW + 1, 78, screen_colours().bar_marked));
            push_key(KEY_F6);  // and comes off
        },
        [] {
            EXPECT_TRUE(mark_is_none(marked_entry));
            EXPECT_TRUE(screen_attr_run(1, FIRST_LIST_ROW + 1, 78, screen_colours().bar));
            push_keys({KEY_DOWN, KEY_F6});  // a separator
        },
        [] {
            EXPECT_TRUE(row_shows(MSG_ROW, "That's not a file !"));
            EXPECT_TRUE(mark_is_none(marked_entry));
            push_key(KEY_ESC);
        },
    });
}

// Every list command on an empty list says so, and changes nothing.
TEST_F(FileopsTest, CommandsOnAnEmptyList) {
    // Two different names with different contents form no group, which leaves the list empty
    // although the scan found files.
    make_list({{"A/ONE.TXT", "1"}, {"B/TWO.TXT", "2"}});
    ASSERT_EQ(dup_entry_count, 0);
    const struct {
        KeyCode key;
        const char* message;
    } cases[] = {
        {'T', "No duplicate files in list.  Function cancelled."},
        {'U', "No duplicate files in list.  Function cancelled."},
        {'G', "No duplicate files in list.  Function cancelled."},
        {KEY_F6, "No duplicate files in list.  Function cancelled."},
        {KEY_F7, "No duplicate files in list.  Function cancelled."},
        {KEY_F8, "That's not a file !"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        run_shell_script({
            [&] { push_key(c.key); },
            [&] {
                EXPECT_TRUE(row_shows(MSG_ROW, c.message));
                push_key(KEY_ESC);
            },
            [] { push_key(KEY_HOME); },
        });
        EXPECT_EQ(dup_entry_count, 0);
        EXPECT_EQ(tagged_count, 0);
        EXPECT_TRUE(mark_is_none(marked_entry));
    }
    EXPECT_EQ(files_on_disk(), (std::vector<std::string>{"A/ONE.TXT", "B/TWO.TXT"}));
}

}  // namespace
