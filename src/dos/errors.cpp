// Error numbers, their texts, the critical-error flag, injected faults and stalls.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "dos/dos_internal.h"

// Keeps the last error number and turns it into text. dos_fail stores the number and, for hardware
// errors, raises the flag and then calls the installed handler. Injected faults wait under an
// operation name until dos_fault_take hands one out; taking one records nothing, so the caller
// must pass it to dos_fail itself.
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

// Stalls (dos_inject_stall): workers take them, so the state is plain data reached through
// std::atomic_ref on their side, constant-initialised and never assigned: a worker may
// still be blocked on its pipe. Each release closes the pipe's write end, so that every
// worker blocked on it reads its end; the read ends are never closed (a worker may be about
// to read one), which costs a test one descriptor per release.
constexpr int STALL_POINTS = 5;
struct StallState {
    int armed[STALL_POINTS] = {};  // stalls left to take, by point
    int blocked = 0;               // workers in a stall now
    int read_fd = -1;              // the pipe of the stalls armed since the last release
    int write_fd = -1;             // the layer's thread only
};
constinit StallState stalls;

int stall_index(const char* point) {
    static constexpr const char* NAMES[STALL_POINTS] = {"ahead", "count", "bulk", "stat", "side"};
    for (int i = 0; i < STALL_POINTS; i++) {
        if (std::strcmp(point, NAMES[i]) == 0) return i;
    }
    return -1;
}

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

void dos_inject_stall(const char* point, int count) {
    const int i = point != nullptr ? stall_index(point) : -1;
    if (i < 0 || count <= 0) return;
    if (stalls.write_fd < 0) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        std::atomic_ref<int>(stalls.read_fd).store(fds[0], std::memory_order_release);
        stalls.write_fd = fds[1];
    }
    std::atomic_ref<int>(stalls.armed[i]).fetch_add(count, std::memory_order_acq_rel);
}

void dos_release_stalls() {
    for (int& armed : stalls.armed) std::atomic_ref<int>(armed).store(0, std::memory_order_release);
    if (stalls.write_fd >= 0) close(stalls.write_fd);
    stalls.write_fd = -1;
}

int dos_stalled_workers() {
    return std::atomic_ref<int>(stalls.blocked).load(std::memory_order_acquire);
}

int dos_stall_take(DosStall point) {
    std::atomic_ref<int> armed(stalls.armed[int(point)]);
    int n = armed.load(std::memory_order_acquire);
    while (n > 0 && !armed.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel)) {
    }
    if (n <= 0) return -1;
    std::atomic_ref<int>(stalls.blocked).fetch_add(1, std::memory_order_acq_rel);
    return std::atomic_ref<int>(stalls.read_fd).load(std::memory_order_acquire);
}

void dos_stall_block(int read_fd) {
    const int e = errno;
    char c;
    while (read(read_fd, &c, 1) < 0 && errno == EINTR) {
    }
    errno = e;
}

void dos_stall_path(int read_fd, char path[DOS_STALL_PATH_SIZE]) {
    std::snprintf(path, DOS_STALL_PATH_SIZE, "/proc/self/fd/%d", read_fd);
}

void dos_stall_done() {
    std::atomic_ref<int>(stalls.blocked).fetch_sub(1, std::memory_order_acq_rel);
}

void dos_stall_reopen(DosStall point, void (*close_fd)(int fd)) {
    const int pipe_fd = dos_stall_take(point);
    if (pipe_fd < 0) return;
    char path[DOS_STALL_PATH_SIZE];
    dos_stall_path(pipe_fd, path);
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        (void)fcntl(fd, F_SETFL, 0);
        dos_stall_block(fd);
        close_fd(fd);
    }
    dos_stall_done();
}

void dos_stall_point(DosStall point) {
    const int fd = dos_stall_take(point);
    if (fd < 0) return;
    dos_stall_block(fd);
    dos_stall_done();
}

void dos_errors_reset() {
    state = ErrorsState{};
    critical_error_flag = 0;
    dos_release_stalls();
}
