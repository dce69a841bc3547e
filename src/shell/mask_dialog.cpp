// The scan-mask dialog: a 12-character field whose mask must pass mask_parse.
#include "shell/mask_dialog.h"

#include <cstring>

#include "scan/mask.h"
#include "shell/help.h"
#include "shell/screen.h"
#include "winlib/sound.h"
#include "winlib/video.h"
#include "winlib/window.h"

namespace {

constexpr int FIELD_WIDTH = 12;
constexpr int FIELD_COLUMN = 8;
constexpr int FIELD_ROW = 2;

void mask_help() {
    help_show_context(HELP_SCAN_MASK);
}

// A refused key or a move past the field's edge: beep and go on editing.
int refuse_event(int) {
    refuse_beep();
    return 0;
}

}  // namespace

int mask_dialog() {
    (void)win_show(screen_windows().mask_dialog);
    cursor_show();
    int result = 0;
    for (;;) {
        char field[FIELD_WIDTH + 1] = {};
        std::memcpy(field, mask_text, strnlen(mask_text, FIELD_WIDTH));
        const int edit =
            win_edit_field(screen_windows().mask_dialog, field, FIELD_WIDTH, FIELD_COLUMN,
                           FIELD_ROW, MASK_FIELD_CHARS, 1, mask_help, win_read_key, refuse_event);
        if (edit != 1) break;  // Esc (or a field that could not be edited): nothing changes
        char name[9], ext[4];
        const int parsed = mask_parse(field, name, ext);
        if (parsed == 0) {
            refuse_beep();
            continue;  // the old mask is offered again
        }
        mask_apply(field, parsed);
        result = 1;
        break;
    }
    cursor_hide();
    (void)win_hide(screen_windows().mask_dialog);
    return result;
}
