/*
 * Shows a fixed start-up banner through one shared handle, which open sets and which hide and
 * close test before use.
 */
#include "startup/startup_window.h"

#include "winlib/screen_image.h"
#include "winlib/window.h"

namespace {

WinHandle startup_win = -1;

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
    // 59 by 5 matches the art: 57 columns between two borders, five rows.
    WinHandle h = win_open(10, 2, 59, 5, 1, 0x08, &startup_image());
    // Returning before the handle is stored keeps a failed code out of startup_win.
    if (h < 0) return h;
    startup_win = h;
    win_show(startup_win);
    return 0;
}

void startup_window_hide() {
    if (startup_win >= 0) win_hide(startup_win);
}

void startup_window_close() {
    if (startup_win >= 0) {
        win_close(startup_win);
        // Turns a second close or a later hide into a no-op.
        startup_win = -1;
    }
}
