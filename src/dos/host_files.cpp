// Files named by host path: what ZEP writes for Linux scripts (the JSON list of /lj=).
//
// A file is written whole or not at all: the data goes to a temporary file beside the
// target, which then takes the target's name in one rename. A full disk, a failing write
// or a crash leaves the old file as it was and no temporary file behind.
#include <fcntl.h>
#include <linux/limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "dos/dos_internal.h"

namespace {

constexpr int TEMP_TRIES = 64;
constexpr size_t TEMP_BASE_MAX = 200;  // of the target's name, so the temporary name fits

// The temporary file being written, for the crash guard: its folder and its name ("" when
// none). Set in the main flow before the file exists, only read by the handler.
volatile sig_atomic_t g_temp_dir = -1;
char g_temp_name[NAME_MAX + 1];

int fail(int e) {
    dos_fail(e);
    return -1;
}

// Splits a host path into its folder ("." for a bare name) and its last component.
void split_path(const char* host_path, std::string* dir, std::string* name) {
    const std::string_view path(host_path);
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        dir->assign(1, '.');
        name->assign(path);
    } else {
        dir->assign(path.substr(0, slash == 0 ? 1 : slash));
        name->assign(path.substr(slash + 1));
    }
}

// Why an existing entry cannot be written over: 0 for a regular file.
int refuse_kind(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return 0;
    if (S_ISLNK(st.st_mode)) return DOS_ERR_LINK;
    return S_ISDIR(st.st_mode) ? EISDIR : EPERM;
}

// Creates ".NAME.XXXXXX" in dir, exclusively (O_EXCL never follows a link either): the
// descriptor, or -1 with errno set. The name is noted for the crash guard before the file
// exists.
int create_temp(int dir, const std::string& name) {
    for (int attempt = 0; attempt < TEMP_TRIES; ++attempt) {
        unsigned char random[6];
        if (getrandom(random, sizeof random, GRND_NONBLOCK) != ssize_t(sizeof random)) {
            const uint64_t mix = (uint64_t(getpid()) << 24) ^ uint64_t(std::time(nullptr)) ^
                                 (uint64_t(attempt + 1) * 0x9E3779B97F4A7C15ULL);
            std::memcpy(random, &mix, sizeof random);
        }
        static const char digits[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        char suffix[sizeof random + 1];
        for (size_t i = 0; i < sizeof random; ++i) suffix[i] = digits[random[i] % 62];
        suffix[sizeof random] = '\0';
        std::snprintf(g_temp_name, sizeof g_temp_name, ".%.*s.%s", int(TEMP_BASE_MAX), name.c_str(),
                      suffix);
        std::atomic_signal_fence(std::memory_order_seq_cst);  // the name before the folder
        g_temp_dir = dir;
        int fd =
            openat(dir, g_temp_name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        g_temp_dir = -1;
        g_temp_name[0] = '\0';
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

// Forgets the temporary file: it has the target's name now, or is not ZEP's to remove.
void forget_temp() {
    g_temp_dir = -1;
    g_temp_name[0] = '\0';
}

// Removes the temporary file (when there is one) and forgets it.
void remove_temp() {
    const int dir = g_temp_dir;
    if (dir >= 0 && g_temp_name[0] != '\0') (void)unlinkat(dir, g_temp_name, 0);
    forget_temp();
}

// After the temporary file and the target were exchanged: the temporary name holds what
// the target's name held at that moment. The old regular file is unlinked; anything else
// put there since it was looked at (a link, say) gets its name back. 0, or the errno.
int settle_exchange(int dir, const char* name) {
    const char* temp = g_temp_name;
    struct stat back;
    const int e = fstatat(dir, temp, &back, AT_SYMLINK_NOFOLLOW) != 0 ? errno : refuse_kind(back);
    if (e == 0) {
        (void)unlinkat(dir, temp, 0);  // the old file
        forget_temp();
        return 0;
    }
    // Not ZEP's to remove should it not get its name back.
    if (renameat2(dir, temp, dir, name, RENAME_EXCHANGE) != 0) forget_temp();
    return e;
}

// Gives the temporary file the target's name, never over a link or anything but a regular
// file, also one put in the target's place since it was looked at (had: a regular file
// held the name then). 0 (the temporary file is forgotten), or the errno (it keeps its
// own name, for the caller to remove).
int put_in_place(int dir, const char* name, bool had) {
    const char* temp = g_temp_name;
    if (had) {
        if (renameat2(dir, temp, dir, name, RENAME_EXCHANGE) == 0)
            return settle_exchange(dir, name);
        if (errno != ENOENT && errno != EINVAL && errno != ENOSYS) return errno;
        had = errno != ENOENT;  // the old file went meanwhile: the name is a new one now
    }
    if (!had) {
        if (renameat2(dir, temp, dir, name, RENAME_NOREPLACE) == 0) {
            forget_temp();
            return 0;
        }
        if (errno != EINVAL && errno != ENOSYS) return errno;
    }
    // A filesystem without exchanging or exclusive renames: look once more, then rename.
    struct stat st;
    if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!had) return EEXIST;
        if (int e = refuse_kind(st)) return e;
    } else if (errno != ENOENT) {
        return errno;
    }
    if (renameat(dir, temp, dir, name) != 0) return errno;
    forget_temp();
    return 0;
}

// Writes the whole data to fd: 0, or the errno.
int write_all(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    size_t left = size;
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : ENOSPC;
        p += n;
        left -= size_t(n);
    }
    return 0;
}

}  // namespace

void dos_host_temp_remove_now() {
    const int dir = g_temp_dir;
    if (dir >= 0 && g_temp_name[0] != '\0') (void)unlinkat(dir, g_temp_name, 0);
}

namespace {

struct WriteSink {
    int fd;
    int error;
};

int sink_write(void* sink, const void* data, size_t size) {
    auto* s = static_cast<WriteSink*>(sink);
    if (s->error == 0) s->error = write_all(s->fd, data, size);
    return s->error;
}

struct WholeData {
    const void* data;
    size_t size;
};

void fill_whole(void* ctx, DosHostWrite write, void* sink) {
    const auto* whole = static_cast<const WholeData*>(ctx);
    (void)write(sink, whole->data, whole->size);
}

}  // namespace

int dos_host_write_file(const char* host_path, const void* data, size_t size) {
    WholeData whole{data, size};
    return dos_host_write_file_by(host_path, fill_whole, &whole);
}

int dos_host_write_file_by(const char* host_path, DosHostFill fill, void* ctx) {
    if (int f = dos_fault_take("create")) return fail(f);
    std::string dir_path, name;
    split_path(host_path, &dir_path, &name);
    if (name.empty()) return fail(EISDIR);
    const int dir = open(dir_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return fail(errno);
    // What holds the name now: nothing, or a regular file that may be written.
    struct stat old;
    bool had = false;
    int e = 0;
    if (fstatat(dir, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
        had = true;
        e = refuse_kind(old);
        if (e == 0 && faccessat(dir, name.c_str(), W_OK, 0) != 0) e = errno;
    } else if (errno != ENOENT) {
        e = errno;
    }
    if (e != 0) {
        close(dir);
        return fail(e);
    }
    const int fd = create_temp(dir, name);
    if (fd < 0) {
        e = errno;
        close(dir);
        return fail(e);
    }
    // The new file keeps the old one's permissions (and its owner, where that is allowed).
    if (had) {
        (void)fchmod(fd, old.st_mode & 07777);
        if ((old.st_uid != geteuid() || old.st_gid != getegid()) &&
            fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Not allowed to give it away: the file is the writer's own.
        }
    }
    WriteSink sink{fd, 0};
    fill(ctx, sink_write, &sink);
    e = sink.error;
    // Durable before it takes the name, once for the whole file: a write the disk refuses
    // late (no room once the blocks are placed) shows here, and the old file stays.
    if (e == 0 && fsync(fd) != 0) e = errno;
    if (close(fd) != 0 && e == 0) e = errno;
    if (e == 0) e = put_in_place(dir, name.c_str(), had);
    remove_temp();  // on every failure; after a success nothing is left to remove
    close(dir);
    return e == 0 ? 0 : fail(e);
}

int dos_host_check_writable(const char* host_path) {
    std::string dir, name;
    split_path(host_path, &dir, &name);
    struct stat st;
    if (lstat(host_path, &st) == 0) {
        if (int e = refuse_kind(st)) return fail(e);
        if (access(host_path, W_OK) != 0) return fail(errno);
    } else if (errno != ENOENT) {
        return fail(errno);
    }
    // The folder must take the new file that is written first.
    if (access(dir.c_str(), W_OK | X_OK) != 0) return fail(errno);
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
