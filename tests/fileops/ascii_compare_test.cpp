// The external compare with the real diff, its report in the viewer and in See Results,
// and the See Results window itself.
#include "fileops/ascii_compare.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "archive/laws.h"
#include "base/globals.h"
#include "base/settings.h"
#include "dupes/duplist.h"
#include "dupes/grouping.h"
#include "shell/captured_output.h"
#include "shell/screen.h"
#include "support/archive_laws.h"
#include "support/shell_script.h"
#include "viewer/viewer.h"
#include "winlib/keyboard.h"
#include "winlib/screen_backend.h"
#include "winlib/video.h"

namespace {

namespace fs = std::filesystem;

// Holds the step that runs when the shell waits for a key and none is queued. The fixture's
// handler looks it up at each wait, so assigning a new function here swaps the step without
// registering again. Calling an empty std::function throws, so set a step before running anything
// that may wait.
std::function<void()>& on_key_wait() {
    static std::function<void()> f;
    return f;
}

class AsciiCompare : public ShellTest {
   protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_EQ(viewer_init(), 0);
        screen_set_no_key_handler([] { on_key_wait()(); });
    }
    void TearDown() override {
        // The handler goes before the step is emptied, so no later wait can call an empty
        // function. Emptying it also drops captures that point at a test's locals.
        screen_set_no_key_handler(nullptr);
        on_key_wait() = nullptr;
        viewer_reset();
        ShellTest::TearDown();
    }
    void use_diff() {
        std::string dos;
        ASSERT_EQ(dos_path_from_host("/usr/bin/diff", &dos), 0);
        std::strcpy(settings().compare_law.compare_program, dos.c_str());
    }
    // Groups by name: A\SAME.TXT and B\SAME.TXT (different contents) are entries 0 and 1.
    void two_files() {
        write_file('C', "A/SAME.TXT", "marked\n");
        write_file('C', "B/SAME.TXT", "current\n");
        ASSERT_FALSE(scan_selected());
        group_by_name();
        ASSERT_EQ(dup_entry_count, 2);
    }
    // Runs the compare; the screen rows of the viewer when it waits for its first key.
    int compare(uint16_t marked, uint16_t current, std::vector<std::string>* shown) {
        // The step stays installed after this returns, and it appends rows, so a caller reusing
        // its vector must clear it first.
        on_key_wait() = [shown] {
            if (shown != nullptr) {
                for (int r = 0; r < 4; ++r) shown->push_back(video_screen().row_text(r));
            }
            keyboard_type(0x011B, 0);  // Esc leaves the viewer
        };
        return ascii_compare(marked, current);
    }
    static bool starts(const std::string& row, const std::string& text) {
        // compare() clamps the length to the row, so a row shorter than text is unequal instead of
        // an error.
        return row.compare(0, text.size(), text) == 0;
    }
};

TEST_F(AsciiCompare, RefusalsBeforeAnythingRuns) {
    // Runs before any scan, so an empty list is reported ahead of any check on the two indices.
    EXPECT_EQ(ascii_compare(0, 1), AC_EMPTY_LIST);
    two_files();
    EXPECT_EQ(ascii_compare(MARK_NONE, 1), AC_NOTHING_MARKED);
    EXPECT_EQ(ascii_compare(1, 1), AC_ITSELF);
    EXPECT_STREQ(ascii_compare_text(AC_NOTHING_MARKED), "No file is marked.");
    EXPECT_STREQ(ascii_compare_text(AC_ITSELF), "Why compare a file to itself ?");
}

TEST_F(AsciiCompare, AFreshConfigurationCannotRunFcAndLeavesNoResults) {
    two_files();
    EXPECT_EQ(compare(0, 1, nullptr), AC_CANT_RUN);
    EXPECT_STREQ(ascii_compare_text(AC_CANT_RUN),
                 "Problem running FC.EXE. Check FC.EXE Laws under setup.");
    // The failed run left no report to open, which gives -2; a null path gives -1.
    EXPECT_EQ(show_captured_output(capture_path, SEE_RESULTS_TITLE), -2);
    EXPECT_EQ(show_captured_output(nullptr, SEE_RESULTS_TITLE), -1);
}

TEST_F(AsciiCompare, DiffReportInTheViewerAndInSeeResults) {
    use_diff();
    two_files();
    // Order 0 (never set): the current file first.
    std::vector<std::string> shown;
    ASSERT_EQ(compare(0, 1, &shown), AC_SHOWN);
    // Four rows mean the viewer waited for a key exactly once.
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_TRUE(starts(shown[1], "1c1")) << shown[1];
    // diff marks lines of its first argument with "<", so this row tells which file was passed
    // first: here entry 1, the current one.
    EXPECT_TRUE(starts(shown[2], "< current")) << shown[2];
    EXPECT_TRUE(starts(shown[3], "---")) << shown[3];
    // Parameters naming %1 first put the marked file first.
    settings().compare_law.compare_order = 1;
    // Without this, shown[2] would still be the first run's "< current".
    shown.clear();
    ASSERT_EQ(compare(0, 1, &shown), AC_SHOWN);
    EXPECT_TRUE(starts(shown[2], "< marked")) << shown[2];

    // See Results shows the same report; Esc closes it.
    std::string row1;
    // Replaces the step compare() left behind, which would type Esc without reading this window.
    on_key_wait() = [&] {
        row1 = screen_text(11, 9, 58);
        push_key(KEY_ESC);
    };
    EXPECT_EQ(show_captured_output(capture_path, SEE_RESULTS_TITLE), 0);
    EXPECT_EQ(row1.substr(0, 3), "1c1");
    EXPECT_FALSE(win_is_shown(screen_windows().output_viewer));

    // Equal files: diff writes nothing, so there are no results.
    write_file('C', "B/SAME.TXT", "marked\n");
    // The list is not scanned again: entry 1 was recorded with 8 bytes and the file now has 7, yet
    // the compare still runs diff.
    EXPECT_EQ(compare(0, 1, nullptr), AC_NO_RESULTS);
    EXPECT_STREQ(ascii_compare_text(AC_NO_RESULTS), "FC.EXE produced no results.");
}

TEST_F(AsciiCompare, MembersAreComparedAsExtractedCopiesThatGoAgain) {
    use_diff();
    std::string source = root_ + "/src";
    fs::create_directories(source);
    std::ofstream(source + "/same.txt") << "member\n";
    make_archive(ArchiveKind::zip_l, host_path('C', "arc.x"), source, {"same.txt"});
    // Slot 0 is the archive index looked for below to find the member.
    set_archive_law(0, ArchiveKind::zip_l, "X");
    write_file('C', "B/SAME.TXT", "plain\n");
    ASSERT_FALSE(scan_selected());
    group_by_name();
    ASSERT_EQ(dup_entry_count, 2);
    std::vector<std::string> shown;
    settings().compare_law.compare_order = 1;
    const FileRecord first = file_record_copy(duplist_entry(0));
    // Either file may come first in the group. If entry 0 is the member the pair is (0, 1),
    // otherwise (1, 0), so the member is always the marked file.
    uint16_t member = file_arc_index(&first) == 0 ? 0 : 1;
    ASSERT_EQ(compare(member, uint16_t(1 - member), &shown), AC_SHOWN);
    EXPECT_TRUE(starts(shown[2], "< member")) << shown[2];
    for (const char* dir : {work_dir_1, work_dir_2}) {
        std::string host;
        ASSERT_EQ(dos_host_path(dir, &host), 0);
        // is_empty throws on a missing path, so both work folders must outlive the compare, with
        // the extracted copy gone.
        EXPECT_TRUE(fs::is_empty(host)) << dir;
    }
}

}  // namespace
