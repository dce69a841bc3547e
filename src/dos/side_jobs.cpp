// Side jobs (contract in side_jobs.h): one task of the pool a run, its jobs taken from a
// shared count under a lock. The run is held by the caller and by every worker that took
// it; the last one out frees it, and, when the caller gave the workers up, the jobs too.
#include "dos/side_jobs.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "dos/dos_internal.h"
#include "dos/threads.h"

struct DosSideRun {
    void* jobs = nullptr;
    size_t count = 0;
    DosSideWork work = nullptr;
    void (*dispose)(void* jobs) = nullptr;
    size_t next = 0;      // the first job not taken (lock)
    size_t finished = 0;  // jobs done (lock)
    int refs = 1;         // the caller and each worker that took the run (lock)
    bool left = false;    // the caller gave the workers up: the jobs are theirs (lock)
    bool stop = false;    // asked to stop (atomic_ref)
};

namespace {

// A single job begun and not ended yet.
struct Begun {
    DosTask task;
    DosSideRun* run = nullptr;
};

// The module's state; dos_side_reset ends the jobs begun (stopped, and given up on when
// they do not come back) and assigns a fresh one. A run is never in flight then: it returns
// only once its workers came back or were given up on.
struct SideState {
    DosTask task;
    Begun begun[DOS_SIDE_BEGUN_MAX];
    int forced = 0;
    int last_workers = 0;
};
SideState state;

// The lock of the runs' counts: not state, never reset.
pthread_mutex_t g_side_lock = PTHREAD_MUTEX_INITIALIZER;

// Lets the run go; the last one out frees it (and the jobs, when the caller left them).
void release(DosSideRun* run) {
    pthread_mutex_lock(&g_side_lock);
    const bool last = --run->refs == 0;
    const bool left = run->left;
    pthread_mutex_unlock(&g_side_lock);
    if (!last) return;
    if (left && run->dispose != nullptr) run->dispose(run->jobs);
    delete run;  // plain data: no memory taken
}

// Tests: a worker blocked in a read of a pipe nothing writes (dos_inject_stall "side"),
// opened again in the worker's own table.
void stall_before_job() {
    dos_stall_reopen(DosStall::SIDE, [](int fd) { close(fd); });
}

// A worker's part of a run: jobs until none is left or the run stops.
void drain(void* arg) {
    auto* run = static_cast<DosSideRun*>(arg);
    for (;;) {
        pthread_mutex_lock(&g_side_lock);
        const size_t k = run->next;
        const bool take = k < run->count && !dos_side_stopping(run);
        if (take) run->next++;
        pthread_mutex_unlock(&g_side_lock);
        if (!take) break;
        stall_before_job();
        run->work(run->jobs, k, run);
        pthread_mutex_lock(&g_side_lock);
        run->finished++;
        pthread_mutex_unlock(&g_side_lock);
    }
    release(run);
}

// Waits for the task's workers (told to stop first when stop), the poll going meanwhile;
// false when they were given up on.
bool wait_for_workers(DosTask* task, DosSideRun* run, bool stop, bool (*poll)()) {
    if (stop) std::atomic_ref<bool>(run->stop).store(true, std::memory_order_relaxed);
    DosWorkerWait wait(stop, poll);
    while (!dos_task_wait(task, DOS_WAIT_SLICE_MS)) {
        const DosWaitStep step = wait.next();
        if (step == DosWaitStep::GO_ON) continue;
        std::atomic_ref<bool>(run->stop).store(true, std::memory_order_relaxed);
        wait.told_to_stop();
        if (step == DosWaitStep::GIVE_UP) return false;
    }
    return true;
}

DosSideRun* new_run(void* jobs, size_t count, DosSideWork work, void (*dispose)(void*)) {
    auto* run = new DosSideRun;
    run->jobs = jobs;
    run->count = count;
    run->work = work;
    run->dispose = dispose;
    return run;
}

// Hands the run to up to `workers` workers and returns how many took it. Every worker that
// may take the run holds it; those that did not give it back.
int start_run(DosTask* task, DosSideRun* run, int workers) {
    run->refs = 1 + workers;
    const int took = dos_task_start(task, drain, run, workers, DosWorkerKind::OWN_FILES);
    pthread_mutex_lock(&g_side_lock);
    run->refs -= workers - took;
    pthread_mutex_unlock(&g_side_lock);
    return took;
}

// Waits for a run that workers took, and lets it go.
DosSideEnd finish_run(DosTask* task, DosSideRun* run, bool stop, bool (*poll)(), DosLeft what) {
    if (!wait_for_workers(task, run, stop, poll)) {
        pthread_mutex_lock(&g_side_lock);
        run->left = true;
        const size_t not_done = run->count - run->finished;
        pthread_mutex_unlock(&g_side_lock);
        dos_worker_abandon(task, what, not_done);
        release(run);
        return DosSideEnd::GAVE_UP;
    }
    // Back from the wait: the workers' writes are seen (dos/threads.h).
    const bool stopped = run->stop;
    release(run);
    return stopped ? DosSideEnd::STOPPED : DosSideEnd::DONE;
}

}  // namespace

DosSideEnd dos_side_run(void* jobs, size_t count, DosSideWork work, void (*dispose)(void* jobs),
                        bool (*poll)(), DosLeft what) {
    state.last_workers = 0;
    if (count == 0) return DosSideEnd::DONE;
    DosSideRun* run = new_run(jobs, count, work, dispose);
    const int took = start_run(&state.task, run, dos_side_workers());
    state.last_workers = took;
    if (took == 0) {
        for (size_t k = 0; k < count; k++) work(jobs, k, run);
        release(run);
        return DosSideEnd::DONE;
    }
    return finish_run(&state.task, run, false, poll, what);
}

int dos_side_begin(void* job, DosSideWork work, void (*dispose)(void* job)) {
    for (int id = 0; id < DOS_SIDE_BEGUN_MAX; id++) {
        Begun& b = state.begun[id];
        if (b.run != nullptr) continue;
        DosSideRun* run = new_run(job, 1, work, dispose);
        if (start_run(&b.task, run, 1) == 0) {
            release(run);
            return -1;
        }
        b.run = run;
        return id;
    }
    return -1;
}

DosSideEnd dos_side_end(int id, bool stop, bool (*poll)(), DosLeft what) {
    if (id < 0 || id >= DOS_SIDE_BEGUN_MAX || state.begun[id].run == nullptr)
        return DosSideEnd::GAVE_UP;
    Begun& b = state.begun[id];
    DosSideRun* run = b.run;
    b.run = nullptr;
    return finish_run(&b.task, run, stop, poll, what);
}

int dos_side_begun() {
    int n = 0;
    for (const Begun& b : state.begun) n += b.run != nullptr ? 1 : 0;
    return n;
}

bool dos_side_stopping(const DosSideRun* run) {
    return run != nullptr &&
           std::atomic_ref<bool>(const_cast<bool&>(run->stop)).load(std::memory_order_relaxed);
}

int dos_side_workers() {
    if (state.forced > 0) return state.forced;
    const unsigned cores = std::thread::hardware_concurrency();
    const int n = cores == 0 ? 1 : int(cores);
    return n < DOS_SIDE_MAX_WORKERS ? n : DOS_SIDE_MAX_WORKERS;
}

void dos_side_set_workers(int workers) {
    state.forced =
        workers < 0 ? 0 : (workers > DOS_SIDE_MAX_WORKERS ? DOS_SIDE_MAX_WORKERS : workers);
}

int dos_side_last_workers() {
    return state.last_workers;
}

void dos_side_reset() {
    // The jobs' owners let them go without ending them: their memory goes here.
    for (int id = 0; id < DOS_SIDE_BEGUN_MAX; id++) {
        if (state.begun[id].run == nullptr) continue;
        void* job = state.begun[id].run->jobs;
        void (*dispose)(void*) = state.begun[id].run->dispose;
        if (dos_side_end(id, true, nullptr, DosLeft::NOTHING) != DosSideEnd::GAVE_UP &&
            dispose != nullptr)
            dispose(job);
    }
    state = SideState{};
}
