// The text screen in memory: rectangle copies, scrolls, cursor, mode and adapter.
#include "winlib/video.h"

#include <algorithm>
#include <cstring>

#include "dos/dos.h"
#include "winlib/cp437.h"
#include "winlib/wide_text.h"

int16_t snow_removal = 0;
int16_t scroll_guard = 0;
uint16_t screen_save_area[SCREEN_COLUMNS * SCREEN_ROWS];

namespace {

TextScreen initial_screen() {
    TextScreen s{};
    std::fill(std::begin(s.cells), std::end(s.cells), BLANK_CELL);
    s.cursor_shape = CURSOR_COLOUR_SHAPE;
    s.video_mode = 3;
    return s;
}

// The module's state; video_reset assigns a fresh one.
struct VideoState {
    TextScreen screen = initial_screen();
    int16_t display_type = 2;  // the DisplayType the first window open fixed
    int16_t adapter_kind = 4;  // what the display answers when the equipment word says colour
    // Cursor state kept by hide/show.
    int16_t hide_depth = 0;
    int32_t saved_shape = -1;  // -1: no shape kept yet
    int saved_column = 0;
    int saved_row = 0;
    // Counts every change of the screen; a reset does not put it back, so whoever compares
    // it with a count seen before never misses a change.
    uint32_t change_count = 0;
};
VideoState state;

uint16_t* cell_at(int column, int row) {
    return &state.screen.cells[row * SCREEN_COLUMNS + column];
}

void fill_screen(uint16_t cell) {
    std::fill(std::begin(state.screen.cells), std::end(state.screen.cells), cell);
    std::fill(std::begin(state.screen.glyphs), std::end(state.screen.glyphs), char32_t(0));
}

// Clips a 1-based inclusive rectangle to the screen. Returns false when nothing is left.
// The buffer stays laid out for the rectangle as given, so the caller skips clipped cells.
bool clip_rect(int* left, int* top, int* right, int* bottom) {
    *left = std::max(*left, 1);
    *top = std::max(*top, 1);
    *right = std::min(*right, SCREEN_COLUMNS);
    *bottom = std::min(*bottom, SCREEN_ROWS);
    return *left <= *right && *top <= *bottom;
}

// Clips a 0-based (column, row, width, height) rectangle to the screen.
bool clip_box(int* column, int* row, int* width, int* height) {
    // The part cut off at the left comes out of the width before column becomes 0: column -3,
    // width 10 turns into column 0, width 7.
    if (*column < 0) *width += *column, *column = 0;
    if (*row < 0) *height += *row, *row = 0;
    *width = std::min(*width, SCREEN_COLUMNS - *column);
    *height = std::min(*height, SCREEN_ROWS - *row);
    // A box wholly off the screen ends with a size of zero or less, e.g. one that starts five
    // columns past the right edge gets width -5 at most.
    return *width > 0 && *height > 0;
}

// Copies width cells of row `from` to row `to` from a column, and the glyphs over them.
void move_row(int column, int from, int to, int width) {
    TextScreen& s = state.screen;
    const int src = from * SCREEN_COLUMNS + column;
    const int dst = to * SCREEN_COLUMNS + column;
    std::memmove(&s.cells[dst], &s.cells[src], size_t(width) * sizeof(uint16_t));
    std::memmove(&s.glyphs[dst], &s.glyphs[src], size_t(width) * sizeof(char32_t));
    std::memmove(&s.glyph_cells[dst], &s.glyph_cells[src], size_t(width) * sizeof(uint16_t));
}

// Calls f(screen index, buffer index) for each cell of a 1-based inclusive rectangle
// that lies on the screen; the buffer is laid out for the rectangle as given.
template <typename F>
void for_rect(int left, int top, int right, int bottom, F f) {
    const int width = right - left + 1;
    int l = left, t = top, r = right, b = bottom;
    if (width <= 0 || !clip_rect(&l, &t, &r, &b)) return;
    for (int row = t; row <= b; ++row)
        for (int column = l; column <= r; ++column)
            f((row - 1) * SCREEN_COLUMNS + column - 1, (row - top) * width + (column - left));
}

}  // namespace

char32_t TextScreen::glyph(int column, int row) const {
    const int i = row * SCREEN_COLUMNS + column;
    if (glyphs[i] == 0 || glyph_cells[i] != cells[i]) return 0;
    if (glyphs[i] != GLYPH_CONTINUATION) return glyphs[i];
    const bool lead = column > 0 && glyphs[i - 1] != 0 && glyphs[i - 1] != GLYPH_CONTINUATION &&
                      glyph_cells[i - 1] == cells[i - 1];
    return lead ? GLYPH_CONTINUATION : 0;
}

std::string TextScreen::row_text(int row) const {
    std::string out;
    for (int c = 0; c < SCREEN_COLUMNS; ++c) {
        const char32_t g = glyph(c, row);
        if (g == GLYPH_CONTINUATION) continue;  // the wide character before it covers it
        // A wide glyph shows only with its second half; else the cell's own byte.
        const bool whole =
            g != 0 && (glyph_width(g) != 2 ||
                       (c + 1 < SCREEN_COLUMNS && glyph(c + 1, row) == GLYPH_CONTINUATION));
        utf8_append(out, whole ? g : cp437_to_unicode(static_cast<uint8_t>(cell(c, row) & 0xFF)));
    }
    return out;
}

std::string TextScreen::to_string() const {
    std::string out;
    for (int r = 0; r < SCREEN_ROWS; ++r) out += row_text(r) + '\n';
    return out;
}

std::string TextScreen::attr_dump() const {
    static const char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(SCREEN_ROWS * (SCREEN_COLUMNS * 2 + 1));
    for (int r = 0; r < SCREEN_ROWS; ++r) {
        for (int c = 0; c < SCREEN_COLUMNS; ++c) {
            int attr = cell(c, r) >> 8;
            out += HEX[attr >> 4];
            out += HEX[attr & 15];
        }
        out += '\n';
    }
    return out;
}

const TextScreen& video_screen() {
    return state.screen;
}

int16_t video_detect_adapter() {
    if ((dos_equipment_word() & 0x30) == 0x30) return 1;
    return state.adapter_kind;
}

void video_set_adapter_kind(int16_t kind) {
    state.adapter_kind = kind;
}

void video_get_mode(int* mode, int* columns, int* page, int* rows) {
    *mode = state.screen.video_mode;
    *columns = SCREEN_COLUMNS;
    *page = 0;
    *rows = SCREEN_ROWS;
}

void video_set_mode(int mode) {
    state.screen.video_mode = mode;
    fill_screen(BLANK_CELL);
    state.screen.cursor_column = 0;
    state.screen.cursor_row = 0;
    state.screen.cursor_shape = mode == 7 ? CURSOR_MONO_SHAPE : CURSOR_COLOUR_SHAPE;
    ++state.change_count;
}

void video_get_rect(int left, int top, int right, int bottom, uint16_t* cells) {
    int width = right - left + 1;
    int l = left, t = top, r = right, b = bottom;
    if (width <= 0 || !clip_rect(&l, &t, &r, &b)) return;
    for (int row = t; row <= b; ++row) {
        // Steps by the unclipped width: for left -1 and right 4 the width is 6 and l is 1, so
        // copying starts two cells into each buffer row. Buffer cells for clipped positions are
        // not written.
        uint16_t* dst = cells + (row - top) * width + (l - left);
        std::memcpy(dst, cell_at(l - 1, row - 1), (r - l + 1) * sizeof(uint16_t));
    }
}

void video_put_rect(int left, int top, int right, int bottom, const uint16_t* cells) {
    int width = right - left + 1;
    int l = left, t = top, r = right, b = bottom;
    if (width <= 0 || !clip_rect(&l, &t, &r, &b)) return;
    for (int row = t; row <= b; ++row) {
        const uint16_t* src = cells + (row - top) * width + (l - left);
        std::memcpy(cell_at(l - 1, row - 1), src, (r - l + 1) * sizeof(uint16_t));
    }
    ++state.change_count;
}

void video_scroll_up(int column, int row, int width, int height) {
    if (!clip_box(&column, &row, &width, &height)) return;
    for (int r = row; r < row + height - 1; ++r) move_row(column, r + 1, r, width);
    ++state.change_count;
}

void video_scroll_down(int column, int row, int width, int height) {
    if (!clip_box(&column, &row, &width, &height)) return;
    for (int r = row + height - 1; r > row; --r) move_row(column, r - 1, r, width);
    ++state.change_count;
}

int video_bios_scroll(int function, int lines, uint8_t attr, int left, int top, int right,
                      int bottom) {
    if (scroll_guard != 0 && lines != 0 && (function == 6 || function == 7)) return 0;
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, SCREEN_COLUMNS - 1);
    bottom = std::min(bottom, SCREEN_ROWS - 1);
    if (left > right || top > bottom) return 1;
    int height = bottom - top + 1;
    int width = right - left + 1;
    if (lines <= 0 || lines > height) lines = height;  // 0 (or too many) clears the window
    uint16_t blank = static_cast<uint16_t>(attr << 8 | ' ');
    for (int i = 0; i < height; ++i) {
        // Up: row i takes row i + lines; down: the mirror image, from the bottom.
        int dst = function == 7 ? bottom - i : top + i;
        int src = function == 7 ? dst - lines : dst + lines;
        if (i < height - lines) {
            std::memmove(cell_at(left, dst), cell_at(left, src), width * sizeof(uint16_t));
        } else {
            std::fill_n(cell_at(left, dst), width, blank);
        }
    }
    ++state.change_count;
    return 1;
}

// The snow steps reach CGA ports on a PC; a terminal shows no snow.
void video_wait_retrace() {}
void video_disable() {}
void video_enable() {}

uint16_t cursor_get_shape() {
    return state.screen.cursor_shape;
}

void cursor_set_shape(int start, int end) {
    state.screen.cursor_shape = static_cast<uint16_t>((start & 0xFF) << 8 | (end & 0xFF));
    ++state.change_count;
}

void cursor_get_position(int* column, int* row) {
    *column = state.screen.cursor_column;
    *row = state.screen.cursor_row;
}

void cursor_set_position(int column, int row) {
    state.screen.cursor_column = std::clamp(column, 0, SCREEN_COLUMNS - 1);
    state.screen.cursor_row = std::clamp(row, 0, SCREEN_ROWS - 1);
    ++state.change_count;
}

void cursor_hide() {
    if (++state.hide_depth != 1) return;
    cursor_get_position(&state.saved_column, &state.saved_row);
    if (state.saved_shape == -1) state.saved_shape = cursor_get_shape();
    cursor_set_shape(CURSOR_HIDDEN >> 8, CURSOR_HIDDEN & 0xFF);
}

void cursor_show() {
    if (--state.hide_depth != 0) return;
    cursor_set_position(state.saved_column, state.saved_row);
    if (state.saved_shape != -1) cursor_set_shape(state.saved_shape >> 8, state.saved_shape & 0xFF);
}

void cursor_refresh() {
    if (state.hide_depth > 0) {
        cursor_set_shape(CURSOR_HIDDEN >> 8, CURSOR_HIDDEN & 0xFF);
    } else if (state.saved_shape != -1) {
        // Before any hide no shape is kept; the current one stays.
        cursor_set_shape(state.saved_shape >> 8, state.saved_shape & 0xFF);
    }
}

void video_put_glyph(int column, int row, char32_t glyph) {
    if (column < 0 || column >= SCREEN_COLUMNS || row < 0 || row >= SCREEN_ROWS) return;
    const int i = row * SCREEN_COLUMNS + column;
    state.screen.glyphs[i] = glyph;
    state.screen.glyph_cells[i] = state.screen.cells[i];
    ++state.change_count;
}

void video_clear_glyphs(int column, int row, int width) {
    if (row < 0 || row >= SCREEN_ROWS) return;
    for (int c = std::max(column, 0); c < std::min(column + width, SCREEN_COLUMNS); ++c)
        state.screen.glyphs[row * SCREEN_COLUMNS + c] = 0;
    ++state.change_count;
}

void video_get_glyph_rect(int left, int top, int right, int bottom, CellGlyph* glyphs) {
    for_rect(left, top, right, bottom, [&](int i, int k) {
        glyphs[k] = {state.screen.glyphs[i], state.screen.glyph_cells[i]};
    });
}

void video_put_glyph_rect(int left, int top, int right, int bottom, const CellGlyph* glyphs) {
    for_rect(left, top, right, bottom, [&](int i, int k) {
        state.screen.glyphs[i] = glyphs[k].glyph;
        state.screen.glyph_cells[i] = glyphs[k].cell;
    });
    ++state.change_count;
}

void video_recolour_rect(int left, int top, int right, int bottom, const uint16_t* cells) {
    TextScreen& s = state.screen;
    for_rect(left, top, right, bottom, [&](int i, int k) {
        const bool shown = s.glyphs[i] != 0 && s.glyph_cells[i] == s.cells[i];
        const bool same_byte = (s.cells[i] & 0xFF) == (cells[k] & 0xFF);
        s.cells[i] = cells[k];
        if (shown && same_byte) s.glyph_cells[i] = cells[k];
    });
    ++state.change_count;
}

uint32_t video_change_count() {
    return state.change_count;
}

int16_t video_display_type() {
    return state.display_type;
}

void video_set_display_type(int16_t type) {
    state.display_type = type;
}

void video_reset() {
    snow_removal = 0;
    scroll_guard = 0;
    const uint32_t changes = state.change_count;  // kept: see VideoState
    state = VideoState{};
    state.change_count = changes;
    video_set_mode(3);
}
