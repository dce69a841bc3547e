#include "startup/startup_window.h"

#include "winlib/screen_image.h"
#include "winlib/window.h"

namespace {

// The module's state; startup_window_reset closes the window and assigns a fresh one.
struct StartupWindowState {
    WinHandle startup_win = -1;
};
StartupWindowState state;

const ScreenImage& startup_image() {
    static const ScreenImage image = screen_image_from_art(
        {
            "╔═════════════════════════════════════════════════════════╗",
            "║                                                         ║",
            "║                   ZEP Initializing...                   ║",
            "║                                                         ║",
            "╚═════════════════════════════════════════════════════════╝",
        },
        0x1F);
    return image;
}

}  // namespace

int startup_window_open() {
    WinHandle h = win_open(10, 2, 59, 5, 1, 0x08, &startup_image());
    if (h < 0) return h;
    state.startup_win = h;
    win_show(state.startup_win);
    return 0;
}

void startup_window_hide() {
    if (state.startup_win >= 0) win_hide(state.startup_win);
}

void startup_window_close() {
    if (state.startup_win >= 0) {
        win_close(state.startup_win);
        state.startup_win = -1;
    }
}

void startup_window_reset() {
    startup_window_close();
    state = StartupWindowState{};
}
