// Counting a drive's directories and files from their names, without a stat per file, as a
// task of one worker of the layer's pool (dos/threads.h) that runs beside the scan. The
// worker shares the process's descriptors: it starts from the root the scan's thread opened.
#include "dos/tree_count.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_internal.h"
#include "dos/names83.h"
#include "dos/threads.h"
#include "dos/waits.h"

namespace {

// DOS path length of a drive root ("C:"); each level adds a backslash and its name.
constexpr size_t ROOT_PATH_LEN = 2;

// A count, held by the layer's thread and by its worker: the last of the two to let it go
// frees it, so that a worker given up on (stuck in the kernel) still has it when it comes
// back.
struct Walk {
    dev_t device = 0;
    std::vector<std::string> root_skips;
    std::atomic<uint64_t> dirs{0};
    std::atomic<uint64_t> files{0};
    std::atomic<bool> done{false};
    std::atomic<bool> cancel{false};
    std::atomic<int> refs{2};
    int root_fd = -1;
    size_t root_host_len = 0;  // the drive root's host path; 0 for "/"
};

// Lets the walk go; the last one out frees it (on a worker: no new, only the delete of what
// the layer's thread made).
void walk_release(Walk* walk) {
    if (walk->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete walk;
}

// The running count and its task; dos_tree_count_stop waits for the task and lets the
// walk go.
struct CountState {
    Walk* walk = nullptr;
    DosTask task;
};
CountState count_state;

// Waits for the count's worker (told to stop, or not); false when the wait gave up on it
// (dos/waits.h): an end of the program, Esc, or a stop not answered in time.
bool wait_for_count(bool told_to_stop) {
    DosWorkerWait wait(told_to_stop);
    while (!dos_task_wait(&count_state.task, DOS_WAIT_SLICE_MS)) {
        if (wait.next() != DosWaitStep::GO_ON) return false;
    }
    return true;
}

bool skipped(const Walk& walk, const char* host_name) {
    if (walk.root_skips.empty()) return false;
    char dos_name[DOS_NAME_SIZE];
    dos_plain_name(host_name, dos_name);
    for (const std::string& skip : walk.root_skips) {
        if (skip == dos_name) return true;
    }
    return false;
}

// Kind of an entry: 'd' directory, 'f' regular file, 0 anything else (links, devices...).
char entry_kind(int dir_fd, unsigned char type, const char* name, struct stat* st,
                bool* have_stat) {
    *have_stat = false;
    switch (type) {
        case DT_REG:
            return 'f';
        case DT_DIR:
            return 'd';
        case DT_UNKNOWN:
            break;
        default:
            return 0;
    }
    if (fstatat(dir_fd, name, st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
    *have_stat = true;
    if (S_ISREG(st->st_mode)) return 'f';
    if (S_ISDIR(st->st_mode)) return 'd';
    return 0;
}

// Block of one level of the walk for getdents64: each level keeps its own while the levels
// below it are counted (no directory stream: no fstat or fcntl of its own per folder).
constexpr size_t LEVEL_BLOCK = 8192;

struct Level {
    alignas(8) char block[LEVEL_BLOCK];
};
// Levels the count goes down: its blocks and its recursion must fit a pool worker's small
// stack and a limited address space. The count is an estimate; folders deeper still are
// counted but not entered.
constexpr size_t MAX_LEVELS = 256;

// Counts the entries of the open directory dir_fd (taken over and closed here), whose DOS
// path has path_len characters and host path host_len (0 for "/"); levels[depth] onwards
// are its blocks and those below.
// Allocates with malloc only: a new-handler run on this thread would start the way out of
// the program beside the main thread.
void count_dir(Walk& walk, int dir_fd, size_t path_len, size_t host_len, Level** levels,
               size_t depth) {
    if (depth >= MAX_LEVELS) {
        close(dir_fd);
        return;
    }
    if (levels[depth] == nullptr) levels[depth] = static_cast<Level*>(std::malloc(sizeof(Level)));
    if (levels[depth] == nullptr) {
        close(dir_fd);
        return;
    }
    dos_stall_point(DosStall::COUNT);
    // An error reading the folder ends its count: an estimate, never a failure.
    (void)dos_each_dirent(
        dir_fd, levels[depth]->block, LEVEL_BLOCK, [&](const char* name, size_t, uint8_t type) {
            if (walk.cancel.load(std::memory_order_relaxed)) return false;
            if (path_len == ROOT_PATH_LEN && skipped(walk, name)) return true;
            struct stat st;
            bool have_stat = false;
            char kind = entry_kind(dir_fd, type, name, &st, &have_stat);
            if (kind == 'f') {
                walk.files.fetch_add(1, std::memory_order_relaxed);
                return true;
            }
            if (kind != 'd') return true;
            walk.dirs.fetch_add(1, std::memory_order_relaxed);
            if (!have_stat && fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return true;
            if (!S_ISDIR(st.st_mode) || st.st_dev != walk.device) return true;  // mount point
            char dos_name[DOS_NAME_SIZE];
            dos_plain_name(name, dos_name);
            size_t child_len = path_len + 1 + std::strlen(dos_name);
            const size_t child_host_len = host_len + 1 + std::strlen(name);
            // Neither the scan nor the host enters it.
            if (child_len >= size_t(PATH_BUF) || child_host_len >= size_t(PATH_MAX)) return true;
            int child = openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) count_dir(walk, child, child_len, child_host_len, levels, depth + 1);
            return true;
        });
    close(dir_fd);
}

// True when the mount at mount_point shows its filesystem from the filesystem's own root,
// and the filesystem is not an overlay (whose free-space figures are another disk's).
// A bind mount of a subdirectory or a btrfs subvolume has another root: false.
bool mount_shows_whole_filesystem(const std::string& mount_point) {
    bool whole = false;
    bool found = false;
    (void)dos_mounts_each([&](const DosMount& m) {
        if (m.mount_point != mount_point) return true;
        // The last matching line is the mount on top.
        found = true;
        whole = m.root == "/" && m.type != "overlay" && m.type != "aufs";
        return true;
    });
    return found && whole;
}

}  // namespace

int dos_drive_is_fs_root(int drive) {
    const char* root = dos_drive_host_root(drive);
    if (root == nullptr) return -1;
    struct stat self, parent;
    if (stat(root, &self) != 0) return 0;
    std::string up = std::string(root) + "/..";
    if (stat(up.c_str(), &parent) != 0) return 0;
    bool mount_point = self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
    return mount_point && mount_shows_whole_filesystem(root) ? 1 : 0;
}

namespace {

void count_walk(void* p) {
    Walk* walk = static_cast<Walk*>(p);
    Level* levels[MAX_LEVELS] = {};
    count_dir(*walk, walk->root_fd, ROOT_PATH_LEN, walk->root_host_len, levels, 0);
    for (Level* level : levels) std::free(level);
    walk->done.store(true, std::memory_order_release);
    walk_release(walk);
}

}  // namespace

int dos_tree_count_start(int drive, const char* const* root_skips, int skip_count) {
    dos_tree_count_stop();
    const char* root = dos_drive_host_root(drive);
    if (root == nullptr) return -1;
    int fd = open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return -1;
    }
    Walk* walk = new Walk;
    walk->device = st.st_dev;
    for (int i = 0; i < skip_count; i++) walk->root_skips.emplace_back(root_skips[i]);
    walk->root_fd = fd;
    walk->root_host_len = std::strcmp(root, "/") == 0 ? 0 : std::strlen(root);
    if (dos_task_start(&count_state.task, count_walk, walk, 1, DosWorkerKind::SHARED_FILES) == 0) {
        delete walk;  // the worker's reference was never taken
        close(fd);
        return -1;  // no count beside the scan: the bar counts entries as it goes
    }
    count_state.walk = walk;
    return 0;
}

bool dos_tree_count_poll(DosTreeCount* out) {
    *out = DosTreeCount{};
    if (count_state.walk == nullptr) return false;
    const bool done = count_state.walk->done.load(std::memory_order_acquire);
    out->dirs = count_state.walk->dirs.load(std::memory_order_relaxed);
    out->files = count_state.walk->files.load(std::memory_order_relaxed);
    return done;
}

void dos_tree_count_wait() {
    if (count_state.walk == nullptr) return;
    // A wait for the result gives way to an end and to Esc; the count then goes on, and the
    // stop that follows deals with its worker.
    (void)wait_for_count(false);
}

void dos_tree_count_stop() {
    if (count_state.walk == nullptr) return;
    Walk* walk = count_state.walk;
    count_state.walk = nullptr;
    walk->cancel.store(true, std::memory_order_relaxed);
    if (!wait_for_count(true)) dos_worker_abandon(&count_state.task, DosLeft::COUNT);
    walk_release(walk);
}
