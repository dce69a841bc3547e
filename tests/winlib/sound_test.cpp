// Tones, the tick counter and the critical-error handler.
#include "winlib/sound.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "dos/dos.h"
#include "support/waits.h"
#include "winlib/interrupts.h"
#include "winlib/screen_backend.h"

namespace {

// Checks how long beep() takes and what it counts, holds the tick counter against the steady
// clock, and drives the critical-error flag through an injected fault. The fixture resets the
// shared screen state around its tests. The critical-error test has no fixture, so it undoes its
// own setup at the end.
class Sound : public ::testing::Test {
   protected:
    void SetUp() override { screen_reset_for_tests(); }
    void TearDown() override { screen_reset_for_tests(); }
};

double milliseconds_of(void (*f)()) {
    auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

TEST_F(Sound, BeepSoundsOnlyWhenEnabledAndAt100HzOrMoreButAlwaysTakesItsTime) {
    sound_enabled = 0;
    EXPECT_GE(milliseconds_of([] { beep(2000); }), 4.5);
    EXPECT_EQ(beep_count(), 0);
    sound_enabled = 1;
    EXPECT_GE(milliseconds_of([] { beep(50); }), 4.5);
    EXPECT_GE(milliseconds_of([] { beep(0); }), 4.5);
    // 99 and 100 sit on either side of the limit: the count is still 0 here, then 100 and 3000
    // bring it to 2.
    beep(99);
    EXPECT_EQ(beep_count(), 0);
    beep(100);
    beep(3000);
    EXPECT_EQ(beep_count(), 2);
}

TEST_F(Sound, ElapsedTicksCountAbout18PerSecond) {
    // The counter is held against the clock that really passed, so a loaded machine that
    // stalls the test does not make it fail.
    elapsed_ticks_reset();
    EXPECT_LE(elapsed_ticks(), 1u);
    EXPECT_EQ(ticks_keep_pace(elapsed_ticks, 6), "");  // 6 ticks in 330 ms
}

TEST(CriticalError, HardwareFailureSetsTheFlag) {
    std::string error;
    ASSERT_EQ(dos_init(nullptr, &error), 0) << error;
    interrupts_install();
    // Cleared first, so that a 1 below can come from the failed open alone.
    critical_error_flag = 0;
    dos_inject_fault("open", EIO);
    EXPECT_LT(dos_open("C:\\ANY.TXT", DOS_OPEN_READ), 0);
    EXPECT_EQ(critical_error_flag, 1);
    EXPECT_EQ(interrupts_last_critical_error(), EIO);
    critical_error_flag = 0;
    interrupts_reset();
    dos_reset();
}

}  // namespace
