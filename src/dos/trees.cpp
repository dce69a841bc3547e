// Folder trees a child program left in a working folder: listed, emptied and a file taken
// out of them, every level opened relative to the one above it with no link followed.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_internal.h"

namespace {

int fail(int e) {
    dos_fail(e);
    return -1;
}

// The names in an open folder ("." and ".." left out). False when it could not be read.
bool names_in(int fd, std::vector<std::string>* names) {
    int dup_fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (dup_fd < 0) return false;
    DIR* dir = fdopendir(dup_fd);
    if (dir == nullptr) {
        close(dup_fd);
        return false;
    }
    errno = 0;
    while (dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names->emplace_back(e->d_name);
    }
    const int e = errno;
    closedir(dir);
    errno = e;
    return e == 0;
}

DosTreeKind kind_of(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return DosTreeKind::file;
    if (S_ISDIR(st.st_mode)) return DosTreeKind::dir;
    if (S_ISLNK(st.st_mode)) return DosTreeKind::link;
    return DosTreeKind::other;
}

// A folder of a resolved DOS path, opened for reading with no link anywhere on its way.
int open_folder(const DosResolved& r) {
    if (!r.exists || r.kind != DOS_KIND_DIR) {
        errno = r.exists ? ENOTDIR : ENOENT;
        return -1;
    }
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    if (r.comps.empty()) return open(r.host.c_str(), flags);  // a drive's root: links resolved
    std::string name;
    const int parent = dos_open_parent(r, &name);
    if (parent < 0) return -1;
    const int fd = openat(parent, name.c_str(), flags);
    const int e = errno;
    close(parent);
    errno = e;
    return fd;
}

// A real directory below fd, opened for its entries to be removed: one its owner may not
// read, enter or change gets the owner's permissions first.
int open_to_empty(int fd, const char* name) {
    int child = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0 && errno == EACCES && fchmodat(fd, name, S_IRWXU, AT_SYMLINK_NOFOLLOW) == 0) {
        child = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    struct stat st;
    if (child >= 0 && fstat(child, &st) == 0 && (st.st_mode & S_IRWXU) != S_IRWXU)
        (void)fchmod(child, (st.st_mode | S_IRWXU) & 07777);
    return child;
}

struct Lister {
    size_t limit;
    std::vector<DosTreeEntry>* out;
    bool more = false;
};

// Lists the folder open as fd (its path below the top is prefix); false when a folder
// could not be read.
bool list_below(int fd, const std::string& prefix, int depth, Lister* l) {
    std::vector<std::string> names;
    if (!names_in(fd, &names)) return false;
    for (const std::string& name : names) {
        struct stat st;
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;  // gone meanwhile
            return false;
        }
        if (l->out->size() >= l->limit) {
            l->more = true;
            return true;
        }
        const std::string path = prefix.empty() ? name : dos_host_join(prefix, name);
        l->out->push_back(
            DosTreeEntry{path, kind_of(st), S_ISREG(st.st_mode) ? uint64_t(st.st_size) : 0});
        if (!S_ISDIR(st.st_mode)) continue;
        if (depth >= DOS_TREE_DEPTH_MAX) {
            l->more = true;
            return true;
        }
        const int child = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) return false;
        const bool ok = list_below(child, path, depth + 1, l);
        close(child);
        if (!ok) return false;
        if (l->more) return true;
    }
    return true;
}

// Removes everything in the folder open as fd (host path host); 0 or the errno of the
// first thing that could not be removed.
int empty_folder(int fd, const std::string& host, int depth) {
    std::vector<std::string> names;
    if (!names_in(fd, &names)) return errno != 0 ? errno : EIO;
    int first = 0;
    for (const std::string& name : names) {
        struct stat st;
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT && first == 0) first = errno;
            continue;
        }
        int flags = 0;
        if (S_ISDIR(st.st_mode)) {
            const std::string below = dos_host_join(host, name);
            const int child = depth < DOS_TREE_DEPTH_MAX ? open_to_empty(fd, name.c_str()) : -1;
            if (child < 0) {
                if (first == 0) first = depth < DOS_TREE_DEPTH_MAX ? errno : ELOOP;
                continue;
            }
            const int e = empty_folder(child, below, depth + 1);
            close(child);
            dos_cache_invalidate(below);
            if (e != 0) {
                if (first == 0) first = e;
                continue;
            }
            flags = AT_REMOVEDIR;
        }
        if (unlinkat(fd, name.c_str(), flags) != 0 && errno != ENOENT && first == 0) first = errno;
    }
    return first;
}

// True when a current directory of any drive is host or lies below it.
bool holds_current_dir(const std::string& host) {
    for (int d = 0; d < DOS_DRIVE_COUNT; ++d) {
        if (!dos_drive(d).mapped) continue;
        const std::string cwd = dos_drive_cwd_host(d);
        if (cwd == host || cwd.compare(0, host.size() + 1, host + "/") == 0) return true;
    }
    return false;
}

// The host names of inner; false when one is empty, "." or "..".
bool split_inner(std::string_view inner, std::vector<std::string>* names) {
    size_t i = 0;
    for (;;) {
        const size_t j = inner.find('/', i);
        const std::string_view name = inner.substr(i, j == std::string_view::npos ? j : j - i);
        if (name.empty() || name == "." || name == "..") return false;
        names->emplace_back(name);
        if (j == std::string_view::npos) return true;
        i = j + 1;
    }
}

}  // namespace

int dos_list_tree(const char* path, size_t limit, std::vector<DosTreeEntry>* out) {
    out->clear();
    DosResolved r;
    if (dos_resolve(path, false, &r) != 0) return fail(errno);
    const int fd = open_folder(r);
    if (fd < 0) return fail(errno);
    Lister l{limit, out};
    const bool ok = list_below(fd, "", 1, &l);
    const int e = errno;
    close(fd);
    if (!ok) return fail(e != 0 ? e : EIO);
    return l.more ? 1 : 0;
}

int dos_remove_tree(const char* path) {
    if (int f = dos_fault_take("rmdir")) return fail(f);
    DosResolved r;
    if (dos_resolve(path, false, &r) != 0) return fail(errno);
    // As DOS refuses to remove them: a name that is no folder, a root, a current directory.
    if (!r.exists || r.kind == DOS_KIND_LINK || r.kind == DOS_KIND_OTHER) return fail(ENOENT);
    if (r.kind != DOS_KIND_DIR) return fail(ENOTDIR);
    if (r.is_root || holds_current_dir(r.host)) return fail(EBUSY);
    std::string name;
    const int parent = dos_open_parent(r, &name);
    if (parent < 0) return fail(errno);
    const int fd = open_to_empty(parent, name.c_str());
    int e = fd < 0 ? errno : empty_folder(fd, r.host, 1);
    if (fd >= 0) close(fd);
    if (e == 0 && unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0) e = errno;
    close(parent);
    dos_cache_invalidate(r.host);
    dos_cache_invalidate(r.parent_host);
    return e != 0 ? fail(e) : 0;
}

int dos_move_file_out(const char* from, std::string_view inner, const char* to) {
    std::vector<std::string> names;
    if (!split_inner(inner, &names)) return fail(EINVAL);
    DosResolved a, b;
    if (dos_resolve(from, false, &a) != 0 || dos_resolve(to, false, &b) != 0) return fail(errno);
    int fd = open_folder(a);
    if (fd < 0) return fail(errno);
    std::string host = a.host;
    for (size_t k = 0; k + 1 < names.size(); ++k) {
        const int child =
            openat(fd, names[k].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int e = errno;
        close(fd);
        if (child < 0) return fail(e == ELOOP ? EACCES : e);
        fd = child;
        host = dos_host_join(host, names[k]);
    }
    const std::string& last = names.back();
    struct stat st;
    int e = 0;
    if (fstatat(fd, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        e = errno;
    } else if (!S_ISREG(st.st_mode)) {
        e = S_ISLNK(st.st_mode) ? ELOOP : EACCES;
    }
    const int to_fd = e == 0 ? open_folder(b) : -1;
    if (e == 0 && to_fd < 0) e = errno;
    if (e == 0) {
        int rc = renameat2(fd, last.c_str(), to_fd, last.c_str(), RENAME_NOREPLACE);
        if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // No RENAME_NOREPLACE here: the name is checked first instead.
            struct stat there;
            if (fstatat(to_fd, last.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
                errno = EEXIST;
            } else {
                rc = renameat(fd, last.c_str(), to_fd, last.c_str());
            }
        }
        if (rc != 0) e = errno;
    }
    if (e == 0 && (st.st_mode & (S_IRUSR | S_IWUSR)) != (S_IRUSR | S_IWUSR))
        (void)fchmodat(to_fd, last.c_str(), (st.st_mode | S_IRUSR | S_IWUSR) & 07777,
                       AT_SYMLINK_NOFOLLOW);
    if (to_fd >= 0) close(to_fd);
    close(fd);
    dos_cache_invalidate(host);
    dos_cache_invalidate(b.host);
    return e != 0 ? fail(e) : 0;
}
