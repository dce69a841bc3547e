// The DOS layer's one pool of worker threads, shared by the bulk reads (bulk_read), the
// listings read ahead of a walk (read_ahead), the count beside a scan (tree_count), the
// stats of a big folder's entries (dir_cache) and the jobs of the layers above done side by
// side (side_jobs: the archive reader's walks).
//
// Contract:
// - A worker is started when a task wants one and no parked worker of its kind is free, up
//   to DOS_POOL_WORKERS in all, with a small stack (DOS_POOL_STACK_BYTES: a limit on the
//   address space must not stop ZEP). It then lives until the process ends, parked while it
//   has no task; nothing is ever joined or destroyed.
// - Two kinds, fixed at a worker's start:
//   SHARED_FILES workers use the process's table of descriptors: they may use descriptors
//   the layer's thread opened (a parent folder, a drive's root).
//   OWN_FILES workers get a table of their own, with their copies of the program's
//   descriptors closed at once: opening and closing many files on several threads of one
//   table would make them queue for its lock, what they open takes no descriptor of the
//   program's table (nor its room under the limit), and no copy of a program's file stays
//   open there after the program closes it. They open files by path only.
// - dos_task_start(task, fn, arg, workers, kind) hands the task to up to `workers` workers
//   of the kind and returns how many took it: each runs fn(arg) once. 0 when none could be
//   had; the caller then does the work itself or goes without.
// - dos_task_wait(task, ms) returns true once every worker that took the task has come back
//   from fn; false when ms milliseconds passed first (ms < 0: no limit). It returns at once
//   for a task never started, already waited for or abandoned. The layer's thread waits
//   through dos/waits.h, which never waits without end.
// - dos_task_abandon(task) leaves the workers still in the task to it (a worker stuck in a
//   system call on a filesystem that no longer answers): each goes on with fn(arg) on a task
//   of its own and is parked again once it comes back, and the task counts as waited for,
//   so that it may be started again. It returns how many workers were left. What such a
//   worker still uses (the task's argument and all it reaches) must stay until it comes back:
//   the module owns that memory together with the worker (a count of references both
//   hold, the last one out gives it back) or leaves it to the process.
//
// The hand-off rule. Only the layer's own thread (the one that calls the DOS layer) starts
// tasks and waits for them, and it starts a task again only after a wait returned true. A
// task passes between threads under the pool's lock only: whatever the starting thread
// wrote before dos_task_start is seen by every worker that takes it, and whatever a worker
// wrote before it came back from fn is seen by the thread once dos_task_wait returned true.
// While the task runs, the two sides share only what the task's own lock or atomics guard;
// a task that runs until told to stop is told through them, and the starting thread then
// waits. So a task's memory (its jobs, slabs, counters) may be freed after the wait, and
// not before; after an abandon only by the last of those who hold it.
//
// What a task may do on a worker:
// - No operator new (nor anything that may call it): a failed allocation would run the
//   new-handler, the program's way out, beside the layer's thread. malloc only, and a want
//   of memory goes back to the layer's thread as a result (ENOMEM), which takes the way out.
// - No thread-local object with a destructor: registering it allocates, and ends the process
//   when it cannot. Plain thread-local pointers are fine.
// - No call into the rest of the layer but the ones marked safe on any thread, no DOS error
//   number or critical-error flag, no reporting, no way out of the process.
// - It holds descriptors within the bounds its module sets, and closes what it opens.
#pragma once

#include <cstddef>

// Bulk readers (14: a disk the page cache cannot answer serves more requests at once), read-
// ahead (3), tree count (1), a listing's stats (3); side jobs of the
// bulk readers' kind: a run (8) never while a bulk read goes, so it takes parked bulk
// readers, and up to 4 begun beside the scan, when no bulk read goes either.
inline constexpr int DOS_POOL_WORKERS = 24;
inline constexpr size_t DOS_POOL_STACK_BYTES = 512 * 1024;

enum class DosWorkerKind : unsigned char { SHARED_FILES, OWN_FILES };

// Plain data in the starting module's own storage; the pool's lock guards it.
struct DosTask {
    void (*fn)(void*) = nullptr;
    void* arg = nullptr;
    int running = 0;  // workers that took it and have not come back
};

int dos_task_start(DosTask* task, void (*fn)(void*), void* arg, int workers, DosWorkerKind kind);
bool dos_task_wait(DosTask* task, int ms);
int dos_task_abandon(DosTask* task);

// Tests: workers started since the process began, of either kind; and workers abandoned
// that have not come back yet.
int dos_pool_workers();
int dos_pool_abandoned_out();
