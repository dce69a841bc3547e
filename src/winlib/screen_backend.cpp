// Picks the terminal or the headless backend and connects it to the keyboard and the DOS
// layer's child-program hooks.
#include "winlib/screen_backend.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/exit.h"
#include "dos/dos.h"
#include "winlib/console.h"
#include "winlib/keyboard.h"
#include "winlib/sound.h"
#include "winlib/terminal.h"
#include "winlib/video.h"

namespace {

constexpr uint32_t FLUSH_INTERVAL_MS = 50;  // at most this long between pushes while a job runs

// The module's state; screen_reset_for_tests stops the terminal and assigns a fresh one.
struct BackendState {
    bool terminal_mode = false;
    uint32_t last_flush_ms = 0;
    void (*no_key_handler)() = nullptr;
    bool hold_after_child = false;  // the next child's screen stays up until a key
    // Why the terminal on standard input and output could not be used; "" when there was
    // none, or it works.
    std::string terminal_refused;
};
BackendState state;

void default_no_key() {
    // Stop the terminal first, or restoring it at exit would wipe the message.
    bool had_terminal = state.terminal_mode;
    screen_backend_stop();
    if (had_terminal || (keyboard_queue_only() && !state.terminal_refused.empty())) {
        std::fputs("ZEP: the unattended run needed a key it was not given\n", stderr);
    } else if (!state.terminal_refused.empty()) {
        std::fprintf(stderr, "ZEP: %s\n", state.terminal_refused.c_str());
    } else {
        std::fputs("ZEP: no key available without a terminal\n", stderr);
    }
    program_exit(2);
}

// A child that takes the whole screen gets the terminal in its normal mode. A child whose
// output is captured (scroll_guard set) cannot draw, so the screen stays as it is.
void before_child() {
    if (state.terminal_mode && scroll_guard == 0) terminal_suspend();
}

void after_child() {
    if (state.terminal_mode && !state.hold_after_child) terminal_resume();
}

}  // namespace

int screen_backend_start(bool want_terminal) {
    if (state.terminal_mode) return 1;
    state.terminal_refused.clear();
    if (want_terminal && isatty(0) && isatty(1)) {
        if (terminal_open()) {
            state.terminal_mode = true;
            dos_set_exec_hooks(before_child, after_child);
            screen_flush();
        } else {
            // Runs headless: an unattended run needs no screen; an interactive one ends
            // at its first key with this reason.
            state.terminal_refused = terminal_refusal();
        }
    }
    return state.terminal_mode ? 1 : 0;
}

void screen_backend_stop() {
    if (!state.terminal_mode) return;
    state.terminal_mode = false;
    dos_set_exec_hooks(nullptr, nullptr);
    terminal_close();
}

bool screen_backend_is_terminal() {
    return state.terminal_mode;
}

void screen_flush() {
    if (!state.terminal_mode) return;
    terminal_draw();
    state.last_flush_ms = terminal_now_ms();
}

void screen_flush_due() {
    if (state.terminal_mode && terminal_now_ms() - state.last_flush_ms >= FLUSH_INTERVAL_MS)
        screen_flush();
}

void screen_backend_hold_child_screen(bool hold) {
    state.hold_after_child = hold;
}

bool screen_backend_release_child_screen(const char* text) {
    state.hold_after_child = false;
    if (!state.terminal_mode) return false;
    bool waited = text != nullptr && terminal_suspended_wait_key(text);
    terminal_resume();
    return waited;
}

bool screen_backend_holds_child_screen() {
    return state.hold_after_child;
}

void screen_reset_for_tests() {
    console_screen_reset();
    screen_backend_stop();
    state = BackendState{};
    video_reset();
    keyboard_reset();
    sound_reset();
}

void screen_set_no_key_handler(void (*h)()) {
    state.no_key_handler = h;
}

int screen_backend_poll_keys(int wait_ms) {
    if (!state.terminal_mode) return 0;
    // Before a wait always; while a job polls, at most every FLUSH_INTERVAL_MS.
    if (wait_ms != 0) {
        screen_flush();
    } else {
        screen_flush_due();
    }
    return terminal_read_keys(wait_ms) ? 1 : 0;
}

void screen_backend_no_key() {
    if (state.no_key_handler != nullptr) {
        state.no_key_handler();
    } else {
        default_no_key();
    }
}

void screen_backend_bell() {
    if (state.terminal_mode) terminal_bell();
}
