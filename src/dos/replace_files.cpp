// A file replaced by a hard link or a clone of another, or moved to the trash: each only
// while the name still reaches the file of the identity given, and never leaving the name
// missing or reaching a file half made.
#include <fcntl.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>

#include "dos/dos_internal.h"

namespace {

int fail(int e) {
    dos_fail(e);
    return -1;
}

// A resolved existing regular file: its parent opened (no link on the way) and its name.
struct OpenName {
    DosResolved r;
    int parent = -1;
    std::string name;
    struct stat st {};
    ~OpenName() {
        if (parent >= 0) close(parent);
    }
};

// 0 the name reaches the regular file of identity id, unwritten since it was seen; 1 it
// does not; -1 failed (error number returned in *e).
int open_name(const char* path, const DosFileId& id, OpenName* n, int* e) {
    *e = 0;
    if (dos_resolve(path, false, &n->r) != 0) {
        *e = errno;
        return -1;
    }
    if (!n->r.exists || n->r.kind == DOS_KIND_LINK || n->r.kind == DOS_KIND_OTHER) {
        *e = ENOENT;
        return -1;
    }
    if (n->r.kind == DOS_KIND_DIR) return 1;
    n->parent = dos_open_parent(n->r, &n->name);
    if (n->parent < 0) {
        *e = errno;
        return -1;
    }
    if (fstatat(n->parent, n->name.c_str(), &n->st, AT_SYMLINK_NOFOLLOW) != 0) {
        *e = errno;
        return -1;
    }
    return dos_file_unchanged(n->st, id) ? 0 : 1;
}

// A name for a file being made beside name in the folder fd: ".name.zep-XXXXXX".
bool make_temporary(int fd, const std::string& name, std::string* temporary, int flags, mode_t mode,
                    int* out_fd) {
    for (int attempt = 0; attempt < 32; ++attempt) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, "%d.%06lx", int(getpid()),
                      (unsigned long)(now.tv_nsec + attempt) & 0xFFFFFFul);
        // Built piece by piece: GCC's optimiser warns of an overlap in "." + name (a
        // false alarm of its -Wrestrict).
        std::string made(1, '.');
        made.append(name, 0, 200);
        made.append(".zep-");
        made.append(suffix);
        *temporary = std::move(made);
        if (out_fd == nullptr) return true;
        *out_fd =
            openat(fd, temporary->c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (*out_fd >= 0 || errno != EEXIST) return *out_fd >= 0;
    }
    errno = EEXIST;
    return false;
}

// Puts the new file at temporary in the place of name (both in folder fd) in one step,
// then removes the old one, which must still be the file of identity id: the two are
// exchanged, so the name never goes missing, and swapped back when another file had taken
// the name meanwhile. 0, 1 (another file had the name; nothing changed) or -1 (error).
int exchange_in(int fd, const std::string& temporary, const std::string& name, const DosFileId& id,
                int* e) {
    if (renameat2(fd, temporary.c_str(), fd, name.c_str(), RENAME_EXCHANGE) != 0) {
        *e = errno;
        (void)unlinkat(fd, temporary.c_str(), 0);
        return -1;
    }
    // (Its change time moved with the rename: the identity tells.)
    struct stat old {};
    if (fstatat(fd, temporary.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(old.st_mode) ||
        uint64_t(old.st_dev) != id.dev || uint64_t(old.st_ino) != id.ino) {
        (void)renameat2(fd, temporary.c_str(), fd, name.c_str(), RENAME_EXCHANGE);
        (void)unlinkat(fd, temporary.c_str(), 0);
        return 1;
    }
    if (unlinkat(fd, temporary.c_str(), 0) != 0) *e = errno;
    return 0;
}

// The folder holding path's file, for the cache to forget its listing.
void forget_listing(const OpenName& n) {
    dos_cache_invalidate(n.r.parent_host);
}

// The trash folder of a file on device dev: the home trash when it lies on that device,
// else .Trash-<uid> at the top of the file's filesystem (host_dir: the file's folder).
// *topdir is "" for the home trash. False when there is none to be had.
bool trash_for(dev_t dev, const std::string& host_dir, std::string* trash, std::string* topdir) {
    std::string data;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x != nullptr && x[0] == '/') {
        data = x;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        data = std::string(home) + "/.local/share";
    }
    topdir->clear();
    if (!data.empty()) {
        // The home trash, or the nearest folder above it that exists, on the file's device.
        std::string probe = data + "/Trash";
        struct stat st {};
        while (stat(probe.c_str(), &st) != 0) {
            const size_t slash = probe.rfind('/');
            if (slash == std::string::npos || probe == "/") return false;
            probe = slash == 0 ? std::string("/") : probe.substr(0, slash);
        }
        if (st.st_dev == dev) {
            *trash = data + "/Trash";
            return true;
        }
    }
    // The top of the file's filesystem: the last folder upwards on its device.
    std::string top = host_dir;
    for (;;) {
        if (top == "/") break;
        const size_t slash = top.rfind('/');
        const std::string up = slash == 0 ? std::string("/") : top.substr(0, slash);
        struct stat st {};
        if (stat(up.c_str(), &st) != 0 || st.st_dev != dev) break;
        top = up;
    }
    *topdir = top;
    *trash = (top == "/" ? std::string() : top) + "/.Trash-" + std::to_string(getuid());
    return true;
}

// Makes the folder (mode 0700, and the folders above it that are missing) when it is not
// there; it must be a real folder, not a link.
bool real_folder(const std::string& path) {
    if (mkdir(path.c_str(), 0700) != 0 && errno == ENOENT) {
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos || slash == 0 || !real_folder(path.substr(0, slash)))
            return false;
        (void)mkdir(path.c_str(), 0700);
    }
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A path as a .trashinfo holds it: bytes beyond the unreserved ones and '/' escaped.
std::string escaped_path(const std::string& path) {
    std::string out;
    for (unsigned char c : path) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '_' || c == '.' ||
                           c == '~';
        if (plain) {
            out += char(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// The file to replace and its kept copy, both the files of their identities and on one
// filesystem: 0, 1 (a name reaches another file) or -1 (error number set).
int open_pair(const char* path, const DosFileId& id, const char* target, const DosFileId& target_id,
              OpenName* file, OpenName* kept) {
    int e = 0;
    if (int r = open_name(path, id, file, &e); r != 0) return r < 0 ? fail(e) : 1;
    if (int r = open_name(target, target_id, kept, &e); r != 0) return r < 0 ? fail(e) : 1;
    if (file->st.st_dev != kept->st.st_dev) return fail(EXDEV);
    return 0;
}

}  // namespace

int dos_link_same(const char* path, const DosFileId& id, const char* target,
                  const DosFileId& target_id) {
    if (int f = dos_fault_take("link")) return fail(f);
    OpenName file;
    OpenName kept;
    if (int r = open_pair(path, id, target, target_id, &file, &kept); r != 0) return r;
    int e = 0;
    if (file.st.st_ino == kept.st.st_ino) return 0;  // one file already
    std::string temporary;
    for (int attempt = 0;; ++attempt) {
        (void)make_temporary(file.parent, file.name, &temporary, 0, 0, nullptr);
        if (linkat(kept.parent, kept.name.c_str(), file.parent, temporary.c_str(), 0) == 0) break;
        if (errno != EEXIST || attempt >= 32) return fail(errno);
    }
    const int result = exchange_in(file.parent, temporary, file.name, id, &e);
    forget_listing(file);
    if (result < 0) return fail(e);
    return result;
}

int dos_clone_same(const char* path, const DosFileId& id, const char* target,
                   const DosFileId& target_id) {
    if (int f = dos_fault_take("clone")) return fail(f);
    OpenName file;
    OpenName kept;
    if (int r = open_pair(path, id, target, target_id, &file, &kept); r != 0) return r;
    int e = 0;
    const int source = openat(kept.parent, kept.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (source < 0) return fail(errno);
    std::string temporary;
    int made = -1;
    if (!make_temporary(file.parent, file.name, &temporary, O_WRONLY, 0600, &made)) {
        e = errno;
        close(source);
        return fail(e);
    }
    // The copy shares the kept file's extents, and keeps the replaced file's mode, owner
    // and times.
    bool ok = ioctl(made, FICLONE, source) == 0;
    if (!ok) e = errno == EINVAL || errno == ENOTTY ? EOPNOTSUPP : errno;
    close(source);
    if (ok && fchown(made, file.st.st_uid, file.st.st_gid) != 0 && geteuid() == 0) {
        ok = false;
        e = errno;
    }
    if (ok && fchmod(made, file.st.st_mode & 07777) != 0) {
        ok = false;
        e = errno;
    }
    const timespec times[2] = {file.st.st_atim, file.st.st_mtim};
    if (ok && futimens(made, times) != 0) {
        ok = false;
        e = errno;
    }
    close(made);
    if (!ok) {
        (void)unlinkat(file.parent, temporary.c_str(), 0);
        return fail(e);
    }
    const int result = exchange_in(file.parent, temporary, file.name, id, &e);
    forget_listing(file);
    if (result < 0) return fail(e);
    return result;
}

int dos_trash(const char* path, const DosFileId& id, std::string* trashed) {
    if (int f = dos_fault_take("trash")) return fail(f);
    OpenName file;
    int e = 0;
    if (int r = open_name(path, id, &file, &e); r != 0) return r < 0 ? fail(e) : 1;
    std::string trash;
    std::string topdir;
    if (!trash_for(file.st.st_dev, file.r.parent_host, &trash, &topdir)) return fail(ENOENT);
    if (!real_folder(trash) || !real_folder(trash + "/files") || !real_folder(trash + "/info"))
        return fail(errno != 0 ? errno : ENOTDIR);
    struct stat trash_st {};
    if (stat((trash + "/files").c_str(), &trash_st) != 0) return fail(errno);
    if (trash_st.st_dev != file.st.st_dev) return fail(EXDEV);  // never across filesystems
    const int info =
        open((trash + "/info").c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int files =
        open((trash + "/files").c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (info < 0 || files < 0) {
        e = errno;
        if (info >= 0) close(info);
        if (files >= 0) close(files);
        return fail(e);
    }
    // The name in the trash is reserved by its .trashinfo, made first and exclusively.
    std::string name;
    int reserved = -1;
    for (int n = 1; n < 10000 && reserved < 0; ++n) {
        name = n == 1 ? file.name : file.name + "." + std::to_string(n);
        struct stat taken {};
        if (fstatat(files, name.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) continue;
        reserved = openat(info, (name + ".trashinfo").c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (reserved < 0 && errno != EEXIST) break;
    }
    if (reserved < 0) {
        e = errno;
        close(info);
        close(files);
        return fail(e);
    }
    const std::string host = file.r.host;
    // In a trash at the top of a filesystem the path is kept relative to that top.
    const std::string shown =
        topdir.empty() || topdir == "/" ? host : host.substr(topdir.size() + 1);
    char date[32];
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    const std::string text =
        "[Trash Info]\nPath=" + escaped_path(shown) + "\nDeletionDate=" + date + "\n";
    const bool written = write(reserved, text.data(), text.size()) == ssize_t(text.size());
    close(reserved);
    // Moved only while the name still reaches the file of the scan.
    struct stat again {};
    int rc = -1;
    if (written && fstatat(file.parent, file.name.c_str(), &again, AT_SYMLINK_NOFOLLOW) == 0 &&
        dos_file_unchanged(again, id)) {
        rc = renameat(file.parent, file.name.c_str(), files, name.c_str());
        e = rc == 0 ? 0 : errno;
    } else {
        e = written ? 0 : EIO;
        rc = written ? 1 : -1;
    }
    if (rc != 0) (void)unlinkat(info, (name + ".trashinfo").c_str(), 0);
    close(info);
    close(files);
    forget_listing(file);
    if (rc < 0) return fail(e);
    if (rc > 0) return 1;
    if (trashed != nullptr) *trashed = trash + "/files/" + name;
    return 0;
}
