#include "dos/streams.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

// Streams opened on the print spooler, so dos_fclose knows to pclose them.
constexpr int MAX_PIPES = 4;
FILE* pipes[MAX_PIPES] = {};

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
            while (slot < MAX_PIPES && pipes[slot]) ++slot;
            if (!lp || slot == MAX_PIPES) {
                dos_set_error_number(ENODEV);
                return nullptr;
            }
            // Fixed program path, no shell words from the user.
            FILE* f = popen(lp, "w");
            if (!f) {
                dos_set_error_number(errno);
                return nullptr;
            }
            pipes[slot] = f;
            return f;
        }
        dos_set_error_number(ENODEV);
        return nullptr;
    }
    std::string host;
    if (dos_host_path(path, &host) != 0) return nullptr;
    // As DOS does, a read-only file is never opened for writing, whoever runs ZEP.
    int attr = dos_get_attr(path);
    if (attr >= 0 && (attr & DOS_ATTR_READONLY) && mode[0] != 'r') {
        dos_set_error_number(EACCES);
        return nullptr;
    }
    FILE* f = std::fopen(host.c_str(), mode);
    if (!f) dos_set_error_number(errno);
    return f;
}

int dos_fclose(FILE* stream) {
    for (FILE*& p : pipes) {
        if (p == stream) {
            p = nullptr;
            int status = pclose(stream);
            return (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) ? 0 : EOF;
        }
    }
    return std::fclose(stream);
}
