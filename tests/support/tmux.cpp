#include "support/tmux.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string quote(const std::string& s) {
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

}  // namespace

bool tmux_available() {
    return std::system("command -v tmux >/dev/null 2>&1") == 0;
}

TmuxSession::TmuxSession(const std::string& cwd, int width, int height) {
    socket_ = "zeptest" + std::to_string(getpid()) + "_" + std::to_string(rand());
    std::string cmd = "cd " + quote(cwd) + " && LANG=C.UTF-8 TERM=xterm-256color tmux -L " +
                      socket_ + " -f /dev/null new-session -d -x " + std::to_string(width) +
                      " -y " + std::to_string(height) + " \"env PS1='PROMPT\\$ ' sh\"";
    ok_ = std::system(cmd.c_str()) == 0;
    if (ok_) run("tmux -L " + socket_ + " set-option -g status off 2>/dev/null");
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
    run("tmux -L " + socket_ + " send-keys " + keys);
}

std::string TmuxSession::capture() {
    return run("tmux -L " + socket_ + " capture-pane -p");
}

std::string TmuxSession::capture_escapes() {
    return run("tmux -L " + socket_ + " capture-pane -p -e");
}

bool TmuxSession::wait_for(const std::string& text, int timeout_ms) {
    for (int waited = 0; waited <= timeout_ms; waited += 50) {
        if (capture().find(text) != std::string::npos) return true;
        usleep(50000);
    }
    return false;
}
