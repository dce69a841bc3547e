// Window manager: slots, show/hide with saved backgrounds and shadows, row writes, scrolls.
#include "winlib/window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "winlib/cp437.h"
#include "winlib/screen_backend.h"
#include "winlib/video.h"

namespace {

// Returns a copy, so a snapshot taken before a step stays as it was while the screen changes.
// Cells lie row by row: column c of row r is at index r * 80 + c.
std::vector<uint16_t> screen_cells() {
    const TextScreen& s = video_screen();
    return std::vector<uint16_t>(s.cells, s.cells + SCREEN_ROWS * SCREEN_COLUMNS);
}

// Columns and rows count from 0 here, while video_put_rect counts from 1.
uint16_t cell_at(int column, int row) {
    return video_screen().cell(column, row);
}

// count screen cells from (column, row) as UTF-8 text.
std::string text_at(int column, int row, int count) {
    std::string bytes;
    // The low byte of a cell is the character and the high byte its attribute, so colour is
    // dropped here. count is in cells: a frame character is one cell but three bytes of the UTF-8
    // result.
    for (int i = 0; i < count; ++i) bytes += char(cell_at(column + i, row) & 0xFF);
    return cp437_to_utf8(bytes);
}

// Fills the screen with distinct cells, some with attribute bit 7 (blink) set.
void fill_pattern() {
    std::vector<uint16_t> cells(SCREEN_ROWS * SCREEN_COLUMNS);
    for (int i = 0; i < int(cells.size()); ++i) {
        // Letters repeat every 26 cells and attributes every 256, so a pair comes back only after
        // 3328 cells, more than the 2000 on the screen. Any shifted or misplaced cell therefore
        // shows up in a comparison. Cell 19 is the first with blink: 'T' with 19 * 7 = 133 = 85h.
        uint8_t ch = uint8_t('A' + i % 26);
        uint8_t attr = uint8_t((i * 7) & 0xFF);
        cells[size_t(i)] = screen_cell(ch, attr);
    }
    video_put_rect(1, 1, SCREEN_COLUMNS, SCREEN_ROWS, cells.data());
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own box.
class WindowTest : public ::testing::Test {
   protected:
    void SetUp() override {
        // The tests count on this clean start: several expect their first window to get handle 0,
        // and one expects the adapter to be not yet classified.
        screen_reset_for_tests();
        video_reset();
        win_reset();
    }
    // Runs even when a failed ASSERT has left the test body early, so windows still open then do
    // not take slots from the next test.
    void TearDown() override { win_reset(); }

    // A framed 10x4 box: frame 5Eh, inside 5Fh.
    ScreenImage box = screen_image_frame(10, 4, FRAME_SINGLE, 0x5E, 0x5F, "T");
};

TEST_F(WindowTest, SlotsRunOutAndAreReusedLowestFirst) {
    std::vector<WinHandle> handles;
    for (int i = 0; i < WIN_MAX_WINDOWS; ++i) {
        WinHandle h = win_open(0, 0, 1, 1, 0, 0, nullptr);
        // The handle is the slot number. Windows may overlap: all of these lie on the same cell.
        ASSERT_EQ(h, i);
        handles.push_back(h);
    }
    EXPECT_EQ(win_open(0, 0, 1, 1, 0, 0, nullptr), -1);
    EXPECT_EQ(win_open_count(), WIN_MAX_WINDOWS);

    EXPECT_EQ(win_close(5), 0);
    EXPECT_EQ(win_close(5), -1);  // already free
    // Slot 5 is the only free one here, and it gets its old number back, so the list of handles is
    // still right for the closing loop below.
    EXPECT_EQ(win_open(0, 0, 1, 1, 0, 0, nullptr), 5);

    for (WinHandle h : handles) EXPECT_EQ(win_close(h), 0);
    EXPECT_EQ(win_open_count(), 0);
    // With every slot free again the lowest is taken, not the one after the last used.
    EXPECT_EQ(win_open(3, 3, 2, 2, 1, 0x08, nullptr), 0);
}

TEST_F(WindowTest, FirstOpenClassifiesAdapterOnceAndKeepsTheScreen) {
    fill_pattern();
    const std::vector<uint16_t> before = screen_cells();
    video_set_adapter_kind(3);
    // Setting the adapter kind alone does not change the display type; the first win_open takes it
    // over.
    EXPECT_EQ(video_display_type(), 2);
    ASSERT_GE(win_open(0, 0, 10, 4, 0, 0, &box), 0);
    EXPECT_EQ(video_display_type(), 3);
    EXPECT_EQ(screen_cells(), before);  // 80x25 page 0 needs no mode set

    video_set_adapter_kind(1);
    ASSERT_GE(win_open(0, 0, 10, 4, 0, 0, &box), 0);
    EXPECT_EQ(video_display_type(), 3);  // fixed by the first open
}

TEST_F(WindowTest, RefusesWindowsOffScreenOrWithAMismatchedImage) {
    // Rows of unequal length do not make a proper 2x2 image, so even a window of that size is
    // refused.
    ScreenImage bad_art = screen_image_from_art({"ab", "c"}, 0x07);
    struct Case {
        int x, y, w, h;
        const ScreenImage* image;
    } cases[] = {
        {71, 0, 10, 4, &box},   // one column past the right edge
        {0, 22, 10, 4, &box},   // one row past the bottom
        {-1, 0, 10, 4, &box},   //
        {0, 0, 0, 4, nullptr},  // no size
        {0, 0, 11, 4, &box},    // image narrower than the window
        {0, 0, 2, 2, &bad_art},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(win_open(c.x, c.y, c.w, c.h, 0, 0, c.image), -3) << c.x << "," << c.w;
    }
    // A refused open must not use up a slot.
    EXPECT_EQ(win_open_count(), 0);
}

TEST_F(WindowTest, InvalidHandlesAndStatesChangeNothing) {
    WinHandle h = win_open(2, 2, 10, 4, 0, 0, &box);
    ASSERT_EQ(h, 0);
    // Three kinds of bad handle: negative, a slot that exists but is free, and a number far above
    // the one open window. win_close answers -1 for them, the other calls -2.
    for (WinHandle bad : {WinHandle(-1), WinHandle(1), WinHandle(35)}) {
        EXPECT_EQ(win_show(bad), -2);
        EXPECT_EQ(win_hide(bad), -2);
        EXPECT_EQ(win_close(bad), -1);
        EXPECT_EQ(win_puts(bad, 1, 1, "x"), -2);
        EXPECT_EQ(win_set_attr(bad, 1, 1, 0x70, 3), -2);
        EXPECT_EQ(win_scroll(bad, 0), -2);
        EXPECT_EQ(win_restore_line(bad, 1), -2);
        EXPECT_EQ(win_record(bad), nullptr);
    }
    const std::vector<uint16_t> before = screen_cells();
    // Hidden: writes report -1, scroll 1.
    EXPECT_EQ(win_hide(h), -1);
    EXPECT_EQ(win_puts(h, 1, 1, "x"), -1);
    EXPECT_EQ(win_printf(h, 1, 1, "%d", 5), -1);
    EXPECT_EQ(win_puts_attr(h, 1, 1, 0x70, "x"), -1);
    EXPECT_EQ(win_putc(h, 1, 1, 'x'), -1);
    EXPECT_EQ(win_putc_attr(h, 1, 1, 0x70, 'x'), -1);
    EXPECT_EQ(win_set_attr(h, 1, 1, 0x70, 3), -1);
    EXPECT_EQ(win_scroll(h, 0), 1);
    EXPECT_EQ(win_restore_line(h, 1), -1);
    EXPECT_EQ(screen_cells(), before);

    ASSERT_EQ(win_show(h), 0);
    const std::vector<uint16_t> shown = screen_cells();
    // An empty text or a count of 0 has its own code, -3, apart from -1 for a hidden window and -2
    // for a bad handle.
    EXPECT_EQ(win_puts(h, 1, 1, ""), -3);
    EXPECT_EQ(win_printf(h, 1, 1, "%s", ""), -3);
    EXPECT_EQ(win_puts_attr(h, 1, 1, 0x70, ""), -3);
    EXPECT_EQ(win_set_attr(h, 1, 1, 0x70, 0), -3);
    EXPECT_EQ(win_restore_line(h, 4), -3);  // no such image row
    EXPECT_EQ(screen_cells(), shown);
}

TEST_F(WindowTest, ShowDrawsImageAndShadowHideRestoresEverything) {
    fill_pattern();
    const std::vector<uint16_t> before = screen_cells();
    // The window covers columns 5..14 of rows 3..6. Its shadow is two columns wide at the right,
    // columns 15..16 of rows 4..6, and one row high below, columns 7..16 of row 7.
    const int x = 5, y = 3, w = 10, h = 4;
    WinHandle win = win_open(x, y, w, h, 1, 0x08, &box);
    ASSERT_EQ(win, 0);
    ASSERT_EQ(win_show(win), 0);
    EXPECT_TRUE(win_is_shown(win));

    for (int r = 0; r < 25; ++r) {
        for (int c = 0; c < 80; ++c) {
            const uint16_t old = before[size_t(r) * 80 + size_t(c)];
            const bool in_window = c >= x && c < x + w && r >= y && r < y + h;
            const bool right_strip = (c == x + w || c == x + w + 1) && r >= y + 1 && r < y + h;
            const bool bottom_strip = r == y + h && c >= x + 2 && c < x + w + 2;
            uint16_t expected = old;
            if (in_window) {
                expected = box.cells[size_t(r - y) * size_t(w) + size_t(c - x)];
            } else if (right_strip || bottom_strip) {
                // A shadow keeps the character and the blink bit and sets the other seven
                // attribute bits to 08h. Column 15 of row 6 holds 8942h in the pattern: 8942h &
                // 80FFh = 8042h, and with 0800h it becomes 8842h.
                expected = uint16_t((old & 0x80FF) | 0x0800);
            }
            // ASSERT stops at the first wrong cell; a shifted window would otherwise report
            // hundreds.
            ASSERT_EQ(cell_at(c, r), expected) << "column " << c << " row " << r;
        }
    }
    ASSERT_EQ(win_hide(win), 0);
    EXPECT_EQ(screen_cells(), before);
    ASSERT_EQ(win_show(win), 0);
    ASSERT_EQ(win_close(win), 0);  // close hides first
    EXPECT_EQ(screen_cells(), before);
}

TEST_F(WindowTest, ShadowBeyondTheScreenEdgeIsClipped) {
    fill_pattern();
    const std::vector<uint16_t> before = screen_cells();
    ScreenImage full = screen_image_frame(80, 5, FRAME_DOUBLE, 0x47, 0x0F);
    ScreenImage corner = screen_image_frame(4, 3, FRAME_SINGLE, 0x70, 0x70);
    WinHandle wide = win_open(0, 20, 80, 5, 1, 0x08, &full);   // shadow wholly off screen
    WinHandle edge = win_open(76, 2, 4, 3, 1, 0x08, &corner);  // right strip off screen
    ASSERT_GE(wide, 0);
    ASSERT_GE(edge, 0);

    ASSERT_EQ(win_show(edge), 0);
    // Bottom strip covers columns 78..81 of row 5: only 78 and 79 exist.
    EXPECT_EQ(cell_at(78, 5), (before[5 * 80 + 78] & 0x80FF) | 0x0800);
    EXPECT_EQ(cell_at(79, 5), (before[5 * 80 + 79] & 0x80FF) | 0x0800);
    // In the cell array, column 80 of row 5 would be index 480, which is column 0 of row 6. An
    // unclipped shadow would darken this cell.
    EXPECT_EQ(cell_at(0, 6), before[6 * 80]);  // nothing wrapped onto the next row
    // The bottom strip starts two columns in from the window's left edge, 76 + 2 = 78, so column
    // 77 stays as it was.
    EXPECT_EQ(cell_at(77, 5), before[5 * 80 + 77]);
    ASSERT_EQ(win_hide(edge), 0);
    EXPECT_EQ(screen_cells(), before);

    // Saving and restoring must be clipped too: this shadow would lie in row 25 and columns
    // 80..81, outside the cell array.
    ASSERT_EQ(win_show(wide), 0);
    ASSERT_EQ(win_hide(wide), 0);
    EXPECT_EQ(screen_cells(), before);
}

TEST_F(WindowTest, SecondShowKeepsTheFirstSavedBackground) {
    fill_pattern();
    const std::vector<uint16_t> before = screen_cells();
    WinHandle win = win_open(5, 3, 10, 4, 1, 0x08, &box);
    ASSERT_EQ(win_show(win), 0);
    ASSERT_EQ(win_puts(win, 1, 1, "changed"), 0);
    // If the second show saved the background again, it would save the window's own cells, and the
    // hide below would leave "changed" on the screen.
    EXPECT_EQ(win_show(win), -1);
    ASSERT_EQ(win_hide(win), 0);
    EXPECT_EQ(screen_cells(), before);
}

TEST_F(WindowTest, RowWritesKeepOrSetColoursAndNeverChangeTheImage) {
    const ScreenImage original = box;
    WinHandle win = win_open(5, 3, 10, 4, 0, 0, &box);
    ASSERT_EQ(win_show(win), 0);

    // Positions count from 0 at the window's corner, frame included: (1, 1) in a window at (5, 3)
    // is screen column 6, row 4.
    EXPECT_EQ(win_printf(win, 1, 1, "%d-%s", 42, "ab"), 0);
    EXPECT_EQ(text_at(6, 4, 5), "42-ab");
    EXPECT_EQ(cell_at(6, 4) >> 8, 0x5F);  // colour of the image

    EXPECT_EQ(win_puts_attr(win, 1, 2, 0x1E, "xy"), 0);
    EXPECT_EQ(cell_at(6, 5), screen_cell('x', 0x1E));
    EXPECT_EQ(cell_at(7, 5), screen_cell('y', 0x1E));

    EXPECT_EQ(win_putc(win, 0, 1, '!'), 0);  // onto the frame: frame colour stays
    EXPECT_EQ(cell_at(5, 4), screen_cell('!', 0x5E));
    EXPECT_EQ(win_putc_attr(win, 8, 1, 0x4F, '#'), 0);
    EXPECT_EQ(cell_at(13, 4), screen_cell('#', 0x4F));

    // Three cells from column 1 are '4', '2' and '-'. The characters stay, and the 'a' after them
    // keeps 5Fh.
    EXPECT_EQ(win_set_attr(win, 1, 1, 0x70, 3), 0);
    EXPECT_EQ(cell_at(6, 4), screen_cell('4', 0x70));
    EXPECT_EQ(cell_at(8, 4), screen_cell('-', 0x70));
    EXPECT_EQ(cell_at(9, 4), screen_cell('a', 0x5F));

    ASSERT_EQ(win_hide(win), 0);
    // Showing draws from the image again, so whatever was written while the window was shown is
    // gone.
    ASSERT_EQ(win_show(win), 0);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 10; ++c) {
            EXPECT_EQ(cell_at(5 + c, 3 + r), box.cells[size_t(r * 10 + c)]);
        }
    }
    EXPECT_EQ(box.cells, original.cells);
}

TEST_F(WindowTest, WritesPastTheScreenEdgeAreDropped) {
    fill_pattern();
    const std::vector<uint16_t> before = screen_cells();
    ScreenImage strip = screen_image_blank(10, 2, ' ', 0x07);
    WinHandle win = win_open(70, 23, 10, 2, 0, 0, &strip);
    ASSERT_EQ(win_show(win), 0);
    const std::string long_text(100, 'Z');  // also longer than a row
    // Column 5 of the window is screen column 75, so only 5 of the 100 characters land. A clipped
    // write still counts as done and returns 0.
    EXPECT_EQ(win_puts_attr(win, 5, 1, 0x70, long_text.c_str()), 0);
    // Row 2 of the window would be screen row 25, which does not exist: nothing is drawn, yet the
    // result is 0.
    EXPECT_EQ(win_puts(win, 5, 2, "below the screen"), 0);
    EXPECT_EQ(win_set_attr(win, 8, 0, 0x70, 80), 0);
    for (int c = 75; c < 80; ++c) EXPECT_EQ(cell_at(c, 24), screen_cell('Z', 0x70));
    EXPECT_EQ(cell_at(74, 24), screen_cell(' ', 0x07));
    EXPECT_EQ(cell_at(78, 23), screen_cell(' ', 0x70));
    // This cell follows column 79 of row 23 in memory, so it would change if win_set_attr ran on
    // past the edge.
    EXPECT_EQ(cell_at(0, 24), before[24 * 80]);
    EXPECT_EQ(cell_at(0, 0), before[0]);
}

TEST_F(WindowTest, ScrollMovesTheInsideAndRestoreLineRedrawsARow) {
    WinHandle win = win_open(2, 2, 10, 5, 0, 0, &box);  // wrong height: refused
    EXPECT_EQ(win, -3);
    ScreenImage list = screen_image_frame(10, 5, FRAME_SINGLE, 0x5E, 0x5F);
    win = win_open(2, 2, 10, 5, 0, 0, &list);
    ASSERT_EQ(win_show(win), 0);
    const char* lines[] = {"one", "two", "three"};
    for (int i = 0; i < 3; ++i) ASSERT_EQ(win_puts(win, 1, i + 1, lines[i]), 0);
    // The eight cells between the side frames; inside rows 1..3 are screen rows 3..5.
    auto inside = [](int screen_row) { return text_at(3, screen_row, 8); };

    // Direction 0 moves the inside rows up by one, direction 1 down. The frame stays in place, and
    // the caller has to fill the freed row.
    ASSERT_EQ(win_scroll(win, 0), 0);
    EXPECT_EQ(inside(3), "two     ");
    EXPECT_EQ(inside(4), "three   ");
    EXPECT_EQ(inside(5), "three   ");  // freed row keeps its old content
    EXPECT_EQ(text_at(2, 2, 10), "┌────────┐");
    EXPECT_EQ(text_at(2, 3, 1), "│");

    // Takes row 3 of the image, which is blank between its frame characters, and draws it on
    // screen row 5.
    ASSERT_EQ(win_restore_line(win, 3), 0);
    EXPECT_EQ(inside(5), "        ");

    ASSERT_EQ(win_scroll(win, 1), 0);
    EXPECT_EQ(inside(3), "two     ");
    // Before this scroll the rows were "two", "three" and blank. Moving down loses the blank one,
    // and the top row keeps its "two" as the freed row.
    EXPECT_EQ(inside(4), "two     ");
    EXPECT_EQ(inside(5), "three   ");
}

TEST_F(WindowTest, NullImageWindowOnlySavesAndRestores) {
    fill_pattern();
    const std::vector<uint16_t> before = screen_cells();
    WinHandle win = win_open(0, 0, 80, 25, 0, 0, nullptr);
    ASSERT_EQ(win_show(win), 0);
    EXPECT_EQ(screen_cells(), before);
    ASSERT_EQ(win_puts_attr(win, 0, 0, 0x0F, "scribble"), 0);
    // Without an image there is no row to draw, which gives -2; a row outside an existing image
    // gives -3.
    EXPECT_EQ(win_restore_line(win, 0), -2);
    ASSERT_EQ(win_hide(win), 0);
    EXPECT_EQ(screen_cells(), before);
}

}  // namespace

// A row of text with glyphs (a cut mark over '~', a wide character over "??") partly under
// a window with a shadow: the part beside the window and under its shadow keeps its glyphs,
// and the whole row comes back exactly when the window is hidden. A change of colour keeps
// the glyphs, a scroll takes them along, a new text takes them away.
TEST_F(WindowTest, RowsPartlyUnderAWindowComeBackWithTheirGlyphs) {
    ScreenImage page = screen_image_frame(80, 8, FRAME_SINGLE, 0x5E, 0x5E, "");
    WinHandle list = win_open(0, 10, 80, 8, 0, 0, &page);
    ASSERT_GE(list, 0);
    ASSERT_EQ(win_show(list), 0);
    // "repor…ir.dat  C:/日本…/jaxp/" on every inside row.
    const std::vector<TextCell> text = [] {
        std::vector<TextCell> t = text_cells("repor", TextForm::unicode);
        // The cell itself holds '~', and the glyph over it is what row_text shows.
        t.push_back({'~', U'\u2026'});
        for (const char* part : {"ir.dat  C:/", "\xe6\x97\xa5\xe6\x9c\xac"}) {
            const std::vector<TextCell> more = text_cells(part, TextForm::unicode);
            t.insert(t.end(), more.begin(), more.end());
        }
        t.push_back({'~', U'\u2026'});
        const std::vector<TextCell> end = text_cells("/jaxp/", TextForm::unicode);
        t.insert(t.end(), end.begin(), end.end());
        return t;
    }();
    for (int row = 1; row <= 6; ++row) ASSERT_EQ(win_puts_cells(list, 1, row, 0x57, text), 0);
    const std::string shown =
        "repor\xe2\x80\xa6ir.dat  C:/\xe6\x97\xa5\xe6\x9c\xac\xe2\x80\xa6/jaxp/";
    auto row_text = [](int row) { return video_screen().row_text(row); };
    // The frame's left edge is one cell but three bytes of UTF-8, so the text of column 1 starts
    // at byte 3.
    EXPECT_EQ(row_text(11).substr(3, shown.size()), shown);
    const std::string before = video_screen().to_string();

    // A box over the middle of rows 12..15 (columns 8..27), its shadow over rows 13..16.
    ScreenImage popup = screen_image_frame(20, 4, FRAME_DOUBLE, 0x47, 0x0F, "");
    // The text fills columns 1..28, with the wide characters in 18..21. The box hides columns
    // 8..27 of rows 12..15, and its bottom shadow covers columns 10..29 of row 16.
    WinHandle over = win_open(8, 12, 20, 4, 1, 0x08, &popup);
    ASSERT_GE(over, 0);
    ASSERT_EQ(win_show(over), 0);
    for (int row = 12; row <= 15; ++row)
        EXPECT_EQ(row_text(row).substr(3, 8), "repor\xe2\x80\xa6") << row;  // beside the box
    // The shadow falls on the wide character's two cells of row 16.
    EXPECT_NE(row_text(16).find("\xe6\x97\xa5\xe6\x9c\xac\xe2\x80\xa6/jaxp/"), std::string::npos)
        << row_text(16);
    ASSERT_EQ(win_hide(over), 0);
    // to_string includes the glyphs, so this also proves that those hidden under the box came
    // back.
    EXPECT_EQ(video_screen().to_string(), before);

    // Changing the attribute changes the cell values, which on a plain write would drop the
    // glyphs; win_set_attr has to keep them.
    ASSERT_EQ(win_set_attr(list, 1, 1, 0x1E, 78), 0);  // the cursor bar
    EXPECT_EQ(row_text(11).substr(3, shown.size()), shown);
    // Plain text in the last row makes the scroll check real: glyph text found there afterwards
    // can only have come from row 5.
    ASSERT_EQ(win_puts_attr(list, 1, 6, 0x57, "plain text"), 0);
    ASSERT_EQ(win_scroll(list, 1), 0);  // rows move down: row 1 to 2, ..., 5 to 6
    EXPECT_EQ(row_text(12).substr(3, shown.size()), shown);
    EXPECT_EQ(row_text(16).substr(3, shown.size()), shown);
    ASSERT_EQ(win_puts_attr(list, 1, 2, 0x57, "repor?ir.dat  C:/??"), 0);
    EXPECT_EQ(row_text(12).substr(3, 19), "repor?ir.dat  C:/??");
}
