// Critical-error and Ctrl-Break handling.
#include "winlib/interrupts.h"

#include "dos/dos.h"

namespace {

// The module's state; interrupts_reset assigns a fresh one.
struct InterruptsState {
    int kept_error = 0;  // the error number of the last critical error
};
InterruptsState state;

}  // namespace

void interrupts_install() {
    dos_set_break_check(false);
    dos_install_signal_handlers();
    dos_set_critical_handler(interrupts_critical_error);
}

void interrupts_critical_error(int error_number) {
    state.kept_error = error_number;
    critical_error_flag = 1;
}

int interrupts_last_critical_error() {
    return state.kept_error;
}

void interrupts_reset() {
    dos_set_critical_handler(nullptr);
    state = InterruptsState{};
}
