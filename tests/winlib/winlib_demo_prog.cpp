// A small screen program for the terminal test: a framed window that echoes each decoded
// key as four hex digits. 'q' quits; 'r' runs a child program that writes to the terminal
// and reads a line from it.
// Standard output is sent to /dev/null first, as when ZEP forces handle 1 onto a file: the
// screen must not depend on it.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "dos/dos.h"
#include "winlib/interrupts.h"
#include "winlib/keyboard.h"
#include "winlib/screen_backend.h"
#include "winlib/screen_image.h"
#include "winlib/video.h"
#include "winlib/window.h"

int main() {
    std::string error;
    if (dos_init(nullptr, &error) != 0) {
        std::fprintf(stderr, "demo: %s\n", error.c_str());
        return 3;
    }
    interrupts_install();
    if (screen_backend_start(true) != 1) {
        std::fprintf(stderr, "demo: no terminal\n");
        return 4;
    }
    int null_fd = open("/dev/null", O_WRONLY);
    int saved_stdout = dup(1);
    dup2(null_fd, 1);

    // Background of light shade, then the framed window with a shadow.
    uint16_t background[SCREEN_ROWS * SCREEN_COLUMNS];
    for (uint16_t& c : background) c = screen_cell(0xB1, 0x17);
    video_put_rect(1, 1, SCREEN_COLUMNS, SCREEN_ROWS, background);
    static const ScreenImage frame =
        screen_image_frame(60, 9, FRAME_DOUBLE, 0x1F, 0x1E, "ZEP key echo");
    WinHandle w = win_open(10, 6, 60, 9, 1, 0x08, &frame);
    if (w < 0 || win_show(w) != 0) {
        screen_backend_stop();
        std::fprintf(stderr, "demo: window failed (%d)\n", w);
        return 5;
    }
    win_puts(w, 2, 2, "Press keys; q quits, r runs a child.");
    std::printf("stdout-is-not-the-screen\n");
    std::fflush(stdout);

    std::string codes;
    for (;;) {
        KeyCode k = get_key();
        if (k == 'q') break;
        if (k == 'r') {
            dup2(saved_stdout, 1);
            const char* argv[] = {"sh", "-c", "echo child-was-here; read line", nullptr};
            int rc = dos_exec("sh", argv);
            dup2(null_fd, 1);
            win_printf(w, 2, 6, "child exit %d", rc);
            continue;
        }
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X ", k);
        codes += hex;
        if (codes.size() > 50) codes.erase(0, codes.size() - 50);
        win_printf(w, 2, 4, "%-54s", codes.c_str());
    }
    win_hide(w);
    screen_backend_stop();
    return 0;
}
