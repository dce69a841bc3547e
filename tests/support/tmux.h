// A real terminal for tests: a tmux server of its own, one 80x25 window running sh.
#pragma once

#include <string>

class TmuxSession {
   public:
    // Starts a detached session running sh with the prompt "PROMPT$ " in cwd.
    explicit TmuxSession(const std::string& cwd, int width = 80, int height = 25);
    ~TmuxSession();
    bool ok() const { return ok_; }
    // tmux send-keys arguments, e.g. "F5", "M-x", "Enter", "-l text" for literal text.
    void send(const std::string& keys);
    std::string capture();
    // The screen with its colours and attributes as escape sequences (capture-pane -e).
    std::string capture_escapes();
    // Waits until the captured screen holds text; false after timeout_ms.
    bool wait_for(const std::string& text, int timeout_ms = 10000);

   private:
    std::string socket_;
    bool ok_ = false;
};

bool tmux_available();
