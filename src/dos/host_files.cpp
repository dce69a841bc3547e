// Files named by host path: what ZEP writes for Linux scripts (the JSON list of /lj=).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "dos/dos_internal.h"

int dos_host_write_file(const char* host_path, const void* data, size_t size) {
    if (int f = dos_fault_take("create")) {
        dos_fail(f);
        return -1;
    }
    // No link is followed and nothing but a regular file is written (a pipe is not waited
    // for: O_NONBLOCK, then refused).
    int fd = open(host_path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        dos_fail(errno == ELOOP ? EPERM : errno);
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int e = S_ISDIR(st.st_mode) ? EISDIR : EPERM;
        close(fd);
        dos_fail(e);
        return -1;
    }
    if (ftruncate(fd, 0) != 0) {
        int e = errno;
        close(fd);
        dos_fail(e);
        return -1;
    }
    const char* p = static_cast<const char*>(data);
    size_t left = size;
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int e = n < 0 ? errno : ENOSPC;
            close(fd);
            dos_fail(e);
            return -1;
        }
        p += n;
        left -= size_t(n);
    }
    if (close(fd) != 0) {
        dos_fail(errno);
        return -1;
    }
    return 0;
}

int dos_host_check_writable(const char* host_path) {
    struct stat st;
    if (lstat(host_path, &st) == 0) {
        if (S_ISREG(st.st_mode)) return access(host_path, W_OK) == 0 ? 0 : (dos_fail(errno), -1);
        dos_fail(S_ISDIR(st.st_mode) ? EISDIR : EPERM);
        return -1;
    }
    if (errno != ENOENT) {
        dos_fail(errno);
        return -1;
    }
    // A new file: its folder must exist and take it.
    std::string dir = host_path;
    size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : dir.substr(0, slash));
    if (access(dir.c_str(), W_OK | X_OK) != 0) {
        dos_fail(errno);
        return -1;
    }
    return 0;
}

int dos_host_read_file(const char* host_path, std::string* data, size_t max) {
    int fd = open(host_path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        dos_fail(errno == ELOOP ? EPERM : errno);
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || size_t(st.st_size) > max) {
        close(fd);
        dos_fail(S_ISREG(st.st_mode) ? EFBIG : EPERM);
        return -1;
    }
    data->assign(size_t(st.st_size), '\0');
    size_t got = 0;
    while (got < data->size()) {
        ssize_t n = read(fd, data->data() + got, data->size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    close(fd);
    data->resize(got);
    return 0;
}
