// Folder chains deeper than PATH_MAX, reached through descriptors.
#include "support/deep_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

// Empties the folder open as fd (taken over and closed here).
bool empty_folder(int fd) {
    // On success the DIR owns fd and closedir closes it; only when fdopendir fails must fd be
    // closed directly.
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return false;
    }
    // Names are collected before the first removal, because readdir need not give consistent
    // results while entries are being deleted.
    std::vector<std::string> names;
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    bool ok = true;
    for (const std::string& name : names) {
        struct stat st;
        if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            const int child = openat(dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
            // The work stands before "&& ok", so an earlier failure does not keep later entries
            // from being removed.
            ok = child >= 0 && empty_folder(child) && ok;
            ok = unlinkat(dirfd(dir), name.c_str(), AT_REMOVEDIR) == 0 && ok;
        } else {
            ok = unlinkat(dirfd(dir), name.c_str(), 0) == 0 && ok;
        }
    }
    closedir(dir);
    return ok;
}

}  // namespace

bool make_deep_chain(const std::string& base, const std::string& name, int levels,
                     const std::string& file_name, const std::string& text) {
    int fd = open(base.c_str(), O_RDONLY | O_DIRECTORY);
    // fd is the deepest folder so far, and each round closes it once the next one is open. A
    // failed openat leaves fd negative, which ends the loop. With levels 0 the file goes straight
    // into base.
    for (int i = 0; fd >= 0 && i < levels; ++i) {
        if (mkdirat(fd, name.c_str(), 0755) != 0) {
            close(fd);
            return false;
        }
        const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
    }
    if (fd < 0) return false;
    const int file = openat(fd, file_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    close(fd);
    if (file < 0) return false;
    const bool written = write(file, text.data(), text.size()) == ssize_t(text.size());
    // close comes first in the expression, so the descriptor is released even after a short write.
    return close(file) == 0 && written;
}

bool remove_deep_tree(const std::string& path) {
    // O_NOFOLLOW makes a symbolic link at path fail here instead of having its target emptied.
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd < 0) return false;
    return empty_folder(fd) && rmdir(path.c_str()) == 0;
}
