#include "base/exit.h"

#include <cstdlib>

namespace {

// The module's state; exit_reset assigns a fresh one.
struct ExitState {
    ExitRoutine exit_routine = nullptr;
    bool exiting = false;  // the routine has begun
};
ExitState state;

}  // namespace

void exit_install(ExitRoutine routine) {
    state.exit_routine = routine;
}

void program_exit(int code) {
    if (!state.exiting) {
        state.exiting = true;
        if (state.exit_routine != nullptr) state.exit_routine();
    }
    std::exit(code);
}

void exit_reset() {
    state = ExitState{};
}
