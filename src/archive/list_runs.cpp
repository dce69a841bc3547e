// Listings of archives in files of their own, their programs running side by side.
#include "archive/list_runs.h"

#include <thread>
#include <vector>

#include "archive/law_programs.h"
#include "archive/laws.h"
#include "archive/reader.h"
#include "archive/runner.h"
#include "base/globals.h"
#include "base/report.h"
#include "base/settings.h"

namespace {

struct Run {
    bool used = false;
    bool ended = false;
    DosChild child = 0;
    DosHandle output = -1;
    char path[PATH_BUF] = {};
    uint64_t written = 0;  // the output's length when last seen to grow
    uint32_t written_since = 0;
};

int default_limit() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : cores < unsigned(LIST_RUNS_MAX) ? int(cores) : LIST_RUNS_MAX;
}

// The module's state; list_runs_reset frees its runs and assigns a fresh one.
struct ListRunsState {
    Run runs[LIST_RUNS_MAX];
    int limit = default_limit();
};
ListRunsState state;

// A new output file in the first working folder: "LIST<n>.ZEP", the first free number.
DosHandle make_output(char* path) {
    if (work_dir_1[0] == '\0') return -1;
    for (int k = 0; k < 64; ++k) {
        const int n = std::snprintf(path, PATH_BUF, "%s\\LIST%d.ZEP", work_dir_1, k);
        if (n <= 0 || n >= PATH_BUF) return -1;
        const DosHandle h = dos_create_new(path);
        if (h >= 0) return h;
    }
    path[0] = '\0';
    return -1;
}

void drop(Run& run) {
    if (!run.used) return;
    if (!run.ended) dos_child_stop(run.child);
    if (run.output >= 0) (void)dos_close(run.output);
    if (run.path[0] != '\0') (void)dos_delete(run.path);
    run = Run{};
}

}  // namespace

int list_runs_limit() {
    return state.limit;
}

void list_runs_set_limit(int limit) {
    state.limit = limit;
}

int archive_list_begin(int law, const char* archive_path) {
    // A law read in-process runs no program: the caller lists it with the reader.
    if (law < 0 || law >= ARCHIVE_LAW_COUNT || law_reads_in_process(law)) return -1;
    int slot = 0;
    while (slot < LIST_RUNS_MAX && state.runs[slot].used) ++slot;
    if (slot == LIST_RUNS_MAX) return -1;
    Run& run = state.runs[slot];
    run.output = make_output(run.path);
    if (run.output < 0) {
        run = Run{};
        return -1;
    }
    run.used = true;
    run.written_since = dos_ticks();
    const ArchiveLaw& definition = settings().archive_laws[law];
    const std::string archive = archive_argument(archive_path);
    const std::vector<std::string> words =
        law_command_words(definition.list_params, 1, archive.c_str(), "");
    std::vector<const char*> argv{definition.list_program};
    for (const std::string& w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);
    if (dos_child_start(definition.list_program, argv.data(), run.output, &run.child) != 0) {
        run.ended = true;
        drop(run);
        return -1;
    }
    return slot;
}

int16_t archive_list_end(int run_number, DosHandle* listing) {
    if (run_number < 0 || run_number >= LIST_RUNS_MAX || !state.runs[run_number].used) return 2;
    Run& run = state.runs[run_number];
    while (!run.ended) {
        if (abort_requested != 0) {
            list_runs_stop_all();
            return 2;
        }
        int code = 0;
        if (dos_child_wait(run.child, 20, &code) == 1) {
            run.ended = true;
            break;
        }
        // A lister that writes nothing for the stall time is ended with its children.
        const int64_t length = dos_file_length(run.output);
        if (run_no_progress(length > 0 ? uint64_t(length) : 0, &run.written, &run.written_since,
                            dos_ticks())) {
            dos_child_stop(run.child);
            run.ended = true;
            return LIST_RUN_STALLED;
        }
        (void)progress_poll();
    }
    if (dos_seek(run.output, 0, DOS_SEEK_SET) != 0) return 2;
    *listing = run.output;
    return 0;
}

void archive_list_free(int run) {
    if (run >= 0 && run < LIST_RUNS_MAX) drop(state.runs[run]);
}

int list_runs_active() {
    int n = 0;
    for (const Run& r : state.runs) n += r.used ? 1 : 0;
    return n;
}

void list_runs_stop_all() {
    for (Run& r : state.runs) drop(r);
}

void list_runs_reset() {
    list_runs_stop_all();
    state = ListRunsState{};
}
