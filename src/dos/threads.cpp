// The pool of worker threads (contract and hand-off rule in threads.h).
//
// The state is plain data in static storage, with the pthread initialisers: nothing is
// allocated, before main or after, and nothing is destroyed at exit while a parked worker
// still waits on it. Each worker waits on a condition of its own, so a task wakes exactly
// the workers it was handed to and the others stay parked.
#include "dos/threads.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace {

struct Worker {
    pthread_cond_t wake;  // the worker waits here for a task
    DosTask* task;        // handed over; nullptr while parked
    DosWorkerKind kind;
    // The worker's own copy of a task abandoned while it runs (dos_task_abandon): `task`
    // points here until it comes back.
    DosTask orphan;
};

// The pool's state. Constant-initialised plain data, never reset or destroyed: parked
// workers wait on it until the process ends. The lock guards all of it, but for the slots
// past `started`, which the layer's thread fills in alone before it starts a worker there.
struct PoolState {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t returned = PTHREAD_COND_INITIALIZER;  // a task's last worker came back
    Worker workers[DOS_POOL_WORKERS] = {};
    int started = 0;
    int abandoned_out = 0;  // workers on an orphan task
};
constinit PoolState pool;

void* worker_main(void* p) {
    auto* self = static_cast<Worker*>(p);
    if (self->kind == DosWorkerKind::OWN_FILES && unshare(CLONE_FILES) == 0)
        (void)close_range(3, ~0u, 0);
    pthread_mutex_lock(&pool.lock);
    for (;;) {
        while (self->task == nullptr) pthread_cond_wait(&self->wake, &pool.lock);
        // Read under the lock: once the task is abandoned its owner may start it again.
        void (*const fn)(void*) = self->task->fn;
        void* const arg = self->task->arg;
        pthread_mutex_unlock(&pool.lock);
        fn(arg);
        pthread_mutex_lock(&pool.lock);
        DosTask* task = self->task;  // the orphan, when the task was abandoned meanwhile
        self->task = nullptr;
        if (task == &self->orphan) pool.abandoned_out--;
        if (--task->running == 0) pthread_cond_broadcast(&pool.returned);
    }
}

// Starts a worker of the kind in the next free slot with the task already handed to it,
// the task counting it already (lock not held: the new thread does not wait for the lock
// while the others are made). Only the layer's thread starts workers, so the slot stays
// free until pool.started counts it.
bool start_worker(DosTask* task, DosWorkerKind kind) {
    pthread_mutex_lock(&pool.lock);
    const int slot = pool.started;
    pthread_mutex_unlock(&pool.lock);
    if (slot == DOS_POOL_WORKERS) return false;
    Worker& w = pool.workers[slot];
    if (pthread_cond_init(&w.wake, nullptr) != 0) return false;
    w.task = task;
    w.kind = kind;
    pthread_attr_t attr;
    bool started = pthread_attr_init(&attr) == 0;
    if (started) {
        (void)pthread_attr_setstacksize(&attr, DOS_POOL_STACK_BYTES);
        (void)pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        pthread_t id;
        started = pthread_create(&id, &attr, worker_main, &w) == 0;
        pthread_attr_destroy(&attr);
    }
    if (!started) {
        w.task = nullptr;
        pthread_cond_destroy(&w.wake);
        return false;
    }
    pthread_mutex_lock(&pool.lock);
    pool.started++;
    pthread_mutex_unlock(&pool.lock);
    return true;
}

}  // namespace

int dos_task_start(DosTask* task, void (*fn)(void*), void* arg, int workers, DosWorkerKind kind) {
    pthread_mutex_lock(&pool.lock);
    task->fn = fn;
    task->arg = arg;
    task->running = 0;
    for (int i = 0; i < pool.started && task->running < workers; i++) {
        Worker& w = pool.workers[i];
        if (w.kind != kind || w.task != nullptr) continue;
        w.task = task;
        task->running++;
        pthread_cond_signal(&w.wake);
    }
    int took = task->running;
    // New workers are counted before they start, so that one that comes back at once
    // cannot end the task early; the count of those that could not be made is given back.
    const int wanted = workers > took ? workers - took : 0;
    task->running += wanted;
    pthread_mutex_unlock(&pool.lock);
    int missing = 0;
    for (int i = 0; i < wanted; i++) {
        if (start_worker(task, kind)) {
            took++;
        } else {
            missing = wanted - i;
            break;
        }
    }
    if (missing > 0) {
        pthread_mutex_lock(&pool.lock);
        task->running -= missing;
        if (task->running == 0) pthread_cond_broadcast(&pool.returned);
        pthread_mutex_unlock(&pool.lock);
    }
    return took;
}

bool dos_task_wait(DosTask* task, int ms) {
    timespec until{};
    if (ms >= 0) {
        clock_gettime(CLOCK_MONOTONIC, &until);
        until.tv_sec += ms / 1000;
        until.tv_nsec += long(ms % 1000) * 1000000;
        if (until.tv_nsec >= 1000000000) {
            until.tv_sec++;
            until.tv_nsec -= 1000000000;
        }
    }
    pthread_mutex_lock(&pool.lock);
    while (task->running > 0) {
        if (ms < 0) {
            pthread_cond_wait(&pool.returned, &pool.lock);
        } else if (pthread_cond_clockwait(&pool.returned, &pool.lock, CLOCK_MONOTONIC, &until) ==
                   ETIMEDOUT) {
            break;
        }
    }
    const bool done = task->running == 0;
    pthread_mutex_unlock(&pool.lock);
    return done;
}

int dos_task_abandon(DosTask* task) {
    pthread_mutex_lock(&pool.lock);
    int left = 0;
    for (int i = 0; i < pool.started; i++) {
        Worker& w = pool.workers[i];
        if (w.task != task) continue;
        // Also a worker not yet woken: it runs the same fn(arg) from its orphan.
        w.orphan = DosTask{task->fn, task->arg, 1};
        w.task = &w.orphan;
        left++;
    }
    pool.abandoned_out += left;
    task->running = 0;
    pthread_mutex_unlock(&pool.lock);
    return left;
}

int dos_pool_abandoned_out() {
    pthread_mutex_lock(&pool.lock);
    const int n = pool.abandoned_out;
    pthread_mutex_unlock(&pool.lock);
    return n;
}

int dos_pool_workers() {
    pthread_mutex_lock(&pool.lock);
    const int n = pool.started;
    pthread_mutex_unlock(&pool.lock);
    return n;
}
