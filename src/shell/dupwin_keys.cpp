// The command keys of the duplicate window: the command table, Begin Scan, Resort, the
// scan-mode chooser and the exit question.
#include "shell/dupwin_keys.h"

#include <cctype>

#include "base/globals.h"
#include "base/help_ids.h"
#include "dupes/duplist.h"
#include "dupes/scan_modes.h"
#include "fileops/ascii_compare.h"
#include "fileops/binary_compare.h"
#include "fileops/delete.h"
#include "fileops/dos_shell.h"
#include "fileops/tag_groups.h"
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
#include "shell/keep_chooser.h"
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
void repaint_unmarked(DupIndex entry) {
    if (mark_is_none(entry) || entry < dup_top_index() ||
        entry >= uint32_t(dup_top_index()) + DUP_PAGE_LINES) {
        return;
    }
    const uint8_t colour = entry == current_entry ? screen_colours().bar : screen_colours().line;
    win_set_attr(screen_windows().dup, 1, entry - dup_top_index() + 1, colour, DUP_LINE_WIDTH);
}

// T: the cursor moves on so that a run of files is tagged with repeated keystrokes.
// A file refused for its keep drive keeps the cursor, so the reason stays on the status line.
int tag_command() {
    const int result = toggle_tag(current_entry);
    if (result == 1) dup_request_redraw(1);
    if (!menu_active && result != TAG_REFUSED_KEEP) push_key(KEY_DOWN);
    return 0;
}

// G: the page is drawn before the totals show, as U does (the status box keeps what it
// covered).
int tag_groups_command() {
    if (tag_groups() == 0) return 0;
    wide_offset = 0;
    dup_draw_page();
    dup_request_redraw(1);
    tagged_totals_show();
    return 0;
}

// U. The status box keeps the screen it covered when it was shown; a page drawn under it
// would come back stale when the box is hidden, so the box goes while the page and its
// cursor bar are drawn, and then shows its text again until the next key.
int untag_command() {
    if (remove_all_tags() == 0) return 0;
    wide_offset = 0;
    status_line("");
    dup_draw_page();
    dup_draw_cursor_bar();
    status_line(UNTAG_TEXT);
    return 0;
}

// F6.
int mark_command() {
    const DupIndex previous = marked_entry;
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
    (void)win_hide(screen_windows().dup);
    (void)win_show(screen_windows().dup);
    const DupIndex n = dup_entry_count;
    DupIndex top = dup_top_index();
    DupIndex row = dup_cursor_row();
    if (n == 0) {
        top = 0;
        row = 0;
        marked_entry = MARK_NONE;
    } else {
        if (n < DUP_PAGE_LINES) {
            top = 0;
        } else if (top + DUP_PAGE_LINES > n) {
            top = DupIndex(n - DUP_PAGE_LINES);
        }
        if (top + row >= n) row = DupIndex(n - top - 1);
    }
    dup_set_view(top, row);
    dup_draw_page();
    dup_request_redraw(0);
}

// F8 and the other actions (H link, K clone, B trash): the tagged files, or else (nothing
// tagged, or the question declined) the current one.
int act_command(FileAction action) {
    const int tagged = act_on_tagged(action);
    if (tagged == 0) {
        dup_set_view(0, 0);
        wide_offset = 0;
        (void)win_hide(screen_windows().dup);
        (void)win_show(screen_windows().dup);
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
    if (act_on_current(current_entry, action)) view_after_delete();
    status_refresh();
    return 0;
}

int delete_command() {
    return act_command(FileAction::remove);
}
int link_command() {
    return act_command(FileAction::link);
}
int clone_command() {
    return act_command(FileAction::clone);
}
int trash_command() {
    return act_command(FileAction::trash);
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

// F4: the cursor starts on the first line whatever the current mode is.
void scan_mode_chooser() {
    win_show(screen_windows().mode_chooser);
    ListWidget list;
    list.window = screen_windows().mode_chooser;
    list.first_row = 1;
    list.column = 1;
    list.width = CHOOSER_BAR_CELLS;
    list.rows = CHOOSER_LINES;
    list.count = CHOOSER_LINES;
    list.bar_attr = CHOOSER_BAR_ATTR;
    const KeyCode last = list_run(list, chooser_key<HELP_SCAN_MODE>);
    win_hide(screen_windows().mode_chooser);
    if (last == KEY_ENTER) (void)scan_mode_set(ScanMode(list_item(list)));  // a line is a row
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
    menu_select(index, menu_entry());
    return 0;
}

// F3.
int mask_command() {
    if (mask_dialog() == 1) dup_reset_wide_offset();
    status_refresh();
    return 0;
}

void dupe_window_help() {
    help_context(HELP_DUPE_WINDOW);
}

void real_name_command() {
    show_real_name(current_entry);
}

void view_current() {
    view_command(current_entry);
}

int see_results() {
    if (show_captured_output(capture_path, SEE_RESULTS_TITLE) < 0) msg_box("No output available");
    return 0;
}

// Esc: the menu open last comes back.
int reopen_menus() {
    menu_active = 1;
    return 0;
}

int ignore(KeyCode) {
    return 0;
}

// Handlers from commands of other shapes: a command that never ends the loop, one whose
// answer does (1: return to the main driver), and a cursor move (its answer is only
// whether it moved).
template <void (*F)()>
int run(KeyCode) {
    F();
    return 0;
}
template <int (*F)()>
int command(KeyCode) {
    return F();
}
template <int (*F)()>
int step(KeyCode) {
    (void)F();
    return 0;
}
template <int16_t M>
int pull_down(KeyCode) {
    return open_menu(M);
}

// A menu entry (menu, index) and its key.
constexpr Command in_menu(MenuId menu, int8_t index, KeyCode key, CommandHandler run, int16_t help,
                          MenuAction action = MenuAction::give_key) {
    return Command{key, key, run, help, menu, index, action};
}
// Keys without a menu entry: one key, or the range key..last.
constexpr Command hot_key(KeyCode key, CommandHandler run, KeyCode last = KEY_NONE) {
    const KeyCode end = last == KEY_NONE ? key : last;
    return Command{key, end, run, HELP_DUPE_WINDOW, NO_MENU, 0, MenuAction::give_key};
}

constexpr KeyCode KEY_CTRL_Z = 0x801A;

// The menus' entries in their order, then the keys without an entry.
const Command COMMANDS[] = {
    in_menu(MENU_HELP, 0, KEY_NONE, run<help_full_view>, HELP_FULL_TEXT, MenuAction::help_viewer),
    in_menu(MENU_HELP, 1, KEY_SHIFT_F1, run<help_topics>, HELP_TOPICS, MenuAction::help_viewer),

    in_menu(MENU_SETUP, 0, KEY_F2, run<disk_chooser>, HELP_CHOOSE_DISKS),
    in_menu(MENU_SETUP, 1, KEY_F3, command<mask_command>, HELP_SCAN_MASK),
    in_menu(MENU_SETUP, 2, KEY_F4, run<scan_mode_chooser>, HELP_SCAN_MODE),
    in_menu(MENU_SETUP, 3, 'A', run<archive_law_editor>, HELP_ARCHIVE_LAWS),
    in_menu(MENU_SETUP, 4, 'C', run<compare_law_editor>, HELP_COMPARE_LAWS),
    in_menu(MENU_SETUP, 5, 'N', command<toggle_sound>, HELP_SOUND),
    in_menu(MENU_SETUP, 6, 'W', command<toggle_snow>, HELP_SNOW_REMOVAL),
    in_menu(MENU_SETUP, 7, 'O', run<keep_rule_chooser>, HELP_FILE_ACTIONS),

    in_menu(MENU_RUN, 0, KEY_F5, command<begin_scan>, HELP_BEGIN_SCAN),
    in_menu(MENU_RUN, 1, KEY_SHIFT_F5, command<resort>, HELP_RESORT),

    in_menu(MENU_ANALYZE, 0, KEY_F6, command<mark_command>, HELP_MARK),
    in_menu(MENU_ANALYZE, 1, KEY_F7, command<compare_command>, HELP_BINARY_COMPARE),
    in_menu(MENU_ANALYZE, 2, KEY_F8, command<delete_command>, HELP_DELETE),
    in_menu(MENU_ANALYZE, 3, KEY_F9, run<write_duplicate_list>, HELP_WRITE_LIST),
    in_menu(MENU_ANALYZE, 4, KEY_F10, run<view_current>, HELP_VIEW),
    in_menu(MENU_ANALYZE, 5, 'T', command<tag_command>, HELP_TAG),
    in_menu(MENU_ANALYZE, 6, 'U', command<untag_command>, HELP_UNTAG_ALL),
    in_menu(MENU_ANALYZE, 7, 'F', command<ascii_compare_command>, HELP_ASCII_COMPARE),
    // Disk Stats answers a drive's Ctrl letter; the letters switch the Selected Disk window.
    {KEY_CTRL_C, KEY_CTRL_Z, switch_drive, HELP_DISK_STATS, MENU_ANALYZE, 8,
     MenuAction::disk_stats},
    in_menu(MENU_ANALYZE, 9, 'R', command<see_results>, HELP_SEE_RESULTS),
    in_menu(MENU_ANALYZE, 10, 'H', command<link_command>, HELP_FILE_ACTIONS),
    in_menu(MENU_ANALYZE, 11, 'K', command<clone_command>, HELP_FILE_ACTIONS),
    in_menu(MENU_ANALYZE, 12, 'B', command<trash_command>, HELP_FILE_ACTIONS),

    in_menu(MENU_EXIT, 0, KEY_ALT_X, command<exit_confirmation>, HELP_EXIT),
    in_menu(MENU_EXIT, 1, 'S', run<dos_shell>, HELP_DOS_SHELL),

    hot_key(KEY_ESC, command<reopen_menus>),
    hot_key(KEY_ALT_H, pull_down<MENU_HELP>),
    hot_key(KEY_ALT_S, pull_down<MENU_SETUP>),
    hot_key(KEY_ALT_R, pull_down<MENU_RUN>),
    hot_key(KEY_ALT_A, pull_down<MENU_ANALYZE>),
    hot_key(KEY_ALT_E, pull_down<MENU_EXIT>),
    hot_key(KEY_F1, run<dupe_window_help>),
    hot_key(KEY_ENTER, run<real_name_command>),
    hot_key('G', command<tag_groups_command>),
    hot_key('L', command<host_view_command>),
    hot_key(KEY_UP, step<dup_cursor_up>),
    hot_key(KEY_DOWN, step<dup_cursor_down>),
    hot_key(KEY_PGUP, step<dup_page_up>),
    hot_key(KEY_PGDN, step<dup_page_down>),
    hot_key(KEY_HOME, step<dup_home>),
    hot_key(KEY_END, step<dup_end>),
    hot_key(KEY_RIGHT, step<dup_scroll_right>),
    hot_key(KEY_LEFT, step<dup_scroll_left>),
    // The other Ctrl codes mean nothing and are not refused; Ctrl alone (8000h) is.
    hot_key(0x8001, ignore, 0x8002),
    hot_key(KeyCode(KEY_CTRL_Z + 1), ignore, 0x80FF),
};

// Letters act alike in either case.
KeyCode fold_case(KeyCode key) {
    if (key < 0x80 && std::islower(key)) return KeyCode(std::toupper(key));
    return key;
}

}  // namespace

std::span<const Command> command_table() {
    return COMMANDS;
}

const Command* command_of_key(KeyCode key) {
    if (key == KEY_NONE) return nullptr;
    for (const Command& c : COMMANDS) {
        if (key >= c.key && key <= c.last) return &c;
    }
    return nullptr;
}

const Command* command_of_entry(int menu, int entry) {
    for (const Command& c : COMMANDS) {
        if (c.menu == menu && c.entry == entry) return &c;
    }
    return nullptr;
}

int menu_entry_count(int menu) {
    int n = 0;
    for (const Command& c : COMMANDS) n += c.menu == menu ? 1 : 0;
    return n;
}

int shell_dispatch(KeyCode key) {
    const Command* c = command_of_key(fold_case(key));
    if (c == nullptr) return refuse();
    return c->run(key);
}
