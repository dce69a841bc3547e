#include "support/tmux.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/waits.h"

namespace {

std::string quote(const std::string& s) {
    // Closes the quotes around an escaped quote and opens them again: it's becomes 'it'\''s'.
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf{};
    for (size_t n; (n = fread(buf.data(), 1, buf.size(), p)) > 0;) out.append(buf.data(), n);
    pclose(p);
    return out;
}

// The whole of a small /proc file, "" when it cannot be read.
std::string proc_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The foreground process group of the terminal whose session pid leads, -1 when unknown:
// field 8 of /proc/<pid>/stat, after the command name in parentheses.
int foreground_group(int pid) {
    const std::string stat = proc_file("/proc/" + std::to_string(pid) + "/stat");
    const size_t paren = stat.rfind(')');
    if (paren == std::string::npos) return -1;
    std::istringstream fields(stat.substr(paren + 1));
    std::string state, ppid, pgrp, session, tty;
    int tpgid = -1;
    fields >> state >> ppid >> pgrp >> session >> tty >> tpgid;
    return fields ? tpgid : -1;
}

// True while pid runs and is not a zombie.
bool alive(int pid) {
    const std::string stat = proc_file("/proc/" + std::to_string(pid) + "/stat");
    const size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}

// The bytes the main thread of pid has read so far (the terminal's among them).
long long bytes_read(int pid) {
    const std::string p = std::to_string(pid);
    std::istringstream io(proc_file("/proc/" + p + "/task/" + p + "/io"));
    std::string name;
    long long rchar = -1;
    io >> name >> rchar;
    return name == "rchar:" ? rchar : -1;
}

bool fd_is(int pid, long long fd, const std::string& tty) {
    const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    std::array<char, PATH_MAX> target{};
    const ssize_t n = readlink(link.c_str(), target.data(), target.size() - 1);
    return n > 0 && std::string(target.data(), size_t(n)) == tty;
}

// The descriptor of the first pollfd at address in pid's memory, -1 when it cannot be read.
long long first_polled_fd(int pid, unsigned long long address) {
    const int mem = open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY);
    if (mem < 0) return -1;
    pollfd first{};
    const ssize_t n = pread(mem, &first, sizeof first, off_t(address));
    close(mem);
    return n == ssize_t(sizeof first) ? first.fd : -1;
}

// True when the main thread of pid is blocked until tty has input, with no time limit: in
// read on it, or in poll or ppoll on it without a timeout (a key parser holding a lone Esc
// polls with one). /proc/<pid>/syscall holds the call's number and arguments.
bool waits_for_key(int pid, const std::string& tty) {
#ifdef SYS_poll
    constexpr long long POLL = SYS_poll;
#else
    constexpr long long POLL = -2;  // only ppoll here
#endif
    std::istringstream call(proc_file("/proc/" + std::to_string(pid) + "/syscall"));
    long long number = -1;
    unsigned long long arg[3] = {};
    call >> number >> std::hex >> arg[0] >> arg[1] >> arg[2];
    if (!call) return false;  // "running", or not in a system call
    if (number == SYS_read) return fd_is(pid, (long long)arg[0], tty);
    const bool unlimited =
        (number == POLL && int32_t(uint32_t(arg[2])) < 0) || (number == SYS_ppoll && arg[2] == 0);
    if (!unlimited || arg[1] != 1) return false;
    const long long fd = first_polled_fd(pid, arg[0]);
    return fd < 0 || fd_is(pid, fd, tty);  // memory not readable: taken on trust
}

// Bytes typed into tty that no program has read yet, -1 when unknown.
int typed_ahead(const std::string& tty) {
    const int fd = open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    int n = -1;
    if (ioctl(fd, TIOCINQ, &n) != 0) n = -1;
    close(fd);
    return n;
}

int ms_until(std::chrono::steady_clock::time_point end) {
    const auto left = end - std::chrono::steady_clock::now();
    return int(std::max<long long>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(left).count()));
}

// The program waits for a key and no key waits for it.
bool waits_idle(int pid, const std::string& tty) {
    return waits_for_key(pid, tty) && typed_ahead(tty) == 0;
}

}  // namespace

bool tmux_available() {
    return std::system("command -v tmux >/dev/null 2>&1") == 0;
}

TmuxSession::TmuxSession(const std::string& cwd, int width, int height) {
    // The process id separates test processes running at once, the random number the sessions
    // within one.
    socket_ = "zeptest" + std::to_string(getpid()) + "_" + std::to_string(rand());
    std::string cmd = "cd " + quote(cwd) + " && LANG=C.UTF-8 TERM=xterm-256color tmux -L " +
                      socket_ + " -f /dev/null new-session -d -x " + std::to_string(width) +
                      " -y " + std::to_string(height) + " \"env PS1='PROMPT\\$ ' sh\"";
    ok_ = std::system(cmd.c_str()) == 0;
    if (ok_) run("tmux -L " + socket_ + " set-option -g status off 2>/dev/null");
    // new-session -d returns before sh has printed its prompt; keys sent earlier could mix with
    // it.
    if (ok_) ok_ = wait_for("PROMPT$", 5000);
}

TmuxSession::~TmuxSession() {
    run("tmux -L " + socket_ + " kill-server 2>/dev/null");
    // The server leaves its socket file behind.
    const char* dir = std::getenv("TMUX_TMPDIR");
    std::string path = std::string(dir != nullptr && *dir ? dir : "/tmp") + "/tmux-" +
                       std::to_string(getuid()) + "/" + socket_;
    unlink(path.c_str());
}

void TmuxSession::send(const std::string& keys) {
    // keys reach the shell unquoted, so it splits them into arguments and the caller must quote
    // special characters.
    run("tmux -L " + socket_ + " send-keys " + keys);
}

std::string TmuxSession::capture() {
    return run("tmux -L " + socket_ + " capture-pane -p");
}

std::string TmuxSession::capture_escapes() {
    return run("tmux -L " + socket_ + " capture-pane -p -e");
}

bool TmuxSession::find_pane() {
    if (pane_pid_ > 0) return true;
    std::istringstream pane(
        run("tmux -L " + socket_ + " display-message -p '#{pane_pid} #{pane_tty}'"));
    pane >> pane_pid_ >> pane_tty_;
    if (!pane || pane_tty_.empty()) pane_pid_ = -1;
    return pane_pid_ > 0;
}

int TmuxSession::idle_program(std::chrono::steady_clock::time_point end) {
    if (!find_pane()) return -1;
    int program = -1;
    const bool idle = wait_until(
        [&] {
            program = foreground_group(pane_pid_);
            return program > 0 && waits_idle(program, pane_tty_);
        },
        ms_until(end));
    return idle ? program : -1;
}

void TmuxSession::sync() {
    // tmux reads the pane before it takes a later request.
    run("tmux -L " + socket_ + " display-message -p ''");
}

bool TmuxSession::wait_idle(int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    if (idle_program(end) < 0) return false;
    sync();
    return true;
}

bool TmuxSession::press(const std::string& keys, int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    const int program = idle_program(end);
    if (program < 0) return false;
    const long long before = bytes_read(program);
    send(keys);
    const bool taken = wait_until(
        [&] {
            const bool left = foreground_group(pane_pid_) != program || !alive(program);
            // Unknown counts (no I/O accounting) leave the typed-ahead bytes alone to tell.
            const bool read = before < 0 || bytes_read(program) > before;
            return left || (read && waits_idle(program, pane_tty_));
        },
        ms_until(end));
    if (taken) sync();
    return taken;
}

bool TmuxSession::wait_for(const std::string& text, int timeout_ms) {
    return wait_until([&] { return capture().find(text) != std::string::npos; }, timeout_ms, 20);
}
