// Critical-error and Ctrl-Break handling.
#include "winlib/interrupts.h"

#include "dos/dos.h"

namespace {

// Holds the latest error; a newer one overwrites it.
int kept_error = 0;

}  // namespace

void interrupts_install() {
    dos_set_break_check(false);
    dos_install_signal_handlers();
    dos_set_critical_handler(interrupts_critical_error);
}

void interrupts_critical_error(int error_number) {
    kept_error = error_number;
    critical_error_flag = 1;
}

int interrupts_last_critical_error() {
    return kept_error;
}

// Leaves critical_error_flag, the break setting and the signal handlers as they are.
void interrupts_reset() {
    dos_set_critical_handler(nullptr);
    kept_error = 0;
}
