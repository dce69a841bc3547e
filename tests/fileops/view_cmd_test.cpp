// The view command: the messages of the entries it cannot show, and F10 or the Analyze
// menu's View entry opening the viewer on the current file.
#include "fileops/view_cmd.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dupes/duplist.h"
#include "scan/records.h"
#include "shell/dupwin.h"
#include "shell/menus.h"
#include "support/shell_script.h"
#include "viewer/viewer.h"
#include "winlib/keyboard.h"
#include "winlib/screen_backend.h"
#include "winlib/video.h"

namespace {

// Runs the view command on chosen entries and checks what the screen shows, either one message or
// the viewer with the file's text. Two ways are used: a direct call that records the screen
// whenever the program waits for a key, and a shell script that opens the viewer by key or menu.
// The recording goes through the callback held here, which has to be set before the handler that
// calls it is installed. The viewer is set up before each test and reset after it.
std::function<void()>& key_wait() {
    static std::function<void()> f;
    return f;
}

class ViewCommandTest : public ShellTest {
   protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_EQ(viewer_init(), 0);
    }
    void TearDown() override {
        // The handler comes off first, so no callback of a finished test can run during the rest
        // of the teardown.
        screen_set_no_key_handler(nullptr);
        viewer_reset();
        ShellTest::TearDown();
    }

    // SAME.TXT twice and ZERO.DAT twice: entries 0-1, a separator, entries 3-4.
    void make_list() {
        // The empty pair is there for the zero-length message; the other pair has two short lines
        // that can be recognised on the viewer's first rows.
        write_file('C', "A/SAME.TXT", "hello\r\nworld\r\n");
        write_file('C', "B/SAME.TXT", "hello\r\nworld\r\n");
        write_file('C', "A/ZERO.DAT", "");
        write_file('C', "B/ZERO.DAT", "");
        scan_and_group();
        ASSERT_EQ(dup_entry_count, 5);
        ASSERT_EQ(duplist_entry(2), 0u);
    }

    // Runs the command on an entry; returns the screen at every wait for a key.
    static std::vector<std::string> screens_of(uint16_t entry) {
        std::vector<std::string> screens;
        key_wait() = [&] { screens.push_back(video_screen().to_string()); };
        screen_set_no_key_handler([] { key_wait()(); });
        view_command(entry);
        // The callback refers to the local vector, so the handler must be gone before this
        // returns.
        screen_set_no_key_handler(nullptr);
        return screens;
    }
};

// No list is built here, so even index 0 names no entry.
TEST_F(ViewCommandTest, EmptyListIsCancelled) {
    const auto screens = screens_of(0);
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_NE(screens[0].find("No duplicate files in list.  Function cancelled."),
              std::string::npos);
}

TEST_F(ViewCommandTest, EntriesTheViewerCannotShowGiveOneMessage) {
    make_list();
    struct Case {
        const char* name;
        uint16_t entry;
        std::function<void()> prepare;
        const char* message;
    };
    // The cases share one list and their changes stay, so the order matters. Entry 0 must still be
    // the scanned file for the memory case; after that it is replaced, and the last case deletes
    // the replacement. The archive case alters entry 1 to leave entry 0 alone.
    const std::vector<Case> cases = {
        {"separator", 2, [] {}, "That's not a file !"},
        {"zero length", 3, [] {}, "Why view a file of 0 length ?"},
        {"no memory", 0, [] { viewer_fail_next_allocation(); },
         "The viewer needs about 16k more memory"},
        {"archive member", 1,
         [] {
             const VmHandle h = duplist_entry(1);
             auto* r = static_cast<FileRecord*>(vm_fetch(file_store, h));
             // Only the archive field is replaced and the other flags are kept. A nonzero value
             // there makes the loose file count as an archive member.
             r->flags = uint16_t((r->flags & ~FILE_ARC_MASK) | (3 << FILE_ARC_SHIFT));
             vm_mark_dirty(file_store, h);
         },
         "Can't extract that file."},
        {"another file in its place", 0,
         [] {
             const FileRecord r = file_record_copy(duplist_entry(0));
             std::string host;
             ASSERT_EQ(dos_host_path(record_full_path(&r), &host), 0);
             // The new file has the same bytes and length, so neither can give it away. It is
             // written beside the old one and renamed over it, since writing into the old file
             // would not put another in its place.
             const std::string other = host + ".new";
             ASSERT_TRUE(std::ofstream(other) << "hello\r\nworld\r\n");
             ASSERT_EQ(std::rename(other.c_str(), host.c_str()), 0);
         },
         "The viewer couldn't open that file"},
        {"gone since the scan", 0,
         [] {
             const FileRecord r = file_record_copy(duplist_entry(0));
             ASSERT_EQ(dos_delete(record_full_path(&r)), 0);
         },
         "The viewer couldn't open that file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs right before the command, because the memory case makes just the next allocation
        // fail.
        c.prepare();
        const auto screens = screens_of(c.entry);
        ASSERT_EQ(screens.size(), 1u);  // the message box, then back
        EXPECT_NE(screens[0].find(c.message), std::string::npos) << screens[0];
        EXPECT_FALSE(win_is_shown(viewer_windows().screen));
    }
}

// F10 reaches a copy at the bottom of 30 levels of 20-character names.
TEST_F(ViewCommandTest, F10ViewsACopyAtTheBottomOfADeepTree) {
    std::string deep;
    for (int level = 1; level <= 30; ++level)
        deep += "deep folder level " + std::to_string(10 + level) + "/";
    write_file('C', deep + "SAME.TXT", "from the bottom\r\n");
    write_file('C', "SAME.TXT", "from the bottom\r\n");
    scan_and_group();
    ASSERT_EQ(dup_entry_count, 2);
    // Both entries are viewed, so the test does not depend on which of them is the deep copy.
    for (uint16_t entry = 0; entry < 2; ++entry) {
        run_shell_script({
            [&] {
                if (entry == 1) push_key(KEY_DOWN);
                push_key(KEY_F10);
            },
            [&] {
                EXPECT_TRUE(win_is_shown(viewer_windows().screen)) << entry;
                EXPECT_EQ(screen_row(1).substr(0, 15), "from the bottom");
                keyboard_type(0x011B, 0);  // Esc leaves the viewer
            },
        });
    }
}

TEST_F(ViewCommandTest, F10AndTheMenuEntryViewTheCurrentFile) {
    make_list();
    for (bool from_menu : {false, true}) {
        SCOPED_TRACE(from_menu ? "menu" : "F10");
        std::string list_before;
        if (from_menu) {
            menu_active = 1;
            menu_select(3, 4);  // Analyze, View
        }
        run_shell_script({
            [&] {
                list_before = screen_row(10);
                push_key(from_menu ? KEY_ENTER : KEY_F10);
            },
            [&] {
                EXPECT_TRUE(win_is_shown(viewer_windows().screen));
                EXPECT_EQ(screen_row(1).substr(0, 5), "hello");
                EXPECT_EQ(screen_row(2).substr(0, 5), "world");
                keyboard_type(0x011B, 0);  // Esc leaves the viewer
            },
            [&] {
                EXPECT_FALSE(win_is_shown(viewer_windows().screen));
                // The whole row is compared only after F10; the menu run checks just that the file
                // name is there.
                if (!from_menu) {
                    EXPECT_EQ(screen_row(10), list_before);
                }
                EXPECT_NE(screen_row(10).find("SAME.TXT"), std::string::npos);
            },
        });
        menu_active = 0;
    }
}

}  // namespace
