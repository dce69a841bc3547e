// The console on the text screen: the screen lent to a child program and taken back, the
// key a child's screen waits for, the screen kept around a captured run.
#include "winlib/console.h"

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "winlib/keyboard.h"
#include "winlib/screen_backend.h"
#include "winlib/sound.h"
#include "winlib/video.h"

namespace {

constexpr int SCREEN_CELLS = SCREEN_COLUMNS * SCREEN_ROWS;

// The module's state; console_screen_reset assigns a fresh one (which frees both copies).
struct ConsoleState {
    std::unique_ptr<uint16_t[]> lent;  // the screen under a child, from lend to take_back
    std::unique_ptr<uint16_t[]> kept;  // the screen around a captured run, from keep to put_back
};
ConsoleState state;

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

int lend(bool hold) {
    state.lent.reset(new (std::nothrow) uint16_t[SCREEN_CELLS]);
    if (state.lent == nullptr) return 1;
    video_get_rect(1, 1, SCREEN_COLUMNS, SCREEN_ROWS, state.lent.get());
    cursor_show();
    clear_screen();
    if (hold) screen_backend_hold_child_screen(true);
    return 0;
}

// The child's screen stays up until a key; keys typed meanwhile do not count.
void wait_key(const char* text) {
    while (key_waiting()) (void)get_key();
    if (screen_backend_release_child_screen(text)) return;
    std::string line = text;
    (void)dos_write(DOS_STDOUT, line.data(), uint32_t(line.size()));
    (void)get_key();
}

void take_back(bool rise) {
    if (state.lent == nullptr) return;
    if (screen_backend_holds_child_screen()) (void)screen_backend_release_child_screen(nullptr);
    cursor_hide();
    if (rise) {
        rise_screen(state.lent.get());
    } else {
        video_put_rect(1, 1, SCREEN_COLUMNS, SCREEN_ROWS, state.lent.get());
    }
    state.lent.reset();
}

void capture(bool on) {
    scroll_guard = on ? 1 : 0;
}

void keep() {
    state.kept.reset(new (std::nothrow) uint16_t[SCREEN_CELLS]);
    if (state.kept != nullptr) video_get_rect(1, 1, SCREEN_COLUMNS, SCREEN_ROWS, state.kept.get());
}

void put_back() {
    if (state.kept == nullptr) return;
    video_put_rect(1, 1, SCREEN_COLUMNS, SCREEN_ROWS, state.kept.get());
    cursor_refresh();
    state.kept.reset();
}

}  // namespace

const Console WINLIB_CONSOLE = {
    .lend = lend,
    .wait_key = wait_key,
    .take_back = take_back,
    .capture = capture,
    .keep = keep,
    .put_back = put_back,
    .shown = screen_backend_is_terminal,
};

void console_screen_reset() {
    state = ConsoleState{};
}
