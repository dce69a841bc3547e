// The list chooser: both scroll rules, the row writer, the bar, and the handler answers.
#include "winlib/list_widget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "winlib/screen_backend.h"
#include "winlib/sound.h"
#include "winlib/video.h"

namespace {

// Checks the list chooser by reading back the text and colours it leaves on the screen. Six items
// are shown through four rows of a framed window, so both moving inside the view and scrolling can
// be tested. Some tests call the drawing and moving functions directly, while the last queues keys
// and lets list_run pass them to a handler. The row writer and the handler share the file-level
// items, so a change made by the handler shows up at the next redraw.
constexpr int WIN_X = 4, WIN_Y = 3, WIN_W = 10, ROWS = 4;
constexpr uint8_t INSIDE = 0x70, BAR = 0x0F;

// Items "D0".."D5" written by the row writer; rows past the last item stay as the image.
std::vector<std::string> items;
int rows_written = 0;

// Counts the row even when the item is past the end and nothing is written, so rows_written is the
// number of rows asked for. Column 1 is the first one inside the frame.
void write_item(const ListWidget& list, int row, int item, bool) {
    ++rows_written;
    if (item < int(items.size())) {
        (void)win_puts(list.window, 1, list.first_row + row, items[size_t(item)].c_str());
    }
}

// Two columns are enough because the items are two characters long. The + 1 on the row skips the
// top border; the cast keeps the low byte, the character.
std::string row_text(int row) {
    std::string text;
    for (int c = 1; c <= 2; ++c) text += char(video_screen().cell(WIN_X + c, WIN_Y + 1 + row));
    return text;
}

uint8_t row_attr(int row) {
    return uint8_t(video_screen().cell(WIN_X + 1, WIN_Y + 1 + row) >> 8);
}

class ListWidgetTest : public ::testing::Test {
   protected:
    void SetUp() override {
        screen_reset_for_tests();
        video_reset();
        win_reset();
        sound_reset();
        items = {"D0", "D1", "D2", "D3", "D4", "D5"};
        rows_written = 0;
        // Two extra rows make room for the top and bottom borders, just as the list width below
        // leaves out the side borders.
        window = win_open(WIN_X, WIN_Y, WIN_W, ROWS + 2, 0, 0, &image);
        ASSERT_GE(window, 0);
        ASSERT_EQ(win_show(window), 0);
        // first_row keeps its default, and row_text and row_attr count on that being window row 1,
        // right below the border.
        list.window = window;
        list.width = WIN_W - 2;
        list.rows = ROWS;
        list.count = int16_t(items.size());
        list.bar_attr = BAR;
        list.draw_row = write_item;
    }
    void TearDown() override { win_reset(); }

    ScreenImage image = screen_image_frame(WIN_W, ROWS + 2, FRAME_SINGLE, INSIDE, INSIDE);
    WinHandle window = -1;
    ListWidget list;
};

TEST_F(ListWidgetTest, ScrollRules) {
    struct Case {
        const char* name;
        ListScroll scroll;
        // Highest item that may stand in the first row. With six items and four rows, 2 keeps the
        // view full, and 5 lets the last item reach the top.
        int16_t max_top;
        std::vector<KeyCode> keys;
        int16_t top, cursor;
        const char* first_row_text;
    };
    // Seven Downs with max_top 2: three take the cursor from 0 to 3, two scroll top to 2, and the
    // last two change nothing.
    const Case cases[] = {
        {"wrap: Up from the first row goes to the last", ListScroll::wrap, 0, {KEY_UP}, 0, 3, "D0"},
        {"wrap: Down from the last row goes to the first",
         ListScroll::wrap,
         0,
         {KEY_UP, KEY_DOWN},
         0,
         0,
         "D0"},
        {"stop: Up on the first row of the top does nothing",
         ListScroll::stop,
         2,
         {KEY_UP},
         0,
         0,
         "D0"},
        {"stop: Down past the last row scrolls",
         ListScroll::stop,
         2,
         {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN},
         1,
         3,
         "D1"},
        {"stop: never past max_top",
         ListScroll::stop,
         2,
         {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN},
         2,
         3,
         "D2"},
        {"stop: the last item may reach the first row",
         ListScroll::stop,
         5,
         {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN},
         5,
         3,
         "D5"},
        {"stop: Up on the first row scrolls back",
         ListScroll::stop,
         2,
         {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_UP, KEY_UP, KEY_UP, KEY_UP},
         1,
         0,
         "D1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list.scroll = c.scroll;
        list.max_top = c.max_top;
        // The cases share one list, so each has to start from the top again.
        list.top = 0;
        list.cursor = 0;
        list_draw(list);
        // A move that hits the end of the list still counts as handled, which keeps it from
        // beeping.
        for (KeyCode k : c.keys) EXPECT_EQ(list_move(list, k), ListKey::handled);
        list_draw_bar(list);
        EXPECT_EQ(list.top, c.top);
        EXPECT_EQ(list.cursor, c.cursor);
        EXPECT_EQ(row_text(0), c.first_row_text);
        // Checks the other rows as well, so a bar left behind on an earlier row is caught.
        for (int r = 0; r < ROWS; ++r) EXPECT_EQ(row_attr(r), r == c.cursor ? BAR : INSIDE) << r;
    }
    EXPECT_EQ(beep_count(), 0) << "Up and Down never beep";
}

TEST_F(ListWidgetTest, RowsPastTheLastItemKeepTheImage) {
    list.scroll = ListScroll::stop;
    list.max_top = 5;
    list.top = 5;
    // Row 0 gets item 5; rows 1 to 3 ask for items 6 to 8, which don't exist.
    list_draw(list);
    EXPECT_EQ(row_text(0), "D5");
    EXPECT_EQ(row_text(1), "  ");
}

// The handler's answers: ignored beeps, redraw draws every row again, done ends the run
// with the key that did it. Keys Up and Down never reach the handler.
std::vector<KeyCode> handled_keys;

ListKey answer(ListWidget&, KeyCode key) {
    handled_keys.push_back(key);
    switch (key) {
        case 'r':
            // Changes an item that is already on the screen, so the new text can appear only if
            // the redraw happens.
            items[0] = "R0";
            return ListKey::redraw;
        case 'x':
            return ListKey::ignored;
        case KEY_ENTER:
            return ListKey::done;
        default:
            return ListKey::handled;
    }
}

TEST_F(ListWidgetTest, HandlerAnswers) {
    // SetUp does not clear this list.
    handled_keys.clear();
    list_draw(list);
    // The casts give the elements one type, without which the braced list could not be deduced.
    for (KeyCode k : {KeyCode(KEY_DOWN), KeyCode('x'), KeyCode('h'), KeyCode('r'),
                      KeyCode(KEY_DOWN), KeyCode(KEY_ENTER)}) {
        push_key(k);
    }
    // Reset after the first drawing, so the count covers just the rows written during the run.
    rows_written = 0;
    EXPECT_EQ(list_run(list, answer), KEY_ENTER);
    EXPECT_EQ(handled_keys, (std::vector<KeyCode>{'x', 'h', 'r', KEY_ENTER}));
    EXPECT_EQ(beep_count(), 1);
    // The two Downs bring the cursor to row 2 while top stays 0, so the item is 2. The single beep
    // comes from 'x', the one ignored key.
    EXPECT_EQ(list_item(list), 2);
    EXPECT_EQ(row_text(0), "R0");
    EXPECT_GE(rows_written, ROWS) << "redraw writes every row";
    EXPECT_EQ(row_attr(2), BAR);
    EXPECT_EQ(row_attr(1), INSIDE);
}

}  // namespace
