/*
 * Runs the installed routine at most once: exiting is set first, so a nested program_exit goes
 * straight to std::exit.
 */
#include "base/exit.h"

#include <cstdlib>

namespace {

ExitRoutine exit_routine = nullptr;
bool exiting = false;

}  // namespace

void exit_install(ExitRoutine routine) {
    exit_routine = routine;
}

void program_exit(int code) {
    if (!exiting) {
        exiting = true;
        if (exit_routine != nullptr) exit_routine();
    }
    std::exit(code);
}
