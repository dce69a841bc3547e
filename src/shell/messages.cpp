// Status box, message box and the progress window of long jobs: the interface's side of
// the reporting operations (base/report.h), installed by messages_install().
#include "shell/messages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/exit.h"
#include "base/globals.h"
#include "base/report.h"
#include "dos/dos.h"
#include "shell/help.h"
#include "shell/progress_estimate.h"
#include "shell/screen.h"
#include "winlib/console.h"
#include "winlib/keyboard.h"
#include "winlib/screen_backend.h"
#include "winlib/sound.h"
#include "winlib/window.h"

namespace {

constexpr int BOX_WIDTH = 62;     // status box and message box
constexpr int BOX_TEXT_MAX = 60;  // the inside of those boxes
constexpr int BOX_TEXT_ROW = 2;
constexpr int PROGRESS_WIDTH = 52;
constexpr int PROGRESS_TEXT_MAX = 50;
constexpr int PROGRESS_BAR_ROW = 1;
constexpr int PROGRESS_MESSAGE_ROW = 2;
constexpr int PROGRESS_TIME_ROW = 3;
constexpr int PROGRESS_TIME_COLUMN = 30;
constexpr int BAR_CELLS = 50;
constexpr uint8_t BAR_ATTR = 0x4D;
constexpr uint8_t BAR_LINE = 0xC4;  // ─
constexpr uint8_t BAR_HEAD = 0xB4;  // ┤

// The module's state; messages_reset assigns a fresh one.
struct MessagesState {
    int16_t last_bar_length = -1;
    ProgressEstimate estimate;
    // The remaining time last written on the time row ("" when the row was not written
    // since the window opened), so a poll that would write the same text again writes
    // nothing.
    char last_time_text[9] = "";
};
MessagesState state;

// Writes text centred on row 2 of a 62-column box in the text colour.
void box_write(WinHandle box, const char* text, uint8_t attr) {
    int length = int(std::strlen(text));
    (void)win_puts_attr(box, (BOX_WIDTH - length) / 2, BOX_TEXT_ROW, attr, text);
}

void update_estimate() {
    char text[9];
    progress_time_text(
        progress_remaining(&state.estimate, elapsed_ticks(), progress_done, progress_total), text);
    if (std::strcmp(text, state.last_time_text) == 0) return;
    std::memcpy(state.last_time_text, text, sizeof text);
    (void)win_puts(screen_windows().progress, PROGRESS_TIME_COLUMN, PROGRESS_TIME_ROW, text);
}

void update_bar() {
    double cells = double(progress_done) * double(BAR_CELLS) / double(progress_total) + 1.0;
    int length = cells >= double(BAR_CELLS) ? BAR_CELLS : int(cells);
    // The bar never moves back within a job: a total that grows as it is counted (the
    // scan's), or a round done again, holds it where it is until the work catches up.
    if (length <= state.last_bar_length) return;
    char line[BAR_CELLS + 1];
    int run = length > 1 ? length - 1 : 0;
    std::memset(line, BAR_LINE, size_t(run));
    line[run] = '\0';
    if (run > 0)
        (void)win_puts_attr(screen_windows().progress, 1, PROGRESS_BAR_ROW, BAR_ATTR, line);
    (void)win_putc_attr(screen_windows().progress, run + 1, PROGRESS_BAR_ROW, BAR_ATTR, BAR_HEAD);
    state.last_bar_length = int16_t(length);
}

void show_status_line(const char* text) {
    (void)win_hide(screen_windows().status_box);
    if (text == nullptr || *text == '\0') return;
    // The box holds 60 characters; a longer text would run over its frame.
    char shown[BOX_TEXT_MAX + 1];
    std::snprintf(shown, sizeof shown, "%s", text);
    (void)win_show(screen_windows().status_box);
    box_write(screen_windows().status_box, shown, screen_colours().status_text);
    screen_flush_due();
}

void show_status_second(const char* text) {
    if (text == nullptr || *text == '\0' || !win_is_shown(screen_windows().status_box)) return;
    char shown[BOX_TEXT_MAX + 1];
    std::snprintf(shown, sizeof shown, "%s", text);
    int length = int(std::strlen(shown));
    (void)win_puts_attr(screen_windows().status_box, (BOX_WIDTH - length) / 2, BOX_TEXT_ROW + 1,
                        screen_colours().status_text, shown);
    screen_flush_due();
}

// The message box; an unattended run ends with exit_code instead.
int box_or_end(const char* text, int exit_code) {
    if (text == nullptr) text = "";
    refuse_beep();
    if (unattended_mode) {
        // Nobody is there to strike a key: report and end the run (the exit routine runs).
        // The terminal is given back first, or restoring it at exit would wipe the text.
        screen_backend_stop();
        // A host name in it is spelled out (dos_printable), as on the screen.
        std::fprintf(stderr, "ZEP: %s\n", dos_printable(text).c_str());
        std::fflush(stderr);
        program_exit(exit_code);
    }
    size_t length = std::strlen(text);
    if (length > size_t(BOX_TEXT_MAX)) text += length - size_t(BOX_TEXT_MAX);
    (void)win_show(screen_windows().msg_box);
    box_write(screen_windows().msg_box, text, screen_colours().msg_text);
    (void)get_key();
    (void)win_hide(screen_windows().msg_box);
    return 0;
}

int show_msg_box(const char* text) {
    return box_or_end(text, 2);
}

int show_memory_box(const char* text) {
    return box_or_end(text, 3);
}

void open_progress() {
    // A window left shown by an earlier job gets its fresh bar and time rows back.
    if (win_show(screen_windows().progress) == -1) {
        for (int row = PROGRESS_BAR_ROW; row <= PROGRESS_TIME_ROW; ++row) {
            (void)win_restore_line(screen_windows().progress, row);
        }
    }
    progress_done = 0;
    progress_total = 0;
    state.last_bar_length = -1;
    state.estimate = ProgressEstimate{};
    state.last_time_text[0] = '\0';
    elapsed_ticks_reset();
}

int poll_progress() {
    screen_flush_due();
    if (progress_total == 0 || abort_requested) return 0;
    if (key_waiting()) {
        uint16_t key = get_key_raw();
        if ((key & 0xFF) == KEY_ESC) {
            abort_requested = 1;
            clear_key_queue();
            unattended_mode = 0;  // the user takes over
            keyboard_set_queue_only(false);
        } else {
            refuse_beep();
        }
    }
    if (int32_t(progress_done) > 0) update_estimate();
    update_bar();
    return 0;
}

void show_progress_message(const char* text) {
    (void)win_restore_line(screen_windows().progress, PROGRESS_MESSAGE_ROW);
    if (text == nullptr || *text == '\0') return;
    // The inside of the window holds 50 characters.
    char shown[PROGRESS_TEXT_MAX + 1];
    std::snprintf(shown, sizeof shown, "%s", text);
    int length = int(std::strlen(shown));
    (void)win_puts(screen_windows().progress, (PROGRESS_WIDTH - length) / 2, PROGRESS_MESSAGE_ROW,
                   shown);
    screen_flush_due();
}

void hide_progress() {
    (void)win_hide(screen_windows().progress);
}

const Reporter SHELL_REPORTER = {
    .status_line = show_status_line,
    .status_line_second = show_status_second,
    .msg_box = show_msg_box,
    .progress_open = open_progress,
    .progress_poll = poll_progress,
    .progress_message = show_progress_message,
    .progress_hide = hide_progress,
    .status_refresh = screen_refresh_all,
    .status_refresh_dirs = screen_show_dirs,
    .status_refresh_files = screen_show_files,
    .status_refresh_counts = screen_show_dup_counts,
    .status_show_disk = screen_show_disk,
    .help_context = help_show_context,
    .msg_box_memory = show_memory_box,
    .flush = screen_flush,
};

}  // namespace

void messages_install() {
    report_install(&SHELL_REPORTER);
    console_install(&WINLIB_CONSOLE);
}

void messages_reset() {
    report_reset();
    state = MessagesState{};
}
