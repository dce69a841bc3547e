// A job that writes a progress message and then works without polling the keyboard, as a
// long compare of one size group does: here until a line comes through the pipe named by
// its argument. The terminal test reads the screen while it works, the message must
// already be there, and then lets it end.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "base/report.h"
#include "dos/dos.h"
#include "shell/messages.h"
#include "shell/screen.h"
#include "winlib/interrupts.h"
#include "winlib/keyboard.h"
#include "winlib/screen_backend.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: progress_flush_prog PIPE\n");
        return 2;
    }
    std::string error;
    if (dos_init(nullptr, &error) != 0) {
        std::fprintf(stderr, "progress: %s\n", error.c_str());
        return 3;
    }
    interrupts_install();
    if (screen_backend_start(true) != 1) {
        std::fprintf(stderr, "progress: no terminal\n");
        return 4;
    }
    if (screen_build() != 0) return 5;
    messages_install();
    progress_open();
    usleep(100000);  // the job's earlier work
    progress_message("Comparing %s byte files...", "65,536");
    // One long group: no poll, no other report, until the test lets the job go on.
    const int go = open(argv[1], O_RDONLY);
    char line[16];
    while (go >= 0 && read(go, line, sizeof line) > 0) {
    }
    if (go >= 0) close(go);
    progress_message(nullptr);
    progress_hide();
    status_line("Done. Hit a key.");
    (void)get_key();
    screen_backend_stop();
    return 0;
}
