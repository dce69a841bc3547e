// The window catalog, the main screen, the display colours and the status windows.
#include "shell/screen.h"

#include <cstdio>
#include <cstring>

#include "base/globals.h"
#include "dupes/duplist.h"
#include "dupes/scan_modes.h"
#include "listout/listfile.h"
#include "scan/drives.h"
#include "scan/mask.h"
#include "scan/records.h"
#include "shell/images.h"
#include "winlib/video.h"

namespace {

constexpr uint8_t SHADOW_ATTR = 0x08;
// The title window starts at screen column 0, so its window columns are also screen columns.
constexpr int TITLE_COLUMN = 32;
// The title must end before column 56, where Selected Disk begins.
constexpr int TITLE_LAST_COLUMN = 55;
// Value areas of the status windows.
constexpr int STATS_VALUE_COLUMN = 13;
constexpr int STATS_VALUE_WIDTH = 13;  // columns 13..25
constexpr int STYLE_VALUE_COLUMN = 9;
constexpr int DISK_VALUE_COLUMN = 9;
// The figures' format strings spell this width out as %13s, so change both together. Starting at
// column 9, a figure fills columns 9..21.
constexpr int DISK_FIGURE_WIDTH = 13;

// The module's state: the catalog's windows, the colours and the title; screen_reset
// closes the windows and assigns a fresh one.
struct ScreenState {
    ScreenWindows windows;
    ScreenColours colours;
    char title_text[32] = "";  // the title line, made by main_screen_open
};
ScreenState state;

// One window of the catalog: where it opens and which image it shows.
struct CatalogEntry {
    // Points into state, where screen_build stores the handle and screen_reset puts back -1.
    WinHandle* handle;
    int x, y, width, height;
    bool shadow;
    // Called only when screen_build opens the window.
    const ScreenImage& (*image)();
};

// Positions count from 0: the dup window starts at row 9 and is 16 high, so it ends on row 24, the
// last of 25. Title, scan_stats and selected_disk share row 2, which leaves columns 27..55 of the
// title line uncovered.
const CatalogEntry CATALOG[] = {
    {&state.windows.menu_bar, 0, 0, 80, 1, false, image_menu_bar},
    {&state.windows.title, 0, 2, 80, 1, false, image_title_line},
    {&state.windows.scan_stats, 0, 2, 27, 6, false, image_scan_stats},
    {&state.windows.scan_style, 30, 4, 23, 4, false, image_scan_style},
    {&state.windows.selected_disk, 56, 2, 24, 6, false, image_selected_disk},
    {&state.windows.dup, 0, 9, 80, 16, false, image_dup_window},
    {&state.windows.menus[0], 8, 1, 20, 4, true, image_help_menu},
    {&state.windows.menus[1], 21, 1, 20, 10, true, image_setup_menu},
    {&state.windows.menus[2], 37, 1, 20, 4, true, image_run_menu},
    {&state.windows.menus[3], 50, 1, 20, 15, true, image_analyze_menu},
    {&state.windows.menus[4], 58, 1, 20, 4, true, image_exit_menu},
    {&state.windows.mode_chooser, 24, 4, 23, SCAN_MODE_COUNT + 2, true, image_mode_chooser},
    {&state.windows.keep_chooser, 24, 4, 23, 7, true, image_keep_chooser},
    {&state.windows.progress, 14, 10, 52, 5, true, image_progress},
    {&state.windows.msg_box, 9, 10, 62, 5, true, image_msg_box},
    {&state.windows.status_box, 9, 17, 62, 5, true, image_status_box},
    {&state.windows.full_help, 0, 0, 80, 25, false, image_full_help},
    {&state.windows.context_help, 9, 6, 61, 12, true, image_context_help},
    {&state.windows.topics, 2, 3, 32, 10, true, image_topics},
    {&state.windows.disk_stats_chooser, 50, 6, 26, 13, true, image_disk_stats_chooser},
    {&state.windows.disk_chooser, 20, 6, 29, 13, true, image_disk_chooser},
    {&state.windows.mask_dialog, 26, 8, 28, 8, true, image_mask_dialog},
    {&state.windows.list_dialog, 9, 9, 62, 6, true, image_list_dialog},
    {&state.windows.output_viewer, 10, 8, 60, 8, true, image_output_viewer},
    {&state.windows.compare_editor, 1, 2, 76, 6, true, image_compare_editor},
    {&state.windows.law_editor, 1, 2, 76, 14, true, image_law_editor},
    {&state.windows.law_chooser, 16, 5, 48, 15, true, image_law_chooser},
};

void set_display_colours(bool mono) {
    // Starting from the defaults drops the monochrome values of an earlier call; only three fields
    // differ on a monochrome display.
    state.colours = ScreenColours{};
    if (mono) {
        state.colours.bar = 0x70;
        state.colours.marked = 0xDF;
        state.colours.bar_marked = 0xF0;
    }
}

// video_put_rect counts rows and columns from 1 here, unlike the catalog, which counts from 0.
void clear_screen() {
    static uint16_t blanks[80 * 25];
    for (uint16_t& cell : blanks) cell = BLANK_CELL;
    video_put_rect(1, 1, SCREEN_COLUMNS, SCREEN_ROWS, blanks);
}

void format_title() {
    // The program's own words after the version; the whole title fits columns 32..55.
    std::snprintf(state.title_text, sizeof state.title_text, " ZEP %d.%02d%c Dupe Finder ",
                  ZEP_VERSION_MAJOR, ZEP_VERSION_MINOR, ZEP_VERSION_SUFFIX);
    // 55 - 32 + 1 gives 24 characters. A one-digit major and a two-digit minor version make a
    // title of 23, which fits; anything beyond 24 is cut.
    constexpr size_t room = TITLE_LAST_COLUMN - TITLE_COLUMN + 1;
    if (std::strlen(state.title_text) > room) state.title_text[room] = '\0';
}

}  // namespace

// The reference stays good across screen_reset, which assigns the state in place, but a handle
// copied out of it does not.
const ScreenWindows& screen_windows() {
    return state.windows;
}

const ScreenColours& screen_colours() {
    return state.colours;
}

const char* screen_title() {
    return state.title_text;
}

// Goes on after a failed window, so every handle is set and one failure still gives -1. Handles
// are overwritten without closing, so call screen_reset before building again.
int screen_build() {
    int result = 0;
    for (const CatalogEntry& entry : CATALOG) {
        WinHandle h = win_open(entry.x, entry.y, entry.width, entry.height, entry.shadow ? 1 : 0,
                               SHADOW_ATTR, &entry.image());
        *entry.handle = h;
        if (h < 0) result = -1;
    }
    // listout keeps its own copy of this handle, so it has to be told after the catalog is opened.
    list_dialog_attach(state.windows.list_dialog);
    return result;
}

// Needs the handles from screen_build. The colours are set before the title is written with one of
// them, and the title line is shown before the status windows that share its row.
void main_screen_open() {
    set_display_colours(video_display_type() == 1);
    clear_screen();
    (void)win_show(state.windows.title);
    format_title();
    (void)win_puts_attr(state.windows.title, TITLE_COLUMN, 0, state.colours.title,
                        state.title_text);
    cursor_hide();
    (void)win_show(state.windows.menu_bar);
    (void)win_show(state.windows.dup);
    (void)win_show(state.windows.scan_stats);
    (void)win_show(state.windows.scan_style);
    (void)win_show(state.windows.selected_disk);
    // Comes last because writes into a window that is still hidden draw nothing.
    screen_refresh_all();
}

// Padding to the full value width wipes the tail of a longer number drawn before.
void screen_show_dirs() {
    (void)win_printf(state.windows.scan_stats, STATS_VALUE_COLUMN, 1, "%-*s", STATS_VALUE_WIDTH,
                     format_word_commas(dir_count));
}

// The padding never shortens a value, so format_fit is given the field width as well.
void screen_show_files() {
    (void)win_printf(state.windows.scan_stats, STATS_VALUE_COLUMN, 2, "%-*s", STATS_VALUE_WIDTH,
                     format_fit(file_count, STATS_VALUE_WIDTH));
}

namespace {

void show_dup_files() {
    (void)win_printf(state.windows.scan_stats, STATS_VALUE_COLUMN, 3, "%-*s", STATS_VALUE_WIDTH,
                     format_word_commas(dup_file_count));
}

void show_dup_bytes() {
    (void)win_printf(state.windows.scan_stats, STATS_VALUE_COLUMN, 4, "%-*s", STATS_VALUE_WIDTH,
                     format_fit(dup_byte_total, STATS_VALUE_WIDTH));
}

}  // namespace

void screen_show_dup_counts() {
    show_dup_files();
    show_dup_bytes();
}

void status_refresh_mode() {
    (void)win_printf(state.windows.scan_style, STYLE_VALUE_COLUMN, 2, "%-6s",
                     scan_mode_current().status_name);
}

// DupBytes has no call of its own here: status_refresh_disk reaches it through screen_show_disk
// and status_refresh_dups.
void screen_refresh_all() {
    status_refresh_disk();
    screen_show_dirs();
    screen_show_files();
    show_dup_files();
    (void)win_printf(state.windows.scan_style, STYLE_VALUE_COLUMN, 1, "%-12s", mask_text);
    status_refresh_mode();
}

// Reads the figures anew; screen_show_disk alone redraws those already read.
void status_refresh_disk() {
    disk_stats_read();
    screen_show_disk();
}

// Drive numbers count from 0 for A, so 2 shows as C.
void screen_show_disk() {
    (void)win_putc(state.windows.selected_disk, DISK_VALUE_COLUMN, 1, uint8_t('A' + active_drive));
    // Each figure gets its own win_printf, because format_fit reuses one static buffer. Without
    // valid figures, 13 blanks erase those of the drive shown before.
    if (disk_stats().valid) {
        (void)win_printf(state.windows.selected_disk, DISK_VALUE_COLUMN, 2, "%13s",
                         format_fit(disk_stats().total_bytes, DISK_FIGURE_WIDTH));
        (void)win_printf(state.windows.selected_disk, DISK_VALUE_COLUMN, 3, "%13s",
                         format_fit(disk_stats().free_bytes, DISK_FIGURE_WIDTH));
    } else {
        // No figures from DOS for this drive: show nothing rather than a made-up number.
        (void)win_printf(state.windows.selected_disk, DISK_VALUE_COLUMN, 2, "%13s", "");
        (void)win_printf(state.windows.selected_disk, DISK_VALUE_COLUMN, 3, "%13s", "");
    }
    status_refresh_dups();
}

void status_refresh_dups() {
    show_dup_bytes();
    // The bound is checked before indexing; a drive number past the table shows 0.
    uint64_t dups = active_drive < DOS_DRIVE_COUNT ? drive_dup_bytes[active_drive] : 0;
    (void)win_printf(state.windows.selected_disk, DISK_VALUE_COLUMN, 4, "%13s",
                     format_fit(dups, DISK_FIGURE_WIDTH));
}

// May run before screen_build too: the handles are then -1 and nothing is closed.
void screen_reset() {
    for (const CatalogEntry& entry : CATALOG) {
        // 0 counts as an open window; only negative handles are skipped, including those of
        // windows that failed to open.
        if (*entry.handle >= 0) (void)win_close(*entry.handle);
        *entry.handle = -1;
    }
    // Also restores the default colours and empties the title. The assignment is in place, so the
    // catalog's pointers still hold.
    state = ScreenState{};
    // Otherwise listout would keep the handle of a window closed above.
    list_dialog_attach(-1);
}
