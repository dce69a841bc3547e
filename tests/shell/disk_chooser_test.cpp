// The disk chooser and the disk-statistics chooser: rows, scrolling, Space and Enter on
// blank rows, sizes in K and M, F1; and both reached from the shell.
#include "shell/disk_chooser.h"

#include <string>
#include <vector>

#include "screen_fixture.h"
#include "shell/disk_stats_chooser.h"
#include "shell/menus.h"
#include "support/dialog_script.h"
#include "support/shell_script.h"

namespace {

// Screen places of the first list row of each window.
constexpr int DISKS_X = 21, STATS_X = 51, LIST_Y = 11;
// Widths of the text between the window borders; the expected row strings below must be exactly
// this long, blanks at both ends included.
constexpr int DISKS_WIDTH = 27, STATS_WIDTH = 24;
// Text-mode attributes with the background in the high half: black on light grey for a plain line,
// bright white on black for the bar.
constexpr uint8_t LINE = 0x70, BAR = 0x0F;

class DiskChooserTest : public ScreenFixture {
   protected:
    // The base fixture is set up first, then the global drive table and the beep count are reset,
    // because both outlive a single test. If build() fails, the ASSERT in SetUp keeps the test
    // body from running.
    void SetUp() override {
        ScreenFixture::SetUp();
        drives_reset();
        sound_reset();
        ASSERT_TRUE(build());
    }
    void TearDown() override {
        drives_reset();
        ScreenFixture::TearDown();
    }
    // Makes drives available from C: on with the given sizes; C: is selected.
    static void make_drives(const std::vector<uint64_t>& sizes) {
        // Drives count from A: as 0, so the first size goes to entry 2, which is C:. Six sizes
        // fill entries 2 to 7, C: to H:. A size of 0 still gives an available drive.
        for (size_t i = 0; i < sizes.size(); ++i) {
            drive_flags[2 + i] = DRIVE_AVAILABLE;
            drive_total_bytes[2 + i] = sizes[i];
        }
        // This must follow the loop, which assigns the whole flag word and would wipe the
        // selection again.
        drive_flags[2] |= DRIVE_SELECTED;
    }
};

// The four list rows of a window as shown, and the row that carries the bar (-1 none).
struct ListView {
    // One string per screen row from top to bottom, blank rows included, so the index is the
    // screen row and not the drive.
    std::vector<std::string> rows;
    int bar = -1;
    bool colours_ok = true;  // every cell in the line or the bar colour, whole rows
};
// Reads a list straight from the screen cells. The first cell of a row sets the colour that the
// rest of the row must share. Mind the argument order: cells() takes the row first, attr() takes
// the column first.
ListView list_view(int x, int width) {
    ListView v;
    for (int r = 0; r < 4; ++r) {
        v.rows.push_back(ScreenFixture::cells(LIST_Y + r, x, width));
        const uint8_t a = ScreenFixture::attr(x, LIST_Y + r);
        if (a == BAR) v.bar = r;
        for (int c = 0; c < width; ++c) {
            // The second half of the condition catches a row that is evenly coloured, but in
            // neither of the two expected colours.
            if (ScreenFixture::attr(x + c, LIST_Y + r) != a || (a != BAR && a != LINE))
                v.colours_ok = false;
        }
    }
    return v;
}
ListView disks_view() {
    return list_view(DISKS_X, DISKS_WIDTH);
}
ListView stats_view() {
    return list_view(STATS_X, STATS_WIDTH);
}

// Comparing with a full-width blank also shows that no text of an earlier row was left behind
// after scrolling.
const std::string BLANK_DISK_ROW(DISKS_WIDTH, ' ');
const std::string BLANK_STATS_ROW(STATS_WIDTH, ' ');

TEST_F(DiskChooserTest, TwoDrivesLeaveBlankRowsThatTheBarReachesButSpaceRefuses) {
    make_drives({700000, 12345678901ull});
    std::vector<ListView> seen;
    int beeps_on_blank = -1;
    run_dialog(disk_chooser, {
                                 [&] {
                                     seen.push_back(disks_view());
                                     push_key(KEY_DOWN);
                                     push_key(KEY_DOWN);
                                     push_key(KEY_DOWN);  // onto the last, blank row
                                 },
                                 [&] {
                                     seen.push_back(disks_view());
                                     push_key(KEY_SPACE);
                                 },
                                 [&] {
                                     beeps_on_blank = beep_count();
                                     for (int i = 0; i < 3; ++i) push_key(KEY_UP);
                                     push_key(KEY_DOWN);
                                     push_key(KEY_SPACE);  // D: now selected
                                     push_key(KEY_UP);
                                     push_key(KEY_SPACE);  // C: no longer
                                 },
                                 [&] {
                                     seen.push_back(disks_view());
                                     push_key(KEY_ENTER);
                                 },
                             });
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].rows[0], "  Yes       C:      0.7M   ");
    EXPECT_EQ(seen[0].rows[1], "  No        D:     12.3G   ");  // 12,345.6 M does not fit
    EXPECT_EQ(seen[0].rows[2], BLANK_DISK_ROW);
    EXPECT_EQ(seen[0].rows[3], BLANK_DISK_ROW);
    EXPECT_EQ(seen[0].bar, 0);
    EXPECT_EQ(seen[1].bar, 3);
    EXPECT_EQ(seen[1].rows[0], seen[0].rows[0]);  // no scrolling yet
    EXPECT_EQ(beeps_on_blank, 1);
    EXPECT_EQ(seen[2].rows[0], "  No        C:      0.7M   ");
    EXPECT_EQ(seen[2].rows[1], "  Yes       D:     12.3G   ");
    EXPECT_EQ(seen[2].bar, 0);
    for (const ListView& v : seen) EXPECT_TRUE(v.colours_ok);
    EXPECT_EQ(drive_flags[2], DRIVE_AVAILABLE);
    EXPECT_EQ(drive_flags[3], DRIVE_AVAILABLE | DRIVE_SELECTED);
    EXPECT_FALSE(win_is_shown(screen_windows().disk_chooser));
    EXPECT_EQ(beep_count(), 1);
}

// A keep drive cannot be left out of the scan: a folder another drive shares with it (a
// bind mount) would then be listed under that drive, where its files are not kept.
TEST_F(DiskChooserTest, KeepDriveStaysSelected) {
    make_drives({700000, 12345678901ull});
    drive_flags[3] |= DRIVE_SELECTED;
    parse_keep_drive_list("D");
    std::string screen;
    run_dialog(disk_chooser, {
                                 [&] {
                                     push_key(KEY_DOWN);
                                     push_key(KEY_SPACE);  // D: is a keep drive
                                 },
                                 [&] {
                                     for (int r = 0; r < 25; ++r) screen += row(r) + "\n";
                                     push_key(KEY_UP);
                                     push_key(KEY_SPACE);  // C: may go
                                     push_key(KEY_ENTER);
                                 },
                             });
    EXPECT_EQ(drive_flags[2], DRIVE_AVAILABLE);
    EXPECT_EQ(drive_flags[3], DRIVE_AVAILABLE | DRIVE_SELECTED);
    EXPECT_EQ(beep_count(), 1);
    EXPECT_NE(screen.find("Drive D: is a keep drive (/k=): it stays selected"), std::string::npos)
        << screen;
}

TEST_F(DiskChooserTest, SixDrivesScrollUntilTheLastStandsInTheFirstRow) {
    // Sizes are whole millions, so the size in a row also tells which drive it belongs to.
    make_drives({1000000, 2000000, 3000000, 4000000, 5000000, 6000000});
    std::vector<ListView> seen;
    run_dialog(disk_chooser, {
                                 [&] {
                                     for (int i = 0; i < 3; ++i) push_key(KEY_DOWN);
                                     push_key(KEY_DOWN);  // from the fourth row: the list scrolls
                                 },
                                 [&] {
                                     seen.push_back(disks_view());
                                     // The top row now holds drive index 1 of 0 to 5. Four of
                                     // these Downs scroll until H: is on top; the other six change
                                     // nothing and make no sound.
                                     for (int i = 0; i < 10; ++i) push_key(KEY_DOWN);
                                 },
                                 [&] {
                                     seen.push_back(disks_view());
                                     push_key(KEY_SPACE);  // the bar stands on a blank row
                                 },
                                 [&] {
                                     // The bar climbs from row 3 to row 0 without scrolling the
                                     // list, so Space falls on H:. Of the ten Ups that follow,
                                     // five scroll back to C: and the rest do nothing.
                                     for (int i = 0; i < 3; ++i) push_key(KEY_UP);
                                     push_key(KEY_SPACE);  // H: in the first row
                                     for (int i = 0; i < 10; ++i) push_key(KEY_UP);
                                 },
                                 [&] {
                                     seen.push_back(disks_view());
                                     push_key(KEY_ESC);  // the toggles made stay
                                 },
                             });
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].rows[0], "  No        D:      2.0M   ");
    EXPECT_EQ(seen[0].rows[3], "  No        G:      5.0M   ");
    EXPECT_EQ(seen[0].bar, 3);
    EXPECT_EQ(seen[1].rows[0], "  No        H:      6.0M   ");
    EXPECT_EQ(seen[1].rows[1], BLANK_DISK_ROW);
    EXPECT_EQ(seen[1].rows[3], BLANK_DISK_ROW);
    EXPECT_EQ(seen[1].bar, 3);
    EXPECT_EQ(seen[2].rows[0], "  Yes       C:      1.0M   ");
    EXPECT_EQ(seen[2].bar, 0);
    // The single beep belongs to Space on the blank row; running past either end of the list is
    // silent.
    EXPECT_EQ(beep_count(), 1);
    EXPECT_EQ(drive_flags[7], DRIVE_AVAILABLE | DRIVE_SELECTED);
}

TEST_F(DiskChooserTest, F1ShowsTheChooserPagesAndOtherKeysBeep) {
    make_drives({5000000000ull});
    std::string disks_title, stats_title;
    run_dialog(disk_chooser, {[] { push_key(KEY_F1); },
                              [&] {
                                  disks_title = ScreenFixture::cells(6, 9, 61);
                                  push_key(KEY_ESC);
                                  push_key('x');
                              },
                              [] {
                                  EXPECT_TRUE(win_is_shown(screen_windows().disk_chooser));
                                  EXPECT_EQ(disks_view().rows[0], "  Yes       C:   5000.0M   ");
                                  push_key(KEY_ENTER);
                              }});
    KeyCode result = 1;
    run_dialog([&] { result = disk_stats_chooser(); },
               {[] { push_key(KEY_F1); },
                [&] {
                    stats_title = ScreenFixture::cells(6, 9, 61);
                    push_key(KEY_ESC);
                    push_key(KEY_SPACE);
                },
                [] {
                    EXPECT_TRUE(win_is_shown(screen_windows().disk_stats_chooser));
                    push_key(KEY_ESC);
                }});
    EXPECT_NE(disks_title.find("[ Choose Disks ]"), std::string::npos);
    EXPECT_NE(stats_title.find("[ Show Disk Statistics ]"), std::string::npos);
    EXPECT_EQ(beep_count(), 2);
    EXPECT_EQ(result, 0);  // Esc
    EXPECT_EQ(drive_flags[2], DRIVE_AVAILABLE | DRIVE_SELECTED);
}

TEST_F(DiskChooserTest, StatisticsShowKBelowOneMegabyteAndAnswerInCtrlKeyForm) {
    make_drives({700000, 1000000, 0});
    struct Pick {
        std::vector<KeyCode> keys;
        KeyCode result;
    };
    const Pick PICKS[] = {
        {{KEY_ENTER}, 0x8003},                                // C:
        {{KEY_DOWN, KEY_ENTER}, 0x8004},                      // D:, as Ctrl-D
        {{KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER}, 0x8000},  // a blank row names no drive
        {{KEY_DOWN, KEY_ESC}, 0},
    };
    for (const Pick& p : PICKS) {
        ListView view;
        KeyCode result = 1;
        run_dialog([&] { result = disk_stats_chooser(); }, {[&] {
                       view = stats_view();
                       for (KeyCode k : p.keys) push_key(k);
                   }});
        EXPECT_EQ(result, p.result);
        EXPECT_EQ(view.rows[0], "       C:       700.0K  ");
        EXPECT_EQ(view.rows[1], "       D:         1.0M  ");
        EXPECT_EQ(view.rows[2], "       E:         0.0K  ");
        EXPECT_EQ(view.rows[3], BLANK_STATS_ROW);
        EXPECT_EQ(view.bar, 0);
        EXPECT_TRUE(view.colours_ok);
        EXPECT_FALSE(win_is_shown(screen_windows().disk_stats_chooser));
    }
    EXPECT_EQ(beep_count(), 0);
}

TEST(DiskSizeText, DecimalUnitsCutToTenthsInSixPlaces) {
    struct SizeCase {
        uint64_t bytes;
        bool kilo;
        const char* text;
    };
    // A unit is kept as long as the number fits in six places: 9999.9M still does, 10000.0M does
    // not and becomes 10.0G. The flag decides whether sizes below one million are given in K or in
    // M.
    const SizeCase CASES[] = {
        {0, false, "   0.0M"},
        {0, true, "   0.0K"},
        {700000, false, "   0.7M"},  // M in the disk chooser
        {700000, true, " 700.0K"},   // K in the statistics chooser
        {999999, true, " 999.9K"},   // cut, not rounded up to 1,000.0K
        {1000000, true, "   1.0M"},
        {5000000000ull, false, "5000.0M"},  // past 32 bits: not wrapped
        {9999999999ull, false, "9999.9M"},
        {10000000000ull, false, "  10.0G"},  // would need seven places in M
        {4000000000000ull, false, "4000.0G"},
        {12000000000000ull, false, "  12.0T"},
        {UINT64_MAX, true, "  18.4E"},
    };
    for (const SizeCase& c : CASES)
        EXPECT_STREQ(disk_size_text(c.bytes, c.kilo), c.text) << c.bytes;
}

// From the shell, with the drives C:, D: and H: of the fixture.
class DiskChooserShellTest : public ShellTest {
   public:
    // Set in the constructor because googletest runs it before SetUp, where a later assignment in
    // the test body would come too late for the fixture's own setup.
    DiskChooserShellTest() { drive_letters_ = "CDH"; }
};

TEST_F(DiskChooserShellTest, DiskStatsShowsTheChosenDriveAndBlankRowsDoNothing) {
    menu_select(3, 8);  // Analyze, on Disk Stats
    run_shell_script({
        [] {
            push_key(KEY_ENTER);
            push_key(KEY_DOWN);
            push_key(KEY_DOWN);  // H:, whose Ctrl key a terminal sends as Backspace
            push_key(KEY_ENTER);
        },
        [] {
            EXPECT_EQ(menu_active, 0);  // the menus are closed
            EXPECT_EQ(active_drive, 7);
            EXPECT_EQ(::screen_text(65, 3, 1), "H");
            push_key(KEY_ALT_A);
            push_key(KEY_ENTER);  // Disk Stats again
            for (int i = 0; i < 3; ++i) push_key(KEY_DOWN);
            push_key(KEY_ENTER);  // a blank row
        },
        [] {
            EXPECT_EQ(menu_active, 0);
            EXPECT_EQ(active_drive, 7);
            EXPECT_EQ(beep_count(), 0);
            push_key(KEY_ALT_A);
            push_key(KEY_ENTER);
            push_key(KEY_ESC);  // left with Esc: nothing changes
        },
        [] {
            EXPECT_EQ(menu_active, 0);
            EXPECT_EQ(active_drive, 7);
            EXPECT_EQ(beep_count(), 0);
        },
    });
}

TEST_F(DiskChooserShellTest, F2ChoosesTheDrivesTheNextScanReads) {
    menu_active = 0;
    run_shell_script({
        [] {
            push_key(KEY_F2);
            push_key(KEY_SPACE);  // C: off
            push_key(KEY_DOWN);
            push_key(KEY_DOWN);
            push_key(KEY_SPACE);  // H: on
            push_key(KEY_ENTER);
        },
        [] {
            EXPECT_FALSE(win_is_shown(screen_windows().disk_chooser));
            push_key(KEY_F5);
        },
    });
    EXPECT_EQ(rescan_needed, 1);
    drive_iter_reset();
    EXPECT_EQ(drive_iter_next(), 7);
    EXPECT_EQ(drive_iter_next(), 0);
}

}  // namespace
