// Files named by host path: what ZEP writes for Linux scripts (the JSON list of /lj=).
//
// A file is written whole or not at all: the data goes to a temporary file beside the
// target, which then takes the target's name in one rename. A full disk, a failing write,
// an ending signal or a crash leaves the old file as it was and no temporary file behind.
// The temporary name carries the writer's process id (".NAME.PID.XXXXXX"), so that a
// writer killed outright (SIGKILL, a power cut) leaves a file the next writer of that name
// knows for a stale one and removes; several runs writing one name never share a
// temporary file, and the last to finish puts its whole file in place.
#include <fcntl.h>
#include <linux/limits.h>
#include <signal.h>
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
#include <vector>

#include "dos/dos_internal.h"

namespace {

constexpr int TEMP_TRIES = 64;
constexpr size_t TEMP_BASE_MAX = 200;  // of the target's name, so the temporary name fits
constexpr size_t TEMP_RANDOM = 6;      // letters and digits after the process id
constexpr int PLACE_TRIES = 8;         // renames lost to other writers of the same name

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

// The name of a temporary file for name: ".NAME.PID.XXXXXX" (the first TEMP_BASE_MAX bytes
// of name, the writer's process id, TEMP_RANDOM letters and digits).
void temp_name_of(char* out, size_t size, const std::string& name, const char* suffix) {
    std::snprintf(out, size, ".%.*s.%ld.%s", int(TEMP_BASE_MAX), name.c_str(), long(getpid()),
                  suffix);
}

// Creates ".NAME.PID.XXXXXX" in dir, exclusively (O_EXCL never follows a link either): the
// descriptor, or -1 with errno set. The name is noted for the crash guard before the file
// exists.
int create_temp(int dir, const std::string& name) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static uint64_t counter = 0;  // never the same name twice within a run
    for (int attempt = 0; attempt < TEMP_TRIES; ++attempt) {
        unsigned char random[TEMP_RANDOM];
        ++counter;
        if (getrandom(random, sizeof random, GRND_NONBLOCK) != ssize_t(sizeof random)) {
            const uint64_t mix =
                (uint64_t(std::time(nullptr)) << 20) ^ (counter * 0x9E3779B97F4A7C15ULL);
            std::memcpy(random, &mix, sizeof random);
        }
        char suffix[TEMP_RANDOM + 1];
        for (size_t i = 0; i < TEMP_RANDOM; ++i) suffix[i] = digits[random[i] % 62];
        suffix[TEMP_RANDOM] = '\0';
        temp_name_of(g_temp_name, sizeof g_temp_name, name, suffix);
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

// The process id of a temporary file of name as create_temp makes them, or 0 when entry
// is no such name.
pid_t temp_owner(std::string_view entry, const std::string& name) {
    const std::string_view base = std::string_view(name).substr(0, TEMP_BASE_MAX);
    if (entry.size() < base.size() + 4 + TEMP_RANDOM || entry[0] != '.' ||
        entry.substr(1, base.size()) != base || entry[base.size() + 1] != '.')
        return 0;
    std::string_view rest = entry.substr(base.size() + 2);
    const size_t dot = rest.find('.');
    if (dot == 0 || dot == std::string_view::npos || dot > 10 || rest[0] == '0' ||
        rest.size() - dot - 1 != TEMP_RANDOM)
        return 0;
    uint64_t pid = 0;
    for (char c : rest.substr(0, dot)) {
        if (c < '0' || c > '9') return 0;
        pid = pid * 10 + uint64_t(c - '0');
    }
    for (char c : rest.substr(dot + 1)) {
        const bool alnum =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!alnum) return 0;
    }
    return pid > 0 && pid <= 0x7FFFFFFF ? pid_t(pid) : 0;
}

// Removes the temporary files of name in dir that writers which no longer run left behind
// (killed outright): regular files of this user (any, for root) with the exact pattern of
// create_temp, whose process is gone. A process id that is in use again keeps its file;
// the name is read before the process is looked for, so a file made since by a new
// process of that id is never seen as stale.
void sweep_stale_temps(int dir, const std::string& name) {
    const int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    std::vector<std::string> stale;
    alignas(8) char block[8192];
    (void)dos_each_dirent(fd, block, sizeof block, [&](const char* n, size_t len, uint8_t type) {
        if ((type == DT_REG || type == DT_UNKNOWN) && temp_owner({n, len}, name) != 0)
            stale.emplace_back(n, len);
        return stale.size() < 4096;
    });
    close(fd);
    const uid_t me = geteuid();
    for (const std::string& entry : stale) {
        const pid_t owner = temp_owner(entry, name);
        if (owner == getpid() || kill(owner, 0) == 0 || errno != ESRCH) continue;
        struct stat st;
        if (fstatat(dir, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            (me != 0 && st.st_uid != me))
            continue;
        (void)unlinkat(dir, entry.c_str(), 0);
    }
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
// held the name then). Another run may put its own file there meanwhile, or take it away:
// the name then goes to whichever file comes last, whole. 0 (the temporary file is
// forgotten), or the errno (it keeps its own name, for the caller to remove).
int put_in_place(int dir, const char* name, bool had) {
    const char* temp = g_temp_name;
    for (int round = 0; round < PLACE_TRIES; ++round) {
        if (had) {
            if (renameat2(dir, temp, dir, name, RENAME_EXCHANGE) == 0)
                return settle_exchange(dir, name);
            if (errno != ENOENT) {
                if (errno != EINVAL && errno != ENOSYS) return errno;
                break;
            }
            had = false;  // the old file went meanwhile: the name is a new one now
        } else {
            if (renameat2(dir, temp, dir, name, RENAME_NOREPLACE) == 0) {
                forget_temp();
                return 0;
            }
            if (errno != EEXIST) {
                if (errno != EINVAL && errno != ENOSYS) return errno;
                break;
            }
            had = true;  // another run wrote the name meanwhile: this file replaces it
        }
    }
    // A filesystem without exchanging or exclusive renames: look once more, then rename.
    struct stat st;
    if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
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
    // An ending signal abandons the file: the run is to end, not to finish it first.
    if (s->error == 0 && dos_end_requested()) s->error = EINTR;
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
    sweep_stale_temps(dir, name);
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
    if (e == 0 && dos_end_requested()) e = EINTR;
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
