// A job that writes a progress message and then works for a while without polling the
// keyboard, as a long compare of one size group does. The terminal test reads the screen
// while it works: the message must already be there.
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

int main() {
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
    usleep(3000000);  // one long group: no poll, no other report
    progress_message(nullptr);
    progress_hide();
    status_line("Done. Hit a key.");
    (void)get_key();
    screen_backend_stop();
    return 0;
}
