// The duplicate window: line format, cursor bar, paging, position marker, sideways scroll,
// and the command keys (scan-mode chooser, exit question, Ctrl drive keys, toggles).
#include "shell/dupwin.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/globals.h"
#include "dupes/duplist.h"
#include "dupes/scan_modes.h"
#include "scan/drives.h"
#include "scan/records.h"
#include "shell/images.h"
#include "shell/menus.h"
#include "shell/screen.h"
#include "support/shell_script.h"
#include "vm/vm.h"
#include "winlib/cp437.h"
#include "winlib/keyboard.h"
#include "winlib/sound.h"
#include "winlib/video.h"
#include "winlib/window.h"

namespace {

// Runs the duplicate window inside the shell loop and judges it by the text screen and the shell's
// globals. A test writes small files, builds the list with scan_and_group and gives
// run_shell_script a row of steps. A step runs when the shell waits for a key and none is queued,
// so it checks what the keys of the step before did and then pushes the next ones. The helpers
// turn window rows, counted from 1, into screen rows. Some tests instead expect the shell to
// return without asking for a key.
constexpr int FIRST_ROW = 10;  // screen row of the window's first list line
constexpr int PATH_COLUMN = 17;
constexpr uint8_t BAR = 0x1E;
constexpr uint8_t LINE = 0x57;
constexpr int MSG_ROW = 12;     // text row of the message box
constexpr int STATUS_ROW = 19;  // text row of the status box
// The same directory twice, as the host path for writing the file and as the DOS path on the
// screen. The DOS form has 50 characters (3 + 4 * 9 + 11), too many for the 35 columns of the path
// field.
const std::string LONG_DIR = "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE.E";
const std::string LONG_PATH = "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE.E\\";

// Window row 1 is screen row 10 and row 14 is screen row 23. Column 0 is the border, so the 78
// cells of a line start at column 1.
std::string line_text(int window_row) {
    return screen_text(1, FIRST_ROW + window_row - 1, 78);
}
// Screen column 17 is character 16 of the line: one for the tag, twelve for the name and three for
// the archive mark come before it.
std::string path_field(int window_row) {
    return screen_text(PATH_COLUMN, FIRST_ROW + window_row - 1, 35);
}
// The formatter returns CP437 bytes; they are converted so that they compare equal to what
// screen_text reads back.
std::string entry_text(uint16_t entry) {
    return cp437_to_utf8(dup_format_line(entry));
}

// The window rows (1..14) holding the cursor bar, and the marker on the left border.
std::vector<int> bar_rows() {
    std::vector<int> rows;
    for (int r = 1; r <= 14; ++r) {
        // A row counts only when all 78 cells have the bar colour, so a bar partly hidden by a box
        // is not reported. Collecting every match lets a bar left behind on an old row show up as
        // a second number.
        if (screen_attr_run(1, FIRST_ROW + r - 1, 78, BAR)) rows.push_back(r);
    }
    return rows;
}
std::vector<int> marker_rows() {
    std::vector<int> rows;
    for (int r = 1; r <= 14; ++r) {
        // The marker replaces a border character in column 0: 0xC5 where it stands, 0xB3 where the
        // border is plain.
        if (screen_char(0, FIRST_ROW + r - 1) == 0xC5) rows.push_back(r);
    }
    return rows;
}

std::vector<uint16_t> window_cells() {
    const TextScreen& s = video_screen();
    // Copies screen rows 9 to 24, the list with its frame lines. The cells hold colour as well as
    // character, so comparing two copies also finds a change of colour alone.
    return std::vector<uint16_t>(s.cells + 9 * 80, s.cells + 25 * 80);
}

bool message_shows(int row, const std::string& text) {
    // The whole screen row is searched, so a test need not know the column where the box puts its
    // text.
    return screen_text(0, row, 80).find(text) != std::string::npos;
}

// The keys are only queued here; the shell handles them in this order after the running step has
// returned.
void push_keys(std::initializer_list<KeyCode> keys) {
    for (KeyCode k : keys) push_key(k);
}

class DupWindowTest : public ShellTest {
   protected:
    // Twelve name groups of two files, the first with a third file on a 50-character
    // path: 12 * 2 + 1 files and 11 separators, 36 entries.
    void make_long_list() {
        // The two files of a group differ in length and content, group 0 having 1 and 2 bytes, so
        // only the equal name brings them together.
        for (int i = 0; i < 12; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "F%02d.TXT", i);
            write_file('C', std::string("A/") + name, std::string(size_t(i + 1), 'a'));
            write_file('C', std::string("B/") + name, std::string(size_t(i + 2), 'b'));
        }
        write_file('C', LONG_DIR + "/F00.TXT", "long");
        scan_and_group();
        ASSERT_EQ(dup_entry_count, 36);
    }

    // The entry of the file on the long path.
    uint16_t long_entry() {
        // The first group fills entries 0 to 2. Their order is not assumed, so the long path is
        // looked for.
        for (uint16_t k = 0; k < 3; ++k) {
            if (entry_text(k).find("C:\\AAAAAAAA") != std::string::npos) return k;
        }
        // A fatal assertion returns without a value and cannot be used in a function that returns
        // one, hence the plain failure and a dummy result.
        ADD_FAILURE() << "no long path in the first group";
        return 0;
    }
};

// With 36 entries and 14 rows the last full page starts at entry 22. Down moves the bar until it
// reaches row 14 and then scrolls the list; the page keys move top and cursor together, so the bar
// keeps its row.
TEST_F(DupWindowTest, CursorPagingAndMarkerFollowTheList) {
    make_long_list();
    run_shell_script({
        [] {
            EXPECT_EQ(bar_rows(), std::vector<int>{1});
            EXPECT_EQ(marker_rows(), std::vector<int>{1});  // first entry: row 1
            EXPECT_EQ(line_text(1), entry_text(0));
            EXPECT_EQ(line_text(14), entry_text(13));
            push_key(KEY_DOWN);
        },
        [] {
            EXPECT_EQ(bar_rows(), std::vector<int>{2});
            EXPECT_TRUE(screen_attr_run(1, FIRST_ROW, 78, LINE));
            // Twelve more from entry 1 give entry 13, the last one visible without scrolling.
            for (int i = 0; i < 12; ++i) push_key(KEY_DOWN);
        },
        [] {
            EXPECT_EQ(current_entry, 13);
            EXPECT_EQ(bar_rows(), std::vector<int>{14});
            push_key(KEY_DOWN);  // scrolls by one line
        },
        [] {
            EXPECT_EQ(dup_top_index(), 1);
            EXPECT_EQ(current_entry, 14);
            EXPECT_EQ(bar_rows(), std::vector<int>{14});
            EXPECT_EQ(line_text(1), entry_text(1));
            EXPECT_EQ(line_text(13), entry_text(13));
            // Entry 13 carried the bar on row 14 and has moved up to row 13, where it must have
            // lost the bar colour.
            EXPECT_TRUE(screen_attr_run(1, FIRST_ROW + 12, 78, LINE));
            // The division is cut to a whole number and counted from row 1, so 5 means row 6.
            EXPECT_EQ(marker_rows(), std::vector<int>{6});  // 14 * 14 / 36 = 5
            push_key(KEY_PGDN);
        },
        [] {
            EXPECT_EQ(dup_top_index(), 15);
            EXPECT_EQ(current_entry, 28);
            EXPECT_EQ(line_text(1), entry_text(15));
            push_key(KEY_PGDN);  // stops at the last full page
        },
        [] {
            // A whole page on from 15 would be 29, past the last full page, so the top is held at
            // 22 and the cursor goes to the last entry.
            EXPECT_EQ(dup_top_index(), 22);
            EXPECT_EQ(current_entry, 35);
            EXPECT_EQ(line_text(14), entry_text(35));
            EXPECT_EQ(marker_rows(), std::vector<int>{14});  // last entry: row 14
            push_key(KEY_HOME);
        },
        [] {
            EXPECT_EQ(dup_top_index(), 0);
            EXPECT_EQ(current_entry, 0);
            EXPECT_EQ(bar_rows(), std::vector<int>{1});
            EXPECT_EQ(marker_rows(), std::vector<int>{1});
            EXPECT_EQ(screen_char(0, FIRST_ROW + 13), 0xB3);  // the old marker is gone
            EXPECT_EQ(line_text(1), entry_text(0));
            push_key(KEY_END);
        },
        [] {
            EXPECT_EQ(dup_top_index(), 22);
            EXPECT_EQ(current_entry, 35);
            EXPECT_EQ(bar_rows(), std::vector<int>{14});
            push_key(KEY_PGUP);
        },
        [] {
            // One page of 14 back from both values: 22 - 14 = 8 and 35 - 14 = 21.
            EXPECT_EQ(dup_top_index(), 8);
            EXPECT_EQ(current_entry, 21);
            EXPECT_EQ(line_text(1), entry_text(8));
            EXPECT_EQ(bar_rows(), std::vector<int>{14});
            push_key(KEY_UP);
        },
        [] {
            EXPECT_EQ(bar_rows(), std::vector<int>{13});
            EXPECT_TRUE(screen_attr_run(1, FIRST_ROW + 13, 78, LINE));
            EXPECT_EQ(beep_count(), 0);
        },
    });
    // A script that runs out of steps ends the shell with the flag cleared, whereas a Resort
    // returns with it still at 1.
    EXPECT_EQ(keep_running, 0);
}

// One global offset, wide_offset, serves the cursor line. Moving the bar must set it back to 0 and
// rewrite the line being left, or that line would keep its shifted path.
TEST_F(DupWindowTest, LongPathsScrollSidewaysOnTheCursorLineOnly) {
    make_long_list();
    const uint16_t k = long_entry();
    // The list is not scrolled, so entry k stands on window row k + 1.
    const int row = k + 1;
    run_shell_script({
        [&] {
            for (int i = 0; i < k; ++i) push_key(KEY_DOWN);
            push_key(KEY_RIGHT);
        },
        [&] {
            EXPECT_EQ(wide_offset, 1);
            EXPECT_EQ(path_field(row), LONG_PATH.substr(1, 35));
            EXPECT_TRUE(screen_attr_run(1, FIRST_ROW + row - 1, 78, BAR));
            push_key(KEY_DOWN);
        },
        [&] {
            EXPECT_EQ(wide_offset, 0);
            EXPECT_EQ(path_field(row), LONG_PATH.substr(0, 35));
            EXPECT_TRUE(screen_attr_run(1, FIRST_ROW + row - 1, 78, LINE));
            push_key(KEY_UP);
            // More presses than the path has characters, so the offset has to stop by itself.
            for (int i = 0; i < 80; ++i) push_key(KEY_RIGHT);
        },
        [&] {
            // A path is never scrolled past its last character.
            EXPECT_EQ(wide_offset, 49);
            // At offset 49 only character 50, the closing backslash, is left; 34 blanks fill the
            // rest of the 35-column field.
            EXPECT_EQ(path_field(row), "\\" + std::string(34, ' '));
            for (int i = 0; i < 80; ++i) push_key(KEY_LEFT);
        },
        [&] {
            EXPECT_EQ(wide_offset, 0);
            EXPECT_EQ(path_field(row), LONG_PATH.substr(0, 35));
            EXPECT_EQ(beep_count(), 0);  // both limits are silent
            // The ends of the range are tried by direct calls: at the largest offset a scroll to
            // the right returns 0 and changes nothing, and at 0 a scroll to the left returns 0
            // too.
            wide_offset = WIDE_OFFSET_MAX;
            EXPECT_EQ(dup_scroll_right(), 0);
            EXPECT_EQ(wide_offset, WIDE_OFFSET_MAX);
            wide_offset = 0;
            EXPECT_EQ(dup_scroll_left(), 0);
        },
    });
}

// Commands that put the offset back to 0 show the cursor line from the start of its path
// again at once: no line keeps a shifted path, before or after the bar moves on.
TEST_F(DupWindowTest, OffsetResetByACommandRewritesTheCursorLine) {
    make_long_list();
    const uint16_t k = long_entry();
    const int row = k + 1;
    std::vector<ShellStep> steps = {[&] {
        for (int i = 0; i < k; ++i) push_key(KEY_DOWN);
    }};
    // The mask dialog accepted, then the delete question declined.
    for (const std::vector<KeyCode>& keys :
         {std::vector<KeyCode>{KEY_F3, KEY_ENTER}, std::vector<KeyCode>{KEY_F8, 'n'}}) {
        // Each round adds four steps: shift the path by three, run the command, check the line
        // under the bar, check it again once the bar has left.
        steps.push_back([] { push_keys({KEY_RIGHT, KEY_RIGHT, KEY_RIGHT}); });
        // The keys are captured by value because the step runs after this loop, when the list they
        // come from is gone.
        steps.push_back([&, keys] {
            EXPECT_EQ(path_field(row), LONG_PATH.substr(3, 35));
            for (KeyCode key : keys) push_key(key);
        });
        steps.push_back([&] {
            EXPECT_EQ(wide_offset, 0);
            EXPECT_EQ(path_field(row), LONG_PATH.substr(0, 35));
            push_key(KEY_DOWN);
        });
        steps.push_back([&] {
            EXPECT_EQ(path_field(row), LONG_PATH.substr(0, 35));
            EXPECT_TRUE(screen_attr_run(1, FIRST_ROW + row - 1, 78, LINE));
            // Returns to the long path, where the second round expects to start.
            push_key(KEY_UP);
        });
    }
    // One opening step and two rounds of four make nine; a smaller result would mean that some
    // checks were not run.
    EXPECT_EQ(run_shell_script(steps), int(steps.size()));
}

// Two files with different names form no group, so the list has no entries although the scan found
// files.
TEST_F(DupWindowTest, EmptyListIgnoresCursorKeys) {
    write_file('C', "A/ONE.TXT", "1");
    write_file('C', "B/TWO.TXT", "2");
    scan_and_group();
    ASSERT_EQ(dup_entry_count, 0);
    std::vector<uint16_t> before;
    run_shell_script({
        [&] {
            // Taken once the window has been drawn; the eight keys must leave both characters and
            // colours as they are.
            before = window_cells();
            push_keys(
                {KEY_UP, KEY_DOWN, KEY_PGUP, KEY_PGDN, KEY_HOME, KEY_END, KEY_LEFT, KEY_RIGHT});
        },
        [&] {
            EXPECT_EQ(window_cells(), before);
            EXPECT_TRUE(marker_rows().empty());
            EXPECT_TRUE(bar_rows().empty());
            EXPECT_EQ(beep_count(), 0);
        },
    });
}

TEST_F(DupWindowTest, ShortListStopsOnItsLastEntry) {
    for (const char* name : {"X.TXT", "Y.TXT"}) {
        write_file('C', std::string("A/") + name, "a");
        write_file('C', std::string("B/") + name, "bb");
    }
    scan_and_group();
    // Two groups of two files and one separator between them.
    ASSERT_EQ(dup_entry_count, 5);
    std::vector<uint16_t> before;
    run_shell_script({
        [] {
            // Four presses reach the last entry, and the other six must do nothing.
            for (int i = 0; i < 10; ++i) push_key(KEY_DOWN);
        },
        [&] {
            EXPECT_EQ(current_entry, 4);
            EXPECT_EQ(bar_rows(), std::vector<int>{5});
            EXPECT_EQ(marker_rows(), std::vector<int>{12});  // 4 * 14 / 5 = 11
            EXPECT_EQ(line_text(6), std::string(78, ' '));   // past the end: the image
            before = window_cells();
            // From the last entry of a list shorter than the window neither key has anywhere to
            // go, so every cell must stay the same.
            push_keys({KEY_PGDN, KEY_END});
        },
        [&] {
            EXPECT_EQ(window_cells(), before);
            push_key(KEY_HOME);
        },
        [] { EXPECT_EQ(bar_rows(), std::vector<int>{1}); },
    });
}

TEST_F(DupWindowTest, LineFormatShowsRecordFields) {
    write_file('C', "A/F00.TXT", "abc");
    write_file('C', "B/F00.TXT", "abc");
    scan_and_group();
    ASSERT_EQ(dup_entry_count, 2);
    // Changes a record in the virtual memory store and marks it dirty so that the change is kept.
    // Flags are only added, so a bit set by one call stays set in the next.
    auto edit = [](uint16_t entry, uint16_t date, uint16_t time, uint16_t flags_set,
                   uint32_t size) {
        const VmHandle h = duplist_entry(entry);
        auto* r = static_cast<FileRecord*>(vm_fetch(file_store, h));
        ASSERT_NE(r, nullptr);
        r->date = date;
        r->time = time;
        r->flags = uint16_t(r->flags | flags_set);
        r->size = size;
        vm_mark_dirty(file_store, h);
    };
    // DOS date word: years since 1980 from bit 9, month from bit 5, day below. 15 June 2024 is 44
    // * 512 + 6 * 32 + 15 = 22735.
    auto dos_date = [](int y, int m, int d) { return uint16_t(((y - 1980) << 9) | (m << 5) | d); };
    // Hours start at bit 11 and minutes at bit 5; the seconds bits stay 0 because the line does
    // not show them.
    auto dos_time = [](int h, int m) { return uint16_t((h << 11) | (m << 5)); };

    edit(0, dos_date(2024, 6, 15), dos_time(13, 30), 0, 3);
    std::string dir = record_path(static_cast<FileRecord*>(vm_fetch(file_store, duplist_entry(0))));
    dir.resize(35, ' ');
    // The widths add up to the 78 columns: tag 1, name 12, archive mark 3, path 35, blank 1, size
    // 10, blank 1, date and time 15.
    EXPECT_EQ(entry_text(0),
              std::string(" F00.TXT     ") + "   " + dir + " " + "         3" + " 06-15-24 01:30p");

    struct Case {
        uint16_t date, time;
        const char* tail;
    };
    // Edges of the twelve-hour clock and the two-digit year: the hour after midnight reads 12 with
    // a, noon reads 12 with p, and 2079 and 1980 give 79 and 80.
    const Case cases[] = {
        {dos_date(1999, 12, 31), dos_time(0, 5), "12-31-99 12:05a"},
        {dos_date(2000, 1, 2), dos_time(12, 0), "01-02-00 12:00p"},
        {dos_date(2079, 3, 4), dos_time(11, 59), "03-04-79 11:59a"},
        {dos_date(1980, 1, 1), dos_time(23, 59), "01-01-80 11:59p"},
    };
    for (const Case& c : cases) {
        edit(0, c.date, c.time, 0, 3);
        const std::string text = entry_text(0);
        EXPECT_EQ(text.size(), 78u);
        EXPECT_EQ(text.substr(63), c.tail) << c.tail;
    }

    // A tagged file inside an archive; a 5 GiB length shown exactly.
    const uint16_t high = uint16_t(1u << 12);
    // The flag bits from 12 up carry the size above 32 bits: 1 * 4 GiB plus 0x40000000, which is 1
    // GiB, gives 5368709120 bytes.
    edit(1, dos_date(2024, 6, 15), dos_time(13, 30), uint16_t(FILE_TAGGED | high), 0x40000000);
    // Raw bytes, not entry_text: the tag character takes several bytes in UTF-8 and would shift
    // the positions used below.
    const std::string bytes = dup_format_line(1);
    EXPECT_EQ(bytes[0], '\x10');
    EXPECT_EQ(bytes.substr(52, 10), "5368709120");
    auto* r = static_cast<FileRecord*>(vm_fetch(file_store, duplist_entry(1)));
    // The archive field is set to 0, which shows as '*' at position 14. All four high size bits
    // are set as well, giving 15 * 4 GiB on top of the low word.
    r->flags = uint16_t((r->flags & ~FILE_ARC_MASK) | (0 << FILE_ARC_SHIFT) | 0xF000);
    r->size = 0xFFFFFFFF;  // 64 GiB - 1: too wide for its field, shortened, layout kept
    vm_mark_dirty(file_store, duplist_entry(1));
    const std::string wide = dup_format_line(1);
    EXPECT_EQ(wide[14], '*');
    EXPECT_EQ(wide.size(), 78u);
    char field[16];
    // 68719476735 has eleven digits and the field ten. The expected text comes from format_fit, so
    // this checks the place and width of the field, not the way the number is shortened.
    std::snprintf(field, sizeof field, "%10s", format_fit(0xFFFFFFFFFULL, 10));
    EXPECT_EQ(wide.substr(52, 10), field);
    EXPECT_EQ(wide.substr(63), "06-15-24 01:30p");
}

TEST_F(DupWindowTest, ScanModeChooserSetsTheMode) {
    struct Case {
        std::vector<KeyCode> keys;
        ScanMode mode;
        const char* field;
        int beeps;
    };
    // Down moves one line, and Up from the first line goes round to mode 13. Esc beeps and keeps
    // the old mode; a letter beeps but leaves the chooser open for the keys after it.
    const Case cases[] = {
        {{KEY_F4, KEY_ESC}, SCAN_NAME, "NAME  ", 1},
        {{KEY_F4, KEY_DOWN, KEY_DOWN, KEY_ENTER}, SCAN_ALIAS, "ALIAS ", 0},
        {{KEY_F4, KEY_UP, KEY_ENTER}, 13, "NAME11", 0},
        {{KEY_F4, 'x', KEY_DOWN, KEY_ENTER}, SCAN_LENGTH, "LENGTH", 1},
    };
    for (const Case& c : cases) {
        // Mode, menu and beep count are set afresh, since the previous case has changed them.
        scan_mode = SCAN_NAME;
        menu_active = 0;
        sound_reset();
        for (KeyCode k : c.keys) push_key(k);
        // All keys are queued before the shell starts, so the first wait comes after the chooser
        // has closed.
        run_shell_script({[] { EXPECT_FALSE(win_is_shown(screen_windows().mode_chooser)); }});
        EXPECT_EQ(scan_mode, c.mode) << c.field;
        EXPECT_EQ(screen_text(39, 6, 6), c.field);
        EXPECT_EQ(beep_count(), c.beeps) << c.field;
    }
}

// The chooser's image is a picture: it must show the table's rows, one line each in their
// order, and Enter on line k must make row k the mode and show its status name.
TEST_F(DupWindowTest, ScanModeChooserListsTheTableRows) {
    const ScreenImage& image = image_mode_chooser();
    EXPECT_EQ(image.height, SCAN_MODE_COUNT + 2);  // a frame line above and below
    // Reads one image row without the two cells at either side. The low byte of a cell is its
    // character, the rest its colour.
    const auto image_text = [&](int row) {
        std::string text;
        for (int col = 2; col < image.width - 2; ++col)
            text += char(image.cells[size_t(row) * size_t(image.width) + size_t(col)] & 0xFF);
        return text;
    };
    for (const ScanModeRow& row : SCAN_MODES) {
        SCOPED_TRACE(row.chooser_line);
        std::string line = row.chooser_line;
        line.resize(size_t(image.width - 4), ' ');
        // Image row 0 is the frame, so the line of mode m is row m + 1.
        EXPECT_EQ(image_text(1 + row.mode), line);

        scan_mode = SCAN_NAME;
        menu_active = 0;
        push_key(KEY_F4);
        // The chooser opens on its first line, so as many Downs as the mode number lead to the
        // row's own line.
        for (int k = 0; k < row.mode; ++k) push_key(KEY_DOWN);
        run_shell_script({
            [&] {
                EXPECT_EQ(screen_text(26, 5 + row.mode, image.width - 4), line);
                EXPECT_TRUE(screen_attr_run(25, 5 + row.mode, 21, 0x0F));
                push_key(KEY_ENTER);
            },
        });
        // Links the picture to the table: a line drawn in the wrong order would match its text but
        // choose another mode.
        EXPECT_EQ(scan_mode, row.mode);
        std::string field = row.status_name;
        field.resize(6, ' ');
        EXPECT_EQ(screen_text(39, 6, 6), field);
    }
}

TEST_F(DupWindowTest, ScanModeChooserStartsOnTheFirstLine) {
    // A mode other than the first shows that the bar does not start on the current mode, and that
    // Esc leaves the mode unchanged.
    scan_mode = 5;
    menu_active = 0;
    push_key(KEY_F4);
    run_shell_script({
        [] {
            EXPECT_TRUE(screen_attr_run(25, 5, 21, 0x0F));
            push_key(KEY_DOWN);
        },
        [] {
            EXPECT_TRUE(screen_attr_run(25, 5, 21, 0x70));
            EXPECT_TRUE(screen_attr_run(25, 6, 21, 0x0F));
            push_key(KEY_ESC);
        },
    });
    EXPECT_EQ(scan_mode, 5);
}

TEST_F(DupWindowTest, ExitQuestionOnlyYesEnds) {
    menu_active = 0;
    const std::string question = "Are you sure you want to EXIT ZEP (y/N) ?";
    int steps = run_shell_script({
        [] { push_key(KEY_ALT_X); },
        [&] {
            EXPECT_TRUE(message_shows(STATUS_ROW, question));
            push_key('n');
        },
        [] {
            EXPECT_EQ(keep_running, 1);
            EXPECT_FALSE(win_is_shown(screen_windows().status_box));
            // F1 is queued behind Alt-X, so the question itself receives it and opens its help
            // page.
            push_keys({KEY_ALT_X, KEY_F1});
        },
        [] {
            EXPECT_TRUE(win_is_shown(screen_windows().context_help));
            EXPECT_NE(::screen_text(9, 6, 61).find("[ Exit and Return to DOS ]"),
                      std::string::npos);
            push_key(KEY_ESC);
        },
        [&] {
            EXPECT_FALSE(win_is_shown(screen_windows().context_help));
            EXPECT_TRUE(message_shows(STATUS_ROW, question));  // asked again after help
            push_key('Y');
        },
    });
    // The final 'Y' ends the loop without another wait, so no sixth step is needed to see the
    // result.
    EXPECT_EQ(steps, 5);
    EXPECT_EQ(keep_running, 0);
    // Leaving must not look like a request for a new scan, which also makes the shell return.
    EXPECT_EQ(rescan_needed, 0);
}

TEST_F(DupWindowTest, UnattendedExitNeedsNoKey) {
    menu_active = 0;
    unattended_mode = 1;
    push_key(KEY_ALT_X);
    // The step would run only if the shell waited for a key, so reaching it is the failure.
    int steps = run_shell_script({[] { ADD_FAILURE() << "a key was asked for"; }});
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(keep_running, 0);
}

TEST_F(DupWindowTest, CtrlKeysSwitchTheSelectedDisk) {
    menu_active = 0;
    run_shell_script({
        [] {
            // Codes just outside the drive range 0x8003 to 0x801A, and some further off: 0x8001
            // and 0x8002 lie below Ctrl-C, 0x801B is one past Ctrl-Z.
            push_keys({0x8001, 0x8002, 0x801B, 0x80FF, KEY_CTRL});
        },
        [] {
            EXPECT_EQ(beep_count(), 1);  // only Ctrl without a letter (Ctrl-Right)
            EXPECT_EQ(active_drive, 2);
            // Drives count from A as 0 and letters in the key code from 1, so 0x8004 selects drive
            // 3.
            push_key(0x8004);  // Ctrl-D
        },
        [] {
            EXPECT_EQ(active_drive, 3);
            EXPECT_EQ(screen_char(65, 3), 'D');
            push_key(0x8005);  // Ctrl-E: no such drive
        },
        [] {
            EXPECT_TRUE(message_shows(MSG_ROW, "Can't log to disk"));
            push_key(KEY_ESC);
        },
        [] {
            EXPECT_EQ(active_drive, 3);  // the drive logged before stays
            EXPECT_EQ(screen_char(65, 3), 'D');
        },
    });
}

TEST_F(DupWindowTest, SoundAndSnowTogglesReport) {
    menu_active = 0;
    run_shell_script({
        [] { push_key('n'); },
        [] {
            EXPECT_TRUE(message_shows(MSG_ROW, "Sounds are now OFF"));
            EXPECT_EQ(sound_enabled, 0);
            // Esc goes first to close the message; the letter behind it then reaches the command
            // loop.
            push_keys({KEY_ESC, 'W'});
        },
        [] {
            EXPECT_TRUE(message_shows(MSG_ROW, "Snow removal is now ON"));
            EXPECT_EQ(snow_removal, 1);
            push_keys({KEY_ESC, 'N'});
        },
        [] {
            EXPECT_TRUE(message_shows(MSG_ROW, "Sounds are now ON"));
            EXPECT_EQ(sound_enabled, 1);
            push_key(KEY_ESC);
        },
    });
}

TEST_F(DupWindowTest, BeginScanNeedsASelectedDrive) {
    // Clears only the selection bit, so the drives stay available and the refusal is due to the
    // missing choice alone.
    for (uint16_t& f : drive_flags) f = uint16_t(f & ~DRIVE_SELECTED);
    menu_active = 0;
    const std::string text = "A disk drive must be selected to begin processing";
    int steps = run_shell_script({
        [] { push_key(KEY_F5); },
        [&] {
            EXPECT_TRUE(message_shows(MSG_ROW, text));
            push_keys({KEY_ESC, KEY_SHIFT_F5});  // before any scan Resort is a scan
        },
        [&] {
            EXPECT_TRUE(message_shows(MSG_ROW, text));
            push_key(KEY_ESC);
        },
    });
    EXPECT_EQ(steps, 3);
    // Had a scan been accepted, the shell would have returned with the flag still at 1.
    EXPECT_EQ(keep_running, 0);
}

TEST_F(DupWindowTest, ResortAfterAScanRegroupsWithoutTags) {
    write_file('C', "A/F00.TXT", "abc");
    write_file('C', "B/F00.TXT", "abc");
    scan_and_group();
    ASSERT_EQ(rescan_needed, 0);
    // The handle is kept rather than the pointer, and the record is fetched again after the shell
    // has run.
    const VmHandle h = duplist_entry(0);
    auto* r = static_cast<FileRecord*>(vm_fetch(file_store, h));
    r->flags = uint16_t(r->flags | FILE_TAGGED);
    vm_mark_dirty(file_store, h);
    // The flag is set by hand, so the global count has to be raised with it to keep the two in
    // agreement.
    tagged_count = 1;

    push_key(KEY_SHIFT_F5);
    int steps = run_shell_script({[] { ADD_FAILURE() << "Resort did not return"; }});
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(keep_running, 1);
    // Resort leaves this at 0 because the records already read are grouped again; Begin Scan below
    // sets it to 1 to have the drives read anew.
    EXPECT_EQ(rescan_needed, 0);
    EXPECT_EQ(tagged_count, 0);
    r = static_cast<FileRecord*>(vm_fetch(file_store, h));
    EXPECT_EQ(r->flags & FILE_TAGGED, 0);

    push_key(KEY_F5);
    run_shell_script({[] { ADD_FAILURE() << "Begin Scan did not return"; }});
    EXPECT_EQ(rescan_needed, 1);
}

// U: the status text stays over the untagged page until the next key, and the page the
// box gives back then is the new one, cursor bar included (here on a row under the box).
TEST_F(DupWindowTest, UntagAllTextStaysUntilTheNextKey) {
    make_long_list();
    const int row = 11;  // window row of the cursor after ten T, under the status box
    // Each T tags a line and moves on (a Down of its own, queued behind any other key).
    std::vector<ShellStep> steps(row - 1, [] { push_key('T'); });
    steps.push_back([&] {
        // Separators stand at entries 3, 6 and 9, which leaves seven files among entries 0 to 9,
        // and the cursor on entry 10, window row 11.
        ASSERT_EQ(tagged_count, 7);  // the ten lines hold three separators
        ASSERT_EQ(bar_rows(), std::vector<int>{row});
        push_key('U');
    });
    steps.insert(
        steps.end(),
        {
            [&] {
                EXPECT_EQ(tagged_count, 0);
                EXPECT_TRUE(message_shows(STATUS_ROW, "Removing tags from file list..."));
                // The cursor is on screen row 20, just below the text row of the box. The bar must
                // be repainted in the free cells at the left without painting over the box.
                EXPECT_TRUE(screen_attr_run(1, FIRST_ROW + row - 1, 8, BAR));     // left of the box
                EXPECT_FALSE(screen_attr_run(10, FIRST_ROW + row - 1, 60, BAR));  // not over it
                EXPECT_EQ(marker_rows().size(), 1u);
                // Column 1 is the tag column, so a blank on all fourteen rows shows that the page
                // was redrawn without tags.
                for (int r = 1; r <= 14; ++r)
                    EXPECT_EQ(screen_char(1, FIRST_ROW + r - 1), ' ') << r;
                push_key(KEY_DOWN);
            },
            [&] {
                EXPECT_FALSE(message_shows(STATUS_ROW, "Removing tags"));
                // The list top is still entry 0, so row r shows entry r - 1. Comparing each full
                // line finds any piece of the box or of the tagged page left behind.
                for (int r = 1; r <= 14; ++r)
                    EXPECT_EQ(line_text(r), entry_text(uint16_t(r - 1))) << r;
                EXPECT_TRUE(screen_attr_run(1, FIRST_ROW + row - 1, 78, LINE));
                // The key that removes the text is also carried out as a command: the bar has
                // moved down one row.
                EXPECT_EQ(bar_rows(), std::vector<int>{row + 1});
            },
        });
    EXPECT_EQ(run_shell_script(steps), int(steps.size()));
}

TEST_F(DupWindowTest, KeysWithoutMeaningBeep) {
    menu_active = 0;
    run_shell_script({
        [] {
            // Four keys, four beeps: a letter without a command is refused in both cases, and so
            // are a special key and an Alt key.
            push_keys({'Q', 'q', KEY_INS, KEY_ALT_Z});
        },
        [] { EXPECT_EQ(beep_count(), 4); },
    });
}

}  // namespace
