// The window catalog, the main screen, the display colours and the status fields.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dupes/scan_modes.h"
#include "screen_fixture.h"
#include "shell/images.h"

namespace {

// Maps drive C: to a fresh host folder for each test, so the Selected Disk fields have a real
// drive to report on.
class ScreenTest : public ScreenFixture {
   protected:
    // The base reset runs first, so the drive set up here is not wiped by it. A failed ASSERT in
    // SetUp makes GoogleTest skip the test body, but TearDown still runs.
    void SetUp() override {
        ScreenFixture::SetUp();
        char tmpl[] = "/tmp/zep_screen_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        dos_reset();
        std::string err;
        // The temporary string lives until the end of the full statement, so the pointer from
        // c_str() stays valid throughout the call.
        ASSERT_EQ(dos_init(("C=" + root_).c_str(), &err), 0) << err;
        // Drive numbers count from zero, so 2 is C:, the letter mapped above. The DOS layer's
        // current drive and the program's own active_drive are set together so that they agree.
        dos_set_drive(2);
        active_drive = 2;
    }
    // Goes from the top down: the program's modules, then the drive map, then the folder behind
    // it, so the folder outlives its users.
    void TearDown() override {
        ScreenFixture::TearDown();
        dos_reset();
        std::filesystem::remove_all(root_);
    }
    std::string root_;
};

TEST_F(ScreenTest, BuildOpensEveryWindowOfTheCatalogHidden) {
    ASSERT_TRUE(build());
    const WinHandle all[] = {screen_windows().menu_bar,           screen_windows().title,
                             screen_windows().scan_stats,         screen_windows().scan_style,
                             screen_windows().selected_disk,      screen_windows().dup,
                             screen_windows().menus[0],           screen_windows().menus[1],
                             screen_windows().menus[2],           screen_windows().menus[3],
                             screen_windows().menus[4],           screen_windows().mode_chooser,
                             screen_windows().progress,           screen_windows().msg_box,
                             screen_windows().status_box,         screen_windows().full_help,
                             screen_windows().context_help,       screen_windows().topics,
                             screen_windows().disk_stats_chooser, screen_windows().disk_chooser,
                             screen_windows().mask_dialog,        list_dialog_window(),
                             screen_windows().output_viewer,      screen_windows().compare_editor,
                             screen_windows().law_editor,         screen_windows().law_chooser,
                             screen_windows().keep_chooser};
    // The count and the loop complete each other: the count catches a window that is opened but
    // missing from the array, the loop a listed one that failed to open or is already visible. A
    // new window has to be added to the array and to this number.
    EXPECT_EQ(win_open_count(), 27);
    for (WinHandle h : all) {
        ASSERT_GE(h, 0);
        EXPECT_FALSE(win_is_shown(h));
    }
    // Menus and dialogs cast a shadow in 08h; the main screen windows do not.
    EXPECT_EQ(win_record(screen_windows().menus[3])->flags & WIN_FLAG_SHADOW, WIN_FLAG_SHADOW);
    EXPECT_EQ(win_record(screen_windows().menus[3])->shadow_attr, 0x08);
    EXPECT_EQ(win_record(screen_windows().compare_editor)->shadow_attr, 0x08);
    EXPECT_EQ(win_record(screen_windows().dup)->flags & WIN_FLAG_SHADOW, 0);
    EXPECT_EQ(win_record(screen_windows().full_help)->flags & WIN_FLAG_SHADOW, 0);
}

TEST_F(ScreenTest, BuildFailsWhenTheWindowTableRunsOut) {
    // One-cell windows use up 12 places, each checked to have opened. The catalog's 27 then bring
    // the demand to 39, more than the table holds, so the build has to fail partway. Enlarging the
    // table to 39 places or more would break this test.
    for (int i = 0; i < 12; ++i) ASSERT_GE(win_open(0, 0, 1, 1, 0, 0, nullptr), 0);
    EXPECT_EQ(screen_build(), -1);
}

TEST_F(ScreenTest, MainScreenShowsMenuBarStatusWindowsTitleAndDuplicateWindow) {
    ASSERT_TRUE(build());
    main_screen_open();
    EXPECT_EQ(row(0),
              "         Help         Setup          Run           Analyze         Exit         ");
    // Column 9 is the H of Help, after nine blanks: the hot letter is red on light grey, the rest
    // of the word black on light grey.
    EXPECT_EQ(attr(9, 0), 0x74);
    EXPECT_EQ(attr(10, 0), 0x70);
    EXPECT_EQ(row(1), std::string(80, ' '));
    // cells takes the row first and then the column, while attr and chr take the column first. The
    // slices of 32, 24 and 24 columns together cover all 80 of row 2.
    EXPECT_EQ(cells(2, 0, 32), "┌────── Scan Stats ───────┐     ");
    EXPECT_EQ(cells(2, 32, 24), " ZEP 3.02L Dupe Finder  ");
    EXPECT_EQ(attr(33, 2), 0x0B);
    EXPECT_EQ(cells(2, 56, 24), "┌─── Selected Disk ────┐");
    const char* stats[] = {"│ Directys : 0            │", "│ Files    : 0            │",
                           "│ DupFiles : 0            │", "│ DupBytes : 0            │",
                           "└─────────────────────────┘"};
    for (int r = 0; r < 5; ++r) EXPECT_EQ(cells(3 + r, 0, 27), stats[r]) << r;
    EXPECT_EQ(cells(4, 30, 23), "┌──── Scan Style ─────┐");
    EXPECT_EQ(cells(5, 30, 23), "│ Mask : *.*          │");
    EXPECT_EQ(cells(6, 30, 23), "│ Mode : NAME         │");
    EXPECT_EQ(cells(3, 56, 24), "│ Disk : C             │");
    // The prefix "│ Directys : " fills columns 0 to 12, so the value starts at column 13 in its
    // own colour, and column 12 still has the label's.
    EXPECT_EQ(attr(13, 3), 0x5F);
    EXPECT_EQ(attr(12, 3), 0x5E);
    EXPECT_EQ(row(9),
              "┌─ File Name ────────────────── Path ─────────────────── Size ─── Date ── Time ┐");
    EXPECT_EQ(row(24),
              "└───────────────────── <PgUp> <PgDn> <Home> <End> <↑↓←→> ──────────────────────┘");
    EXPECT_EQ(chr(1, 10), 0x00);  // list rows are empty cells
    EXPECT_EQ(attr(1, 10), 0x5E);
    EXPECT_EQ(video_screen().cursor_shape & CURSOR_HIDDEN, CURSOR_HIDDEN);
    EXPECT_STREQ(screen_title(), " ZEP 3.02L Dupe Finder ");
}

TEST_F(ScreenTest, SelectedDiskShowsTheCurrentDrivesFiguresInFullOrShortenedTruthfully) {
    ASSERT_TRUE(build());
    main_screen_open();
    DosDiskFree info{};
    ASSERT_EQ(dos_get_free_space(2, &info), 0);
    // The cast comes before the multiplication, so this product and the later ones with the
    // cluster counts are computed in 64 bits.
    uint64_t cluster = uint64_t(info.bytes_per_sector) * info.sectors_per_cluster;
    // The figures are 64-bit; a disk above 9,999,999,999 bytes no longer fits 13 places.
    char size[32], free_text[32];
    // 9,999,999,999 takes exactly 13 places with its commas and 10,000,000,000 would take 14.
    // Shorter results are padded on the left, as the field is right-aligned.
    std::snprintf(size, sizeof size, "%13s", format_fit(info.total_clusters * cluster, 13));
    std::snprintf(free_text, sizeof free_text, "%13s",
                  format_fit(info.avail_clusters * cluster, 13));
    // The label "│ Size : " is nine cells wide, so the value begins at 56 + 9 = 65 and ends just
    // before the closing blank and frame.
    EXPECT_EQ(cells(4, 65, 13), size);
    // Free space may move a little between the two reads on a busy disk.
    EXPECT_EQ(cells(5, 56, 9), "│ Free : ");
    EXPECT_EQ(cells(5, 65, 13).size(), std::string(free_text).size());

    // In full this figure needs 17 places, so it must be shortened. The unit is decimal:
    // 5,000,000,000,000 / 1,000,000,000 = 5,000.0 GB. The disk window aligns it right, the
    // statistics window left.
    drive_dup_bytes[2] = 5000000000000ull;
    dup_byte_total = 5000000000000ull;
    status_refresh_dups();
    EXPECT_EQ(cells(6, 56, 24), "│ Dups :    5,000.0 GB │");
    EXPECT_EQ(cells(6, 0, 27), "│ DupBytes : 5,000.0 GB   │");
}

TEST_F(ScreenTest, StatusFieldsShowTrueCountsAndLeaveNothingBehind) {
    ASSERT_TRUE(build());
    main_screen_open();
    dir_count = 1234567;  // more directories than 16 bits count
    // The largest 32-bit count takes 13 places with commas and fills the field right up to the
    // frame.
    file_count = 4294967295u;
    dup_file_count = 65535;
    std::snprintf(mask_text, sizeof mask_text, "%s", "ABCDEFGH.TXT");
    scan_mode = SCAN_ALIAS;
    status_refresh();
    EXPECT_EQ(cells(3, 0, 27), "│ Directys : 1,234,567    │");
    EXPECT_EQ(cells(4, 0, 27), "│ Files    : 4,294,967,295│");
    EXPECT_EQ(cells(5, 0, 27), "│ DupFiles : 65,535       │");
    EXPECT_EQ(cells(5, 30, 23), "│ Mask : ABCDEFGH.TXT │");
    EXPECT_EQ(cells(6, 30, 23), "│ Mode : ALIAS        │");

    // Short values now follow long ones in the same fields: digits or letters of the earlier text
    // would remain if a field were not blanked to its full width.
    dir_count = 5;
    file_count = 12;
    dup_file_count = 0;
    // The letters modes start at 3 with one letter, so an offset of 10 means eleven letters: mode
    // 13 reads NAME11.
    scan_mode = 3 + 10;
    mask_reset();
    status_refresh();
    EXPECT_EQ(cells(3, 0, 27), "│ Directys : 5            │");
    EXPECT_EQ(cells(4, 0, 27), "│ Files    : 12           │");
    EXPECT_EQ(cells(5, 0, 27), "│ DupFiles : 0            │");
    EXPECT_EQ(cells(5, 30, 23), "│ Mask : *.*          │");
    EXPECT_EQ(cells(6, 30, 23), "│ Mode : NAME11       │");
}

TEST_F(ScreenTest, FieldsOfHiddenWindowsAreNotDrawn) {
    ASSERT_TRUE(build());
    // main_screen_open is deliberately not called: the windows exist but are hidden, so a refresh
    // must leave the whole screen text as it was.
    const std::string before = video_screen().to_string();
    dir_count = 99;
    status_refresh();
    EXPECT_EQ(video_screen().to_string(), before);
}

TEST_F(ScreenTest, DisplayColoursFollowTheAdapter) {
    struct Case {
        int16_t kind;
        uint8_t bar, marked, bar_marked;
    };
    for (Case c : {Case{1, 0x70, 0xDF, 0xF0}, Case{4, 0x1E, 0xDE, 0x9E}}) {
        // The second pass builds the catalog again. Without these resets the first pass's 27
        // windows would still occupy the table, which has no room for 54.
        screen_reset();
        win_reset();
        ASSERT_TRUE(build(c.kind));
        main_screen_open();
        EXPECT_EQ(screen_colours().bar, c.bar) << c.kind;
        EXPECT_EQ(screen_colours().marked, c.marked) << c.kind;
        // In both cases the marked bar is the plain bar with the top attribute bit set: 0x70
        // becomes 0xF0 and 0x1E becomes 0x9E. The colours checked after this one are the same on
        // both adapters.
        EXPECT_EQ(screen_colours().bar_marked, c.bar_marked) << c.kind;
        EXPECT_EQ(screen_colours().line, 0x57);
        EXPECT_EQ(screen_colours().title, 0x0B);
        EXPECT_EQ(screen_colours().list_line, 0x70);
        EXPECT_EQ(screen_colours().list_cursor, 0x0F);
        EXPECT_EQ(screen_colours().field_edit, 0x0F);
        EXPECT_EQ(screen_colours().field_rest, 0x1F);
    }
}

// Texts that the owners of the windows rely on, at the places where they expect them.
TEST(Images, CatalogTextsStandWhereTheirOwnersWriteAroundThem) {
    // Row and column count from zero in screen cells, not bytes, which matters for rows holding
    // frame characters or arrows.
    struct Case {
        const ScreenImage& image;
        int row, column;
        const char* text;
    };
    const Case cases[] = {
        {image_help_menu(), 1, 2, "Full Help     F1"},
        {image_help_menu(), 2, 2, "Topics    Shf-F1"},
        {image_setup_menu(), 7, 2, "Snow Removal"},
        {image_run_menu(), 2, 2, "Resort    Shf-F5"},
        {image_analyze_menu(), 9, 2, "Disk Stats  ^C-Z"},
        {image_analyze_menu(), 10, 2, "See Results"},
        {image_exit_menu(), 1, 2, "Exit ZEP   Alt-X"},
        {image_mode_chooser(), 0, 5, " Scan Modes "},
        {image_mode_chooser(), 1, 1, " File Name           "},
        {image_mode_chooser(), 3, 1, " File Content        "},
        {image_mode_chooser(), 14, 1, " First 11 Letters    "},
        {image_progress(), 0, 20, "[ Progress ]"},
        {image_progress(), 3, 13, "Time remaining - 00:00:00"},
        {image_progress(), 4, 16, "[ Hit Esc to abort ]"},
        {image_msg_box(), 4, 17, "[ Hit any key to continue ]"},
        {image_full_help(), 24, 20, " <PgUp> <PgDn> <Home> <End> <↑↓> <Esc> "},
        {image_context_help(), 11, 3, " F1-Full Help "},
        {image_topics(), 8, 4, "<F1>  <↑↓>  <Ret>  <Esc>"},
        {image_disk_stats_chooser(), 3, 6, "Drive     Size"},
        {image_disk_chooser(), 3, 3, "Use?    Drive     Size"},
        {image_disk_chooser(), 11, 4, "Spc-Toggle   Ret-Done"},
        {image_mask_dialog(), 0, 2, "[ Enter file name mask ]"},
        {image_mask_dialog(), 2, 7, "[            ]"},
        {image_list_dialog(), 0, 11, "[ Enter drive, path and list file name ]"},
        {image_list_dialog(), 2, 2, "[                                                        ]"},
        {image_output_viewer(), 7, 10, "F1-Help        Esc-Exit        →←↑↓-Move"},
        {image_compare_editor(), 0, 25, " Ascii Comparison Program "},
        {image_compare_editor(), 3, 2, "Screen"},
    };
    // Draws the image's row on a blank line, then writes the expected text over a copy at its
    // column. The two lines stay equal only if that text already stood there; a shift by one
    // column makes them differ.
    for (const Case& c : cases) {
        std::string text = screen_image_row_text(c.image, c.row);
        ScreenImage probe = screen_image_blank(80, 1, ' ', 0);
        (void)screen_image_text(probe, 0, 0, text.c_str());
        std::string at = screen_image_row_text(probe, 0);
        // Compare column-exact: convert the expected text at the expected column too.
        ScreenImage want = probe;
        ASSERT_EQ(screen_image_text(want, c.column, 0, c.text), 0) << c.text;
        EXPECT_EQ(at, screen_image_row_text(want, 0)) << c.text;
    }
    // The bar row of the progress window is 50 middle dots; the chooser hints are hot.
    for (int col = 1; col <= 50; ++col)
        EXPECT_EQ(screen_image_char(image_progress(), col, 1), 0xFA);
    // "Time remaining - " is 17 characters from column 13, so column 30 is the first digit of the
    // time.
    EXPECT_EQ(screen_image_attr(image_progress(), 30, 3), 0x4E);
    EXPECT_EQ(screen_image_attr(image_msg_box(), 1, 2), 0x0F);
    EXPECT_EQ(screen_image_attr(image_msg_box(), 0, 2), 0x47);
    EXPECT_EQ(screen_image_attr(image_status_box(), 0, 2), 0x17);
    // The entry starts at column 2 and its key name 14 characters later, at column 16.
    EXPECT_EQ(screen_image_attr(image_help_menu(), 16, 1), 0x74);  // "F1"
    EXPECT_EQ(screen_image_attr(image_setup_menu(), 5, 7), 0x74);  // the W of Snow
}

// The builders colour by rule: a menu's frame rows, an editor's title, labels and key line;
// colour rows that do not fit give an empty image.
TEST(Images, MenuAndEditorBuildersColourByRule) {
    // Colour rows describe only the rows between the frames, one letter per column: here r gives
    // 0x74 and w gives 0x70. The frame rows get 0x70 without a colour row.
    const ScreenImage menu = menu_image({"┌───┐", "│ AB│", "└───┘"}, {"wwrww"});
    EXPECT_EQ(screen_image_attr(menu, 0, 0), 0x70);
    EXPECT_EQ(screen_image_attr(menu, 2, 1), 0x74);
    EXPECT_EQ(screen_image_attr(menu, 3, 1), 0x70);
    EXPECT_EQ(screen_image_attr(menu, 2, 2), 0x70);
    // Width 0 is how the builder reports a refusal: here four letters for five columns, then an
    // unknown letter, then two colour rows for a single inner row.
    EXPECT_EQ(menu_image({"┌───┐", "│ AB│", "└───┘"}, {"wwrw"}).width, 0);
    EXPECT_EQ(menu_image({"┌───┐", "│ AB│", "└───┘"}, {"wwxww"}).width, 0);
    EXPECT_EQ(menu_image({"┌───┐", "│ AB│", "└───┘"}, {"wwrww", "wwwww"}).width, 0);

    const ScreenImage editor = editor_image({"┌─ T ─┐", "│ Ab c│", "└─────┘", "  k    "});
    // One letter per cell: t for title and labels, k for the key line, f for the rest. The blanks
    // around the title T take its colour, the blank between the labels "Ab" and "c" does not, and
    // the key line is coloured across its whole width.
    const char* want[] = {"fftttff", "ffttftf", "fffffff", "kkkkkkk"};
    for (int row = 0; row < 4; row++) {
        for (int column = 0; column < 7; column++) {
            const char w = want[row][column];
            const uint8_t attr = w == 't' ? 0x1E : w == 'k' ? 0x74 : 0x1F;
            EXPECT_EQ(screen_image_attr(editor, column, row), attr) << row << "," << column;
        }
    }
    // Two rows are too few for an editor, and the result is again an empty image.
    EXPECT_EQ(editor_image({"┌─┐", "└─┘"}).width, 0);
}

}  // namespace
