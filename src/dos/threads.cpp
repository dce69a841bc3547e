// The pool of worker threads (contract and hand-off rule in threads.h).
//
// Everything is plain data in static storage, with the pthread initialisers: nothing is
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
};

pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t g_returned = PTHREAD_COND_INITIALIZER;  // a task's last worker came back
// Under g_lock, but for the slots past g_started, which the layer's thread fills in alone
// before it starts a worker there.
Worker g_workers[DOS_POOL_WORKERS];
int g_started = 0;

void* worker_main(void* p) {
    auto* self = static_cast<Worker*>(p);
    if (self->kind == DosWorkerKind::OWN_FILES && unshare(CLONE_FILES) == 0)
        (void)close_range(3, ~0u, 0);
    pthread_mutex_lock(&g_lock);
    for (;;) {
        while (self->task == nullptr) pthread_cond_wait(&self->wake, &g_lock);
        DosTask* task = self->task;
        pthread_mutex_unlock(&g_lock);
        task->fn(task->arg);
        pthread_mutex_lock(&g_lock);
        self->task = nullptr;
        if (--task->running == 0) pthread_cond_broadcast(&g_returned);
    }
}

// Starts a worker of the kind in the next free slot with the task already handed to it,
// the task counting it already (lock not held: the new thread does not wait for the lock
// while the others are made). Only the layer's thread starts workers, so the slot stays
// free until g_started counts it.
bool start_worker(DosTask* task, DosWorkerKind kind) {
    pthread_mutex_lock(&g_lock);
    const int slot = g_started;
    pthread_mutex_unlock(&g_lock);
    if (slot == DOS_POOL_WORKERS) return false;
    Worker& w = g_workers[slot];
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
    pthread_mutex_lock(&g_lock);
    g_started++;
    pthread_mutex_unlock(&g_lock);
    return true;
}

}  // namespace

int dos_task_start(DosTask* task, void (*fn)(void*), void* arg, int workers, DosWorkerKind kind) {
    pthread_mutex_lock(&g_lock);
    task->fn = fn;
    task->arg = arg;
    task->running = 0;
    for (int i = 0; i < g_started && task->running < workers; i++) {
        Worker& w = g_workers[i];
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
    pthread_mutex_unlock(&g_lock);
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
        pthread_mutex_lock(&g_lock);
        task->running -= missing;
        if (task->running == 0) pthread_cond_broadcast(&g_returned);
        pthread_mutex_unlock(&g_lock);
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
    pthread_mutex_lock(&g_lock);
    while (task->running > 0) {
        if (ms < 0) {
            pthread_cond_wait(&g_returned, &g_lock);
        } else if (pthread_cond_clockwait(&g_returned, &g_lock, CLOCK_MONOTONIC, &until) ==
                   ETIMEDOUT) {
            break;
        }
    }
    const bool done = task->running == 0;
    pthread_mutex_unlock(&g_lock);
    return done;
}

int dos_pool_workers() {
    pthread_mutex_lock(&g_lock);
    const int n = g_started;
    pthread_mutex_unlock(&g_lock);
    return n;
}
