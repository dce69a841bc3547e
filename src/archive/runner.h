// The program runner: the one place where ZEP starts another program.
//
// Contract:
// - run_program(mode, program, args) runs program (a DOS path or a bare name, looked up in
//   the current directory and then along PATH) with the argument strings of args (ended
//   by nullptr; args itself may be nullptr) and waits for it. Arguments go to the child
//   exactly as given, one string one argument, never through a shell: callers hand host
//   paths (run_host_path) for files.
// - Results: 0 the program ran (its exit code is not looked at), 1 no memory for the
//   screen copy (nothing ran), 2 the program could not be started (or, captured, there is
//   no capture file).
// - RUN_CAPTURED sends the child's standard output (and standard error) into the capture
//   file, which then holds exactly that output and is left at offset 0; its standard input
//   is empty (/dev/null), since nobody sees its questions. The other modes
//   hand the whole screen to the child and put it back afterwards.
// - The child runs in the host directory of the DOS current directory.
#pragma once

#include <cstdint>
#include <string>

#include "dos/dos.h"

using RunMode = int16_t;
inline constexpr RunMode RUN_PLAIN = 0;      // screen saved, cleared, restored at once
inline constexpr RunMode RUN_CAPTURED = 1;   // output into the capture file, screen untouched
inline constexpr RunMode RUN_SHOW_WAIT = 2;  // as plain, then a key before the screen returns
inline constexpr RunMode RUN_SHELL = 3;      // as plain, the saved screen rises into place

inline constexpr const char* RUN_WAIT_TEXT = "\nHit any key to return to ZEP...";

// stoppable: a captured program run while a job shows its progress ends when Esc stops the
// job (asked to end, killed two seconds later). Only for programs that change nothing (a
// lister, an extractor into a working directory, a compare program): a delete program is
// never stopped halfway through its archive.
int16_t run_program(RunMode mode, const char* program, const char* const* args,
                    bool stoppable = false);
// Exit code of the program the last run_program started (0..255), -1 when it did not start.
int run_exit_code();
// A stoppable captured program that shows no progress for settings().stall_seconds (its
// output does not grow, nor the files below the folder run_watch_folder names) is ended
// with its children as Esc ends it: run_program then returns 2, and run_stalled() is true
// until the next run.
bool run_stalled();
// The DOS path of a folder whose files a program writes (an extractor's folder), watched for
// growth by the next runs; nullptr or "" none.
void run_watch_folder(const char* dos_folder);
// True when a program whose output was at length bytes at tick since (dos_ticks) has
// shown no progress for the stall time at now; the caller keeps since and length.
bool run_no_progress(uint64_t length, uint64_t* last_length, uint32_t* since, uint32_t now);

// Host path of a DOS path for a child's argument; the text itself when it names no file
// or directory on a mapped drive (it is then passed as it is).
std::string run_host_path(const char* dos_path);

void runner_reset();  // the last exit code and the stop poll forgotten (tests)
