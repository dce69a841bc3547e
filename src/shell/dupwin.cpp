// The duplicate window: line format, page drawing, cursor bar, position marker, cursor
// moves and the interactive loop. The command keys are in dupwin_keys.cpp.
#include "shell/dupwin.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "dupes/duplist.h"
#include "dupes/hard_links.h"
#include "scan/records.h"
#include "shell/host_view.h"
#include "shell/menus.h"
#include "shell/messages.h"
#include "shell/screen.h"
#include "winlib/screen_backend.h"
#include "winlib/scroll_view.h"
#include "winlib/window.h"

DupIndex current_entry = 0;
uint16_t wide_offset = 0;

namespace {

constexpr int PATH_FIELD = 35;
constexpr uint8_t MARKER_LINE = 0xB3;  // the plain left border
constexpr uint8_t MARKER_HERE = 0xC5;  // the position marker on it
constexpr uint8_t TAG_CHAR = 0x10;
constexpr char MEMBER_CHAR = '*';  // the file lies inside an archive
constexpr char LINK_CHAR = '=';    // another name of a file listed earlier in its group
constexpr uint64_t LENGTH_FIELD_MAX = 9999999999ULL;  // the largest length "%10" can show

// The module's state beside the view of the list above; dupwin_reset assigns a fresh one.
struct DupwinState {
    DupIndex dup_top_index = 0;   // the entry on window row 1
    uint16_t dup_cursor_row = 0;  // 0..13
    DupIndex last_marker = 0;     // current_entry where the marker was drawn last
    int first_entry = 1;          // the first shell_run of the run draws no bar before a key
    int redraw = 0;               // draw the cursor bar and marker before the next key
    int line_render = 0;          // ... by rewriting the whole cursor line
    char entry_status[256] = "";  // shown once when shell_run is next entered
};
DupwinState state;

bool list_empty() {
    return dup_entry_count == 0;
}

// Colour of an entry without the bar (marked or ordinary) and with it.
uint8_t plain_colour(DupIndex entry) {
    return entry == marked_entry ? screen_colours().marked : screen_colours().line;
}
uint8_t bar_colour(DupIndex entry) {
    return entry == marked_entry ? screen_colours().bar_marked : screen_colours().bar;
}

// Window row (1..14) of the position marker for an entry.
int marker_row(DupIndex entry) {
    if (list_empty()) return 1;
    uint32_t p = uint32_t(entry) * DUP_PAGE_LINES / dup_entry_count;
    if (p > DUP_PAGE_LINES - 1) p = DUP_PAGE_LINES - 1;
    return int(p) + 1;
}

// Writes an entry's line on a window row (1..14) in a colour: the host view's cells with
// their glyphs, or the DOS view's bytes.
void write_line(int row, uint8_t colour, DupIndex entry) {
    if (host_view_on()) {
        (void)win_puts_cells(screen_windows().dup, 1, row, colour,
                             host_view_cells(entry, &wide_offset));
    } else {
        (void)win_puts_attr(screen_windows().dup, 1, row, colour, dup_format_line(entry));
    }
}

void draw_marker() {
    win_putc(screen_windows().dup, 0, marker_row(state.last_marker), MARKER_LINE);
    win_putc(screen_windows().dup, 0, marker_row(current_entry), MARKER_HERE);
    state.last_marker = current_entry;
}

// The cursor bar on the current line. Rows 2..13 are only recoloured; the first and last
// rows (a line may just have scrolled in) and a line scrolled sideways are rewritten.
void draw_cursor_bar() {
    const uint8_t colour = bar_colour(current_entry);
    const int row = state.dup_cursor_row + 1;
    if (state.dup_cursor_row >= 1 && state.dup_cursor_row <= DUP_PAGE_LINES - 2 &&
        !state.line_render) {
        win_set_attr(screen_windows().dup, 1, row, colour, DUP_LINE_WIDTH);
    } else {
        write_line(row, colour, current_entry);
    }
    draw_marker();
}

// Takes the bar off the line the cursor left (now on window row `row`).
void clear_cursor_bar(DupIndex entry, int row) {
    if (wide_offset != 0) {
        wide_offset = 0;
        write_line(row, plain_colour(entry), entry);
    } else {
        win_set_attr(screen_windows().dup, 1, row, plain_colour(entry), DUP_LINE_WIDTH);
    }
}

// An entry on its row of the page, in its colour without the bar.
void draw_entry(const ScrollView& view, int row, int32_t line) {
    const auto entry = DupIndex(line);
    write_line(view.first_row + row, plain_colour(entry), entry);
}

// The page as a scroll view over the duplicate list, from the view state of this module.
ScrollView list_view() {
    ScrollView view;
    view.window = screen_windows().dup;
    view.first_row = 1;
    view.rows = DUP_PAGE_LINES;
    view.bar = true;
    // Host paths can be longer than any DOS path: the host view scrolls as far as they go.
    view.column_max = host_view_on() ? HOST_OFFSET_MAX : WIDE_OFFSET_MAX;
    view.draw_row = draw_entry;
    scroll_set_count(view, dup_entry_count);
    view.top = state.dup_top_index;
    view.cursor = int16_t(state.dup_cursor_row);
    view.column = wide_offset;
    return view;
}

// One move of the view, and what it asks to draw; 1 when something moved. The bar itself
// is drawn by the loop before the next key.
int move(ScrollMove step) {
    ScrollView view = list_view();
    const ScrollResult result = scroll_move(view, step);
    state.dup_top_index = DupIndex(view.top);
    state.dup_cursor_row = uint16_t(view.cursor);
    wide_offset = view.column;
    switch (result.draw) {
        case ScrollDraw::none:
            return 0;
        case ScrollDraw::bar:
            clear_cursor_bar(DupIndex(view.top + result.left_row), result.left_row + 1);
            state.redraw = 1;
            return 1;
        case ScrollDraw::page:
            dup_draw_page();
            state.redraw = 1;
            return 1;
        case ScrollDraw::column:
            dup_request_redraw(1);  // only the cursor line shows the new offset
            return 1;
    }
    return 0;
}

// Drops keystrokes typed ahead so that a held-down key does not run on. The key queue
// stays; headless there is no typed key to drop.
void discard_type_ahead() {
    if (!screen_backend_is_terminal()) return;
    while (key_waiting()) (void)get_key_raw();
}

}  // namespace

char dup_name_mark(DupIndex entry, const FileRecord& rec) {
    if (file_arc_index(&rec) < FILE_NO_ARCHIVE) return MEMBER_CHAR;
    return dup_link_of(entry) >= 0 ? LINK_CHAR : ' ';
}

void dup_length_and_time(const FileRecord& rec, char* out, size_t size) {
    const uint64_t length = file_length(&rec);
    char length_text[24];
    if (length <= LENGTH_FIELD_MAX) {
        std::snprintf(length_text, sizeof length_text, "%10llu", (unsigned long long)length);
    } else {
        std::snprintf(length_text, sizeof length_text, "%10s", format_fit(length, 10));
    }
    const int month = (rec.date >> 5) & 0x0F;
    const int day = rec.date & 0x1F;
    const int year = ((rec.date >> 9) + 80) % 100;  // two digits, 1980..2079 as DOS shows them
    const int hour = rec.time >> 11;
    const int minute = (rec.time >> 5) & 0x3F;
    const int hour12 = hour == 0 ? 12 : (hour > 12 ? hour - 12 : hour);
    std::snprintf(out, size, "%s %02d-%02d-%02d %02d:%02d%c", length_text, month, day, year, hour12,
                  minute, hour < 12 ? 'a' : 'p');
}

const char* dup_format_line(DupIndex entry) {
    if (host_view_on()) return host_view_line(entry, &wide_offset);
    static char line[DUP_LINE_WIDTH + 1];
    std::memset(line, ' ', DUP_LINE_WIDTH);
    line[DUP_LINE_WIDTH] = '\0';
    const VmHandle handle = entry < dup_entry_count ? duplist_entry(entry) : 0;
    if (handle == 0) return line;  // a separator (or past the end): a blank line
    const auto* stored = static_cast<const FileRecord*>(vm_fetch(file_store, handle));
    if (stored == nullptr) return line;
    const FileRecord rec = *stored;

    char name[sizeof rec.name + 1];
    std::memcpy(name, rec.name, sizeof rec.name);
    name[sizeof rec.name] = '\0';

    const char* path = record_path(&rec);
    const size_t path_length = std::strlen(path);
    if (path_length <= wide_offset) wide_offset = path_length > 0 ? uint16_t(path_length - 1) : 0;
    const char* shown = path_length > size_t(PATH_FIELD) ? path + wide_offset : path;

    char tail[48];
    dup_length_and_time(rec, tail, sizeof tail);

    char text[192];
    std::snprintf(text, sizeof text, "%c%-12.12s %c %-35.35s %s",
                  (rec.flags & FILE_TAGGED) ? TAG_CHAR : ' ', name, dup_name_mark(entry, rec),
                  shown, tail);
    const size_t n = std::strlen(text);
    std::memcpy(line, text, n < size_t(DUP_LINE_WIDTH) ? n : size_t(DUP_LINE_WIDTH));
    return line;
}

void dup_draw_page() {
    scroll_draw(list_view());
}

int dup_cursor_up() {
    return move(ScrollMove::up);
}

int dup_cursor_down() {
    return move(ScrollMove::down);
}

int dup_page_up() {
    return move(ScrollMove::page_up);
}

int dup_page_down() {
    return move(ScrollMove::page_down);
}

int dup_home() {
    return move(ScrollMove::home);
}

int dup_end() {
    return move(ScrollMove::end);
}

int dup_scroll_right() {
    return move(ScrollMove::right);
}

int dup_scroll_left() {
    return move(ScrollMove::left);
}

void dup_reset_wide_offset() {
    if (wide_offset == 0) return;
    wide_offset = 0;
    if (list_empty()) return;
    const auto entry = DupIndex(state.dup_top_index + state.dup_cursor_row);
    write_line(state.dup_cursor_row + 1, bar_colour(entry), entry);
}

void dup_draw_cursor_bar() {
    if (list_empty()) return;
    current_entry = DupIndex(state.dup_top_index + state.dup_cursor_row);
    draw_cursor_bar();
}

void dup_request_redraw(int render) {
    state.redraw = 1;
    if (render) state.line_render = 1;
}

void shell_set_entry_status(const char* text) {
    std::snprintf(state.entry_status, sizeof state.entry_status, "%s", text ? text : "");
}

void shell_run() {
    marked_entry = MARK_NONE;
    status_line("");
    win_hide(screen_windows().progress);
    win_hide(screen_windows().dup);
    win_show(screen_windows().dup);
    status_refresh();
    if (state.first_entry) {
        state.first_entry = 0;
    } else {
        state.redraw = 1;
    }
    status_refresh_dups();
    state.dup_top_index = 0;
    state.dup_cursor_row = 0;
    dup_draw_page();
    if (state.entry_status[0] != '\0') {
        // The box holds 60 characters a row: a longer text goes on over row 3, after a comma.
        std::string text = state.entry_status;
        std::string rest;
        if (text.size() > 60) {
            size_t cut = text.rfind(", ", 60);
            if (cut == std::string::npos) cut = 58;
            rest = text.substr(cut + 2);
            text.resize(cut + 1);
        }
        status_line(text.c_str());
        if (!rest.empty()) {
            if (rest.size() > 60) rest.resize(60);
            (void)win_puts(screen_windows().status_box, (62 - int(rest.size())) / 2, 3,
                           rest.c_str());
        }
        state.entry_status[0] = '\0';
    }

    for (;;) {
        current_entry = DupIndex(state.dup_top_index + state.dup_cursor_row);
        if (state.redraw && !list_empty()) draw_cursor_bar();
        state.redraw = 0;
        state.line_render = 0;
        discard_type_ahead();
        KeyCode key = 0;
        if (menu_active) {
            key = menu_run();
            if (key == 0) continue;  // the menus were left with Esc
        } else {
            key = get_key();
        }
        status_line("");  // a status text lasts until the next key
        if (shell_dispatch(key)) return;
    }
}

DupIndex dup_top_index() {
    return state.dup_top_index;
}

uint16_t dup_cursor_row() {
    return state.dup_cursor_row;
}

void dup_set_view(DupIndex top_index, uint16_t cursor_row) {
    state.dup_top_index = top_index;
    state.dup_cursor_row = cursor_row;
}

void dupwin_reset() {
    current_entry = 0;
    wide_offset = 0;
    state = DupwinState{};
    host_view_reset();
}
