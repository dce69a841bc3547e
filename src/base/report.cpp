// The reporting interface: formats texts and hands every operation to the installed
// implementation, or to the silent default.
#include "base/report.h"

#include <cstdarg>
#include <cstdio>

// Jobs write these two directly, so they stand outside ReportState and report_reset must zero them
// separately.
uint32_t progress_total = 0;
uint32_t progress_done = 0;

namespace {

void quiet_text(const char*) {}
int quiet_box(const char*) {
    return 0;
}
void quiet() {}
// Leaves abort_requested alone, so polling without an interface never stops a job.
int quiet_poll() {
    return 0;
}
void quiet_context(int) {}
// Zeroes the counters even with nothing to show: jobs set the total after opening and count up
// from 0, so a second job would otherwise go on from the first one's count.
void quiet_progress_open() {
    progress_done = 0;
    progress_total = 0;
}

// The forwarding functions call these pointers untested, so a member left out here would be a null
// call. Designated initialisers must also keep the order in which Reporter declares its members.
const Reporter SILENT = {
    .status_line = quiet_text,
    .status_line_second = quiet_text,
    .msg_box = quiet_box,
    .progress_open = quiet_progress_open,
    .progress_poll = quiet_poll,
    .progress_message = quiet_text,
    .progress_hide = quiet,
    .status_refresh = quiet,
    .status_refresh_dirs = quiet,
    .status_refresh_files = quiet,
    .status_refresh_counts = quiet,
    .status_show_disk = quiet,
    .help_context = quiet_context,
    .msg_box_memory = quiet_box,
    .flush = quiet,
};

// 0 counts as a successful loan, so run_program still starts its child when there is no screen; 1
// would make it return before that.
int no_screen_lend(bool) {
    return 0;
}
void no_screen_text(const char*) {}
void no_screen_flag(bool) {}
bool no_screen_shown() {
    return false;
}

const Console NO_SCREEN = {
    .lend = no_screen_lend,
    .wait_key = no_screen_text,
    .take_back = no_screen_flag,
    .capture = no_screen_flag,
    .keep = quiet,
    .put_back = quiet,
    .shown = no_screen_shown,
};

// The module's state beside progress_total and progress_done; report_reset assigns a
// fresh one.
struct ReportState {
    // Neither pointer is ever null, because the install functions turn nullptr into the silent
    // tables. The installed tables are borrowed, not copied.
    const Reporter* current = &SILENT;
    const Console* installed_console = &NO_SCREEN;
    // The format buffer of status_linef, msg_boxf and progress_message: 59 characters and
    // the zero.
    char format_buffer[60] = "";
};
ReportState state;

const char* format_into_buffer(const char* format, va_list args) {
    // Cuts the text to fit and always ends it with a zero: a result of 70 characters loses its
    // last 11. The next formatted call overwrites the buffer, so an implementation that needs the
    // text longer must copy it.
    std::vsnprintf(state.format_buffer, sizeof state.format_buffer, format, args);
    return state.format_buffer;
}

}  // namespace

void report_install(const Reporter* reporter) {
    state.current = reporter != nullptr ? reporter : &SILENT;
}

void console_install(const Console* console) {
    state.installed_console = console != nullptr ? console : &NO_SCREEN;
}

void report_reset() {
    progress_total = 0;
    progress_done = 0;
    // Drops the installed console along with the reporter, since both pointers live in this
    // struct.
    state = ReportState{};
}

void status_line(const char* text) {
    state.current->status_line(text);
}

void status_line_second(const char* text) {
    state.current->status_line_second(text);
}

void status_linef(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const char* text = format_into_buffer(format, args);
    va_end(args);
    state.current->status_line(text);
}

int msg_box(const char* text) {
    return state.current->msg_box(text);
}

int msg_box_memory(const char* text) {
    return state.current->msg_box_memory(text);
}

// Goes through the same msg_box member as plain texts, but a long text has already lost its end in
// the buffer, while msg_box hands its text on whole.
int msg_boxf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const char* text = format_into_buffer(format, args);
    va_end(args);
    return state.current->msg_box(text);
}

void progress_open() {
    state.current->progress_open();
}

int progress_poll() {
    return state.current->progress_poll();
}

void progress_message(const char* format, ...) {
    // Tested before formatting, because vsnprintf must not get a null format. The implementation
    // receives nullptr as the sign to blank the row; a format such as "%s" that merely expands to
    // nothing arrives as "" instead.
    if (format == nullptr || *format == '\0') {
        state.current->progress_message(nullptr);
        return;
    }
    va_list args;
    va_start(args, format);
    const char* text = format_into_buffer(format, args);
    va_end(args);
    state.current->progress_message(text);
}

void progress_hide() {
    state.current->progress_hide();
}

void status_refresh() {
    state.current->status_refresh();
}

void status_refresh_dirs() {
    state.current->status_refresh_dirs();
}

void status_refresh_files() {
    state.current->status_refresh_files();
}

void status_refresh_counts() {
    state.current->status_refresh_counts();
}

void status_show_disk() {
    state.current->status_show_disk();
}

void help_context(int context) {
    state.current->help_context(context);
}

// After a nonzero result nothing was lent: run_program returns 1 at once and skips
// console_take_back.
int console_lend(bool hold) {
    return state.installed_console->lend(hold);
}

void console_wait_key(const char* text) {
    state.installed_console->wait_key(text);
}

void console_take_back(bool rise) {
    state.installed_console->take_back(rise);
}

// Calls come in pairs: run_program switches this on just before the child starts and off once
// standard output is restored and the capture file rewound.
void console_capture(bool on) {
    state.installed_console->capture(on);
}

void console_keep() {
    state.installed_console->keep();
}

void console_put_back() {
    state.installed_console->put_back();
}

bool console_shown() {
    return state.installed_console->shown();
}

void report_flush() {
    state.current->flush();
}
