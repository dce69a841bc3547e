// The time left of a long job: steady before it is shown, smooth once it is.
#include "shell/progress_estimate.h"

#include <algorithm>

namespace {

constexpr int64_t TICKS_PER_HOUR = 65520;
constexpr int64_t TICKS_PER_MINUTE = 1092;
constexpr double TICKS_PER_SECOND = 18.2;
constexpr double MAX_TICKS = 1e12;  // far beyond what the time row can show

// What is left at the rate of the run so far, in ticks.
double raw_remaining(uint32_t elapsed, uint32_t done, uint32_t total) {
    if (done >= total) return 0;
    const double left = double(total - done) * double(elapsed) / double(done);
    return std::min(left, MAX_TICKS);
}

}  // namespace

int64_t progress_remaining(ProgressEstimate* e, uint32_t elapsed, uint32_t done, uint32_t total) {
    const uint32_t since = elapsed - e->sample_at;
    if (e->sampled && since < PROGRESS_SAMPLE_TICKS) {
        if (e->shown < 0) return -1;
        return int64_t(std::max(0.0, e->shown - double(since)));
    }
    if (done == 0 || total == 0 || elapsed == 0) return e->shown < 0 ? -1 : int64_t(e->shown);
    const double raw = raw_remaining(elapsed, done, total);
    const bool same_total = e->sampled && total == e->total;
    e->sampled = true;
    e->sample_at = elapsed;
    e->total = total;

    if (e->shown >= 0) {
        // Counted down with the clock, then moved towards the figure of the moment by a
        // bounded step.
        const double expected = std::max(0.0, e->shown - double(since));
        const double seconds = double(since) / TICKS_PER_SECOND;
        const double limit = std::max(PROGRESS_STEP_MIN, PROGRESS_STEP_SHARE * expected) * seconds;
        e->shown = expected + std::clamp(raw - expected, -limit, limit);
        return int64_t(e->shown);
    }

    // Not shown yet: wait for the same total and projected ends close together.
    for (int i = PROGRESS_STEADY_SAMPLES - 1; i > 0; --i) e->ends[i] = e->ends[i - 1];
    e->ends[0] = double(elapsed) + raw;
    e->steady = same_total ? std::min(e->steady + 1, PROGRESS_STEADY_SAMPLES) : 1;
    if (e->steady < PROGRESS_STEADY_SAMPLES || done < total / PROGRESS_STEADY_SHARE) return -1;
    const auto [low, high] = std::minmax_element(e->ends, e->ends + PROGRESS_STEADY_SAMPLES);
    if (*high > *low * PROGRESS_STEADY_SPREAD) return -1;
    e->shown = raw;
    return int64_t(e->shown);
}

void progress_time_text(int64_t ticks, char text[9]) {
    const char unknown[9] = "--:--:--";
    std::copy(unknown, unknown + 9, text);
    if (ticks < 0 || ticks >= 60 * TICKS_PER_HOUR) return;
    const int64_t hours = ticks / TICKS_PER_HOUR;
    ticks -= hours * TICKS_PER_HOUR;
    const int64_t minutes = ticks / TICKS_PER_MINUTE;
    ticks -= minutes * TICKS_PER_MINUTE;
    const int64_t seconds = std::min<int64_t>(59, int64_t(double(ticks) / TICKS_PER_SECOND));
    const int64_t parts[3] = {hours, minutes, seconds};
    for (int i = 0; i < 3; i++) {
        text[3 * i] = char('0' + parts[i] / 10);
        text[3 * i + 1] = char('0' + parts[i] % 10);
    }
}
