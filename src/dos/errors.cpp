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

int g_error_number = 0;
bool g_zero_text_set = false;
std::string g_zero_text;
std::map<std::string, Fault, std::less<>> g_faults;

void default_critical_handler(int) {
    critical_error_flag = 1;
}

void (*g_critical_handler)(int) = default_critical_handler;

}  // namespace

bool dos_errno_is_hardware(int e) {
    return e == EIO || e == ENXIO || e == ENODEV || e == ENOMEDIUM || e == ESTALE;
}

void dos_fail(int e) {
    g_error_number = e;
    if (dos_errno_is_hardware(e)) {
        critical_error_flag = 1;
        g_critical_handler(e);
    }
}

int dos_fault_take(const char* operation) {
    if (g_faults.empty()) return 0;
    auto it = g_faults.find(operation);
    if (it == g_faults.end()) return 0;
    int e = it->second.host_errno;
    if (--it->second.count <= 0) g_faults.erase(it);
    return e;
}

void dos_inject_fault(const char* operation, int host_errno, int count) {
    if (count <= 0) {
        g_faults.erase(operation);
        return;
    }
    g_faults[operation] = Fault{host_errno, count};
}

int dos_error_number() {
    return g_error_number;
}

void dos_set_error_number(int number) {
    g_error_number = number;
}

const char* dos_error_text(int number) {
    if (number == 0) return g_zero_text_set ? g_zero_text.c_str() : nullptr;
    if (number < 0) return nullptr;
    if (number == DOS_ERR_LINK) return "Is a symbolic link";
    return strerrordesc_np(number);  // nullptr for numbers the host does not know
}

void dos_set_error_zero_text(const char* text) {
    g_zero_text_set = text != nullptr;
    g_zero_text = text ? text : "";
}

void dos_report_error(const char* message) {
    std::string line = message ? message : "";
    const char* text = dos_error_text(g_error_number);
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
    g_critical_handler = handler ? handler : default_critical_handler;
}

void dos_errors_reset() {
    g_error_number = 0;
    g_zero_text_set = false;
    g_zero_text.clear();
    g_faults.clear();
    g_critical_handler = default_critical_handler;
    critical_error_flag = 0;
}
