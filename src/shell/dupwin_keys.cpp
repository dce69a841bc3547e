// The command keys of the duplicate window: the key table, Begin Scan, Resort, the
// scan-mode chooser and the exit question.
#include <cctype>

#include "base/globals.h"
#include "base/help_ids.h"
#include "dupes/duplist.h"
#include "fileops/ascii_compare.h"
#include "fileops/binary_compare.h"
#include "fileops/delete.h"
#include "fileops/dos_shell.h"
#include "fileops/tags.h"
#include "fileops/view_cmd.h"
#include "listout/listfile.h"
#include "scan/drives.h"
#include "scan/records.h"
#include "shell/captured_output.h"
#include "shell/disk_chooser.h"
#include "shell/dupwin.h"
#include "shell/help.h"
#include "shell/host_view.h"
#include "shell/law_editors.h"
#include "shell/mask_dialog.h"
#include "shell/menus.h"
#include "shell/messages.h"
#include "shell/name_window.h"
#include "shell/screen.h"
#include "winlib/list_widget.h"
#include "winlib/sound.h"
#include "winlib/video.h"
#include "winlib/window.h"

namespace {

constexpr uint8_t CHOOSER_BAR_ATTR = 0x0F;
constexpr int CHOOSER_BAR_CELLS = 21;
constexpr int CHOOSER_LINES = SCAN_MODE_COUNT;  // one line per scan mode, rows 1..14

// A key without meaning here.
int refuse() {
    refuse_beep();
    return 0;
}

// Recolours a line of the page that lost its mark: the ordinary colour, or the plain cursor
// bar when the cursor is on it.
void repaint_unmarked(uint16_t entry) {
    if (mark_is_none(entry) || entry < dup_top_index ||
        entry >= uint32_t(dup_top_index) + DUP_PAGE_LINES) {
        return;
    }
    const uint8_t colour = entry == current_entry ? colour_bar : colour_line;
    win_set_attr(win_dup, 1, entry - dup_top_index + 1, colour, DUP_LINE_WIDTH);
}

// T: the cursor moves on so that a run of files is tagged with repeated keystrokes.
int tag_command() {
    if (toggle_tag(current_entry)) dup_request_redraw(1);
    if (!menu_active) push_key(KEY_DOWN);
    return 0;
}

// U. The status box keeps the screen it covered when it was shown; a page drawn under it
// would come back stale when the box is hidden, so the box goes before the page is drawn.
int untag_command() {
    if (remove_all_tags() == 0) return 0;
    wide_offset = 0;
    status_line("");
    dup_draw_page();
    dup_request_redraw(0);
    return 0;
}

// F6.
int mark_command() {
    const uint16_t previous = marked_entry;
    if (toggle_mark(current_entry) == 0) return 0;
    repaint_unmarked(previous);
    dup_request_redraw(0);
    return 0;
}

// F7.
int compare_command() {
    const char* text = binary_compare_text(binary_compare(marked_entry, current_entry));
    if (text != nullptr) msg_box(text);
    return 0;
}

int ascii_compare_command() {
    const char* text = ascii_compare_text(ascii_compare(marked_entry, current_entry));
    if (text != nullptr) msg_box(text);
    return 0;
}

// The window after the current file was deleted: the page stays where it was as far as
// the shorter list allows, and the cursor stays on its row or moves up to the last entry.
void view_after_delete() {
    (void)win_hide(win_dup);
    (void)win_show(win_dup);
    const uint16_t n = dup_entry_count;
    if (n == 0) {
        dup_top_index = 0;
        dup_cursor_row = 0;
        marked_entry = MARK_NONE;
    } else {
        if (n < DUP_PAGE_LINES) {
            dup_top_index = 0;
        } else if (dup_top_index + DUP_PAGE_LINES > n) {
            dup_top_index = uint16_t(n - DUP_PAGE_LINES);
        }
        if (dup_top_index + dup_cursor_row >= n) {
            dup_cursor_row = uint16_t(n - dup_top_index - 1);
        }
    }
    dup_draw_page();
    dup_request_redraw(0);
}

// F8: the tagged files, or else (nothing tagged, or the question declined) the current one.
int delete_command() {
    const int tagged = delete_tagged_files();
    if (tagged == 0) {
        dup_top_index = 0;
        dup_cursor_row = 0;
        wide_offset = 0;
        (void)win_hide(win_dup);
        (void)win_show(win_dup);
        dup_draw_page();
        dup_request_redraw(0);
        status_refresh();
        // Shown after the page so that hiding the box later puts the new page back.
        delete_show_outcome();
        return 0;
    }
    if (tagged != 1) return 0;
    // Before any question is shown: a line written under the status box would come back
    // stale when the box is hidden.
    dup_reset_wide_offset();
    // The mark goes before any question is shown (the box would keep the old colours).
    if (current_entry < dup_entry_count && duplist_entry(current_entry) != 0) {
        repaint_unmarked(marked_entry);
    }
    if (delete_current_file(current_entry)) view_after_delete();
    status_refresh();
    return 0;
}

int begin_scan() {
    wide_offset = 0;
    drive_iter_reset();
    if (drive_iter_next() == 0) {
        msg_box("A disk drive must be selected to begin processing");
        return 0;
    }
    drive_iter_reset();
    rescan_needed = 1;
    return 1;
}

int resort() {
    if (rescan_needed) return begin_scan();
    wide_offset = 0;
    drive_iter_reset();
    untag_all();
    return 1;
}

ListKey mode_chooser_key(ListWidget&, KeyCode key) {
    switch (key) {
        case KEY_F1:
            help_context(HELP_SCAN_MODE);
            return ListKey::handled;
        case KEY_ENTER:
            return ListKey::done;
        case KEY_ESC:
            // Esc leaves the mode as it was, with the beep of a refused key.
            refuse_beep();
            return ListKey::done;
        default:
            return ListKey::ignored;
    }
}

// F4: the cursor starts on the first line whatever the current mode is.
void scan_mode_chooser() {
    win_show(win_mode_chooser);
    ListWidget list;
    list.window = win_mode_chooser;
    list.first_row = 1;
    list.column = 1;
    list.width = CHOOSER_BAR_CELLS;
    list.rows = CHOOSER_LINES;
    list.count = CHOOSER_LINES;
    list.bar_attr = CHOOSER_BAR_ATTR;
    const KeyCode last = list_run(list, mode_chooser_key);
    win_hide(win_mode_chooser);
    if (last == KEY_ENTER) scan_mode = ScanMode(list_item(list));
    status_refresh_mode();
}

// Alt-X. Unattended, the answer is queued first so the run ends without a person.
int exit_confirmation() {
    if (unattended_mode) push_key('Y');
    for (;;) {
        status_line("Are you sure you want to EXIT ZEP (y/N) ?");
        const KeyCode key = get_key();
        if (key == 'Y' || key == 'y') {
            rescan_needed = 0;
            keep_running = 0;
            return 1;
        }
        if (key == KEY_F1) {
            help_context(HELP_EXIT);
            continue;
        }
        status_line("");
        return 0;
    }
}

// Ctrl-C to Ctrl-Z switch the Selected Disk window to drive C: to Z:. When the drive
// cannot be logged, the drive logged before is taken back so that active_drive, the
// current drive and the window agree again.
int switch_drive(KeyCode key) {
    const uint8_t previous = active_drive;
    active_drive = uint8_t(key - 0x8001);
    if (log_disk() == 0) {
        active_drive = previous;
        (void)log_disk();
        msg_box("Can't log to disk");
    }
    return 0;
}

// Ctrl codes: 8003h..801Ah switch drives, 8000h is refused, the others are ignored.
int ctrl_key(KeyCode key) {
    if (key == KEY_CTRL) return refuse();
    if (key >= 0x8003 && key <= 0x801A) return switch_drive(key);
    return 0;
}

int toggle_sound() {
    sound_enabled = sound_enabled ? 0 : 1;
    msg_box(sound_enabled ? "Sounds are now ON" : "Sounds are now OFF");
    return 0;
}

int toggle_snow() {
    snow_removal = snow_removal ? 0 : 1;
    msg_box(snow_removal ? "Snow removal is now ON" : "Snow removal is now OFF");
    return 0;
}

int open_menu(int16_t index) {
    menu_active = 1;
    menu_index = index;
    return 0;
}

// Letters act alike in either case.
KeyCode fold_case(KeyCode key) {
    if (key < 0x80 && std::islower(key)) return KeyCode(std::toupper(key));
    return key;
}

}  // namespace

int shell_dispatch(KeyCode key) {
    if ((key & 0xFF00) == KEY_CTRL) return ctrl_key(key);
    // NOLINTBEGIN(bugprone-branch-clone)
    switch (fold_case(key)) {
        case KEY_ESC:
            menu_active = 1;  // the menu open last comes back
            return 0;
        case KEY_ALT_H:
            return open_menu(0);
        case KEY_ALT_S:
            return open_menu(1);
        case KEY_ALT_R:
            return open_menu(2);
        case KEY_ALT_A:
            return open_menu(3);
        case KEY_ALT_E:
            return open_menu(4);
        case KEY_F1:
            help_context(HELP_DUPE_WINDOW);
            return 0;
        case KEY_SHIFT_F1:
            help_topics();
            return 0;
        case KEY_F2:
            disk_chooser();
            return 0;
        case KEY_F3:
            if (mask_dialog() == 1) dup_reset_wide_offset();
            status_refresh();
            return 0;
        case KEY_F4:
            scan_mode_chooser();
            return 0;
        case KEY_F5:
            return begin_scan();
        case KEY_SHIFT_F5:
            return resort();
        case KEY_F6:
            return mark_command();
        case KEY_F7:
            return compare_command();
        case KEY_F8:
            return delete_command();
        case KEY_F9:
            write_duplicate_list();
            return 0;
        case KEY_ENTER:
            show_real_name(current_entry);
            return 0;
        case KEY_F10:
            view_command(current_entry);
            return 0;
        case 'T':
            return tag_command();
        case 'U':
            return untag_command();
        case 'F':
            return ascii_compare_command();
        case 'R':
            if (show_captured_output(capture_path, SEE_RESULTS_TITLE) < 0) {
                msg_box("No output available");
            }
            return 0;
        case 'S':
            dos_shell();
            return 0;
        case 'A':
            archive_law_editor();
            return 0;
        case 'C':
            compare_law_editor();
            return 0;
        case 'N':
            return toggle_sound();
        case 'W':
            return toggle_snow();
        case 'L':
            return host_view_command();
        case KEY_ALT_X:
            return exit_confirmation();
        case KEY_UP:
            dup_cursor_up();
            return 0;
        case KEY_DOWN:
            dup_cursor_down();
            return 0;
        case KEY_PGUP:
            dup_page_up();
            return 0;
        case KEY_PGDN:
            dup_page_down();
            return 0;
        case KEY_HOME:
            dup_home();
            return 0;
        case KEY_END:
            dup_end();
            return 0;
        case KEY_RIGHT:
            dup_scroll_right();
            return 0;
        case KEY_LEFT:
            dup_scroll_left();
            return 0;
        default:
            return refuse();
    }
    // NOLINTEND(bugprone-branch-clone)
}
