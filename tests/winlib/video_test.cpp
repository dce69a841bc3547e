// The text screen in memory: rectangle copies, scrolls, the BIOS scroll filter, cursor.
#include "winlib/video.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "winlib/screen_backend.h"

namespace {

// Exercises the in-memory text screen by writing cells through the video calls and reading them
// back from video_screen(). Rectangle copies come first, then plain scrolls, the guarded BIOS
// scroll, the cursor's hide and show nesting, and the mode and adapter queries. Screen, cursor and
// adapter state is global, so the fixture resets it before and after each test, and the expected
// blank cells and defaults depend on that.
class Video : public ::testing::Test {
   protected:
    void SetUp() override { screen_reset_for_tests(); }
    void TearDown() override { screen_reset_for_tests(); }
};

// Columns and rows count from 0 here, while the rectangle calls take inclusive corners counted
// from 1: video_put_rect(80, 25, 80, 25, ...) writes cell_at(79, 24).
uint16_t cell_at(int column, int row) {
    return video_screen().cell(column, row);
}

// Fills every row with its own letter so moved rows are recognisable.
void letter_rows() {
    std::vector<uint16_t> all(SCREEN_ROWS * SCREEN_COLUMNS);
    for (int r = 0; r < SCREEN_ROWS; ++r) {
        // The low byte is the character and the high byte the attribute. Row 0 holds 'A' and row
        // 24 holds 'Y'.
        for (int c = 0; c < SCREEN_COLUMNS; ++c) all[r * SCREEN_COLUMNS + c] = 0x1E00 | ('A' + r);
    }
    video_put_rect(1, 1, SCREEN_COLUMNS, SCREEN_ROWS, all.data());
}

TEST_F(Video, WholeScreenRectRoundTrips) {
    std::vector<uint16_t> cells(SCREEN_ROWS * SCREEN_COLUMNS);
    // The values run from 1 to 1999 * 7 + 1 = 13994, so they fit 16 bits, differ from each other
    // and are never 0, the value the read-back buffer starts with.
    for (size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<uint16_t>(i * 7 + 1);
    static_assert(SCREEN_ROWS * SCREEN_COLUMNS * 2 == 4000);
    video_put_rect(1, 1, 80, 25, cells.data());
    EXPECT_EQ(cell_at(0, 0), cells[0]);
    EXPECT_EQ(cell_at(79, 24), cells.back());
    std::vector<uint16_t> back(cells.size(), 0);
    video_get_rect(1, 1, 80, 25, back.data());
    EXPECT_EQ(back, cells);
}

TEST_F(Video, OneCellAndPartialRectsTouchOnlyTheirCells) {
    uint16_t one = 0x4F41;
    video_put_rect(80, 25, 80, 25, &one);
    EXPECT_EQ(cell_at(79, 24), one);
    EXPECT_EQ(cell_at(78, 24), BLANK_CELL);
    EXPECT_EQ(cell_at(79, 23), BLANK_CELL);

    // Two rows of three cells, stored row by row; the high byte tells the rows apart (01, then
    // 02).
    const uint16_t block[6] = {0x0131, 0x0132, 0x0133, 0x0234, 0x0235, 0x0236};
    video_put_rect(10, 5, 12, 6, block);
    EXPECT_EQ(cell_at(9, 4), 0x0131);
    EXPECT_EQ(cell_at(11, 4), 0x0133);
    EXPECT_EQ(cell_at(9, 5), 0x0234);
    EXPECT_EQ(cell_at(11, 5), 0x0236);
    EXPECT_EQ(cell_at(8, 4), BLANK_CELL);
    EXPECT_EQ(cell_at(12, 5), BLANK_CELL);
    EXPECT_EQ(cell_at(9, 6), BLANK_CELL);
    uint16_t got[6] = {};
    video_get_rect(10, 5, 12, 6, got);
    EXPECT_EQ(std::vector<uint16_t>(got, got + 6), std::vector<uint16_t>(block, block + 6));
}

TEST_F(Video, RectBeyondTheScreenIsClipped) {
    // A rectangle reaching past column 80 writes the part on the screen and nothing else.
    const uint16_t row[4] = {0x0141, 0x0142, 0x0143, 0x0144};
    video_put_rect(79, 25, 82, 25, row);
    EXPECT_EQ(cell_at(78, 24), 0x0141);
    EXPECT_EQ(cell_at(79, 24), 0x0142);
    // The 1s are markers: an entry that still holds 1 was not written by the read.
    uint16_t got[4] = {1, 1, 1, 1};
    video_get_rect(79, 25, 82, 25, got);
    EXPECT_EQ(got[1], 0x0142);
    EXPECT_EQ(got[2], 1);  // off-screen part of the buffer left alone
}

TEST_F(Video, ScrollsMoveRowsAndKeepTheVacatedRow) {
    letter_rows();
    const std::string before = video_screen().to_string();
    video_scroll_up(0, 3, 80, 1);  // height 1 copies nothing
    video_scroll_down(0, 3, 80, 1);
    EXPECT_EQ(video_screen().to_string(), before);

    letter_rows();
    // Height 3 makes two copies: row 3 goes to row 2 and row 4 to row 3. Row 2 therefore turns
    // from 'C' to 'D', and 'E' stands in both rows 3 and 4.
    video_scroll_up(5, 2, 10, 3);  // rows 2..4, columns 5..14
    EXPECT_EQ(cell_at(5, 2) & 0xFF, 'D');
    EXPECT_EQ(cell_at(14, 3) & 0xFF, 'E');
    EXPECT_EQ(cell_at(5, 4) & 0xFF, 'E');  // last row keeps its old content
    EXPECT_EQ(cell_at(4, 2) & 0xFF, 'C');  // outside the rectangle
    EXPECT_EQ(cell_at(15, 2) & 0xFF, 'C');
    EXPECT_EQ(cell_at(5, 5) & 0xFF, 'F');

    letter_rows();
    video_scroll_down(0, 20, 80, 5);        // rows 20..24
    EXPECT_EQ(cell_at(0, 20) & 0xFF, 'U');  // first row keeps its old content
    EXPECT_EQ(cell_at(0, 21) & 0xFF, 'U');
    // 'X' is the old letter of row 23. Copying from the top down would overwrite each source row
    // before it was read and carry 'U' to the bottom.
    EXPECT_EQ(cell_at(79, 24) & 0xFF, 'X');
    EXPECT_EQ(cell_at(0, 19) & 0xFF, 'T');
}

TEST_F(Video, BiosScrollIsSwallowedByTheGuardButClearStillClears) {
    letter_rows();
    scroll_guard = 1;
    // Functions 6 (up) and 7 (down) with a line count above 0 return 0 under the guard and leave
    // the cells alone. A count of 0 is a clear, which still runs and returns 1.
    EXPECT_EQ(video_bios_scroll(6, 1, 0x07, 0, 0, 79, 24), 0);
    EXPECT_EQ(cell_at(0, 0) & 0xFF, 'A');
    EXPECT_EQ(video_bios_scroll(7, 2, 0x07, 0, 0, 79, 24), 0);
    EXPECT_EQ(cell_at(0, 0) & 0xFF, 'A');
    EXPECT_EQ(video_bios_scroll(6, 0, 0x70, 0, 0, 79, 1), 1);  // clear
    EXPECT_EQ(cell_at(0, 0), 0x7020);
    EXPECT_EQ(cell_at(79, 1), 0x7020);
    EXPECT_EQ(cell_at(0, 2) & 0xFF, 'C');

    scroll_guard = 0;
    letter_rows();
    // Without the guard the freed row is filled with spaces in the given attribute (0x0720),
    // unlike video_scroll_up, which leaves its old content.
    EXPECT_EQ(video_bios_scroll(6, 1, 0x07, 0, 0, 79, 24), 1);
    EXPECT_EQ(cell_at(0, 0) & 0xFF, 'B');
    EXPECT_EQ(cell_at(0, 24), 0x0720);
    EXPECT_EQ(video_bios_scroll(7, 1, 0x07, 0, 0, 79, 24), 1);
    EXPECT_EQ(cell_at(0, 0), 0x0720);
    // 'B' had reached row 0 in the scroll up, so the scroll down moves it to row 1.
    EXPECT_EQ(cell_at(0, 1) & 0xFF, 'B');
}

TEST_F(Video, CursorHideShowPairs) {
    cursor_set_shape(6, 7);
    cursor_set_position(5, 3);
    cursor_hide();
    // Hides nest: two hides need two shows. The move to (0, 0) made while hidden is undone by the
    // last show, which brings back (5, 3).
    cursor_hide();
    EXPECT_EQ(cursor_get_shape(), CURSOR_HIDDEN);
    cursor_set_position(0, 0);
    cursor_show();
    EXPECT_EQ(cursor_get_shape(), CURSOR_HIDDEN);  // still hidden after one show
    cursor_refresh();
    EXPECT_EQ(cursor_get_shape(), CURSOR_HIDDEN);
    cursor_show();
    EXPECT_EQ(cursor_get_shape(), 0x0607);
    int column = -1, row = -1;
    cursor_get_position(&column, &row);
    EXPECT_EQ(column, 5);
    EXPECT_EQ(row, 3);

    // Only the very first hide keeps the shape: a later shape is not kept.
    cursor_set_shape(0x0E, 0x0F);
    cursor_hide();
    cursor_show();
    EXPECT_EQ(cursor_get_shape(), 0x0607);
    cursor_set_shape(0x0E, 0x0F);
    cursor_refresh();
    EXPECT_EQ(cursor_get_shape(), 0x0607);
}

TEST_F(Video, CursorRefreshBeforeAnyHideKeepsTheShape) {
    cursor_set_shape(0x0B, 0x0C);
    // With no hide so far there is no kept shape to bring back. The fixture's reset matters here,
    // as the test above ends with 0x0607 kept.
    cursor_refresh();
    EXPECT_EQ(cursor_get_shape(), 0x0B0C);
}

// A reset keeps counting screen changes: a count seen before it is never seen again, so a
// terminal that compares counts draws the reset screen.
TEST_F(Video, ChangeCountGoesOnThroughAReset) {
    video_put_rect(1, 1, 1, 1, std::vector<uint16_t>(1, 0x1E41).data());
    const uint32_t before = video_change_count();
    video_reset();
    EXPECT_GT(video_change_count(), before);
}

TEST_F(Video, ModeAdapterAndText) {
    int mode, columns, page, rows;
    video_get_mode(&mode, &columns, &page, &rows);
    EXPECT_EQ(mode, 3);
    EXPECT_EQ(columns, 80);
    EXPECT_EQ(page, 0);
    EXPECT_EQ(rows, 25);
    EXPECT_EQ(video_display_type(), 2);
    EXPECT_EQ(video_detect_adapter(), 4);
    video_set_adapter_kind(1);
    EXPECT_EQ(video_detect_adapter(), 1);

    const uint16_t box[3] = {0x1FC9, 0x1FCD, 0x70BB};
    video_put_rect(1, 2, 3, 2, box);
    EXPECT_EQ(video_screen().row_text(1).substr(0, 9), "╔═╗");
    EXPECT_EQ(video_screen().attr_dump().substr(161, 8), "1F1F7007");

    cursor_set_position(9, 9);
    video_set_mode(3);  // setting a mode clears the screen and homes the cursor
    EXPECT_EQ(cell_at(0, 1), BLANK_CELL);
    EXPECT_EQ(video_screen().cursor_column, 0);
    EXPECT_EQ(cursor_get_shape(), CURSOR_COLOUR_SHAPE);
}

}  // namespace
