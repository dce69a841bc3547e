// Status box, message box and progress window, drawn on the headless screen.
#include <string>

#include "screen_fixture.h"
#include "support/waits.h"

namespace {

// Screen position of the boxes (window origin) and of the progress window.
constexpr int BOX_X = 9, STATUS_Y = 17, MSG_Y = 10;
constexpr int PROG_X = 14, PROG_Y = 10;

class MessagesTest : public ScreenFixture {
   protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        ASSERT_TRUE(build());
    }
};

TEST_F(MessagesTest, StatusLineCentresItsTextAndAnEmptyTextHidesTheBox) {
    const std::string before = video_screen().to_string();
    status_line("Hello");
    EXPECT_TRUE(win_is_shown(screen_windows().status_box));
    EXPECT_EQ(cells(STATUS_Y + 2, BOX_X + (62 - 5) / 2, 5), "Hello");
    EXPECT_EQ(attr(BOX_X + 28, STATUS_Y + 2), 0x0F);

    status_line("");
    EXPECT_FALSE(win_is_shown(screen_windows().status_box));
    EXPECT_EQ(video_screen().to_string(), before);
    status_line("again");
    status_line(nullptr);
    EXPECT_FALSE(win_is_shown(screen_windows().status_box));
    EXPECT_EQ(video_screen().to_string(), before);
}

TEST_F(MessagesTest, StatusLinefFormatsIntoTheBox) {
    status_linef("%d files in %s", 12, "C:\\");
    EXPECT_EQ(cells(STATUS_Y + 2, BOX_X + (62 - 15) / 2, 15), "12 files in C:\\");
}

// The message box is looked at while it waits for its key.
std::string seen_row;
bool seen_shown;
void look_then_strike() {
    seen_row = ScreenFixture::cells(MSG_Y + 2, BOX_X + 1, 60);
    seen_shown = win_is_shown(screen_windows().msg_box);
    push_key('x');
}

TEST_F(MessagesTest, MsgBoxBeepsShowsTheLastSixtyCharactersAndWaitsForAKey) {
    screen_set_no_key_handler(look_then_strike);
    std::string text(10, 'a');
    for (int i = 0; i < 60; ++i) text += char('0' + i % 10);
    int tones = beep_count();
    EXPECT_EQ(msg_box(text.c_str()), 0);
    EXPECT_EQ(beep_count(), tones + 1);
    EXPECT_TRUE(seen_shown);
    EXPECT_EQ(seen_row, text.substr(10));  // 70 characters: the first ten are dropped
    EXPECT_FALSE(win_is_shown(screen_windows().msg_box));
    EXPECT_EQ(key_queue_count(), 0);  // the key was consumed
}

TEST_F(MessagesTest, MsgBoxTakesItsKeyFromTheQueue) {
    push_key('y');
    push_key('z');
    msg_boxf("Problem writing %s", "LIST.LOG");
    EXPECT_EQ(key_queue_count(), 1);
    EXPECT_EQ(get_key(), 'z');
}

TEST_F(MessagesTest, MsgBoxInAnUnattendedRunReportsOnStandardErrorAndEndsWithCode2) {
    unattended_mode = 1;
    EXPECT_EXIT(msg_box("Can't log to disk"), ::testing::ExitedWithCode(2),
                "^ZEP: Can't log to disk\n$");
    EXPECT_EXIT(msg_boxf("Problem writing %s", "X.LOG"), ::testing::ExitedWithCode(2),
                "ZEP: Problem writing X.LOG");
}

TEST_F(MessagesTest, FirstPollDrawsTheBarHeadAtColumnOneAndKeepsTheTime) {
    progress_open();
    EXPECT_TRUE(win_is_shown(screen_windows().progress));
    progress_total = 10;
    EXPECT_EQ(progress_poll(), 0);
    EXPECT_EQ(chr(PROG_X + 1, PROG_Y + 1), 0xB4);  // ┤
    EXPECT_EQ(attr(PROG_X + 1, PROG_Y + 1), 0x4D);
    std::string dots;
    for (int i = 0; i < 49; ++i) dots += "·";
    EXPECT_EQ(cells(PROG_Y + 1, PROG_X + 2, 49), dots);
    EXPECT_EQ(cells(PROG_Y + 3, PROG_X + 13, 25), "Time remaining - 00:00:00");
}

TEST_F(MessagesTest, BarGrowsWithTheWorkAndIsFullAtTheEnd) {
    progress_open();
    progress_total = 100;
    progress_done = 50;
    progress_poll();
    // 50 of 100: 26 cells, 25 lines and the head, dots beyond.
    std::string line;
    for (int i = 0; i < 25; ++i) line += "─";
    EXPECT_EQ(cells(PROG_Y + 1, PROG_X + 1, 27), line + "┤·");

    progress_done = 100;
    progress_poll();
    line.clear();
    for (int i = 0; i < 49; ++i) line += "─";
    EXPECT_EQ(cells(PROG_Y + 1, PROG_X, 52), "│" + line + "┤│");
    for (int c = 1; c <= 50; ++c) EXPECT_EQ(attr(PROG_X + c, PROG_Y + 1), 0x4D) << c;
}

// A total that grows while the job runs (the scan's, counted beside it) holds the bar
// where it is, with no head left behind, until the work catches up.
TEST_F(MessagesTest, BarNeverMovesBack) {
    progress_open();
    progress_total = 100;
    progress_done = 50;
    progress_poll();
    const std::string at_half = cells(PROG_Y + 1, PROG_X + 1, 50);
    progress_total = 400;  // 50 of 400 would be 7 cells
    progress_poll();
    EXPECT_EQ(cells(PROG_Y + 1, PROG_X + 1, 50), at_half);
    progress_done = 300;  // 300 of 400: 38 cells
    progress_poll();
    std::string line;
    for (int i = 0; i < 37; ++i) line += "─";
    EXPECT_EQ(cells(PROG_Y + 1, PROG_X + 1, 39), line + "┤·");
}

TEST_F(MessagesTest, NoPollWorkWithoutATotal) {
    progress_open();
    const std::string before = video_screen().to_string();
    progress_done = 5;
    progress_poll();  // progress_total is still 0
    EXPECT_EQ(video_screen().to_string(), before);
}

// Work done, but no steady estimate yet (that takes seconds, see ProgressEstimate): the
// time row shows dashes in the window's colours instead of a guess.
TEST_F(MessagesTest, TimeShowsDashesUntilTheEstimateIsSteady) {
    progress_open();
    progress_total = 100;
    progress_done = 50;
    progress_poll();
    EXPECT_EQ(cells(PROG_Y + 3, PROG_X + 13, 25), "Time remaining - --:--:--");
    EXPECT_EQ(attr(PROG_X + 30, PROG_Y + 3), 0x4E);
}

TEST_F(MessagesTest, MoreThan59HoursShowsDashes) {
    progress_open();
    progress_total = 4000000000u;
    progress_done = 1;
    ASSERT_EQ(ticks_keep_pace(elapsed_ticks, 2), "");  // the job has run a while
    progress_poll();
    EXPECT_EQ(cells(PROG_Y + 3, PROG_X + 30, 8), "--:--:--");
}

TEST_F(MessagesTest, EscAbortsEmptiesTheQueueAndHandsOverToTheUser) {
    unattended_mode = 1;
    keyboard_set_queue_only(true);  // as an unattended run has it
    push_key(KEY_F9);
    push_key('L');
    progress_open();
    progress_total = 10;
    keyboard_type(0x011B, 0);  // Esc struck during the job
    progress_poll();
    EXPECT_EQ(abort_requested, 1);
    EXPECT_EQ(key_queue_count(), 0);
    EXPECT_EQ(unattended_mode, 0);
    EXPECT_FALSE(keyboard_queue_only());

    // Once aborted, a poll returns at once: it neither reads keys nor draws.
    keyboard_type(0x1E61, 0);
    const std::string before = video_screen().to_string();
    int tones = beep_count();
    progress_done = 10;
    progress_poll();
    EXPECT_EQ(key_waiting(), 1);
    EXPECT_EQ(beep_count(), tones);
    EXPECT_EQ(video_screen().to_string(), before);
}

TEST_F(MessagesTest, OtherKeysDuringAJobBeepAndAreLost) {
    // Interactive, and an unattended run started from a terminal: the key never ends it.
    for (int16_t unattended : {0, 1}) {
        unattended_mode = unattended;
        keyboard_set_queue_only(unattended != 0);
        clear_key_queue();
        push_key(KEY_F5);  // the queue is for the shell, not for the job
        progress_open();
        progress_total = 10;
        keyboard_type(0x1E61, 0);  // 'a'
        int tones = beep_count();
        progress_poll();
        EXPECT_EQ(beep_count(), tones + 1);
        EXPECT_EQ(key_waiting(), 0);
        EXPECT_EQ(abort_requested, 0);
        EXPECT_EQ(key_queue_count(), 1);
        EXPECT_EQ(unattended_mode, unattended);
    }
}

TEST_F(MessagesTest, ProgressMessageIsCentredAndClearedFromTheImage) {
    progress_open();
    progress_message("Comparing %s byte files...", "1,234");
    std::string text = "Comparing 1,234 byte files...";
    EXPECT_EQ(cells(PROG_Y + 2, PROG_X + (52 - int(text.size())) / 2, int(text.size())), text);
    EXPECT_EQ(attr(PROG_X + 20, PROG_Y + 2), 0x4F);
    progress_message("Extracting %s...", "A.ZIP");
    EXPECT_EQ(cells(PROG_Y + 2, PROG_X + 1, 50),
              std::string(15, ' ') + "Extracting A.ZIP..." + std::string(16, ' '));
    progress_message(nullptr);
    EXPECT_EQ(cells(PROG_Y + 2, PROG_X + 1, 50), std::string(50, ' '));
    // A text longer than the inside is cut to it instead of running over the frame.
    progress_message("%s", std::string(59, 'x').c_str());
    EXPECT_EQ(cells(PROG_Y + 2, PROG_X, 52), "│" + std::string(50, 'x') + "│");
}

}  // namespace
