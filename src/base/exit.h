// The one way out of the process.
//
// Start-up installs its exit routine (exit_cleanup) with exit_install before anything can
// fail. program_exit runs that routine once, while every object of static storage still
// lives, and only then ends the process with std::exit (output streams flushed, static
// destructors run). Nothing else is registered with atexit, so no teardown depends on the
// order of registration. Every way out of ZEP comes here: the end of the main driver, the
// fatal start-up messages, usage errors, a failed store file, a message box or key wanted
// in an unattended run, and SIGTERM or SIGHUP noticed at a key wait. A second call (from
// inside the routine) ends the process at once with its own code.
#pragma once

using ExitRoutine = void (*)();

void exit_install(ExitRoutine routine);  // nullptr: none (tests)
// Does not return.
[[noreturn]] void program_exit(int code);
// No routine, not exiting (tests).
void exit_reset();
