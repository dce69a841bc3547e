// Key queue, the Ctrl rule of get_key and the headless no-key path.
#include "winlib/keyboard.h"

#include <gtest/gtest.h>

#include "winlib/screen_backend.h"

namespace {

class Keyboard : public ::testing::Test {
   protected:
    void SetUp() override { screen_reset_for_tests(); }
    void TearDown() override { screen_reset_for_tests(); }
};

TEST_F(Keyboard, GetKeyAppliesTheCtrlRuleToTypedKeys) {
    struct Typed {
        uint16_t word;
        uint8_t shift;
        KeyCode expected;
    };
    const Typed cases[] = {
        {0x2E03, SHIFT_CTRL, 0x8003},               // Ctrl-C
        {0x7400, SHIFT_CTRL, 0x8000},               // Ctrl-Right
        {0x2E63, 0, 0x0063},                        // c: the scan code is dropped
        {0x3B00, 0, 0x3B00},                        // F1
        {0x2D00, SHIFT_ALT, 0x2D00},                // Alt-X
        {0x1E41, SHIFT_LEFT, 0x0041},               // A
        {0x011B, 0, 0x001B},                        // Esc
        {0x5E00, SHIFT_CTRL | SHIFT_LEFT, 0x8000},  // Ctrl-Shift-F1
    };
    for (const Typed& t : cases) keyboard_type(t.word, t.shift);
    for (const Typed& t : cases) EXPECT_EQ(get_key(), t.expected) << std::hex << t.word;
}

TEST_F(Keyboard, RawReadGivesTheWholeBiosWordAndShiftState) {
    keyboard_type(BIOS_CTRL_PGUP, SHIFT_CTRL);
    push_key(KEY_F9);  // the queue is not looked at by the raw read
    EXPECT_EQ(key_waiting(), 1);
    EXPECT_EQ(get_key_raw(), BIOS_CTRL_PGUP);
    EXPECT_EQ(get_shift_state(), SHIFT_CTRL);
    EXPECT_EQ(key_queue_count(), 1);
}

TEST_F(Keyboard, KeyWaitingSeesTypedKeysOnlyAndKeepsThem) {
    push_key(KEY_F5);
    EXPECT_EQ(key_waiting(), 0);  // queued keys are not in the keyboard buffer
    keyboard_type(0x1C0D, 0);
    EXPECT_EQ(key_waiting(), 1);
    EXPECT_EQ(key_waiting(), 1);
    EXPECT_EQ(get_key(), KEY_F5);  // the queue comes first
    EXPECT_EQ(get_key(), KEY_ENTER);
    EXPECT_EQ(key_waiting(), 0);
}

TEST_F(Keyboard, QueueHolds512AndThenTheKeyboardIsReadAgain) {
    for (int i = 0; i < KEY_QUEUE_SIZE; ++i) push_key(static_cast<KeyCode>(0x100 + i));
    push_key(0x7777);  // dropped
    EXPECT_EQ(key_queue_count(), KEY_QUEUE_SIZE);
    keyboard_type(0x1E61, 0);
    for (int i = 0; i < KEY_QUEUE_SIZE; ++i) {
        ASSERT_EQ(get_key(), static_cast<KeyCode>(0x100 + i));
    }
    EXPECT_EQ(key_queue_count(), 0);
    EXPECT_EQ(get_key(), 'a');  // from the keyboard, not the dropped key

    // After the queue ran empty it takes 512 keys again.
    for (int i = 0; i < KEY_QUEUE_SIZE; ++i) push_key(KEY_ESC);
    EXPECT_EQ(key_queue_count(), KEY_QUEUE_SIZE);
    clear_key_queue();
    EXPECT_EQ(key_queue_count(), 0);
}

TEST_F(Keyboard, QueueReadAndPushInterleave) {
    push_key('a');
    push_key('b');
    EXPECT_EQ(get_key(), 'a');
    push_key('c');
    EXPECT_EQ(key_queue_count(), 2);
    EXPECT_EQ(get_key(), 'b');
    EXPECT_EQ(get_key(), 'c');
    EXPECT_EQ(key_queue_count(), 0);
}

// The reset empties a queue read half-way and the typed keys; the queue then fills anew.
TEST_F(Keyboard, ResetEmptiesTheQueueAndTheTypedKeys) {
    push_key('a');
    push_key('b');
    EXPECT_EQ(get_key(), 'a');
    keyboard_type(0x1E61, 0);
    keyboard_reset();
    EXPECT_EQ(key_queue_count(), 0);
    EXPECT_EQ(key_waiting(), 0);
    push_key('c');
    EXPECT_EQ(get_key(), 'c');
}

TEST_F(Keyboard, KeyTypedDuringAQueueOnlyRunIsReadWithoutEndingIt) {
    keyboard_set_queue_only(true);
    keyboard_type(0x1E61, 0);
    EXPECT_EQ(key_waiting(), 1);
    EXPECT_EQ(get_key_raw(), 0x1E61);
    // With nothing typed, the queue-only run still refuses to wait.
    EXPECT_EXIT(get_key_raw(), ::testing::ExitedWithCode(2), "no key available");
}

int no_key_calls = 0;

TEST_F(Keyboard, HeadlessWithoutKeysCallsTheNoKeyHandler) {
    no_key_calls = 0;
    screen_set_no_key_handler([] { ++no_key_calls; });
    EXPECT_EQ(get_key(), KEY_ESC);  // a handler that returns gets Esc, so callers back out
    EXPECT_EQ(no_key_calls, 1);
    screen_set_no_key_handler([] {
        ++no_key_calls;
        push_key(KEY_F10);
    });
    EXPECT_EQ(get_key(), KEY_F10);
    EXPECT_EQ(no_key_calls, 2);
}

TEST_F(Keyboard, HeadlessWithoutKeysEndsTheProgramByDefault) {
    EXPECT_EXIT(get_key(), ::testing::ExitedWithCode(2), "ZEP: no key available");
    EXPECT_EXIT(get_key_raw(), ::testing::ExitedWithCode(2), "no key available");
}

}  // namespace
