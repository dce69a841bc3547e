#include "dos/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>

#include "dos/dos.h"
#include "dos/dos_internal.h"

namespace {

// The device named by a DOS path: its last component without extension, upper-cased.
std::string device_name(const char* path) {
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
    std::string name;
    for (const char* p = base; *p && *p != '.'; ++p)
        name += static_cast<char>(*p >= 'a' && *p <= 'z' ? *p - 32 : *p);
    return name;
}

// The stream of an injected "fwrite" fault: it opens, and every write fails with the
// fault's errno, as on a disk that fills up or goes away.
ssize_t failing_write(void* cookie, const char*, size_t) {
    errno = int(reinterpret_cast<intptr_t>(cookie));
    return -1;
}

FILE* failing_stream(int host_errno, const char* mode) {
    cookie_io_functions_t io{};
    io.write = failing_write;
    return fopencookie(reinterpret_cast<void*>(intptr_t(host_errno)), mode, io);
}

bool is_printer(const std::string& dev) {
    return dev == "PRN" || dev == "LPT1";
}

// Streams opened on the print spooler, with the spooler's process, so dos_fclose knows
// to wait for it.
constexpr int MAX_PIPES = 4;
struct SpoolPipe {
    FILE* stream;
    pid_t pid;
};
// The module's state: the spool pipes open now (each is closed by the call that ends it).
struct StreamsState {
    SpoolPipe pipes[MAX_PIPES] = {};
};
StreamsState state;

// Starts the spooler with its standard input on a pipe, directly (no shell), and gives the
// pipe's writing end as a stream. nullptr with errno set.
FILE* start_spooler(const char* lp, pid_t* pid) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return nullptr;
    *pid = fork();
    if (*pid < 0) {
        int e = errno;
        close(fds[0]);
        close(fds[1]);
        errno = e;
        return nullptr;
    }
    if (*pid == 0) {
        // The spooler's own words ("request id is ...") must not land on the screen.
        int null_fd = open("/dev/null", O_WRONLY);
        dup2(fds[0], 0);
        if (null_fd >= 0) {
            dup2(null_fd, 1);
            dup2(null_fd, 2);
        }
        signal(SIGPIPE, SIG_DFL);
        char* const argv[] = {const_cast<char*>(lp), nullptr};
        execv(lp, argv);
        _exit(127);
    }
    close(fds[0]);
    FILE* f = fdopen(fds[1], "w");
    if (f == nullptr) {
        int e = errno;
        close(fds[1]);
        waitpid(*pid, nullptr, 0);
        errno = e;
    }
    return f;
}

const char* find_lp() {
    static const char* const places[] = {"/usr/bin/lp", "/bin/lp", "/usr/local/bin/lp"};
    for (const char* p : places)
        if (access(p, X_OK) == 0) return p;
    return nullptr;
}

}  // namespace

int dos_is_device(const char* path) {
    static const char* const devices[] = {"NUL", "PRN",  "LPT1", "LPT2", "LPT3", "CON",
                                          "AUX", "COM1", "COM2", "COM3", "COM4"};
    std::string dev = device_name(path);
    for (const char* d : devices)
        if (dev == d) return 1;
    return 0;
}

FILE* dos_fopen(const char* path, const char* mode) {
    if (int f = dos_fault_take("fopen")) {
        dos_set_error_number(f);
        return nullptr;
    }
    if (int f = dos_fault_take("fwrite")) return failing_stream(f, mode);
    std::string dev = device_name(path);
    if (dos_is_device(path)) {
        if (dev == "NUL") return std::fopen("/dev/null", mode);
        if (is_printer(dev)) {
            const char* lp = find_lp();
            int slot = 0;
            while (slot < MAX_PIPES && state.pipes[slot].stream) ++slot;
            if (!lp || slot == MAX_PIPES) {
                dos_set_error_number(ENODEV);
                return nullptr;
            }
            pid_t pid = -1;
            FILE* f = start_spooler(lp, &pid);
            if (!f) {
                dos_set_error_number(errno);
                return nullptr;
            }
            state.pipes[slot] = SpoolPipe{f, pid};
            return f;
        }
        dos_set_error_number(ENODEV);
        return nullptr;
    }
    if (mode[0] != 'w' && mode[0] != 'a') {
        dos_set_error_number(EINVAL);
        return nullptr;
    }
    // Through the layer's own open: no link is followed, no pipe waited on, no read-only
    // file written, whoever runs ZEP.
    int fd = dos_open_stream_fd(path, mode[0] == 'a');
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, mode);
    if (!f) {
        dos_set_error_number(errno);
        close(fd);
    }
    return f;
}

FILE* dos_host_fopen(const char* host_path, const char* mode) {
    if (int f = dos_fault_take("fopen")) {
        dos_set_error_number(f);
        return nullptr;
    }
    if (int f = dos_fault_take("fwrite")) return failing_stream(f, mode);
    if (host_path[0] != '/' || (mode[0] != 'w' && mode[0] != 'a')) {
        dos_set_error_number(EINVAL);
        return nullptr;
    }
    const bool append = mode[0] == 'a';
    // O_NOFOLLOW: the last component is never a link; O_NONBLOCK: no waiting on a pipe,
    // which the check after the open refuses. Truncated only once it is known regular.
    int fd = open(
        host_path,
        O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (append ? O_APPEND : 0), 0666);
    if (fd < 0) {
        dos_fail(errno == ELOOP || errno == ENXIO || errno == ENODEV ? EACCES : errno);
        return nullptr;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (!append && ftruncate(fd, 0) != 0)) {
        int e = S_ISDIR(st.st_mode) ? EISDIR : S_ISREG(st.st_mode) ? errno : EACCES;
        close(fd);
        dos_fail(e);
        return nullptr;
    }
    std::string folder = host_path;
    folder.erase(std::max<size_t>(folder.rfind('/'), 1));
    dos_cache_invalidate(folder);  // the DOS view of the folder sees the new file
    FILE* f = fdopen(fd, mode);
    if (!f) {
        dos_set_error_number(errno);
        close(fd);
    }
    return f;
}

int dos_fclose(FILE* stream) {
    for (SpoolPipe& p : state.pipes) {
        if (p.stream == stream) {
            p.stream = nullptr;
            bool written = std::fclose(stream) == 0;
            int status = 0;
            while (waitpid(p.pid, &status, 0) < 0 && errno == EINTR) {
            }
            return (written && WIFEXITED(status) && WEXITSTATUS(status) == 0) ? 0 : EOF;
        }
    }
    return std::fclose(stream);
}
