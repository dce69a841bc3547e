// Jobs of the layers above done side by side on workers of the layer's pool (dos/threads.h):
// the archive reader's walks, one archive a job, and its listings read ahead of the scan.
//
// Contract:
// - dos_side_run(jobs, count, work, dispose, poll, what) hands the run to up to
//   dos_side_workers() workers with tables of descriptors of their own (they open files by
//   host path only), which take the jobs in order from a shared count and call
//   work(jobs, k, run) for each; it returns once every job was done or the run stopped.
//   When no worker can be had, the calling thread does the jobs itself, in order.
// - work runs on a worker under the rules of dos/threads.h: malloc only, no call into the
//   layer but those safe on any thread (dos/source_file.h, dos_side_stopping), no reporting.
//   It writes only the memory of the jobs (and what they point to), which the caller reads
//   after the run returned.
// - The wait gives way (dos/waits.h) to poll (the job's Esc), to the layer's wait poll and to
//   an end of the program. Asked to stop, dos_side_stopping(run) turns true, so that a job
//   ends early, and jobs not begun are never begun: the run returns DOS_SIDE_STOPPED.
//   Workers that do not come back within the grace of a stop (stuck in the kernel) are given
//   up on: the run returns DOS_SIDE_GAVE_UP, the jobs' memory is theirs from then on (the
//   last of them to come back calls dispose(jobs), on its thread, under the same rules), and
//   the caller never touches it again; dos_abandoned() counts them and `count` of `what`.
// - Otherwise the jobs' memory is the caller's again, and it disposes of it itself.
// - A single job may also be begun now and ended later while the caller goes on:
//   dos_side_begin(job, work, dispose) hands it to a worker of its own (under the same
//   rules) and returns its number, or -1 when DOS_SIDE_BEGUN_MAX are begun already or no
//   worker can be had (the caller then does the job itself). dos_side_end(id, stop, poll,
//   what) waits for it as a run is waited for (told to stop first when stop), with the same
//   ends. Every job begun is ended; dos_side_reset ends those left, stopped, and disposes of
//   them.
// - Tests: dos_inject_stall("side") blocks a worker before its next job.
#pragma once

#include <cstddef>

#include "dos/waits.h"

// As many as the bulk readers, whose workers a run takes (it never goes beside a bulk read).
inline constexpr int DOS_SIDE_MAX_WORKERS = 8;
inline constexpr int DOS_SIDE_BEGUN_MAX = 4;

struct DosSideRun;  // the run as the workers share it
using DosSideWork = void (*)(void* jobs, size_t k, const DosSideRun* run);

enum class DosSideEnd : unsigned char { DONE, STOPPED, GAVE_UP };

DosSideEnd dos_side_run(void* jobs, size_t count, DosSideWork work, void (*dispose)(void* jobs),
                        bool (*poll)(), DosLeft what);
int dos_side_begin(void* job, DosSideWork work, void (*dispose)(void* job));
DosSideEnd dos_side_end(int id, bool stop, bool (*poll)(), DosLeft what);
int dos_side_begun();  // jobs begun and not ended
// True once the run was asked to stop (safe on any thread; false for nullptr).
bool dos_side_stopping(const DosSideRun* run);
// Workers a run is handed to: up to DOS_SIDE_MAX_WORKERS, never more than the machine's
// cores; the tests' number when one is set.
int dos_side_workers();
// Tests: the number of workers (0 goes back to choosing), and the workers that took the
// last run (0: the calling thread did its jobs).
void dos_side_set_workers(int workers);
int dos_side_last_workers();
void dos_side_reset();
