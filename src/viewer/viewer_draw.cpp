// The viewer's drawing: the 23 text rows straight into the screen cells, the status
// fields, and the progress bar of End.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "viewer/viewer.h"
#include "viewer/viewer_state.h"
#include "winlib/video.h"

namespace {

constexpr uint8_t TEXT_ATTR = 0x1E;  // yellow on blue
constexpr uint16_t BLANK = uint16_t(TEXT_ATTR << 8 | ' ');
constexpr uint8_t BAR_ATTR = 0x4D;
constexpr uint8_t BAR_FILL = 0xC4;  // '─'
constexpr uint8_t BAR_HEAD = 0xB4;  // '┤'
constexpr int BAR_COLUMNS = 30;
constexpr int LINE_FIELD_WIDTH = 8;  // columns 9..16; a blank stays before "Col"
constexpr uint64_t LINE_FIELD_MAX = 99999999;

uint16_t text_cell(uint8_t ch) {
    return uint16_t(TEXT_ATTR << 8 | ch);
}

// NoTabs: the line's bytes from the column on, one cell each.
void row_without_tabs(const LineEntry& line, uint16_t* cells) {
    const int n = int(line.length) - int(viewer_view().column);
    if (n <= 0) return;
    const uint8_t* bytes = viewer_view().buffer + line.start + viewer_view().column;
    const bool keep_high = (viewer_view().display_flags & VIEW_SHOW_HIGH) != 0;
    for (int i = 0; i < std::min(n, SCREEN_COLUMNS); ++i) {
        cells[i] = text_cell(keep_high ? bytes[i] : uint8_t(bytes[i] & 0x7F));
    }
}

// Tab expansion: each byte (stripped first, so 0x89 counts as a tab under NoHigh) takes
// one display column; a tab moves to the next stop. The display columns from the current
// column on are the row.
void row_with_tabs(const LineEntry& line, uint16_t* cells) {
    static uint8_t scratch[VIEW_SCRATCH_COLUMNS];
    const int first = viewer_view().column;
    const int last = first + SCREEN_COLUMNS;  // exclusive; at most the scratch width
    std::memset(scratch + first, ' ', SCREEN_COLUMNS);
    const bool keep_high = (viewer_view().display_flags & VIEW_SHOW_HIGH) != 0;
    const uint8_t* bytes = viewer_view().buffer + line.start;
    int display = 0;
    for (int i = 0; i < line.length && display < last; ++i) {
        const uint8_t b = keep_high ? bytes[i] : uint8_t(bytes[i] & 0x7F);
        if (b == '\t') {
            display = (display + viewer_view().tab_width) & int16_t(viewer_view().tab_mask);
            continue;
        }
        if (display >= first) scratch[display] = b;
        ++display;
    }
    for (int i = 0; i < SCREEN_COLUMNS; ++i) cells[i] = text_cell(scratch[first + i]);
}

// The Line field: the number when it fits the field, else cut to thousands or millions
// (K, M, ...) so that it never runs into the "Col" label. Every draw fills the whole field,
// so no digit of a longer number is left behind.
const char* line_field(uint64_t n) {
    static char text[24];
    static const char UNITS[] = "KMGT";
    if (n <= LINE_FIELD_MAX) {
        std::snprintf(text, sizeof text, "%-*llu", LINE_FIELD_WIDTH,
                      static_cast<unsigned long long>(n));
        return text;
    }
    int unit = 0;
    n /= 1000;
    while (n > LINE_FIELD_MAX / 10 && unit < 3) {
        n /= 1000;
        ++unit;
    }
    std::snprintf(text, sizeof text, "%llu%c", static_cast<unsigned long long>(n), UNITS[unit]);
    return text;
}

}  // namespace

void viewer_draw_rows() {
    static uint16_t cells[VIEW_TEXT_ROWS * SCREEN_COLUMNS];
    std::fill(std::begin(cells), std::end(cells), BLANK);
    for (int row = 0; row < VIEW_TEXT_ROWS; ++row) {
        const int k = viewer_view().top_line + row;
        if (k >= viewer_view().line_count) break;
        uint16_t* out = cells + row * SCREEN_COLUMNS;
        if (viewer_view().display_flags & VIEW_NO_TABS) {
            row_without_tabs(viewer_view().lines[k], out);
        } else {
            row_with_tabs(viewer_view().lines[k], out);
        }
    }
    // Screen rows 1..23 (1-based 2..24): between the status line and the key line.
    video_put_rect(1, 2, SCREEN_COLUMNS, VIEW_TEXT_ROWS + 1, cells);
}

void viewer_draw_status() {
    win_printf(viewer_windows().screen, 9, 0, "%-8s", line_field(viewer_view().line_number));
    win_printf(viewer_windows().screen, 24, 0, "%-5u", unsigned(viewer_view().column) + 1);
    if (!viewer_view().status_redraw) return;
    viewer_view().status_redraw = 0;
    win_puts(viewer_windows().screen, 1, 24,
             (viewer_view().display_flags & VIEW_SHOW_HIGH) ? "      " : "NoHigh");
    const char* tabs = viewer_view().tab_setting == 2   ? "NoTabs"
                       : viewer_view().tab_setting == 4 ? "Tab 4 "
                                                        : "Tab 8 ";
    win_puts(viewer_windows().screen, 8, 24, tabs);
}

// n = position * 30 / length columns of bar, its head one column further.
void viewer_draw_progress() {
    if (viewer_view().file_length == 0) return;
    int n = int(viewer_view().buffer_position * BAR_COLUMNS / viewer_view().file_length);
    n = std::clamp(n, 0, BAR_COLUMNS - 1);
    if (n == viewer_view().progress_columns) return;
    viewer_view().progress_columns = n;
    for (int c = 1; c <= n; ++c) win_putc_attr(viewer_windows().progress, c, 1, BAR_ATTR, BAR_FILL);
    win_putc_attr(viewer_windows().progress, n + 1, 1, BAR_ATTR, BAR_HEAD);
}
