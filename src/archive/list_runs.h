// Archive listings that run beside the scan, a few at a time.
//
// Contract:
// - list_runs_limit() is how many list programs may run at once; 1 (or less) means one at a
//   time through the capture file (archive_list). It starts at the number of cores, at most
//   LIST_RUNS_MAX; list_runs_set_limit changes it (tests, benchmarks), list_runs_reset puts
//   it back.
// - archive_list_begin starts the list program of law for the archive at archive_path with
//   the arguments archive_list gives it, never through a shell, detached, with an empty
//   input; its output (and errors) go to a new file of its own in the first working folder
//   (made exclusively, never through a link). Returns the run's number, or -1 when it
//   could not start that way (no working folder or file, no program, LIST_RUNS_MAX
//   running): the caller then lists the archive with archive_list.
// - archive_list_end waits for the run. While it waits it polls the progress, and Esc (or
//   an abort already asked for) stops every run. 0: the program ran and *listing is its
//   output at offset 0, valid until archive_list_free; 2: it was stopped; LIST_RUN_STALLED:
//   it wrote nothing for the stall time (settings().stall_seconds) and was ended with its
//   children, as archive_list ends such a program (run_stalled, runner.h).
// - archive_list_free stops the run when it still goes and removes its file. Every run
//   must be freed, on every path; list_runs_stop_all frees them all.
#pragma once

#include <cstdint>

#include "dos/dos.h"

inline constexpr int LIST_RUNS_MAX = 4;
inline constexpr int16_t LIST_RUN_STALLED = 3;
int list_runs_limit();
void list_runs_set_limit(int limit);

int archive_list_begin(int law, const char* archive_path);
int16_t archive_list_end(int run, DosHandle* listing);
void archive_list_free(int run);
int list_runs_active();  // runs begun and not freed
void list_runs_stop_all();

void list_runs_reset();  // frees every run, the limit back to its default (tests)
