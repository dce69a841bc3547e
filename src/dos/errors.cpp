// Error numbers, their texts, the critical-error flag and injected faults.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>

#include "dos/dos_internal.h"

int16_t critical_error_flag = 0;

namespace {

struct Fault {
    int host_errno = 0;
    int count = 0;
};

void default_critical_handler(int) {
    critical_error_flag = 1;
}

// The module's state; dos_errors_reset assigns a fresh one (critical_error_flag is shared
// by name).
struct ErrorsState {
    int error_number = 0;
    bool zero_text_set = false;
    std::string zero_text;
    std::map<std::string, Fault, std::less<>> faults;
    void (*critical_handler)(int) = default_critical_handler;
};
ErrorsState state;

}  // namespace

bool dos_errno_is_hardware(int e) {
    return e == EIO || e == ENXIO || e == ENODEV || e == ENOMEDIUM || e == ESTALE;
}

void dos_fail(int e) {
    state.error_number = e;
    if (dos_errno_is_hardware(e)) {
        critical_error_flag = 1;
        state.critical_handler(e);
    }
}

int dos_fault_take(const char* operation) {
    if (state.faults.empty()) return 0;
    auto it = state.faults.find(operation);
    if (it == state.faults.end()) return 0;
    int e = it->second.host_errno;
    if (--it->second.count <= 0) state.faults.erase(it);
    return e;
}

void dos_inject_fault(const char* operation, int host_errno, int count) {
    if (count <= 0) {
        state.faults.erase(operation);
        return;
    }
    state.faults[operation] = Fault{host_errno, count};
}

int dos_error_number() {
    return state.error_number;
}

void dos_set_error_number(int number) {
    state.error_number = number;
}

const char* dos_error_text(int number) {
    if (number == 0) return state.zero_text_set ? state.zero_text.c_str() : nullptr;
    if (number < 0) return nullptr;
    if (number == DOS_ERR_LINK) return "Is a symbolic link";
    return strerrordesc_np(number);  // nullptr for numbers the host does not know
}

void dos_set_error_zero_text(const char* text) {
    state.zero_text_set = text != nullptr;
    state.zero_text = text ? text : "";
}

void dos_report_error(const char* message) {
    std::string line = message ? message : "";
    const char* text = dos_error_text(state.error_number);
    if (text) {
        line += ": ";
        line += text;
    }
    line += '\n';
    int fd = dos_handle_fd(DOS_STDERR);
    if (fd < 0) fd = STDERR_FILENO;
    ssize_t r = write(fd, line.data(), line.size());
    (void)r;
}

void dos_set_critical_handler(void (*handler)(int error_number)) {
    state.critical_handler = handler ? handler : default_critical_handler;
}

void dos_errors_reset() {
    state = ErrorsState{};
    critical_error_flag = 0;
}
