// Status box, message box and the progress window of long jobs.
#include "shell/messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/screen.h"
#include "startup/globals.h"
#include "winlib/keyboard.h"
#include "winlib/screen_backend.h"
#include "winlib/sound.h"
#include "winlib/window.h"

uint32_t progress_total = 0;
uint32_t progress_done = 0;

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
constexpr uint16_t REFUSE_TONE = 2000;

// Tick counts of an hour and a minute at 18.2 ticks per second.
constexpr int64_t TICKS_PER_HOUR = 65520;
constexpr int64_t TICKS_PER_MINUTE = 1092;

// Format buffer of status_linef, msg_boxf and progress_message: 59 characters and the zero.
char format_buffer[60];

int16_t last_bar_length = -1;
uint32_t smoothed_estimate = 0;

void format_into_buffer(const char* format, va_list args) {
    std::vsnprintf(format_buffer, sizeof format_buffer, format, args);
}

// Writes text centred on row 2 of a 62-column box in the text colour.
void box_write(WinHandle box, const char* text, uint8_t attr) {
    int length = int(std::strlen(text));
    (void)win_puts_attr(box, (BOX_WIDTH - length) / 2, BOX_TEXT_ROW, attr, text);
}

void show_remaining_time(uint32_t elapsed) {
    int64_t remaining = int64_t(smoothed_estimate) - int64_t(elapsed);
    // A negative remainder (the smoothing lags behind) cannot be shown as a time.
    bool unknown = remaining < 0;
    int64_t hours = 0, minutes = 0, seconds = 0;
    if (!unknown) {
        hours = remaining / TICKS_PER_HOUR;
        remaining -= hours * TICKS_PER_HOUR;
        minutes = remaining / TICKS_PER_MINUTE;
        remaining -= minutes * TICKS_PER_MINUTE;
        seconds = int64_t(double(remaining) / 18.2);
        unknown = hours > 59 || minutes > 59 || seconds > 59;
    }
    if (unknown) {
        (void)win_puts(win_progress, PROGRESS_TIME_COLUMN, PROGRESS_TIME_ROW, "--:--:--");
    } else {
        (void)win_printf(win_progress, PROGRESS_TIME_COLUMN, PROGRESS_TIME_ROW, "%02d:%02d:%02d",
                         int(hours), int(minutes), int(seconds));
    }
}

void update_estimate() {
    uint32_t elapsed = elapsed_ticks();
    double full = double(progress_total) / double(progress_done) * double(elapsed);
    uint32_t estimate = full >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(full);
    if (smoothed_estimate != 0) {
        estimate = uint32_t(estimate / 4 + (uint64_t(smoothed_estimate) * 3) / 4);
    }
    if (estimate == smoothed_estimate) return;
    smoothed_estimate = estimate;
    show_remaining_time(elapsed);
}

void update_bar() {
    double cells = double(progress_done) * double(BAR_CELLS) / double(progress_total) + 1.0;
    int length = cells >= double(BAR_CELLS) ? BAR_CELLS : int(cells);
    if (length == last_bar_length) return;
    char line[BAR_CELLS + 1];
    int run = length > 1 ? length - 1 : 0;
    std::memset(line, BAR_LINE, size_t(run));
    line[run] = '\0';
    if (run > 0) (void)win_puts_attr(win_progress, 1, PROGRESS_BAR_ROW, BAR_ATTR, line);
    (void)win_putc_attr(win_progress, run + 1, PROGRESS_BAR_ROW, BAR_ATTR, BAR_HEAD);
    last_bar_length = int16_t(length);
}

}  // namespace

void status_line(const char* text) {
    (void)win_hide(win_status_box);
    if (text == nullptr || *text == '\0') return;
    // The box holds 60 characters; a longer text would run over its frame.
    char shown[BOX_TEXT_MAX + 1];
    std::snprintf(shown, sizeof shown, "%s", text);
    (void)win_show(win_status_box);
    box_write(win_status_box, shown, colour_status_text);
}

void status_linef(const char* format, ...) {
    va_list args;
    va_start(args, format);
    format_into_buffer(format, args);
    va_end(args);
    status_line(format_buffer);
}

int msg_box(const char* text) {
    if (text == nullptr) text = "";
    beep(REFUSE_TONE);
    if (unattended_mode) {
        // Nobody is there to strike a key: report and end the run (the exit routine runs).
        // The terminal is given back first, or restoring it at exit would wipe the text.
        screen_backend_stop();
        std::fprintf(stderr, "ZEP: %s\n", text);
        std::fflush(stderr);
        std::exit(2);
    }
    size_t length = std::strlen(text);
    if (length > size_t(BOX_TEXT_MAX)) text += length - size_t(BOX_TEXT_MAX);
    (void)win_show(win_msg_box);
    box_write(win_msg_box, text, colour_msg_text);
    (void)get_key();
    (void)win_hide(win_msg_box);
    return 0;
}

int msg_boxf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    format_into_buffer(format, args);
    va_end(args);
    return msg_box(format_buffer);
}

void progress_open() {
    // A window left shown by an earlier job gets its fresh bar and time rows back.
    if (win_show(win_progress) == -1) {
        for (int row = PROGRESS_BAR_ROW; row <= PROGRESS_TIME_ROW; ++row) {
            (void)win_restore_line(win_progress, row);
        }
    }
    progress_done = 0;
    progress_total = 0;
    last_bar_length = -1;
    smoothed_estimate = 0;
    elapsed_ticks_reset();
}

int progress_poll() {
    if (progress_total == 0 || abort_requested) return 0;
    if (key_waiting()) {
        uint16_t key = get_key_raw();
        if ((key & 0xFF) == KEY_ESC) {
            abort_requested = 1;
            clear_key_queue();
            unattended_mode = 0;  // the user takes over
            keyboard_set_queue_only(false);
        } else {
            beep(REFUSE_TONE);
        }
    }
    if (int32_t(progress_done) > 0) update_estimate();
    update_bar();
    return 0;
}

void progress_message(const char* format, ...) {
    (void)win_restore_line(win_progress, PROGRESS_MESSAGE_ROW);
    if (format == nullptr || *format == '\0') return;
    va_list args;
    va_start(args, format);
    format_into_buffer(format, args);
    va_end(args);
    // The inside of the window holds 50 characters.
    format_buffer[PROGRESS_TEXT_MAX] = '\0';
    int length = int(std::strlen(format_buffer));
    if (length == 0) return;
    (void)win_puts(win_progress, (PROGRESS_WIDTH - length) / 2, PROGRESS_MESSAGE_ROW,
                   format_buffer);
}

void messages_reset() {
    progress_total = 0;
    progress_done = 0;
    last_bar_length = -1;
    smoothed_estimate = 0;
    format_buffer[0] = '\0';
}
