// Running programs and the search along PATH.
//
// A child gets an argument vector (never a shell), runs in the host directory of the DOS
// current directory of the current drive, and has DOS handles 0, 1 and 2 as its standard
// fds; when handle 1 was forced onto a file, its standard error goes there too.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "dos/dos_internal.h"

namespace {

// The hooks around children and the stop poll of detached ones; dos_exec_reset puts back a
// fresh state.
struct ExecState {
    void (*before)() = nullptr;
    void (*after)() = nullptr;
    bool (*stop_poll)() = nullptr;
};
ExecState state;

// What a started child reported through its pipe before its exec: the errno of a failed
// start, or 0 (the pipe closed by a successful exec).
int child_start_error(int fd) {
    int child_errno = 0;
    ssize_t n;
    do {
        n = read(fd, &child_errno, sizeof child_errno);
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(sizeof child_errno) ? child_errno : 0;
}

bool regular_target(const std::string& host) {
    struct stat st;
    return stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool executable(const std::string& host) {
    return regular_target(host) && access(host.c_str(), X_OK) == 0;
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Looks for a program in one host directory: the name, NAME.COM and NAME.EXE in the DOS view
// (case-blind), then the bare name on the host as given and in lower case.
bool program_in_dir(const std::string& dir, const std::string& name, std::string* host) {
    DosSnapshot* s = dos_cache_get(dir, false);
    if (!s) return false;
    std::vector<std::string> dos_tries{name};
    if (name.find('.') == std::string::npos) {
        dos_tries.push_back(name + ".COM");
        dos_tries.push_back(name + ".EXE");
    }
    std::vector<std::string> found;
    for (const std::string& t : dos_tries) {
        const DosEntry* e = dos_snapshot_lookup(s, t);
        if (e && (e->kind == DOS_KIND_FILE || e->kind == DOS_KIND_LINK)) {
            found.push_back(dos_host_join(dir, s->host_name(*e)));
        }
    }
    for (const std::string& t : {name, lower(name)}) {
        const DosEntry* e = dos_snapshot_find_host(s, t);
        if (e && (e->kind == DOS_KIND_FILE || e->kind == DOS_KIND_LINK)) {
            found.push_back(dos_host_join(dir, t));
        }
    }
    for (const std::string& f : found) {
        if (executable(f)) {
            *host = f;
            return true;
        }
    }
    return false;
}

std::vector<std::string> dos_path_entries() {
    std::vector<std::string> out;
    const char* path = dos_getenv("PATH");
    if (!path) return out;
    std::string_view rest(path);
    while (!rest.empty()) {
        size_t semi = rest.find(';');
        std::string_view e = rest.substr(0, semi);
        if (!e.empty()) out.emplace_back(e);
        rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
    }
    return out;
}

bool has_directory(const char* name) {
    return strpbrk(name, "\\/:") != nullptr;
}

int find_program(const char* program, std::string* host) {
    if (has_directory(program)) {
        DosResolved r;
        if (dos_resolve(program, false, &r) != 0) return errno;
        if (!r.exists || (r.kind != DOS_KIND_FILE && r.kind != DOS_KIND_LINK)) return ENOENT;
        if (!executable(r.host)) return EACCES;
        *host = r.host;
        return 0;
    }
    std::string name(program);
    if (program_in_dir(dos_drive_cwd_host(dos_get_drive()), name, host)) return 0;
    for (const std::string& dir : dos_path_entries()) {
        DosResolved r;
        if (dos_resolve(dir.c_str(), false, &r) != 0 || !r.exists || r.kind != DOS_KIND_DIR)
            continue;
        if (program_in_dir(r.host, name, host)) return 0;
    }
    return ENOENT;
}

// A DOS path on a mapped drive ("C:\...") becomes the host path it names.
std::string translate_arg(const char* a) {
    bool letter = (a[0] >= 'A' && a[0] <= 'Z') || (a[0] >= 'a' && a[0] <= 'z');
    if (!letter || a[1] != ':' || a[2] != '\\') return a;
    int d = dos_path_drive(a);
    if (d < 0 || !dos_drive(d).mapped) return a;
    DosResolved r;
    if (dos_resolve(a, false, &r) == 0) return r.host;
    std::string host = dos_drive(d).root;  // a missing directory: translated word by word
    std::string_view rest(a + 3);
    while (!rest.empty()) {
        size_t sep = rest.find('\\');
        std::string_view c = rest.substr(0, sep);
        if (!c.empty()) host = dos_host_join(host, c);
        rest = sep == std::string_view::npos ? std::string_view() : rest.substr(sep + 1);
    }
    return host;
}

[[noreturn]] void child_run(const int src[3], const char* cwd, const char* path, char* const* argv,
                            int report_fd, bool detached) {
    if (detached) (void)setsid();  // no controlling terminal: /dev/tty cannot be opened
    for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ})
        signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int tmp[3];
    for (int i = 0; i < 3; ++i) {
        tmp[i] = src[i] >= 0 ? fcntl(src[i], F_DUPFD, 10) : open("/dev/null", O_RDWR);
    }
    for (int i = 0; i < 3; ++i) {
        if (tmp[i] >= 0) dup2(tmp[i], i);
    }
    for (int i = 0; i < 3; ++i) {
        if (tmp[i] > 2) close(tmp[i]);
    }
    int e = 0;
    if (chdir(cwd) != 0) {
        e = errno;
    } else {
        execv(path, argv);
        e = errno;
    }
    ssize_t w = write(report_fd, &e, sizeof e);
    (void)w;
    _exit(127);
}

}  // namespace

namespace {

// Waits until the child has ended or a short time has passed: through a descriptor of the
// process, which is ready when it ends; a plain short sleep where there is none.
void wait_a_little(int pidfd) {
    if (pidfd >= 0) {
        pollfd p{pidfd, POLLIN, 0};
        (void)poll(&p, 1, 100);
    } else {
        const timespec pause{0, 20 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

// True while a process of the group runs (one that has ended but is not yet reaped by its
// new parent counts as ended).
bool group_runs(pid_t group) {
    if (kill(-group, 0) != 0) return false;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return true;
    bool runs = false;
    while (dirent* e = readdir(proc)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        char path[300];
        std::snprintf(path, sizeof path, "/proc/%s/stat", e->d_name);
        FILE* f = std::fopen(path, "r");
        if (f == nullptr) continue;
        char line[512];
        const bool read = std::fgets(line, sizeof line, f) != nullptr;
        std::fclose(f);
        const char* close = read ? std::strrchr(line, ')') : nullptr;
        char run_state = 0;
        int parent = 0;
        int pgrp = 0;
        if (close != nullptr &&
            std::sscanf(close + 1, " %c %d %d", &run_state, &parent, &pgrp) == 3 && pgrp == group &&
            run_state != 'Z') {
            runs = true;
            break;
        }
    }
    closedir(proc);
    return runs;
}

// The rest of a detached child's session once the child itself has ended after it was
// asked to: what still runs is killed when the two seconds since the request are over.
void end_session(pid_t pid, const timespec& asked_at, bool killed) {
    while (!killed && group_runs(pid)) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec - asked_at.tv_sec >= 2) break;
        const timespec pause{0, 20 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    if (!killed && group_runs(pid)) (void)kill(-pid, SIGKILL);
    // Gone before ZEP goes on (or ends): the kill takes effect a moment later.
    for (int k = 0; k < 50 && group_runs(pid); ++k) {
        const timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

// Waits for the child. When a signal asks ZEP to end meanwhile, or the stop poll asks for
// a detached child to end, the child is asked to end too (a detached child with the whole
// session it leads), and killed when it has not ended two seconds later: ZEP must not
// outlive the request by as long as the child runs, and nobody at the terminal can reach a
// detached child.
void wait_child(pid_t pid, bool detached, int* status) {
    const pid_t target = detached ? -pid : pid;
    bool (*const stop_poll)() = detached ? state.stop_poll : nullptr;
    const int pidfd = stop_poll != nullptr ? int(syscall(SYS_pidfd_open, pid, 0)) : -1;
    bool asked = false, killed = false, stop = false;
    timespec asked_at{};
    for (;;) {
        const bool ending = dos_end_requested() || stop;  // also one noted before the child started
        const bool polling = stop_poll != nullptr && !stop;
        const pid_t r = waitpid(pid, status, ending || polling ? WNOHANG : 0);
        if (r == pid || (r < 0 && errno != EINTR)) {
            // Asked to end, a detached child's session may outlive it: children that
            // ignore the request get the kill with the rest of the session.
            if (asked && detached) end_session(pid, asked_at, killed);
            break;
        }
        if (!ending && !dos_end_requested()) {
            if (polling) {
                wait_a_little(pidfd);
                stop = stop_poll();
            }
            continue;
        }
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (!asked) {
            (void)kill(target, SIGTERM);
            asked = true;
            asked_at = now;
        } else if (!killed && now.tv_sec - asked_at.tv_sec >= 2) {
            (void)kill(target, SIGKILL);
            killed = true;
        }
        wait_a_little(pidfd);
    }
    if (pidfd >= 0) close(pidfd);
}

int exec_program(const char* program, const char* const* argv, bool translate, bool detached) {
    if (int f = dos_fault_take("exec")) {
        dos_fail(f);
        return -1;
    }
    std::string host;
    if (!program || !*program) {
        dos_fail(ENOENT);
        return -1;
    }
    if (int e = find_program(program, &host)) {
        dos_fail(e);
        return -1;
    }
    std::vector<std::string> args;
    if (argv && argv[0]) {
        for (const char* const* a = argv; *a; ++a) {
            if (!translate && a == argv) {
                args.push_back(host);  // the program as the host names it
            } else {
                args.push_back(translate ? translate_arg(*a) : std::string(*a));
            }
        }
    } else {
        args.push_back(host);
    }
    std::vector<char*> cargs;
    cargs.reserve(args.size() + 1);
    for (std::string& a : args) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    std::string cwd = dos_drive_cwd_host(dos_get_drive());
    int src[3] = {
        dos_handle_fd(DOS_STDIN), dos_handle_fd(DOS_STDOUT),
        dos_handle_is_file(DOS_STDOUT) ? dos_handle_fd(DOS_STDOUT) : dos_handle_fd(DOS_STDERR)};
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        dos_fail(errno);
        return -1;
    }
    if (state.before) state.before();
    pid_t pid = fork();
    if (pid == 0) child_run(src, cwd.c_str(), host.c_str(), cargs.data(), report[1], detached);
    int fork_errno = pid < 0 ? errno : 0;
    close(report[1]);
    const int child_errno = pid > 0 ? child_start_error(report[0]) : 0;
    close(report[0]);
    int status = 0;
    if (pid > 0) wait_child(pid, detached, &status);
    if (state.after) state.after();
    if (fork_errno || child_errno) {
        dos_fail(fork_errno ? fork_errno : child_errno);
        return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return (128 + WTERMSIG(status)) & 0xFF;
    return 255;
}

}  // namespace

int dos_child_start(const char* program, const char* const* argv, DosHandle out, DosChild* child) {
    if (int f = dos_fault_take("exec")) {
        dos_fail(f);
        return -1;
    }
    std::string host;
    if (program == nullptr || *program == '\0') {
        dos_fail(ENOENT);
        return -1;
    }
    if (int e = find_program(program, &host)) {
        dos_fail(e);
        return -1;
    }
    const int out_fd = dos_handle_fd(out);
    if (out_fd < 0) {
        dos_fail(EBADF);
        return -1;
    }
    std::vector<std::string> args{host};
    if (argv != nullptr && argv[0] != nullptr) {
        for (const char* const* a = argv + 1; *a != nullptr; ++a) args.emplace_back(*a);
    }
    std::vector<char*> cargs;
    cargs.reserve(args.size() + 1);
    for (std::string& a : args) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    const std::string cwd = dos_drive_cwd_host(dos_get_drive());
    const int src[3] = {-1, out_fd, out_fd};
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        dos_fail(errno);
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) child_run(src, cwd.c_str(), host.c_str(), cargs.data(), report[1], true);
    const int fork_errno = pid < 0 ? errno : 0;
    close(report[1]);
    const int child_errno = pid > 0 ? child_start_error(report[0]) : 0;
    close(report[0]);
    if (fork_errno != 0 || child_errno != 0) {
        if (pid > 0) {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        dos_fail(fork_errno != 0 ? fork_errno : child_errno);
        return -1;
    }
    *child = pid;
    return 0;
}

namespace {

int exit_code_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return (128 + WTERMSIG(status)) & 0xFF;
    return 255;
}

}  // namespace

int dos_child_wait(DosChild child, int wait_ms, int* exit_code) {
    for (int waited = 0;; waited += 2) {
        if (dos_end_requested()) {
            dos_child_stop(child);
            *exit_code = 255;
            return 1;
        }
        int status = 0;
        const pid_t r = waitpid(child, &status, WNOHANG);
        if (r == child) {
            *exit_code = exit_code_of(status);
            return 1;
        }
        if (r < 0 && errno != EINTR) {
            *exit_code = 255;
            return 1;
        }
        if (wait_ms >= 0 && waited >= wait_ms) return 0;
        const timespec pause{0, 2 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

void dos_child_stop(DosChild child) {
    (void)kill(-child, SIGTERM);
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(child, &status, WNOHANG);
        if (r == child || (r < 0 && errno != EINTR)) {
            end_session(child, start, false);  // what ignored the request goes too
            return;
        }
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec - start.tv_sec >= 2) {
            (void)kill(-child, SIGKILL);
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            return;
        }
        const timespec pause{0, 20 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

int dos_exec(const char* program, const char* const* argv) {
    return exec_program(program, argv, true, false);
}

int dos_exec_raw(const char* program, const char* const* argv, bool detached) {
    return exec_program(program, argv, false, detached);
}

void dos_set_exec_hooks(void (*before)(), void (*after)()) {
    state.before = before;
    state.after = after;
}

void dos_exec_set_stop_poll(bool (*poll)()) {
    state.stop_poll = poll;
}

int dos_search_path(const char* name, DosPathBuf& out) {
    if (!name || !*name) {
        dos_fail(ENOENT);
        return -1;
    }
    std::vector<std::string> tries{name};
    if (!has_directory(name)) {
        for (const std::string& dir : dos_path_entries()) {
            tries.push_back(dir.back() == '\\' ? dir + name : dir + "\\" + name);
        }
    }
    for (const std::string& t : tries) {
        DosResolved r;
        if (dos_resolve(t.c_str(), false, &r) != 0 || !r.exists) continue;
        if (r.kind != DOS_KIND_FILE && !(r.kind == DOS_KIND_LINK && regular_target(r.host)))
            continue;
        std::string dos = dos_resolved_dos_path(r);
        if (dos.size() > MAX_PATH_LEN) continue;
        memcpy(out, dos.c_str(), dos.size() + 1);
        return 0;
    }
    dos_fail(ENOENT);
    return -1;
}

void dos_exec_reset() {
    state = ExecState{};
}
