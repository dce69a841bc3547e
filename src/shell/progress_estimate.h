// The time left of a long job, for the progress window: from the work done and left.
//
// The job's rate is its work done over its whole run so far, and the time left is the work
// left at that rate. Units of very different cost (an archive listed for a minute among
// files that take a millisecond each) and a total still being counted make that figure
// swing, so it is shown only once it is steady and then moves smoothly:
// - Samples are taken at most once a second (PROGRESS_SAMPLE_TICKS). Nothing is shown
//   until a hundredth of the work is done (PROGRESS_STEADY_SHARE) and
//   PROGRESS_STEADY_SAMPLES samples in a row found the same total and projected ends of
//   the job (elapsed + time left) that differ by at most PROGRESS_STEADY_SPREAD.
// - Once shown, the time counts down with the clock; each sample moves it towards the
//   figure of the moment by at most PROGRESS_STEP_SHARE of itself (at least one second)
//   per second.
// A plain value: progress_open starts a fresh one; it holds nothing else.
#pragma once

#include <cstdint>

inline constexpr uint32_t PROGRESS_SAMPLE_TICKS = 18;  // about a second at 18.2 a second
inline constexpr int PROGRESS_STEADY_SAMPLES = 5;
inline constexpr double PROGRESS_STEADY_SPREAD = 1.25;  // largest end over smallest
inline constexpr uint32_t PROGRESS_STEADY_SHARE = 100;  // the work done at least 1/100
inline constexpr double PROGRESS_STEP_SHARE = 0.03;     // of the time shown, per second
inline constexpr double PROGRESS_STEP_MIN = 18.2;       // ticks per second

struct ProgressEstimate {
    bool sampled = false;
    uint32_t sample_at = 0;                     // elapsed ticks of the last sample
    uint32_t total = 0;                         // the job's total then
    double ends[PROGRESS_STEADY_SAMPLES] = {};  // projected ends of the last samples
    int steady = 0;                             // samples in a row with the same total
    double shown = -1;  // ticks left at sample_at; below 0 while there is no estimate
};

// The ticks left to show after elapsed ticks, done of total units: -1 while there is no
// steady estimate.
int64_t progress_remaining(ProgressEstimate* estimate, uint32_t elapsed, uint32_t done,
                           uint32_t total);

// "HH:MM:SS" of ticks left (65520 an hour, 1092 a minute, 18.2 a second), or "--:--:--"
// when there is none (below 0) or it is 60 hours or more.
void progress_time_text(int64_t ticks, char text[9]);
