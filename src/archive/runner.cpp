// Running other programs: the screen around the child and the capture of its output.
#include "archive/runner.h"

#include <new>
#include <vector>

#include "base/globals.h"
#include "base/report.h"
#include "winlib/keyboard.h"
#include "winlib/screen_backend.h"
#include "winlib/sound.h"
#include "winlib/video.h"

DosHandle capture_handle = -1;

namespace {

int last_exit_code = -1;
constexpr int SCREEN_CELLS = SCREEN_COLUMNS * SCREEN_ROWS;

// The child gets a blank screen with a visible cursor in the top-left corner.
void clear_screen() {
    static const std::vector<uint16_t> blank(SCREEN_CELLS, BLANK_CELL);
    video_put_rect(1, 1, SCREEN_COLUMNS, SCREEN_ROWS, blank.data());
    cursor_set_position(0, 0);
}

// The saved screen rises from the bottom row into place, one row per short pause.
void rise_screen(const uint16_t* saved) {
    for (int n = SCREEN_ROWS; n >= 1; --n) {
        video_put_rect(1, n, SCREEN_COLUMNS, SCREEN_ROWS, saved);
        beep(0);
    }
}

// Mode 2: the child's screen stays up until a key; keys typed meanwhile do not count.
void wait_for_key() {
    while (key_waiting()) (void)get_key();
    if (screen_backend_release_child_screen(RUN_WAIT_TEXT)) return;
    std::string text = RUN_WAIT_TEXT;
    (void)dos_write(DOS_STDOUT, text.data(), uint32_t(text.size()));
    (void)get_key();
}

}  // namespace

namespace {

// Esc during the job that runs a stoppable captured program; an abort already asked for
// before the program started is the job's own business.
bool abort_before = false;
bool job_stopped() {
    if (abort_before) return false;
    (void)progress_poll();
    return abort_requested != 0;
}

}  // namespace

int16_t run_program(RunMode mode, const char* program, const char* const* args, bool stoppable) {
    std::vector<const char*> argv{program};
    for (const char* const* a = args; a != nullptr && *a != nullptr; ++a) argv.push_back(*a);
    argv.push_back(nullptr);

    uint16_t* saved = nullptr;
    DosHandle kept_stdout = -1;
    DosHandle kept_stdin = -1;
    last_exit_code = -1;
    if (mode == RUN_CAPTURED) {
        // The child draws nothing, and the screen stays as it is while it runs: the status
        // its caller just wrote ("Archive deleting ...") goes up first. Drawing happens here,
        // before the child starts, so the two never meet.
        report_flush();
        if (capture_handle < 0 || dos_seek(capture_handle, 0, DOS_SEEK_SET) != 0) return 2;
        kept_stdout = dos_dup(DOS_STDOUT);
        if (dos_dup2(capture_handle, DOS_STDOUT) != 0) {
            if (kept_stdout >= 0) (void)dos_close(kept_stdout);
            return 2;
        }
        // Nobody sees a captured child: one that asks a question reads an empty input and
        // goes on instead of waiting for an answer that cannot come.
        kept_stdin = dos_dup(DOS_STDIN);
        if (kept_stdin >= 0) (void)dos_close(DOS_STDIN);
        scroll_guard = 1;
    } else {
        saved = new (std::nothrow) uint16_t[SCREEN_CELLS];
        if (saved == nullptr) return 1;
        video_get_rect(1, 1, SCREEN_COLUMNS, SCREEN_ROWS, saved);
        cursor_show();
        clear_screen();
        if (mode == RUN_SHOW_WAIT) screen_backend_hold_child_screen(true);
    }

    // A captured child is kept off the terminal altogether: a password prompt on /dev/tty
    // would otherwise read the keys meant for ZEP.
    const bool stop_on_esc = stoppable && mode == RUN_CAPTURED;
    if (stop_on_esc) {
        abort_before = abort_requested != 0;
        dos_exec_set_stop_poll(job_stopped);
    }
    int started = dos_exec_raw(program, argv.data(), mode == RUN_CAPTURED);
    if (stop_on_esc) dos_exec_set_stop_poll(nullptr);
    last_exit_code = started;

    if (mode == RUN_CAPTURED) {
        if (kept_stdout >= 0) {
            (void)dos_dup2(kept_stdout, DOS_STDOUT);
            (void)dos_close(kept_stdout);
        }
        if (kept_stdin >= 0) {
            (void)dos_dup2(kept_stdin, DOS_STDIN);
            (void)dos_close(kept_stdin);
        }
        // The child wrote through a duplicate of the capture handle, so the shared offset
        // is where its output ends: cut the file there and rewind for the readers.
        int64_t end = dos_seek(capture_handle, 0, DOS_SEEK_CUR);
        if (end >= 0) (void)dos_set_size(capture_handle, end);
        (void)dos_seek(capture_handle, 0, DOS_SEEK_SET);
        scroll_guard = 0;
    } else {
        if (mode == RUN_SHOW_WAIT) {
            if (started >= 0) {
                wait_for_key();
            } else {
                screen_backend_release_child_screen(nullptr);
            }
        }
        cursor_hide();
        if (mode == RUN_SHELL) {
            rise_screen(saved);
        } else {
            video_put_rect(1, 1, SCREEN_COLUMNS, SCREEN_ROWS, saved);
        }
        delete[] saved;
    }
    return started < 0 ? 2 : 0;
}

std::string run_host_path(const char* dos_path) {
    std::string host;
    bool letter =
        (dos_path[0] >= 'A' && dos_path[0] <= 'Z') || (dos_path[0] >= 'a' && dos_path[0] <= 'z');
    if (letter && dos_path[1] == ':' && dos_host_path(dos_path, &host) == 0) return host;
    return dos_path;
}

int run_exit_code() {
    return last_exit_code;
}

void runner_reset() {
    capture_handle = -1;
    last_exit_code = -1;
}
