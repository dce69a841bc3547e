// How the layer's thread waits for its workers (dos/threads.h): never without end.
//
// Contract:
// - A wait goes DOS_WAIT_SLICE_MS at a time. After a slice in which the workers did not come
//   back, DosWorkerWait::next() says what to do:
//   - GIVE_UP when an end of the program is asked (dos_end_requested), or when the workers
//     were told to stop (told_to_stop) and have not come back within DOS_STOP_GRACE_MS
//     since: a worker that does not answer a stop for that long is taken for stuck in the
//     kernel. Also when the poll asks to stop after the workers were told already.
//   - STOP when the layer's wait poll (dos_set_wait_poll, the Esc of the job) or the
//     caller's own poll returns true: the caller tells its workers to stop and calls
//     told_to_stop(), or gives up at once when nothing can be told.
//   - GO_ON otherwise.
//   The polls are called only after the first slice: most waits end within it.
// - dos_worker_abandon(task, what) gives up on the task's workers (dos_task_abandon) and
//   counts them, and what their module left out, in dos_abandoned(). The module keeps what
//   they still use until they come back.
// - The polls run on the layer's thread with no lock of the layer held: a poll may read the
//   keyboard, and may end the process.
#pragma once

#include <cstdint>
#include <ctime>

#include "dos/dos.h"
#include "dos/threads.h"

inline constexpr int DOS_WAIT_SLICE_MS = 100;
inline constexpr int DOS_STOP_GRACE_MS = 2000;

enum class DosWaitStep : uint8_t { GO_ON, STOP, GIVE_UP };

class DosWorkerWait {
   public:
    // told_to_stop: the workers were told to stop before the wait began.
    explicit DosWorkerWait(bool told_to_stop, bool (*own_poll)() = nullptr);
    DosWaitStep next();
    void told_to_stop();

   private:
    bool (*own_poll_)();
    bool told_ = false;
    timespec told_at_{};
};

// What was left out when a wait gave up.
enum class DosLeft : uint8_t { LISTING, COUNT, READS, NOTHING };
// Abandons the task's workers; counts them and `amount` of what (listings, tree counts,
// bulk jobs). Returns the workers left.
int dos_worker_abandon(DosTask* task, DosLeft what, uint64_t amount = 1);
// Counts what was left out without a task to abandon (the workers were abandoned already).
void dos_count_left_out(DosLeft what, uint64_t amount);
void dos_waits_reset();
