// The scroll view: every move with and without a bar, its limits, what each result asks
// to draw, the one-line scroll of the window, and the keys it leaves to its caller.
#include "winlib/scroll_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "winlib/screen_backend.h"
#include "winlib/sound.h"
#include "winlib/video.h"

namespace {

constexpr int WIN_X = 4, WIN_Y = 3, WIN_W = 10, ROWS = 4;
constexpr uint8_t INSIDE = 0x70;

int rows_written = 0;

// Line k reads "Lk".
void write_line(const ScrollView& view, int row, int32_t line) {
    ++rows_written;
    const std::string text = "L" + std::to_string(line);
    (void)win_puts(view.window, 1, view.first_row + row, text.c_str());
}

std::string row_text(int row, int first_row = 1) {
    std::string text;
    for (int c = 1; c <= 2; ++c) {
        text += char(video_screen().cell(WIN_X + c, WIN_Y + first_row + row));
    }
    return text;
}

class ScrollViewTest : public ::testing::Test {
   protected:
    void SetUp() override {
        screen_reset_for_tests();
        video_reset();
        win_reset();
        sound_reset();
        rows_written = 0;
        window = win_open(WIN_X, WIN_Y, WIN_W, ROWS + 2, 0, 0, &image);
        ASSERT_GE(window, 0);
        ASSERT_EQ(win_show(window), 0);
        view.window = window;
        view.rows = ROWS;
        view.draw_row = write_line;
    }
    void TearDown() override { win_reset(); }

    // The view rows as they are on the screen.
    std::vector<std::string> shown() const {
        std::vector<std::string> rows;
        rows.reserve(size_t(view.rows));
        for (int r = 0; r < view.rows; ++r) rows.push_back(row_text(r, view.first_row));
        return rows;
    }
    // The rows a fresh drawing of the view would show.
    std::vector<std::string> expected() const {
        std::vector<std::string> rows;
        rows.reserve(size_t(view.rows));
        for (int r = 0; r < view.rows; ++r) {
            const int32_t line = view.top + r;
            rows.push_back(line < view.count ? ("L" + std::to_string(line)).substr(0, 2) : "  ");
        }
        return rows;
    }

    ScreenImage image = screen_image_frame(WIN_W, ROWS + 2, FRAME_SINGLE, INSIDE, INSIDE);
    WinHandle window = -1;
    ScrollView view;
};

// Each case starts at (top, cursor, column) and makes one move.
TEST_F(ScrollViewTest, MovesAndTheirLimits) {
    struct Case {
        const char* name;
        bool bar;
        int32_t count;
        int32_t top;
        int16_t cursor;
        uint16_t column;
        ScrollMove move;
        int32_t want_top;
        int16_t want_cursor;
        uint16_t want_column;
        ScrollDraw draw;
        int16_t left_row;
    };
    using M = ScrollMove;
    using D = ScrollDraw;
    const Case cases[] = {
        {"bar: Up moves the bar", true, 10, 3, 2, 0, M::up, 3, 1, 0, D::bar, 2},
        {"bar: Up on row 0 scrolls", true, 10, 3, 0, 0, M::up, 2, 0, 0, D::bar, 1},
        {"bar: Up at the first line", true, 10, 0, 0, 0, M::up, 0, 0, 0, D::none, -1},
        {"bar: Down moves the bar", true, 10, 0, 1, 0, M::down, 0, 2, 0, D::bar, 1},
        {"bar: Down on the last row scrolls", true, 10, 2, 3, 0, M::down, 3, 3, 0, D::bar, 2},
        {"bar: Down at max_top", true, 10, 6, 3, 0, M::down, 6, 3, 0, D::none, -1},
        {"bar: Down stops on the last line of a short list", true, 3, 0, 2, 0, M::down, 0, 2, 0,
         D::none, -1},
        {"bar: PgDn keeps the row", true, 10, 0, 2, 0, M::page_down, 4, 2, 0, D::page, -1},
        {"bar: PgDn stops at max_top", true, 10, 4, 1, 0, M::page_down, 6, 1, 0, D::page, -1},
        {"bar: PgDn at max_top", true, 10, 6, 1, 0, M::page_down, 6, 1, 0, D::none, -1},
        {"bar: PgDn in a short list", true, 4, 0, 1, 0, M::page_down, 0, 1, 0, D::none, -1},
        {"bar: PgUp keeps the row", true, 10, 5, 3, 0, M::page_up, 1, 3, 0, D::page, -1},
        {"bar: PgUp stops at 0", true, 10, 2, 3, 0, M::page_up, 0, 3, 0, D::page, -1},
        {"bar: PgUp at 0", true, 10, 0, 3, 0, M::page_up, 0, 3, 0, D::none, -1},
        {"bar: Home", true, 10, 5, 2, 0, M::home, 0, 0, 0, D::page, -1},
        {"bar: Home puts the column back", true, 10, 0, 0, 7, M::home, 0, 0, 0, D::page, -1},
        {"bar: Home at home", true, 10, 0, 0, 0, M::home, 0, 0, 0, D::none, -1},
        {"bar: End", true, 10, 0, 0, 3, M::end, 6, 3, 0, D::page, -1},
        {"bar: End of a short list", true, 3, 0, 0, 0, M::end, 0, 2, 0, D::page, -1},
        {"bar: End at the end", true, 10, 6, 3, 0, M::end, 6, 3, 0, D::none, -1},
        {"Right", true, 10, 0, 0, 4, M::right, 0, 0, 5, D::column, -1},
        {"Right at column_max", true, 10, 0, 0, 9, M::right, 0, 0, 9, D::none, -1},
        {"Left", true, 10, 0, 0, 4, M::left, 0, 0, 3, D::column, -1},
        {"Left at 0", true, 10, 0, 0, 0, M::left, 0, 0, 0, D::none, -1},
        {"empty: nothing moves", true, 0, 0, 0, 0, M::end, 0, 0, 0, D::none, -1},
        {"empty: not even sideways", true, 0, 0, 0, 0, M::right, 0, 0, 0, D::none, -1},
        {"top: Up scrolls", false, 10, 3, 0, 0, M::up, 2, 0, 0, D::none, -1},
        {"top: Up at 0", false, 10, 0, 0, 0, M::up, 0, 0, 0, D::none, -1},
        {"top: Down scrolls", false, 10, 0, 0, 0, M::down, 1, 0, 0, D::none, -1},
        {"top: Down at max_top", false, 10, 6, 0, 0, M::down, 6, 0, 0, D::none, -1},
        {"top: Down in a short text", false, 3, 0, 0, 0, M::down, 0, 0, 0, D::none, -1},
        {"top: PgDn", false, 10, 1, 0, 0, M::page_down, 5, 0, 0, D::page, -1},
        {"top: End", false, 10, 1, 0, 0, M::end, 6, 0, 0, D::page, -1},
        {"top: End of a short text", false, 3, 0, 0, 0, M::end, 0, 0, 0, D::none, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.bar = c.bar;
        view.column_max = 9;
        scroll_set_count(view, c.count);
        view.top = c.top;
        view.cursor = c.cursor;
        view.column = c.column;
        scroll_draw(view);
        const ScrollResult r = scroll_move(view, c.move);
        EXPECT_TRUE(r.handled);
        EXPECT_EQ(view.top, c.want_top);
        EXPECT_EQ(view.cursor, c.want_cursor);
        EXPECT_EQ(view.column, c.want_column);
        EXPECT_EQ(r.draw, c.draw);
        if (r.draw == ScrollDraw::bar) {
            EXPECT_EQ(r.left_row, c.left_row);
        }
        if (r.draw == ScrollDraw::none) {
            EXPECT_EQ(shown(), expected()) << "drawn in full";
        }
    }
    EXPECT_EQ(beep_count(), 0) << "limits are silent";
}

TEST_F(ScrollViewTest, OneLineScrollMovesTheWindowAndDrawsOneRow) {
    scroll_set_count(view, 10);
    view.top = 2;
    scroll_draw(view);
    rows_written = 0;
    (void)scroll_move(view, ScrollMove::down);
    EXPECT_EQ(shown(), (std::vector<std::string>{"L3", "L4", "L5", "L6"}));
    (void)scroll_move(view, ScrollMove::up);
    (void)scroll_move(view, ScrollMove::up);
    EXPECT_EQ(shown(), (std::vector<std::string>{"L1", "L2", "L3", "L4"}));
    EXPECT_EQ(rows_written, 3) << "one row per line moved";

    // With a bar the row that came in is the bar's to write: restored, not written.
    view.bar = true;
    view.cursor = 0;
    rows_written = 0;
    const ScrollResult r = scroll_move(view, ScrollMove::up);
    EXPECT_EQ(r.draw, ScrollDraw::bar);
    EXPECT_EQ(r.left_row, 1);
    EXPECT_EQ(shown(), (std::vector<std::string>{"  ", "L1", "L2", "L3"}));
    EXPECT_EQ(rows_written, 0);
}

TEST_F(ScrollViewTest, ViewOnPartOfItsWindowRedrawsInsteadOfScrolling) {
    view.first_row = 2;
    view.rows = ROWS - 1;
    scroll_set_count(view, 10);
    scroll_draw(view);
    (void)win_puts(window, 1, 1, "XX");  // the window row above the view
    const ScrollResult r = scroll_move(view, ScrollMove::down);
    EXPECT_EQ(r.draw, ScrollDraw::page);
    EXPECT_EQ(view.top, 1);
    EXPECT_EQ(row_text(0), "XX") << "the window's other rows stay";
    scroll_draw(view);
    EXPECT_EQ(shown(), expected());
}

TEST_F(ScrollViewTest, KeysOutsideItsMovesPassUpward) {
    scroll_set_count(view, 10);
    view.moves = SCROLL_LINES | SCROLL_SIDEWAYS;
    view.column_max = 5;
    for (KeyCode key : {KeyCode(KEY_PGDN), KeyCode(KEY_HOME), KeyCode(KEY_ENTER), KeyCode('x')}) {
        EXPECT_FALSE(scroll_key(view, key).handled) << key;
    }
    EXPECT_EQ(view.top, 0);
    EXPECT_TRUE(scroll_key(view, KEY_DOWN).handled);
    EXPECT_TRUE(scroll_key(view, KEY_RIGHT).handled);
    EXPECT_EQ(view.top, 1);
    EXPECT_EQ(view.column, 1);

    const KeyCode keys[] = {KEY_UP,  KEY_DOWN, KEY_PGUP,  KEY_PGDN, KEY_HOME,
                            KEY_END, KEY_LEFT, KEY_RIGHT, KEY_F1,   KEY_ESC};
    const ScrollMove moves[] = {ScrollMove::up,        ScrollMove::down,  ScrollMove::page_up,
                                ScrollMove::page_down, ScrollMove::home,  ScrollMove::end,
                                ScrollMove::left,      ScrollMove::right, ScrollMove::none,
                                ScrollMove::none};
    for (size_t k = 0; k < std::size(keys); ++k) EXPECT_EQ(scroll_move_of(keys[k]), moves[k]);
}

}  // namespace
