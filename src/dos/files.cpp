// Files, handles and attributes.
//
// DOS handles are a table of the layer: handle -> host fd. Handles 0, 1 and 2 start as host
// fds 0, 1 and 2, which the layer borrows and never closes or overwrites (the terminal
// backend draws through host fd 1); forcing a handle onto another file re-points only the
// table entry. Every fd the layer opens is close-on-exec and 3 or above.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <unordered_map>

#include "dos/dos_internal.h"

namespace {

constexpr int MAX_HANDLES = 255;

struct HandleSlot {
    int fd = -1;
    bool owned = false;    // the layer opened it (and closes it)
    bool is_file = false;  // opened by name through the layer, or a duplicate of such a handle
    bool regular = false;  // reads loop until the count or the end
};

// Unlinking one name of a file that has others changes the file's change time: ZEP's own
// doing, not a write. Per file (device, inode): its change time before the first such
// unlink, and after the last.
struct OwnChange {
    int64_t before_ns;
    int64_t after_ns;
};
struct FileKey {
    uint64_t dev, ino;
    bool operator==(const FileKey&) const = default;
};
struct FileKeyHash {
    size_t operator()(const FileKey& k) const { return std::hash<uint64_t>()(k.ino * 31 + k.dev); }
};

// The module's state; dos_files_reset closes the handles the layer opened and assigns a
// fresh one.
struct FilesState {
    HandleSlot handles[MAX_HANDLES];
    bool handles_ready = false;
    std::unordered_map<std::string, uint8_t> extra;  // host path -> remembered attribute bits
    std::unordered_map<FileKey, OwnChange, FileKeyHash> own_changes;
};
FilesState state;

// True when a file seen with change time seen_ns and now at now_ns was changed since only
// by ZEP's unlinks of its other names.
bool only_own_change(const DosFileId& id, int64_t now_ns) {
    auto it = state.own_changes.find(FileKey{id.dev, id.ino});
    return it != state.own_changes.end() && it->second.before_ns == id.change_ns &&
           it->second.after_ns == now_ns;
}

void ensure_handles() {
    if (state.handles_ready) return;
    state.handles_ready = true;
    for (int i = 0; i < 3; ++i) {
        struct stat st;
        if (fcntl(i, F_GETFD) < 0) continue;
        state.handles[i] = HandleSlot{i, false, false, fstat(i, &st) == 0 && S_ISREG(st.st_mode)};
    }
}

HandleSlot* slot_of(DosHandle h) {
    ensure_handles();
    if (h < 0 || h >= MAX_HANDLES || state.handles[h].fd < 0) return nullptr;
    return &state.handles[h];
}

DosHandle add_handle(int fd, bool is_file, bool regular) {
    ensure_handles();
    for (int i = 0; i < MAX_HANDLES; ++i) {
        if (state.handles[i].fd < 0) {
            state.handles[i] = HandleSlot{fd, true, is_file, regular};
            return static_cast<DosHandle>(i);
        }
    }
    close(fd);
    errno = EMFILE;
    return -1;
}

void release(HandleSlot* s) {
    if (s->owned) close(s->fd);
    *s = HandleSlot{};
}

// Opens a regular file without following a link or blocking on a pipe. What was put in
// the file's place since the caller looked is refused here, at the moment of opening: a
// link as DOS_ERR_LINK, a pipe, a socket or a device as "Permission denied"; never a
// critical error.
int open_regular(const std::string& host, int flags, struct stat* st) {
    flags |= O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    // The host path of a DOS path holds no link anywhere (the drive roots are canonical and
    // the DOS view hides links), so a link in any component, also a directory swapped for
    // one since the path was resolved, is refused by the kernel as it opens.
    open_how how{};
    how.flags = static_cast<uint64_t>(flags);
    how.mode = (flags & O_CREAT) ? 0666 : 0;
    how.resolve = RESOLVE_NO_SYMLINKS;
    int fd = static_cast<int>(syscall(SYS_openat2, AT_FDCWD, host.c_str(), &how, sizeof how));
    if (fd < 0 && (errno == ENOSYS || errno == EPERM))  // an older kernel, or filtered
        fd = open(host.c_str(), flags, 0666);
    if (fd < 0) {
        // ELOOP: a link; ENXIO: a pipe without reader or a socket; ENODEV: a device.
        if (errno == ELOOP) {
            errno = DOS_ERR_LINK;  // carried as errno to the caller's fail()
        } else if (errno == ENXIO || errno == ENODEV || errno == EOPNOTSUPP) {
            errno = EACCES;
        }
        return -1;
    }
    if (fstat(fd, st) != 0) {
        int e = errno;
        close(fd);
        errno = e;
        return -1;
    }
    if (!S_ISREG(st->st_mode)) {
        close(fd);
        errno = S_ISDIR(st->st_mode) ? EISDIR : EACCES;
        return -1;
    }
    if (fd < 3) {  // never hand out a standard fd as a file of the layer
        int hi = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        close(fd);
        if (hi < 0) return -1;
        fd = hi;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool read_only(const std::string& host) {
    struct stat st;
    return lstat(host.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR);
}

// Why an existing entry of a path to be created or written over cannot be: a directory,
// a link, anything else but a regular file, or a read-only file (0 when none of these).
int refuse_existing(const DosResolved& r) {
    if (r.kind == DOS_KIND_DIR) return EISDIR;
    if (r.kind == DOS_KIND_LINK) return DOS_ERR_LINK;
    if (r.kind != DOS_KIND_FILE || read_only(r.host)) return EACCES;
    return 0;
}

// Resolves a path that must name an existing regular file or directory of the DOS view.
int resolve_existing(const char* path, DosResolved* r) {
    if (dos_resolve(path, false, r) != 0) return errno;
    if (!r->exists || r->kind == DOS_KIND_LINK || r->kind == DOS_KIND_OTHER) return ENOENT;
    return 0;
}

int fail(int e) {
    dos_fail(e);
    return -1;
}

bool same_file(const struct stat& st, const DosFileId& id) {
    return S_ISREG(st.st_mode) && uint64_t(st.st_dev) == id.dev && uint64_t(st.st_ino) == id.ino;
}

// True when a host name is shown as dos_name in some arrangement of its directory: its
// upper-case form, or one of its aliases (bumped at most once per other entry).
bool answers_to(std::string_view host, const std::string& dos_name, size_t entries) {
    if (dos_upper(host) == dos_name) return true;
    char alias[DOS_NAME_SIZE];
    for (size_t bump = 0; bump <= entries; ++bump) {
        dos_make_alias(host, unsigned(bump), alias);
        if (dos_name == alias) return true;
    }
    return false;
}

}  // namespace

int dos_handle_fd(DosHandle h) {
    HandleSlot* s = slot_of(h);
    return s ? s->fd : -1;
}

bool dos_handle_is_file(DosHandle h) {
    HandleSlot* s = slot_of(h);
    return s && s->is_file;
}

uint8_t dos_extra_attr(const std::string& host) {
    auto it = state.extra.find(host);
    return it == state.extra.end() ? 0 : it->second;
}

bool dos_extra_attr_any() {
    return !state.extra.empty();
}

DosHandle dos_create(const char* path, uint8_t attr) {
    if (int f = dos_fault_take("create")) return static_cast<DosHandle>(fail(f));
    DosResolved r;
    if (dos_resolve(path, true, &r) != 0) return static_cast<DosHandle>(fail(errno));
    if (r.exists) {
        if (int e = refuse_existing(r)) return static_cast<DosHandle>(fail(e));
    }
    struct stat st;
    int fd = open_regular(r.host, O_RDWR | O_CREAT | O_TRUNC, &st);
    dos_cache_invalidate(r.parent_host);
    if (fd < 0) return static_cast<DosHandle>(fail(errno));
    if (attr & DOS_ATTR_READONLY) fchmod(fd, st.st_mode & 07777 & ~S_IWUSR);
    uint8_t extra = attr & (DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM);
    if (extra) {
        state.extra[r.host] = extra;
    } else {
        state.extra.erase(r.host);
    }
    DosHandle h = add_handle(fd, true, true);
    if (h < 0) return static_cast<DosHandle>(fail(errno));
    return h;
}

DosHandle dos_create_new(const char* path) {
    if (int f = dos_fault_take("create")) return static_cast<DosHandle>(fail(f));
    DosResolved r;
    if (dos_resolve(path, true, &r) != 0) return static_cast<DosHandle>(fail(errno));
    if (r.exists) return static_cast<DosHandle>(fail(EEXIST));
    struct stat st;
    int fd = open_regular(r.host, O_RDWR | O_CREAT | O_EXCL, &st);
    dos_cache_invalidate(r.parent_host);
    if (fd < 0) return static_cast<DosHandle>(fail(errno));
    state.extra.erase(r.host);
    DosHandle h = add_handle(fd, true, true);
    if (h < 0) return static_cast<DosHandle>(fail(errno));
    return h;
}

DosHandle dos_open(const char* path, int mode) {
    if (int f = dos_fault_take("open")) return static_cast<DosHandle>(fail(f));
    int m = mode & 3;
    if (m > DOS_OPEN_READWRITE) return static_cast<DosHandle>(fail(EINVAL));
    DosResolved r;
    if (int e = resolve_existing(path, &r)) return static_cast<DosHandle>(fail(e));
    if (r.kind == DOS_KIND_DIR) return static_cast<DosHandle>(fail(EISDIR));
    if (m != DOS_OPEN_READ && read_only(r.host)) return static_cast<DosHandle>(fail(EACCES));
    int flags = m == DOS_OPEN_READ ? O_RDONLY : (m == DOS_OPEN_WRITE ? O_WRONLY : O_RDWR);
    struct stat st;
    int fd = open_regular(r.host, flags, &st);
    if (fd < 0) return static_cast<DosHandle>(fail(errno));
    DosHandle h = add_handle(fd, true, true);
    if (h < 0) return static_cast<DosHandle>(fail(errno));
    return h;
}

int dos_open_stream_fd(const char* path, bool append) {
    if (int f = dos_fault_take(append ? "open" : "create")) return fail(f);
    DosResolved r;
    if (dos_resolve(path, true, &r) != 0) return fail(errno);
    if (r.exists) {
        if (int e = refuse_existing(r)) return fail(e);
    }
    struct stat st;
    int fd = open_regular(r.host, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), &st);
    dos_cache_invalidate(r.parent_host);
    if (fd < 0) return fail(errno);
    if (!append) state.extra.erase(r.host);  // written anew, as a created file
    return fd;
}

int dos_close(DosHandle h) {
    HandleSlot* s = slot_of(h);
    if (!s) return fail(EBADF);
    release(s);
    return 0;
}

namespace {

// Reads up to count bytes at offset at (at the file's position when at is negative): the
// bytes read, or -1 when nothing could be read.
int32_t read_loop(const HandleSlot& s, void* buf, uint32_t count, int64_t at) {
    size_t want = count > INT32_MAX ? INT32_MAX : count;
    size_t got = 0;
    char* p = static_cast<char*>(buf);
    while (got < want) {
        ssize_t n = at < 0 ? read(s.fd, p + got, want - got)
                           : pread(s.fd, p + got, want - got, off_t(at + int64_t(got)));
        if (n < 0) {
            if (errno == EINTR) continue;
            if (got) break;
            return fail(errno);
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
        if (!s.regular) break;  // a terminal or pipe gives what it has
    }
    return static_cast<int32_t>(got);
}

// Writes count bytes at offset at (at the file's position when at is negative): the bytes
// written, or -1 when nothing could be written.
int32_t write_loop(const HandleSlot& s, const void* buf, uint32_t count, int64_t at) {
    size_t want = count > INT32_MAX ? INT32_MAX : count;
    size_t done = 0;
    const char* p = static_cast<const char*>(buf);
    while (done < want) {
        ssize_t n = at < 0 ? write(s.fd, p + done, want - done)
                           : pwrite(s.fd, p + done, want - done, off_t(at + int64_t(done)));
        if (n < 0) {
            if (errno == EINTR) continue;
            if (done) break;
            return fail(errno);
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<int32_t>(done);
}

}  // namespace

int32_t dos_read(DosHandle h, void* buf, uint32_t count) {
    if (int f = dos_fault_take("read")) return fail(f);
    HandleSlot* s = slot_of(h);
    if (!s) return fail(EBADF);
    return read_loop(*s, buf, count, -1);
}

int32_t dos_write(DosHandle h, const void* buf, uint32_t count) {
    if (int f = dos_fault_take("write")) return fail(f);
    HandleSlot* s = slot_of(h);
    if (!s) return fail(EBADF);
    return write_loop(*s, buf, count, -1);
}

int64_t dos_seek(DosHandle h, int64_t offset, int origin) {
    if (int f = dos_fault_take("seek")) return fail(f);
    HandleSlot* s = slot_of(h);
    if (!s) return fail(EBADF);
    int whence = origin == DOS_SEEK_SET   ? SEEK_SET
                 : origin == DOS_SEEK_CUR ? SEEK_CUR
                 : origin == DOS_SEEK_END ? SEEK_END
                                          : -1;
    if (whence < 0) return fail(EINVAL);
    off_t r = lseek(s->fd, offset, whence);
    if (r < 0) return fail(errno);
    return r;
}

namespace {

// The seek half of a positioned read or write: the slot, or nullptr when the seek would
// have failed (*seek_failed set).
HandleSlot* seek_part(DosHandle h, int64_t offset, bool* seek_failed) {
    *seek_failed = true;
    if (int f = dos_fault_take("seek")) {
        fail(f);
        return nullptr;
    }
    HandleSlot* s = slot_of(h);
    if (!s) {
        fail(EBADF);
        return nullptr;
    }
    if (offset < 0) {
        fail(EINVAL);
        return nullptr;
    }
    *seek_failed = false;
    return s;
}

}  // namespace

int32_t dos_read_at(DosHandle h, void* buf, uint32_t count, int64_t offset, bool* seek_failed) {
    HandleSlot* s = seek_part(h, offset, seek_failed);
    if (!s) return -1;
    if (int f = dos_fault_take("read")) return fail(f);
    return read_loop(*s, buf, count, offset);
}

int32_t dos_write_at(DosHandle h, const void* buf, uint32_t count, int64_t offset,
                     bool* seek_failed) {
    HandleSlot* s = seek_part(h, offset, seek_failed);
    if (!s) return -1;
    if (int f = dos_fault_take("write")) return fail(f);
    return write_loop(*s, buf, count, offset);
}

int dos_set_size(DosHandle h, int64_t size) {
    if (int f = dos_fault_take("size")) return fail(f);
    HandleSlot* s = slot_of(h);
    if (!s) return fail(EBADF);
    if (size < 0) return fail(EINVAL);
    if (ftruncate(s->fd, size) != 0) return fail(errno);
    return 0;
}

int64_t dos_file_length(DosHandle h) {
    HandleSlot* s = slot_of(h);
    if (!s) return fail(EBADF);
    struct stat st;
    if (fstat(s->fd, &st) != 0) return fail(errno);
    return st.st_size;
}

int dos_delete(const char* path) {
    if (int f = dos_fault_take("delete")) return fail(f);
    DosResolved r;
    if (int e = resolve_existing(path, &r)) return fail(e);
    if (r.kind == DOS_KIND_DIR) return fail(EISDIR);
    if (read_only(r.host)) return fail(EACCES);  // refused whoever runs ZEP
    std::string name;
    int parent = dos_open_parent(r, &name);
    if (parent < 0) return fail(errno);
    int rc = unlinkat(parent, name.c_str(), 0);
    int e = errno;
    close(parent);
    if (rc != 0) return fail(e);
    dos_cache_invalidate(r.parent_host);
    state.extra.erase(r.host);
    return 0;
}

int dos_locate_file(const char* path, const DosFileId& id, std::string* now) {
    DosResolved r;
    if (dos_resolve(path, false, &r) != 0) return fail(errno);
    if (r.is_root || r.comps.empty()) return fail(ENOENT);
    struct stat st;
    bool taken = false;
    if (r.exists && lstat(r.host.c_str(), &st) == 0) {
        if (same_file(st, id)) {
            *now = path;
            return 0;
        }
        taken = true;
    }
    // The file's name in the DOS view follows its neighbours: look for it in its directory.
    const std::string_view given(path);
    const size_t cut = given.find_last_of("\\/:") + 1;  // npos + 1 = 0: no directory part
    const std::string wanted = dos_upper(given.substr(cut));
    DosSnapshot* s = dos_cache_get(r.parent_host, false);
    if (s != nullptr && s->read_errno == 0) {
        for (size_t i = 0; i < s->count(); ++i) {
            if (s->kind_at(i) != DOS_KIND_FILE) continue;
            const DosEntry* e = dos_snapshot_entry(s, i);
            if (e == nullptr || e->kind != DOS_KIND_FILE || uint64_t(e->ino) != id.ino ||
                uint64_t(s->entry_dev(*e)) != id.dev)
                continue;
            if (!answers_to(s->host_name(*e), wanted, s->count())) continue;
            const std::string host = dos_host_join(s->host, s->host_name(*e));
            if (lstat(host.c_str(), &st) != 0 || !same_file(st, id)) continue;
            *now = std::string(given.substr(0, cut)) + e->dos;
            return 0;
        }
    }
    if (taken) return 1;
    return fail(ENOENT);
}

namespace {

void state_of(const struct stat& st, DosFileState* out) {
    out->id.dev = uint64_t(st.st_dev);
    out->id.ino = uint64_t(st.st_ino);
    out->id.change_ns = dos_change_ns(st);
    out->size = int64_t(st.st_size);
    out->links = uint32_t(st.st_nlink);
}

}  // namespace

int dos_handle_state(DosHandle h, DosFileState* out) {
    HandleSlot* s = slot_of(h);
    if (!s) return fail(EBADF);
    struct stat st;
    if (fstat(s->fd, &st) != 0) return fail(errno);
    if (!S_ISREG(st.st_mode)) return fail(EINVAL);
    state_of(st, out);
    return 0;
}

int dos_path_state(const char* path, DosFileState* out) {
    DosResolved r;
    if (dos_resolve(path, false, &r) != 0) return fail(errno);
    if (!r.exists) return fail(ENOENT);
    if (r.kind == DOS_KIND_LINK) return fail(DOS_ERR_LINK);
    if (r.kind != DOS_KIND_FILE) return fail(EINVAL);
    std::string name;
    const int parent = dos_open_parent(r, &name);
    if (parent < 0) return fail(errno);
    struct stat st;
    const int rc = fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
    const int e = errno;
    close(parent);
    if (rc != 0) return fail(e);
    if (!S_ISREG(st.st_mode)) return fail(S_ISLNK(st.st_mode) ? DOS_ERR_LINK : EINVAL);
    state_of(st, out);
    return 0;
}

bool dos_file_unchanged(const struct stat& st, const DosFileId& id) {
    if (!same_file(st, id)) return false;
    const int64_t now_ns = dos_change_ns(st);
    return id.change_ns == 0 || now_ns == id.change_ns || only_own_change(id, now_ns);
}

int dos_delete_same(const char* path, const DosFileId& id) {
    if (int f = dos_fault_take("delete")) return fail(f);
    DosResolved r;
    if (int e = resolve_existing(path, &r)) return fail(e);
    if (r.kind == DOS_KIND_DIR) return 1;
    std::string name;
    int parent = dos_open_parent(r, &name);
    if (parent < 0) return fail(errno);
    // Examined and unlinked through the one parent descriptor.
    struct stat st;
    if (fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        int e = errno;
        close(parent);
        return fail(e);
    }
    if (!same_file(st, id)) {
        close(parent);
        return 1;
    }
    if (!(st.st_mode & S_IWUSR)) {
        close(parent);
        return fail(EACCES);  // read-only, as dos_delete refuses it
    }
    const int64_t now_ns = dos_change_ns(st);
    if (id.change_ns != 0 && now_ns != id.change_ns && !only_own_change(id, now_ns)) {
        close(parent);
        return 1;  // written since it was seen, whatever its length and times say now
    }
    // A file with other names keeps living: its change time after the unlink is noted.
    const int other_names =
        st.st_nlink > 1 ? openat(parent, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1;
    int rc = unlinkat(parent, name.c_str(), 0);
    int e = errno;
    close(parent);
    if (other_names >= 0) {
        struct stat after;
        if (rc == 0 && fstat(other_names, &after) == 0 && same_file(after, id)) {
            auto [it, added] =
                state.own_changes.try_emplace(FileKey{id.dev, id.ino}, OwnChange{now_ns, now_ns});
            if (!added && it->second.after_ns != now_ns) it->second.before_ns = now_ns;
            it->second.after_ns = dos_change_ns(after);
        }
        close(other_names);
    }
    if (rc != 0) return fail(e);
    dos_cache_invalidate(r.parent_host);
    state.extra.erase(r.host);
    return 0;
}

int dos_rename(const char* from, const char* to) {
    if (int f = dos_fault_take("rename")) return fail(f);
    DosResolved a, b;
    if (int e = resolve_existing(from, &a)) return fail(e);
    if (a.is_root) return fail(EACCES);
    if (dos_resolve(to, true, &b) != 0) return fail(errno);
    if (b.exists) return fail(EEXIST);
    if (a.drive != b.drive) return fail(EXDEV);
    for (int d = 0; d < DOS_DRIVE_COUNT; ++d) {
        if (!dos_drive(d).mapped) continue;
        std::string cwd = dos_drive_cwd_host(d);
        if (cwd == a.host || cwd.compare(0, a.host.size() + 1, a.host + "/") == 0) {
            return fail(EBUSY);  // a current directory would lose its name
        }
    }
    std::string name_a, name_b;
    int parent_a = dos_open_parent(a, &name_a);
    if (parent_a < 0) return fail(errno);
    int parent_b = dos_open_parent(b, &name_b);
    if (parent_b < 0) {
        int e = errno;
        close(parent_a);
        return fail(e);
    }
    int rc = renameat2(parent_a, name_a.c_str(), parent_b, name_b.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS))
        rc = renameat(parent_a, name_a.c_str(), parent_b, name_b.c_str());
    int e = errno;
    close(parent_a);
    close(parent_b);
    if (rc != 0) return fail(e);
    dos_cache_invalidate(a.parent_host);
    dos_cache_invalidate(b.parent_host);
    dos_cache_invalidate(a.host);
    auto it = state.extra.find(a.host);
    if (it != state.extra.end()) {
        uint8_t bits = it->second;
        state.extra.erase(it);
        state.extra[b.host] = bits;
    }
    return 0;
}

int dos_get_attr(const char* path) {
    DosResolved r;
    if (int e = resolve_existing(path, &r)) return fail(e);
    struct stat st;
    if (lstat(r.host.c_str(), &st) != 0) return fail(errno);
    std::string_view name = r.comps.empty() ? std::string_view() : r.comps.back().host;
    return dos_attr_from_stat(st, name) | dos_extra_attr(r.host);
}

int dos_set_attr(const char* path, uint8_t attr) {
    if (int f = dos_fault_take("attr")) return fail(f);
    DosResolved r;
    if (int e = resolve_existing(path, &r)) return fail(e);
    if (r.is_root) return fail(EACCES);
    uint8_t extra = attr & (DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM);
    if (r.kind == DOS_KIND_DIR) {
        extra |= attr & DOS_ATTR_READONLY;  // remembered: a directory's write bit stays as it is
    } else {
        struct stat st;
        if (lstat(r.host.c_str(), &st) != 0) return fail(errno);
        mode_t mode = st.st_mode & 07777;
        mode_t want = (attr & DOS_ATTR_READONLY) ? (mode & ~S_IWUSR) : (mode | S_IWUSR);
        // Never through a link put in the file's (or a directory's) place since.
        if (want != mode) {
            std::string name;
            int parent = dos_open_parent(r, &name);
            if (parent < 0) return fail(errno);
            int rc = fchmodat(parent, name.c_str(), want, AT_SYMLINK_NOFOLLOW);
            int e = errno;
            close(parent);
            if (rc != 0) return fail(e == EOPNOTSUPP ? EACCES : e);
        }
    }
    if (extra) {
        state.extra[r.host] = extra;
    } else {
        state.extra.erase(r.host);
    }
    return 0;
}

int dos_access_write(const char* path) {
    DosResolved r;
    if (int e = resolve_existing(path, &r)) return fail(e);
    if (read_only(r.host) || (dos_extra_attr(r.host) & DOS_ATTR_READONLY)) return fail(EACCES);
    if (access(r.host.c_str(), W_OK) != 0) return fail(errno);
    return 0;
}

DosHandle dos_dup(DosHandle h) {
    HandleSlot* s = slot_of(h);
    if (!s) return static_cast<DosHandle>(fail(EBADF));
    int fd = fcntl(s->fd, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) return static_cast<DosHandle>(fail(errno));
    bool is_file = s->is_file, regular = s->regular;
    DosHandle n = add_handle(fd, is_file, regular);
    if (n < 0) return static_cast<DosHandle>(fail(errno));
    return n;
}

int dos_dup2(DosHandle h, DosHandle target) {
    HandleSlot* s = slot_of(h);
    if (!s || target < 0 || target >= MAX_HANDLES) return fail(EBADF);
    if (h == target) return 0;
    int fd = fcntl(s->fd, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) return fail(errno);
    HandleSlot copy{fd, true, s->is_file, s->regular};
    if (state.handles[target].fd >= 0) release(&state.handles[target]);
    state.handles[target] = copy;
    return 0;
}

void dos_files_reset() {
    for (HandleSlot& s : state.handles) {
        if (s.fd >= 0) release(&s);
    }
    state = FilesState{};
}

void* dos_map_pages(size_t bytes) {
    if (bytes == 0) return nullptr;
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void dos_unmap_pages(void* pages, size_t bytes) {
    if (pages != nullptr) munmap(pages, bytes);
}
