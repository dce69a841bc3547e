// The run folder: this run's private folder for its working files, the clean-up of the
// folders (and listed working files) of runs that died, and the crash guard.
#include "dos/run_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "dos/dos_internal.h"

namespace {

constexpr char PREFIX[] = "zep-run.";
constexpr char LOCK_NAME[] = "LOCK";
constexpr char FILES_NAME[] = "FILES";
// A folder without its LOCK may be one that another run is making this moment.
constexpr time_t UNLOCKED_GRACE_S = 60;
constexpr int TREE_DEPTH_MAX = 8;
constexpr int CRASH_PATHS_MAX = 16;

// The module's state; dos_run_folder_reset closes the lock and assigns a fresh one (what
// the crash handler reads stays apart below).
struct RunFolderState {
    std::string folder;  // canonical host path of this run's folder, "" when none
    std::string parent;  // the folder holding it
    std::string name;    // its own name
    int lock_fd = -1;
    int private_drive = -1;
};
RunFolderState state;

// What the crash handler removes: prepared in the main flow, only read in the handler.
struct CrashPath {
    char path[PATH_MAX];
    bool dir;
};
CrashPath g_crash[CRASH_PATHS_MAX];
volatile sig_atomic_t g_crash_count = 0;
pid_t g_owner = 0;  // a child between fork and exec must not remove its parent's files
char g_crash_files[PATH_MAX];
char g_crash_lock[PATH_MAX];
char g_crash_folder[PATH_MAX];
alignas(16) char g_alt_stack[64 * 1024];

// Keeps descriptors 0..2 free for the standard handles.
int high_fd(int fd) {
    if (fd < 0 || fd > 2) return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}

void copy_path(char* out, const std::string& path) {
    std::snprintf(out, PATH_MAX, "%s", path.c_str());
}

// Removes a directory and everything below it, following no link.
bool remove_tree(const std::string& path, int depth) {
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return false;
    }
    bool all = true;
    while (dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        struct stat st;
        if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (depth >= TREE_DEPTH_MAX || !remove_tree(path + "/" + e->d_name, depth + 1))
                all = false;
        } else if (unlinkat(fd, e->d_name, 0) != 0) {
            all = false;
        }
    }
    closedir(dir);
    return rmdir(path.c_str()) == 0 && all;
}

// A working file a dead run listed: removed when it is still the very file it made.
void remove_listed(dev_t dev, ino_t ino, const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || st.st_dev != dev || st.st_ino != ino) return;
    if (S_ISREG(st.st_mode)) {
        (void)unlink(path.c_str());
    } else if (S_ISDIR(st.st_mode)) {
        (void)remove_tree(path, TREE_DEPTH_MAX - 1);  // its extracted files, not deeper
    }
}

void remove_listed_files(int folder_fd) {
    int fd = openat(folder_fd, FILES_NAME, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    FILE* in = fdopen(fd, "r");
    if (in == nullptr) {
        close(fd);
        return;
    }
    char line[PATH_MAX + 64];
    while (std::fgets(line, sizeof line, in)) {
        unsigned long long dev = 0, ino = 0;
        int used = 0;
        if (std::sscanf(line, "%llu %llu %n", &dev, &ino, &used) < 2 || used <= 0) continue;
        std::string path = line + used;
        if (!path.empty() && path.back() == '\n') path.pop_back();
        if (!path.empty() && path[0] == '/') remove_listed(dev_t(dev), ino_t(ino), path);
    }
    std::fclose(in);
}

// True when the run that made the folder is gone: nobody holds its LOCK.
bool run_is_dead(int folder_fd, const struct stat& folder) {
    int fd = openat(folder_fd, LOCK_NAME, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT && folder.st_mtime + UNLOCKED_GRACE_S < time(nullptr);
    struct stat st;
    bool dead = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return dead;
}

// Removes the run folders of dead runs in one base folder.
void sweep(const std::string& base) {
    DIR* dir = opendir(base.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> dead;
    while (dirent* e = readdir(dir)) {
        if (std::strncmp(e->d_name, PREFIX, sizeof PREFIX - 1) != 0) continue;
        std::string path = base + "/" + e->d_name;
        int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        if (fstat(fd, &st) == 0 && st.st_uid == getuid() && run_is_dead(fd, st)) {
            remove_listed_files(fd);
            dead.push_back(path);
        }
        close(fd);
    }
    closedir(dir);
    for (const std::string& path : dead) (void)remove_tree(path, 0);
}

// The places a run folder may go, in order of preference (canonical, duplicates dropped).
std::vector<std::string> bases() {
    std::vector<std::string> out;
    const char* candidates[] = {std::getenv("XDG_RUNTIME_DIR"), std::getenv("TMPDIR"), "/tmp"};
    for (const char* c : candidates) {
        if (c == nullptr || c[0] != '/') continue;
        char real[PATH_MAX];
        if (realpath(c, real) == nullptr) continue;
        std::string base = real;
        bool seen = false;
        for (const std::string& b : out) seen = seen || b == base;
        if (!seen) out.push_back(base);
    }
    return out;
}

bool make_in(const std::string& base) {
    std::string name =
        base + (base == "/" ? "" : "/") + PREFIX + std::to_string(getpid()) + ".XXXXXX";
    std::vector<char> tmpl(name.begin(), name.end());
    tmpl.push_back('\0');
    if (mkdtemp(tmpl.data()) == nullptr) return false;
    std::string folder = tmpl.data();
    (void)chmod(folder.c_str(), 0700);
    // LOCK appears only once it is locked (made under another name, then renamed), so a
    // run starting at the same moment never takes this folder for a dead run's.
    std::string lock = folder + "/" + LOCK_NAME;
    std::string fresh = lock + ".new";
    int fd = high_fd(open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0 || rename(fresh.c_str(), lock.c_str()) != 0) {
        if (fd >= 0) close(fd);
        (void)unlink(fresh.c_str());
        (void)unlink(lock.c_str());
        (void)rmdir(folder.c_str());
        return false;
    }
    char text[64];
    int n = std::snprintf(text, sizeof text, "ZEP run %ld\n", long(getpid()));
    if (write(fd, text, size_t(n)) != n) {
        // The lock is what counts; its text only helps a person looking.
    }
    state.lock_fd = fd;
    state.folder = folder;
    size_t slash = folder.rfind('/');
    state.parent = slash == 0 ? "/" : folder.substr(0, slash);
    state.name = folder.substr(slash + 1);
    copy_path(g_crash_files, folder + "/" + FILES_NAME);
    copy_path(g_crash_lock, lock);
    copy_path(g_crash_folder, folder);
    return true;
}

void crash_handler(int sig) {
    if (getpid() != g_owner) raise(sig);
    dos_host_temp_remove_now();  // a file half written for a script
    bool all = true;
    for (int i = 0; i < g_crash_count; ++i) {
        int r = g_crash[i].dir ? rmdir(g_crash[i].path) : unlink(g_crash[i].path);
        if (r != 0 && errno != ENOENT) all = false;
    }
    // Anything left (extracted files, say) keeps the list, for the next start to remove.
    if (all && g_crash_folder[0] != '\0') {
        (void)unlink(g_crash_files);
        (void)unlink(g_crash_lock);
        (void)rmdir(g_crash_folder);
    }
    raise(sig);  // the default action now: the process dies with the signal
}

}  // namespace

int dos_run_folder_open() {
    if (!state.folder.empty()) return 0;
    std::vector<std::string> places = bases();
    for (const std::string& base : places) sweep(base);
    for (const std::string& base : places) {
        if (make_in(base)) return 0;
    }
    return -1;
}

const std::string& dos_run_folder() {
    return state.folder;
}

int dos_private_drive_map() {
    if (state.folder.empty()) return -1;
    if (dos_drive_is_private(state.private_drive)) return state.private_drive;
    struct stat st;
    if (stat(state.folder.c_str(), &st) != 0) return -1;
    for (int d = DOS_DRIVE_Z - 1; d >= 2; --d) {
        if (dos_drive(d).mapped) continue;
        dos_drive_map_root(d, state.folder, st.st_dev);
        state.private_drive = d;
        return d;
    }
    return -1;
}

int dos_private_drive() {
    return dos_drive_is_private(state.private_drive) ? state.private_drive : -1;
}

bool dos_drive_is_private(int drive) {
    return drive >= 0 && drive == state.private_drive && drive < DOS_DRIVE_COUNT &&
           dos_drive(drive).mapped && !state.folder.empty() &&
           dos_drive(drive).root == state.folder;
}

bool dos_run_folder_hidden_in(const std::string& host_dir) {
    return !state.folder.empty() && host_dir == state.parent;
}

const std::string& dos_run_folder_name() {
    return state.name;
}

void dos_run_note_work_files(const std::vector<std::string>& dos_paths) {
    if (state.folder.empty()) return;
    std::string list;
    int count = 0;
    g_crash_count = 0;
    for (const std::string& p : dos_paths) {
        std::string host;
        struct stat st;
        if (p.empty() || dos_host_path(p.c_str(), &host) != 0 || lstat(host.c_str(), &st) != 0)
            continue;
        if (host.size() >= size_t(PATH_MAX) || count >= CRASH_PATHS_MAX) continue;
        list += std::to_string(static_cast<unsigned long long>(st.st_dev)) + " " +
                std::to_string(static_cast<unsigned long long>(st.st_ino)) + " " + host + "\n";
        copy_path(g_crash[count].path, host);
        g_crash[count].dir = S_ISDIR(st.st_mode);
        ++count;
    }
    g_crash_count = count;
    std::string files = state.folder + "/" + FILES_NAME;
    int fd = open(files.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (write(fd, list.data(), list.size()) != ssize_t(list.size())) {
        // Without the list the next start still removes the run folder itself.
    }
    close(fd);
}

void dos_run_crash_guard_install() {
    g_owner = getpid();
    stack_t alt{};
    alt.ss_sp = g_alt_stack;
    alt.ss_size = sizeof g_alt_stack;
    (void)sigaltstack(&alt, nullptr);
    struct sigaction crash {};
    crash.sa_handler = crash_handler;
    crash.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&crash.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE}) sigaction(sig, &crash, nullptr);
}

void dos_run_folder_close() {
    g_crash_count = 0;
    if (state.folder.empty()) return;
    (void)remove_tree(state.folder, 0);
    if (state.lock_fd >= 0) close(state.lock_fd);
    state.lock_fd = -1;
    if (state.private_drive >= 0 && dos_drive(state.private_drive).root == state.folder)
        dos_drive_unmap(state.private_drive);
    dos_run_folder_reset();
}

void dos_run_folder_reset() {
    if (state.lock_fd >= 0) close(state.lock_fd);
    state = RunFolderState{};
    g_crash_count = 0;
    g_crash_folder[0] = '\0';
}
