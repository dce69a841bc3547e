// A real terminal for tests: a tmux server of its own, one 80x25 window running sh.
#pragma once

#include <chrono>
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
    // Sends keys (as send does) once the pane's foreground program waits for a key with
    // nothing typed ahead, then waits until it has read them and waits for a key again, or
    // has left the foreground (ended, say). So each key is taken on its own: by a program
    // that drops keys typed ahead of a command, and by a key parser that tells a lone Esc
    // from an escape sequence by the pause after it. False after timeout_ms.
    bool press(const std::string& keys, int timeout_ms = 15000);
    // Waits until the pane's foreground program waits for a key with nothing typed ahead,
    // and tmux has what it drew before: the screen is then complete. False after timeout_ms.
    bool wait_idle(int timeout_ms = 15000);

   private:
    // The pane's shell and its terminal, found once.
    bool find_pane();
    // The pane's foreground program once it waits for a key with nothing typed ahead, -1
    // when it does not by end.
    int idle_program(std::chrono::steady_clock::time_point end);
    // Until tmux has taken in what the programs wrote before the call.
    void sync();

    std::string socket_;
    bool ok_ = false;
    int pane_pid_ = -1;
    std::string pane_tty_;
};

bool tmux_available();
