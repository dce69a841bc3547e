// The time left of a long job, fed as the progress window feeds it: after every unit, with
// the clock moved by what the unit took.
#include "shell/progress_estimate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

struct Segment {
    uint32_t units;
    uint32_t ticks_each;
};

struct Feed {
    const char* name;
    std::vector<Segment> segments;  // repeated `rounds` times
    int rounds;
    uint32_t count_ticks;  // 0: the total is known from the start; else counted until then
    bool even_mix;         // the costly units are spread over the whole job
};

struct Poll {
    uint32_t elapsed;
    uint32_t total;
    int64_t shown;  // -1: no estimate
    double truth;   // ticks the job really has left
    double naive;   // total / done × elapsed − elapsed, the figure that jumped about
};

std::vector<Poll> run_feed(const Feed& feed) {
    std::vector<uint32_t> units;
    for (int r = 0; r < feed.rounds; ++r)
        for (const Segment& s : feed.segments) units.insert(units.end(), s.units, s.ticks_each);
    uint64_t end = 0;
    for (uint32_t t : units) end += t;
    const uint32_t final_total = uint32_t(units.size());
    ProgressEstimate estimate;
    std::vector<Poll> polls;
    uint32_t elapsed = 0;
    uint32_t done = 0;
    for (uint32_t t : units) {
        elapsed += t;
        ++done;
        uint32_t total = final_total;
        if (feed.count_ticks != 0 && elapsed < feed.count_ticks) {
            // As the scan's count beside the walk: what it counted so far, and at least
            // twice the work done.
            const uint32_t counted = uint32_t(uint64_t(final_total) * elapsed / feed.count_ticks);
            total = std::min(final_total, std::max(counted, 2 * done + 1));
        }
        const int64_t shown = progress_remaining(&estimate, elapsed, done, total);
        polls.push_back({elapsed, total, shown, double(end - elapsed),
                         double(total) / done * elapsed - elapsed});
    }
    return polls;
}

const Feed FEEDS[] = {
    {"even files", {{1, 2}}, 20000, 0, true},
    {"an archive among every fifty files", {{50, 1}, {1, 500}}, 300, 0, true},
    {"archives of every size", {{40, 1}, {1, 2000}, {200, 2}, {1, 90}, {10, 30}}, 60, 0, true},
    {"total counted beside the walk", {{1, 3}}, 20000, 1500, true},
    {"slow archives first, then small files, then archives again",
     {{12, 2500}, {30000, 1}, {15, 1500}, {20000, 1}, {8, 3000}},
     1,
     0,
     false},
};

// Nothing shows until the estimate is steady: not in the first seconds, never while the
// total is still counted.
TEST(ProgressEstimate, ShowsNothingUntilSteady) {
    for (const Feed& feed : FEEDS) {
        SCOPED_TRACE(feed.name);
        bool shown_once = false;
        uint32_t last_total = 0;
        for (const Poll& p : run_feed(feed)) {
            if (p.shown < 0) continue;
            shown_once = true;
            EXPECT_GE(p.elapsed, PROGRESS_SAMPLE_TICKS * (PROGRESS_STEADY_SAMPLES - 1));
            if (feed.count_ticks != 0 && last_total == 0) {
                EXPECT_GE(p.elapsed, feed.count_ticks);
            }
            last_total = p.total;
        }
        EXPECT_TRUE(shown_once);
    }
}

// Once shown, the time counts down with the clock and moves off it only by a small share
// of itself per second: it never jumps, however uneven the units.
TEST(ProgressEstimate, NeverJumpsOnceShown) {
    for (const Feed& feed : FEEDS) {
        SCOPED_TRACE(feed.name);
        const std::vector<Poll> polls = run_feed(feed);
        for (size_t i = 1; i < polls.size(); ++i) {
            const Poll& a = polls[i - 1];
            const Poll& b = polls[i];
            if (a.shown < 0) continue;
            ASSERT_GE(b.shown, 0) << "an estimate shown went away at " << b.elapsed;
            const double clock = double(b.elapsed - a.elapsed);
            const double expected = std::max(0.0, double(a.shown) - clock);
            // The step since the sample before a, at most a sample interval earlier.
            const double seconds = (clock + PROGRESS_SAMPLE_TICKS) / 18.2;
            const double share = PROGRESS_STEP_SHARE * double(std::max<int64_t>(a.shown, b.shown));
            const double limit = std::max(PROGRESS_STEP_MIN, share) * seconds + 1;
            ASSERT_LE(std::abs(double(b.shown) - expected), limit)
                << "at " << b.elapsed << ": " << a.shown << " then " << b.shown;
        }
    }
}

// Where the costly units are spread over the job, the time shown from a third of the job
// on is close to the time the job really takes (give or take its costliest unit, whose
// place no count of units can tell).
TEST(ProgressEstimate, TimeShownIsCloseToTheTruth) {
    for (const Feed& feed : FEEDS) {
        if (!feed.even_mix) continue;
        SCOPED_TRACE(feed.name);
        const std::vector<Poll> polls = run_feed(feed);
        const double job = polls.back().elapsed;
        uint32_t costliest = 0;
        for (const Segment& s : feed.segments) costliest = std::max(costliest, s.ticks_each);
        for (const Poll& p : polls) {
            if (p.elapsed < job / 3) continue;
            ASSERT_GE(p.shown, 0) << p.elapsed;
            ASSERT_LE(std::abs(double(p.shown) - p.truth), 0.3 * p.truth + costliest + 5 * 18.2)
                << "at " << p.elapsed << ": " << p.shown << " for " << p.truth;
        }
    }
}

// The job whose figure jumped about (archives first, then small files, then archives):
// minute by minute the naive figure swings by more than a factor of two, up and down, again
// and again. The time shown moves off the clock the same way for minutes on end: it turns
// at most twice, where the job itself slows down and speeds up.
TEST(ProgressEstimate, UnevenJobThatSwingsShowsASteadyTime) {
    const std::vector<Poll> polls = run_feed(FEEDS[4]);
    constexpr uint32_t MINUTE = 1092;
    std::vector<Poll> minutes;  // the last poll of every minute
    for (size_t i = 0; i + 1 < polls.size(); ++i)
        if (polls[i].elapsed / MINUTE != polls[i + 1].elapsed / MINUTE) minutes.push_back(polls[i]);
    int naive_up = 0, naive_down = 0, shown_turns = 0, shown_minutes = 0, last_way = 0;
    for (size_t i = 1; i < minutes.size(); ++i) {
        const Poll& a = minutes[i - 1];
        const Poll& b = minutes[i];
        const double clock = double(b.elapsed - a.elapsed);
        const double naive_expected = std::max(1.0, a.naive - clock);
        naive_up += b.naive > 2 * naive_expected;
        naive_down += b.naive < naive_expected / 2;
        if (a.shown < 0) continue;
        ++shown_minutes;
        const double expected = std::max(0.0, double(a.shown) - clock);
        const double off = double(b.shown) - expected;
        if (std::abs(off) <= 0.05 * expected + 30 * 18.2) continue;  // on the clock
        const int way = off > 0 ? 1 : -1;
        if (last_way != 0 && way != last_way) ++shown_turns;
        last_way = way;
    }
    EXPECT_GE(naive_up, 2);
    EXPECT_GE(naive_down, 2);
    EXPECT_GE(naive_up + naive_down, 6);
    EXPECT_GE(shown_minutes, 20);
    EXPECT_LE(shown_turns, 2);
}

TEST(ProgressEstimate, TimeTextSplitsTheTicks) {
    const struct {
        int64_t ticks;
        const char* text;
    } cases[] = {
        {-1, "--:--:--"},
        {0, "00:00:00"},
        {18, "00:00:00"},
        {19, "00:00:01"},
        {1091, "00:00:59"},
        {1092, "00:01:00"},
        {65520 + 5 * 1092 + 182, "01:05:10"},
        {60LL * 65520 - 1, "59:59:59"},
        {60LL * 65520, "--:--:--"},
    };
    for (const auto& c : cases) {
        char text[9];
        progress_time_text(c.ticks, text);
        EXPECT_EQ(std::string(text), c.text) << c.ticks;
    }
}

}  // namespace
