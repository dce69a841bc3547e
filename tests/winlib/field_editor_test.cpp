// Field editor: editing keys, first-keystroke blanking, insert mode, the event protocol.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "winlib/cp437.h"
#include "winlib/keyboard.h"
#include "winlib/screen_backend.h"
#include "winlib/video.h"
#include "winlib/window.h"

namespace {

// Runs win_edit_field on keys queued beforehand, then checks its return code, the buffer, the
// screen cells and the codes it reported. The fixture opens and shows a window for each test, and
// edit() or the case loop fills the buffer and the key queue before the call, so nothing waits for
// a real keyboard. TearDown compares keys given with keys read: a shortage sets a flag through the
// no-key handler, and a surplus leaves a queue count above zero.
constexpr int WIN_X = 10, WIN_Y = 5;
constexpr int FIELD_COLUMN = 2, FIELD_ROW = 1;
constexpr const char* FILE_CHARS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&'()-@^_{}~?.*\\:";

// The editor takes its callbacks as plain function pointers, which can't carry state, so what they
// record lives at file level and SetUp has to clear it before each test.
std::vector<int> events;
int event_answer = 0;
std::vector<uint16_t> shapes_at_event;
std::vector<int> columns_at_event;
int help_calls = 0;
bool ran_out_of_keys = false;

// The cursor is sampled inside the callback because its shape is put back by the time the editor
// returns. Answering 0 lets the edit go on; 1 ends it with -5.
int record_event(int code) {
    events.push_back(code);
    shapes_at_event.push_back(video_screen().cursor_shape);
    columns_at_event.push_back(video_screen().cursor_column);
    return event_answer;
}

void count_help() {
    ++help_calls;
}

// Returning from this handler makes the key read give Esc, so a test that is short of keys ends
// its edit instead of the whole program, and TearDown reports the shortage.
void no_key() {
    ran_out_of_keys = true;
}

// Takes the character from the low byte of each cell; the high byte is the attribute. With the
// constants above, the field starts at screen column 12, row 6.
std::string field_on_screen(int width) {
    std::string bytes;
    for (int i = 0; i < width; ++i) {
        bytes += char(video_screen().cell(WIN_X + FIELD_COLUMN + i, WIN_Y + FIELD_ROW) & 0xFF);
    }
    return cp437_to_utf8(bytes);
}

class FieldEditorTest : public ::testing::Test {
   protected:
    void SetUp() override {
        screen_reset_for_tests();
        video_reset();
        win_reset();
        screen_set_no_key_handler(no_key);
        events.clear();
        shapes_at_event.clear();
        columns_at_event.clear();
        event_answer = 0;
        help_calls = 0;
        ran_out_of_keys = false;
        handle = win_open(WIN_X, WIN_Y, 30, 3, 1, 0x08, &image);
        // The first window after win_reset gets handle 0. ArgumentChecks relies on this window
        // being the one that is open when it passes 7 as a bad handle.
        ASSERT_EQ(handle, 0);
        ASSERT_EQ(win_show(handle), 0);
    }
    void TearDown() override {
        EXPECT_FALSE(ran_out_of_keys) << "the editor wanted more keys than the test gave";
        EXPECT_EQ(key_queue_count(), 0) << "the editor stopped before reading every key";
        win_reset();
    }

    int16_t edit(const char* initial, int width, std::initializer_list<KeyCode> keys,
                 const char* allowed = FILE_CHARS, int upper_case = 1, void (*help)() = nullptr,
                 int (*event)(int) = record_event) {
        std::memset(buffer, 'Q', sizeof buffer);  // garbage past the proposed text
        std::strcpy(buffer, initial);
        for (KeyCode k : keys) push_key(k);
        return win_edit_field(handle, buffer, width, FIELD_COLUMN, FIELD_ROW, allowed, upper_case,
                              help, win_read_key, event);
    }

    // 0x1E colours the frame and 0x1F the inside. The field lies inside the frame, which is why
    // its cells are expected to be 0x1F.
    ScreenImage image = screen_image_frame(30, 3, FRAME_DOUBLE, 0x1E, 0x1F);
    WinHandle handle = -1;
    // The editor pads the text to the field width and terminates it there, so a width above 81
    // would write past this array.
    char buffer[82];
};

// Describes one edit from an idle window. The two members with defaults must stay last, so that
// the table rows can leave them out.
struct EditCase {
    const char* name;
    const char* initial;
    int width;
    std::vector<KeyCode> keys;
    int16_t result;
    // Expected buffer on return: Enter (result 1) strips trailing blanks, while Esc (result 0)
    // leaves the text padded to the width.
    const char* final_text;
    // Codes in the order reported: -1 for F1 without a help routine, -2 for a move or character
    // the field has no place for, -3 for a Ctrl key, otherwise the refused key itself.
    std::vector<int> events;
    const char* allowed = FILE_CHARS;
    int upper_case = 1;
};

TEST_F(FieldEditorTest, EditingKeys) {
    // Blanking needs a character as the very first key: 'a' on "*.*" leaves "A", but Ins and then
    // 'z' on the full "ABCDEFGHIJKL" gives "ZABCDEFGHIJK", with L pushed out. In "A B" without
    // blanks allowed, two Rights give a single -2.
    const EditCase cases[] = {
        {"first key replaces the proposal", "*.*", 12, {'a', KEY_ESC}, 0, "A           ", {}},
        {"first key then Enter", "*.*", 12, {'a', KEY_ENTER}, 1, "A", {}},
        {"End then type appends", "*.*", 12, {KEY_END, 'x', KEY_ENTER}, 1, "*.*X", {}},
        {"Enter trims trailing blanks", "*.*", 12, {KEY_ENTER}, 1, "*.*", {}},
        {"Esc keeps the padding", "*.*", 12, {KEY_ESC}, 0, "*.*         ", {}},
        {"all-blank field becomes empty", "", 5, {KEY_ENTER}, 1, "", {}},
        {"End of an all-blank field is 0", "", 5, {KEY_END, 'x', KEY_ENTER}, 1, "X", {}},
        {"overwrite after a move", "ABC", 5, {KEY_RIGHT, 'x', KEY_ENTER}, 1, "AXC", {}},
        {"Home then overwrite", "ABC", 5, {KEY_END, KEY_HOME, 'x', KEY_ENTER}, 1, "XBC", {}},
        {"insert on a full field drops the last character",
         "ABCDEFGHIJKL",
         12,
         {KEY_INS, 'z', KEY_ENTER},
         1,
         "ZABCDEFGHIJK",
         {}},
        {"insert in the middle", "ABC", 5, {KEY_RIGHT, KEY_INS, 'x', KEY_ENTER}, 1, "AXBC", {}},
        {"Ins twice is overwrite", "ABC", 5, {KEY_INS, KEY_INS, 'x', KEY_ENTER}, 1, "XBC", {}},
        {"Del closes the gap", "ABCD", 6, {KEY_RIGHT, KEY_DEL, KEY_ENTER}, 1, "ACD", {}},
        {"Del at the end of a full field", "ABCD", 4, {KEY_END, KEY_DEL, KEY_ENTER}, 1, "ABCD", {}},
        {"Backspace deletes left", "ABCD", 6, {KEY_END, KEY_BACKSPACE, KEY_ENTER}, 1, "ABC", {}},
        {"Backspace at 0", "AB", 4, {KEY_BACKSPACE, KEY_ENTER}, 1, "AB", {-2}},
        {"Left at 0", "AB", 4, {KEY_LEFT, KEY_ENTER}, 1, "AB", {-2}},
        {"Right past the end", "ABCD", 4, {KEY_END, KEY_RIGHT, KEY_ENTER}, 1, "ABCD", {-2}},
        {"type past the end", "ABCD", 4, {KEY_END, 'x', KEY_ENTER}, 1, "ABCD", {-2}},
        {"Right onto a blank is refused",
         "A B",
         5,
         {KEY_RIGHT, KEY_RIGHT, KEY_ENTER},
         1,
         "A B",
         {-2}},
        {"Right onto a blank when blanks are allowed",
         "A B",
         5,
         {KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, 'b', KEY_ENTER},
         1,
         "A BB",
         {},
         "AB "},
        {"F1 without help", "AB", 4, {KEY_F1, KEY_ENTER}, 1, "AB", {-1}},
        {"Ctrl keys", "AB", 4, {KEY_CTRL, KEY_CTRL_C, KEY_ENTER}, 1, "AB", {-3, -3}},
        {"refused keys report their code",
         "AB",
         4,
         {KEY_UP, 'a', 0x8001, '+', KEY_ENTER},
         1,
         "AB",
         {KEY_UP, 'a', 0x8001, '+'},
         FILE_CHARS,
         0},
        {"lower case kept without the flag", "", 4, {'a', 'b', KEY_ENTER}, 1, "ab", {}, "ab", 0},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole table, so the events of the previous case have to be
        // dropped here.
        events.clear();
        std::memset(buffer, 0, sizeof buffer);
        std::strcpy(buffer, c.initial);
        for (KeyCode k : c.keys) push_key(k);
        int16_t result = win_edit_field(handle, buffer, c.width, FIELD_COLUMN, FIELD_ROW, c.allowed,
                                        c.upper_case, nullptr, win_read_key, record_event);
        EXPECT_EQ(result, c.result);
        EXPECT_STREQ(buffer, c.final_text);
        EXPECT_EQ(events, c.events);
        std::string padded = c.final_text;
        // The screen shows blanks up to the width even where Enter trimmed the buffer: "AXC" in a
        // field of 5 is drawn as "AXC  ".
        padded.resize(size_t(c.width), ' ');
        EXPECT_EQ(field_on_screen(c.width), padded);
        EXPECT_EQ(key_queue_count(), 0);
        // The expectations above don't stop the loop, so keys left by a failed case would
        // otherwise be read by the next one.
        clear_key_queue();
    }
}

TEST_F(FieldEditorTest, ProposalIsPaddedAndDrawnInTheImageColours) {
    ASSERT_EQ(edit("*.*", 12, {KEY_HOME, KEY_ESC}), 0);
    EXPECT_EQ(std::string(buffer), "*.*         ");  // terminated at the width
    // Reads two cells more than the field has, to show that the padding stops at the width.
    EXPECT_EQ(field_on_screen(14), "*.*           ");
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(video_screen().cell(WIN_X + FIELD_COLUMN + i, WIN_Y + FIELD_ROW) >> 8, 0x1F);
    }
}

TEST_F(FieldEditorTest, NonZeroEventAnswerEndsTheEdit) {
    event_answer = 1;
    // Ending through the event routine doesn't trim, so the buffer keeps its padding to 4.
    EXPECT_EQ(edit("AB", 4, {KEY_END, KEY_DOWN}), -5);
    EXPECT_EQ(events, std::vector<int>{KEY_DOWN});
    EXPECT_EQ(std::string(buffer), "AB  ");
}

TEST_F(FieldEditorTest, WithoutEventRoutineRefusedKeysAreIgnored) {
    // With a null event routine the first four keys have nowhere to be reported, and the edit goes
    // on past them.
    EXPECT_EQ(edit("AB", 4, {KEY_LEFT, KEY_UP, KEY_CTRL_C, KEY_F1, 'b', KEY_ENTER}, FILE_CHARS, 1,
                   nullptr, nullptr),
              1);
    EXPECT_EQ(std::string(buffer), "BB");  // 'b' was not the first key: overwrite, no blanking
}

TEST_F(FieldEditorTest, HelpRoutineTakesF1) {
    EXPECT_EQ(edit("AB", 4, {KEY_F1, KEY_F1, KEY_ENTER}, FILE_CHARS, 1, count_help), 1);
    EXPECT_EQ(help_calls, 2);
    EXPECT_TRUE(events.empty());
}

TEST_F(FieldEditorTest, InsertModeUsesAHalfBlockAndTheShapeIsRestored) {
    // The shape word holds the start line in the high byte and the end line in the low one, giving
    // 0x0B0C. Insert mode moves the start to 6, hence 0x060C. Up is refused, so it serves to
    // sample the shape after each Ins.
    cursor_set_shape(0x0B, 0x0C);
    ASSERT_EQ(edit("AB", 4, {KEY_INS, KEY_UP, KEY_INS, KEY_UP, KEY_INS, KEY_ESC}), 0);
    EXPECT_EQ(shapes_at_event, (std::vector<uint16_t>{0x060C, 0x0B0C}));
    EXPECT_EQ(video_screen().cursor_shape, 0x0B0C);

    // The second edit leaves through the event answer while insert mode is on, the other way out
    // that must restore the shape.
    event_answer = 1;
    ASSERT_EQ(edit("AB", 4, {KEY_INS, KEY_UP}), -5);
    EXPECT_EQ(video_screen().cursor_shape, 0x0B0C);
}

TEST_F(FieldEditorTest, CursorFollowsThePosition) {
    const int first = WIN_X + FIELD_COLUMN;
    // Each Up samples the column without moving the cursor: 12 at the start, 15 after End on three
    // characters, 16 after 'x', and 12 after Home.
    ASSERT_EQ(edit("*.*", 12, {KEY_UP, KEY_END, KEY_UP, 'x', KEY_UP, KEY_HOME, KEY_UP, KEY_ENTER}),
              1);
    EXPECT_EQ(columns_at_event, (std::vector<int>{first, first + 3, first + 4, first}));
    EXPECT_EQ(video_screen().cursor_row, WIN_Y + FIELD_ROW);
}

TEST_F(FieldEditorTest, ArgumentChecks) {
    char text[8] = "AB";
    EXPECT_EQ(win_edit_field(-1, text, 4, 1, 1, FILE_CHARS, 1, nullptr, win_read_key, nullptr), -2);
    EXPECT_EQ(win_edit_field(7, text, 4, 1, 1, FILE_CHARS, 1, nullptr, win_read_key, nullptr), -2);
    EXPECT_EQ(win_edit_field(handle, text, 0, 1, 1, FILE_CHARS, 1, nullptr, win_read_key, nullptr),
              -3);
    EXPECT_EQ(win_edit_field(handle, text, 4, 1, 1, FILE_CHARS, 1, nullptr, nullptr, nullptr), -4);
    // Hiding comes last because the earlier checks need a shown window. The refused calls ask for
    // no key, so the empty queue does not trip TearDown.
    ASSERT_EQ(win_hide(handle), 0);
    EXPECT_EQ(win_edit_field(handle, text, 4, 1, 1, FILE_CHARS, 1, nullptr, win_read_key, nullptr),
              -1);
    EXPECT_STREQ(text, "AB");  // untouched by refused calls
}

}  // namespace
