// Waits of the layer's thread for its workers: in slices, giving way to an end of the
// program, to the job's poll, and to workers that do not answer a stop.
#include "dos/waits.h"

#include "dos/dos_internal.h"

namespace {

// The module's state; dos_waits_reset assigns a fresh one but for the counts, which are
// running totals since the process started (callers take differences).
struct WaitsState {
    bool (*poll)() = nullptr;
    DosAbandoned counts;
};
WaitsState state;

int64_t ms_since(const timespec& then) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t(now.tv_sec) - then.tv_sec) * 1000 + (now.tv_nsec - then.tv_nsec) / 1000000;
}

}  // namespace

DosWorkerWait::DosWorkerWait(bool told_to_stop, bool (*own_poll)()) : own_poll_(own_poll) {
    if (told_to_stop) this->told_to_stop();
}

void DosWorkerWait::told_to_stop() {
    if (told_) return;
    told_ = true;
    clock_gettime(CLOCK_MONOTONIC, &told_at_);
}

DosWaitStep DosWorkerWait::next() {
    if (dos_end_requested()) return DosWaitStep::GIVE_UP;
    if (told_ && ms_since(told_at_) >= DOS_STOP_GRACE_MS) return DosWaitStep::GIVE_UP;
    // Both polls run every slice: the job's poll also moves its progress bar.
    bool stop = own_poll_ != nullptr && own_poll_();
    if (state.poll != nullptr && state.poll()) stop = true;
    if (dos_end_requested()) return DosWaitStep::GIVE_UP;  // noted during a poll
    if (!stop) return DosWaitStep::GO_ON;
    return told_ ? DosWaitStep::GIVE_UP : DosWaitStep::STOP;
}

void dos_count_left_out(DosLeft what, uint64_t amount) {
    switch (what) {
        case DosLeft::LISTING:
            state.counts.listings += amount;
            break;
        case DosLeft::COUNT:
            state.counts.counts += amount;
            break;
        case DosLeft::READS:
            state.counts.reads += amount;
            break;
        case DosLeft::NOTHING:
            break;
    }
}

int dos_worker_abandon(DosTask* task, DosLeft what, uint64_t amount) {
    const int left = dos_task_abandon(task);
    state.counts.workers += uint64_t(left);
    dos_count_left_out(what, amount);
    return left;
}

void dos_set_wait_poll(bool (*poll)()) {
    state.poll = poll;
}

DosAbandoned dos_abandoned() {
    return state.counts;
}

void dos_waits_reset() {
    const DosAbandoned counts = state.counts;
    state = WaitsState{};
    state.counts = counts;
}
