// The viewer's three windows: creation order, places and images.
#include <gtest/gtest.h>

#include <string>

#include "viewer/viewer.h"
#include "winlib/cp437.h"
#include "winlib/screen_backend.h"
#include "winlib/video.h"
#include "winlib/window.h"

namespace {

// Each screen cell is a 16-bit word with the colour attribute in the high byte and the CP437
// character in the low byte, so 0x1E is yellow on blue.
uint8_t attr_at(int column, int row) {
    return uint8_t(video_screen().cell(column, row) >> 8);
}
// Counts cells, not bytes: the result is UTF-8, where one box character takes several bytes, so
// expectations can be plain literals.
std::string text_at(int column, int row, int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes += char(video_screen().cell(column + i, row) & 0xFF);
    return cp437_to_utf8(bytes);
}

class ViewerInitTest : public ::testing::Test {
   protected:
    void SetUp() override {
        screen_reset_for_tests();
        video_reset();
        win_reset();
        viewer_reset();
    }
    // The viewer goes first, while the window list still holds the windows that viewer_reset
    // closes.
    void TearDown() override {
        viewer_reset();
        win_reset();
    }
};

TEST_F(ViewerInitTest, OpensProgressHelpAndScreenInThatOrder) {
    ASSERT_EQ(viewer_init(), 0);
    // Ids count up from the list emptied in SetUp, so 0, 1, 2 prove the creation order.
    EXPECT_EQ(viewer_windows().progress, 0);
    EXPECT_EQ(viewer_windows().help, 1);
    EXPECT_EQ(viewer_windows().screen, 2);
    EXPECT_FALSE(win_is_shown(viewer_windows().screen));
    viewer_reset();
    EXPECT_EQ(win_open_count(), 0);
    EXPECT_EQ(viewer_windows().screen, -1);
}

TEST_F(ViewerInitTest, FullScreenHasStatusTextAndKeyLines) {
    ASSERT_EQ(viewer_init(), 0);
    ASSERT_EQ(win_show(viewer_windows().screen), 0);
    // The values start at columns 9 and 24, where the viewer fixture's line_number and
    // column_shown read them; moving a label breaks those tests too.
    EXPECT_EQ(text_at(0, 0, 37), "  Line : 1        Col : 1      File :");
    EXPECT_EQ(attr_at(2, 0), 0x74);  // labels
    EXPECT_EQ(attr_at(9, 0), 0x70);  // the line number field
    EXPECT_EQ(attr_at(31, 0), 0x74);
    EXPECT_EQ(attr_at(38, 0), 0x70);  // where the path goes
    for (int row = 1; row <= 23; ++row) {
        EXPECT_EQ(attr_at(0, row), 0x1E) << row;
        EXPECT_EQ(attr_at(79, row), 0x1E) << row;
    }
    // Starts at column 15 because the fixture reads its high and tab fields from columns 1 to 13
    // of this row.
    EXPECT_EQ(text_at(15, 24, 61), "F1·↑↓←→·PgUp·PgDn·Home·End·Esc·T·W │ Ctrl - PgUp·PgDn·←→·Home");
    EXPECT_EQ(attr_at(15, 24), 0x74);  // F1
    EXPECT_EQ(attr_at(17, 24), 0x70);  // ·
    EXPECT_EQ(attr_at(52, 24), 0x74);  // Ctrl
    EXPECT_EQ(attr_at(56, 24), 0x70);  // " - "
    EXPECT_EQ(attr_at(72, 24), 0x74);  // Home
}

TEST_F(ViewerInitTest, HelpBoxAndProgressWindowImages) {
    ASSERT_EQ(viewer_init(), 0);
    ASSERT_EQ(win_show(viewer_windows().help), 0);
    EXPECT_NE(text_at(18, 3, 43).find(" Help "), std::string::npos);
    EXPECT_EQ(text_at(20, 4, 21), "Keys             Func");
    EXPECT_EQ(text_at(20, 17, 40), "T key            Toggle 0/4/8 tab width ");
    EXPECT_NE(text_at(18, 19, 43).find("Lines over 256 characters are split"), std::string::npos);
    EXPECT_EQ(attr_at(30, 10), 0x70);
    EXPECT_EQ(attr_at(20, 21), 0x08);  // shadow row below the box
    // Both boxes cover part of rows 11 and 12, so help must be gone before the progress cells are
    // read.
    ASSERT_EQ(win_hide(viewer_windows().help), 0);

    ASSERT_EQ(win_show(viewer_windows().progress), 0);
    EXPECT_NE(text_at(24, 11, 32).find("[ Progress ]"), std::string::npos);
    // One end piece plus 29 dots fill the 30 cells; a dot is two bytes in UTF-8, so a loop appends
    // strings instead of repeating a char.
    EXPECT_EQ(
        text_at(25, 12, 30), "┤" + [] {
            std::string dots;
            for (int i = 0; i < 29; ++i) dots += "·";
            return dots;
        }());
    EXPECT_EQ(attr_at(25, 12), 0x4D);
    EXPECT_EQ(attr_at(26, 12), 0x4F);
    EXPECT_EQ(attr_at(24, 11), 0x4F);
}

}  // namespace
