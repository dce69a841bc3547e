// The command keys of the duplicate window: the key table, Begin Scan, Resort, the
// scan-mode chooser and the exit question.
#include <cctype>

#include "dupes/duplist.h"
#include "fileops/dos_shell.h"
#include "listout/listfile.h"
#include "scan/drives.h"
#include "scan/records.h"
#include "shell/dupwin.h"
#include "shell/help.h"
#include "shell/law_editors.h"
#include "shell/menus.h"
#include "shell/messages.h"
#include "shell/screen.h"
#include "startup/globals.h"
#include "winlib/sound.h"
#include "winlib/video.h"
#include "winlib/window.h"

namespace {

constexpr uint16_t REFUSE_HZ = 2000;
constexpr uint8_t CHOOSER_BAR_ATTR = 0x0F;
constexpr int CHOOSER_BAR_CELLS = 21;
constexpr int CHOOSER_LINES = SCAN_MODE_COUNT;  // one line per scan mode, rows 1..14

// A key without meaning here.
int refuse() {
    beep(REFUSE_HZ);
    return 0;
}

// A command whose implementation does not exist yet: refused like a key without meaning.
int not_yet() {
    return refuse();
}

// Removes every tag before a regrouping. Tags live in the FileRecords, so they would
// otherwise survive into the new list.
void clear_all_tags() {
    if (tagged_count == 0) return;
    for (uint16_t k = 0; k < dup_entry_count; ++k) {
        const VmHandle h = duplist_entry(k);
        if (h == 0) continue;
        auto* r = static_cast<FileRecord*>(vm_fetch(file_store, h));
        if (r == nullptr || (r->flags & FILE_TAGGED) == 0) continue;
        r->flags = uint16_t(r->flags & ~FILE_TAGGED);
        vm_mark_dirty(file_store, h);
    }
    tagged_count = 0;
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
    clear_all_tags();
    return 1;
}

// F4: the cursor starts on the first line whatever the current mode is.
void scan_mode_chooser() {
    win_show(win_mode_chooser);
    int line = 0;
    bool chosen = false;
    for (bool done = false; !done;) {
        win_set_attr(win_mode_chooser, 1, line + 1, CHOOSER_BAR_ATTR, CHOOSER_BAR_CELLS);
        const KeyCode key = get_key();
        switch (key) {
            case KEY_UP:
                win_restore_line(win_mode_chooser, line + 1);
                line = line == 0 ? CHOOSER_LINES - 1 : line - 1;
                break;
            case KEY_DOWN:
                win_restore_line(win_mode_chooser, line + 1);
                line = line == CHOOSER_LINES - 1 ? 0 : line + 1;
                break;
            case KEY_F1:
                help_context(3);
                break;
            case KEY_ENTER:
                chosen = true;
                done = true;
                break;
            case KEY_ESC:
                beep(REFUSE_HZ);
                done = true;
                break;
            default:
                beep(REFUSE_HZ);
                break;
        }
    }
    win_hide(win_mode_chooser);
    if (chosen) scan_mode = ScanMode(line);
    win_printf(win_scan_style, 9, 2, "%-6s", SCAN_MODE_NAMES[scan_mode]);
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
            help_context(15);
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
            help_context(0);
            return 0;
        case KEY_SHIFT_F1:
            help_topics();
            return 0;
        case KEY_F2:
            return not_yet();  // disk_chooser
        case KEY_F3:
            return not_yet();  // mask_dialog, then wide_offset 0 and status_refresh
        case KEY_F4:
            scan_mode_chooser();
            return 0;
        case KEY_F5:
            return begin_scan();
        case KEY_SHIFT_F5:
            return resort();
        case KEY_F6:
            return not_yet();  // toggle_mark
        case KEY_F7:
            return not_yet();  // binary_compare and its message
        case KEY_F8:
            return not_yet();  // delete_tagged_files / delete_current_file
        case KEY_F9:
            write_duplicate_list();
            return 0;
        case KEY_F10:
            return not_yet();  // view_command
        case 'T':
            return not_yet();  // toggle_tag, then Down unless a menu is open
        case 'U':
            return not_yet();  // untag all with its checks
        case 'F':
            return not_yet();  // ascii_compare and its message
        case 'R':
            return not_yet();  // show_captured_output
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
}
