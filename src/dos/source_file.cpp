// Files read by host path on any thread (contract in source_file.h): plain system calls on
// a descriptor of the calling thread's table, nothing of the layer's state.
#include "dos/source_file.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "dos/dos_internal.h"

namespace {

// Every call on a source's descriptor is made in the three source_* frames below, which
// scripts/tsan.supp names: on a worker with a table of its own, its numbers stand for other
// files than the same numbers in the program's table.

// Closes fd keeping errno.
void source_close_fd(int fd) {
    const int e = errno;
    close(fd);
    errno = e;
}

int source_open_fd(const char* host_path, DosSourceFile* out) {
    // The host path of a DOS path holds no link anywhere (the drive roots are canonical and
    // the DOS view hides links): a link in any component is refused as the file opens.
    open_how how{};
    how.flags = uint64_t(O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    how.resolve = RESOLVE_NO_SYMLINKS;
    int fd = static_cast<int>(syscall(SYS_openat2, AT_FDCWD, host_path, &how, sizeof how));
    if (fd < 0 && (errno == ENOSYS || errno == EPERM))  // an older kernel, or filtered
        fd = open(host_path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // ELOOP: a link; ENXIO: a pipe without writer or a socket; ENODEV: a device.
        if (errno == ELOOP) return DOS_ERR_LINK;
        if (errno == ENXIO || errno == ENODEV || errno == EOPNOTSUPP) return EACCES;
        return errno;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        const int e = errno;
        source_close_fd(fd);
        return e;
    }
    if (!S_ISREG(st.st_mode)) {
        source_close_fd(fd);
        return S_ISDIR(st.st_mode) ? EISDIR : EACCES;
    }
    if (fd < 3) {  // never a standard descriptor
        const int high = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        const int e = errno;
        source_close_fd(fd);
        if (high < 0) return e;
        fd = high;
    }
    (void)fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    out->fd = fd;
    out->length = uint64_t(st.st_size);
    return 0;
}

int64_t source_read_at(int fd, void* buf, size_t size, uint64_t offset) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = pread(fd, static_cast<char*>(buf) + got, size - got, off_t(offset + got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        got += size_t(n);
    }
    return int64_t(got);
}

}  // namespace

int dos_source_open(const char* host_path, DosSourceFile* out) {
    *out = DosSourceFile{};
    return source_open_fd(host_path, out);
}

int64_t dos_source_read(const DosSourceFile& f, void* buf, size_t size, uint64_t offset) {
    return source_read_at(f.fd, buf, size, offset);
}

void dos_source_close(DosSourceFile* f) {
    if (f->fd >= 0) source_close_fd(f->fd);
    *f = DosSourceFile{};
}

int64_t dos_source_size(const char* host_path) {
    struct stat st;
    if (lstat(host_path, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return int64_t(st.st_size);
}

void dos_source_report(const int* errors, size_t count) {
    int first = 0;
    for (size_t i = 0; i < count; i++) {
        if (errors[i] == 0) continue;
        if (dos_errno_is_hardware(errors[i])) {
            dos_fail(errors[i]);
            return;
        }
        if (first == 0) first = errors[i];
    }
    if (first != 0) dos_fail(first);
}
