// Running other programs: the screen around the child (lent through the console of
// base/report.h) and the capture of its output.
#include "archive/runner.h"

#include <string>
#include <vector>

#include "base/globals.h"
#include "base/report.h"
#include "base/settings.h"

namespace {

// The module's state; runner_reset assigns a fresh one.
struct RunnerState {
    int last_exit_code = -1;
    // Esc during the job that runs a stoppable captured program; an abort already asked
    // for before the program started is the job's own business.
    bool abort_before = false;
    // The progress watch of the running program: what it has written, and since when.
    std::string watch_folder;
    uint64_t written = 0;
    uint32_t written_since = 0;
    bool stalled = false;
};
RunnerState state;

// What the running program has written so far: its captured output and the files below
// the watched folder.
uint64_t bytes_written() {
    int64_t out = dos_file_length(settings().capture_handle);
    uint64_t total = out > 0 ? uint64_t(out) : 0;
    if (!state.watch_folder.empty()) {
        std::vector<DosTreeEntry> tree;
        if (dos_list_tree(state.watch_folder.c_str(), 256, &tree) >= 0) {
            for (const DosTreeEntry& e : tree) total += e.size;
        }
    }
    return total;
}

bool job_stopped() {
    if (run_no_progress(bytes_written(), &state.written, &state.written_since, dos_ticks())) {
        state.stalled = true;
        return true;
    }
    if (state.abort_before) return false;
    (void)progress_poll();
    return abort_requested != 0;
}

}  // namespace

int16_t run_program(RunMode mode, const char* program, const char* const* args, bool stoppable) {
    std::vector<const char*> argv{program};
    for (const char* const* a = args; a != nullptr && *a != nullptr; ++a) argv.push_back(*a);
    argv.push_back(nullptr);

    DosHandle kept_stdout = -1;
    DosHandle kept_stdin = -1;
    state.last_exit_code = -1;
    if (mode == RUN_CAPTURED) {
        // The child draws nothing, and the screen stays as it is while it runs: the status
        // its caller just wrote ("Archive deleting ...") goes up first. Drawing happens here,
        // before the child starts, so the two never meet.
        report_flush();
        if (settings().capture_handle < 0 ||
            dos_seek(settings().capture_handle, 0, DOS_SEEK_SET) != 0)
            return 2;
        kept_stdout = dos_dup(DOS_STDOUT);
        if (dos_dup2(settings().capture_handle, DOS_STDOUT) != 0) {
            if (kept_stdout >= 0) (void)dos_close(kept_stdout);
            return 2;
        }
        // Nobody sees a captured child: one that asks a question reads an empty input and
        // goes on instead of waiting for an answer that cannot come.
        kept_stdin = dos_dup(DOS_STDIN);
        if (kept_stdin >= 0) (void)dos_close(DOS_STDIN);
        console_capture(true);
    } else if (console_lend(mode == RUN_SHOW_WAIT) != 0) {
        return 1;
    }

    // A captured child is kept off the terminal altogether: a password prompt on /dev/tty
    // would otherwise read the keys meant for ZEP.
    const bool stop_on_esc = stoppable && mode == RUN_CAPTURED;
    state.stalled = false;
    if (stop_on_esc) {
        state.abort_before = abort_requested != 0;
        state.written = 0;
        state.written_since = dos_ticks();
        dos_exec_set_stop_poll(job_stopped);
    }
    int started = dos_exec_raw(program, argv.data(), mode == RUN_CAPTURED);
    if (stop_on_esc) dos_exec_set_stop_poll(nullptr);
    state.last_exit_code = started;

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
        int64_t end = dos_seek(settings().capture_handle, 0, DOS_SEEK_CUR);
        if (end >= 0) (void)dos_set_size(settings().capture_handle, end);
        (void)dos_seek(settings().capture_handle, 0, DOS_SEEK_SET);
        console_capture(false);
    } else {
        if (mode == RUN_SHOW_WAIT && started >= 0) console_wait_key(RUN_WAIT_TEXT);
        console_take_back(mode == RUN_SHELL);
    }
    return started < 0 || state.stalled ? 2 : 0;
}

bool run_stalled() {
    return state.stalled;
}

void run_watch_folder(const char* dos_folder) {
    state.watch_folder = dos_folder != nullptr ? dos_folder : "";
}

bool run_no_progress(uint64_t length, uint64_t* last_length, uint32_t* since, uint32_t now) {
    if (length != *last_length) {
        *last_length = length;
        *since = now;
        return false;
    }
    const uint32_t limit = settings().stall_seconds;
    // Ticks: 18.2 a second.
    return limit != 0 && uint64_t(now - *since) * 10 >= uint64_t(limit) * 182;
}

std::string run_host_path(const char* dos_path) {
    std::string host;
    bool letter =
        (dos_path[0] >= 'A' && dos_path[0] <= 'Z') || (dos_path[0] >= 'a' && dos_path[0] <= 'z');
    if (letter && dos_path[1] == ':' && dos_host_path(dos_path, &host) == 0) return host;
    return dos_path;
}

int run_exit_code() {
    return state.last_exit_code;
}

void runner_reset() {
    state = RunnerState{};
}
