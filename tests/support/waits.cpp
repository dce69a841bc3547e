/*
 * Polls conditions against a deadline on the steady clock, which a change of the system time does
 * not move. The tick check and the file-time check both run through wait_until: one brackets each
 * counter reading between two clock readings, the other compares file times taken once with the
 * coarse real-time clock.
 */
#include "support/waits.h"

#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double TICKS_PER_SECOND = 18.2;
// A tick counter is a whole number off the exact count, and a coarse clock behind by a
// kernel tick: a reading may be that far from the steady clock's figure.
constexpr double TICK_SLACK = 1.2;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

bool earlier(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Zero nanoseconds count as a whole-second time: a change stamped 100 s is settled from 102 s on.
// Other times must be strictly earlier, as an equal clock could still give a later change the same
// stamp.
bool settled(const timespec& changed, const timespec& now) {
    if (changed.tv_nsec == 0) return changed.tv_sec + 2 <= now.tv_sec;
    return earlier(changed, now);
}

}  // namespace

bool wait_until(const std::function<bool()>& done, int timeout_ms, int pause_ms) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // Asked before the deadline is checked, so done runs at least once, even with a zero
        // timeout.
        if (done()) return true;
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    }
}

std::string ticks_keep_pace(const std::function<uint32_t()>& counter, uint32_t ticks,
                            int timeout_ms) {
    const Clock::time_point before_first = Clock::now();
    const uint32_t first = counter();
    const Clock::time_point after_first = Clock::now();
    std::string wrong;
    const bool there = wait_until(
        [&] {
            const Clock::time_point before = Clock::now();
            // Unsigned subtraction keeps the difference right when the counter wraps past zero.
            const uint32_t passed = counter() - first;
            const Clock::time_point after = Clock::now();
            // The inner clock readings give the least time that can have passed, the outer ones
            // the most. With least at 18.2, 16 ticks are too few.
            const double least = seconds(before - after_first) * TICKS_PER_SECOND;
            const double most = seconds(after - before_first) * TICKS_PER_SECOND;
            if (passed + TICK_SLACK < least) {
                wrong = std::to_string(passed) + " ticks after at least " + std::to_string(least);
            } else if (passed > most + TICK_SLACK) {
                wrong = std::to_string(passed) + " ticks after at most " + std::to_string(most);
            }
            return !wrong.empty() || passed >= ticks;
        },
        timeout_ms);
    if (!there) return "fewer than " + std::to_string(ticks) + " ticks when the time ran out";
    return wrong;
}

bool wait_until_changes_settle(const std::string& path, int timeout_ms) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    return wait_until(
        [&st] {
            timespec now{};
            clock_gettime(CLOCK_REALTIME_COARSE, &now);
            return settled(st.st_mtim, now) && settled(st.st_ctim, now);
        },
        timeout_ms);
}
