// Driving the interactive shell from a test: steps played by the no-key handler.
#include "support/shell_script.h"

#include <cstdlib>

#include "base/globals.h"
#include "dupes/grouping.h"
#include "dupes/scan_modes.h"
#include "shell/dupwin.h"
#include "shell/menus.h"
#include "winlib/cp437.h"
#include "winlib/keyboard.h"
#include "winlib/screen_backend.h"
#include "winlib/video.h"

namespace {

// Points at the caller's vector, so it is valid only while run_shell_script is running.
const std::vector<ShellStep>* script_steps = nullptr;
size_t script_next = 0;
int script_endings = 0;

void play_next_step() {
    // The index moves on before the step's body runs, so if the handler is entered again from
    // inside a step, the following step plays.
    if (script_next < script_steps->size()) {
        (*script_steps)[script_next++]();
        return;
    }
    // The first four endings push the keys; the fifth aborts, since returning from here would only
    // go back into the waiting shell.
    if (++script_endings > 4) {
        ADD_FAILURE() << "the shell does not end on Alt-X y";
        std::abort();
    }
    push_key(KEY_ALT_X);
    push_key('y');
}

}  // namespace

int run_shell_script(const std::vector<ShellStep>& steps) {
    script_steps = &steps;
    script_next = 0;
    script_endings = 0;
    screen_set_no_key_handler(play_next_step);
    shell_run();
    screen_set_no_key_handler(nullptr);
    script_steps = nullptr;
    // Less than steps.size() when the shell ended before all steps were played.
    return int(script_next);
}

uint8_t screen_char(int column, int row) {
    // A cell holds the character in its low byte and the attribute above it: 0x1F41 is character
    // 0x41 with attribute 0x1F.
    return uint8_t(video_screen().cell(column, row) & 0xFF);
}

uint8_t screen_attr(int column, int row) {
    return uint8_t(video_screen().cell(column, row) >> 8);
}

std::string screen_text(int column, int row, int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes += char(screen_char(column + i, row));
    // The result can have more bytes than count, since a box-drawing character takes three in
    // UTF-8.
    return cp437_to_utf8(bytes);
}

bool screen_attr_run(int column, int row, int count, uint8_t attr) {
    for (int i = 0; i < count; ++i) {
        if (screen_attr(column + i, row) != attr) return false;
    }
    return true;
}

void ShellTest::scan_and_group() {
    push_key(KEY_F5);  // the Help menu is open at the first entry: F5 passes through it
    shell_run();
    ASSERT_EQ(rescan_needed, 1);
    ASSERT_FALSE(scan_selected());
    group_by_name();
    menu_active = 0;
}

void ShellTest::scan_and_group_by_contents() {
    push_key(KEY_F5);
    shell_run();
    ASSERT_EQ(rescan_needed, 1);
    ASSERT_FALSE(scan_selected());
    scan_mode = SCAN_ALIAS;
    // Files with equal contents have equal lengths, so this order puts possible matches next to
    // each other before they are grouped.
    sort_index_by_length();
    group_by_contents();
    menu_active = 0;
}
