// Window table, showing and hiding with saved backgrounds and shadows, and row writes.
#include "winlib/window.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "winlib/video.h"

namespace {

// Callers that redraw a whole rectangle pass this value plus one to snow_begin, so such a redraw
// takes the guarded path whatever its size.
constexpr int SNOW_FREE_CELLS = 10;  // writes up to this long skip the retrace wait

// The module's state; win_reset frees every window's buffers and assigns a fresh one.
struct WindowState {
    WindowRecord windows[WIN_MAX_WINDOWS];
    // Counts the slots in use, hidden windows included: win_open raises it once a record is in the
    // table and win_close lowers it.
    int16_t open_count = 0;
    bool adapter_checked = false;
};
WindowState state;

// Shared by write_text and win_set_attr. Both cut their length to SCREEN_COLUMNS before filling
// it, and nothing in it is kept from one call to the next.
uint16_t row_buffer[SCREEN_COLUMNS + 1];  // scratch for the row writes
// The extra byte holds the terminator, so a formatted text of exactly 80 characters fits whole.
char format_buffer[SCREEN_COLUMNS + 1];   // scratch for the formatted writes

// Free slots have no background buffer.
WindowRecord* open_window(WinHandle handle) {
    // Handles come straight from callers, so the range is tested before the table is indexed;
    // win_open's error results are negative and end here too.
    if (handle < 0 || handle >= WIN_MAX_WINDOWS) return nullptr;
    WindowRecord* w = &state.windows[handle];
    return w->background != nullptr ? w : nullptr;
}

// Frees what the record owns and puts it back to its defaults. Null buffers are fine, so this also
// serves a half-allocated record or a free slot. The null background marks the slot free, and the
// null image makes win_restore_line refuse it.
void release(WindowRecord* w) {
    std::free(w->background);
    std::free(w->bottom_save);
    std::free(w->right_save);
    std::free(w->background_glyphs);
    std::free(w->bottom_glyphs);
    std::free(w->right_glyphs);
    *w = WindowRecord{};
}

// Snow avoidance around a write to video memory, only when the user asked for it.
bool snow_begin(int cells) {
    // The result says whether the display was switched off. It must reach snow_end on every path,
    // or the screen would stay disabled.
    if (snow_removal == 0 || cells <= SNOW_FREE_CELLS) return false;
    video_wait_retrace();
    video_disable();
    return true;
}

void snow_end(bool active) {
    if (active) video_enable();
}

// The part of a one-row strip of `count` cells from screen (column, row) that lies on the
// screen: [*first, *last) as offsets into the strip. False when nothing of it does.
bool clip_strip(int column, int row, int count, int* first, int* last) {
    // The row is all or nothing; only columns are cut. At column 78 a strip of 5 gives [0, 2),
    // which is columns 78 and 79. At column -3 it gives [3, 5), which is columns 0 and 1.
    if (row < 0 || row >= SCREEN_ROWS || count <= 0) return false;
    *first = column < 0 ? -column : 0;
    *last = column + count > SCREEN_COLUMNS ? SCREEN_COLUMNS - column : count;
    // A strip wholly off one side ends up with an empty or reversed range: column -10 with count 5
    // gives first 10 and last 5, column 85 gives last -5.
    return *first < *last;
}

// Copies a one-row strip between the screen and a cell buffer, dropping what lies off
// the screen (the buffer cells for that part are left alone).
void strip_get(int column, int row, int count, uint16_t* cells) {
    int first, last;
    if (!clip_strip(column, row, count, &first, &last)) return;
    // The strip helpers take 0-based positions, while the rectangle calls take 1-based inclusive
    // corners. That is why the left edge gets + 1 and the right edge, an exclusive offset, does
    // not.
    video_get_rect(column + first + 1, row + 1, column + last, row + 1, cells + first);
}

void strip_put(int column, int row, int count, const uint16_t* cells) {
    int first, last;
    if (!clip_strip(column, row, count, &first, &last)) return;
    video_put_rect(column + first + 1, row + 1, column + last, row + 1, cells + first);
}

void strip_get_glyphs(int column, int row, int count, CellGlyph* glyphs) {
    int first, last;
    if (!clip_strip(column, row, count, &first, &last)) return;
    video_get_glyph_rect(column + first + 1, row + 1, column + last, row + 1, glyphs + first);
}

void strip_put_glyphs(int column, int row, int count, const CellGlyph* glyphs) {
    int first, last;
    if (!clip_strip(column, row, count, &first, &last)) return;
    video_put_glyph_rect(column + first + 1, row + 1, column + last, row + 1, glyphs + first);
}

// A change of colour: the glyphs over the strip stay.
void strip_recolour(int column, int row, int count, const uint16_t* cells) {
    int first, last;
    if (!clip_strip(column, row, count, &first, &last)) return;
    video_recolour_rect(column + first + 1, row + 1, column + last, row + 1, cells + first);
}

// Cells written anew: no glyph of what was there before stays over them.
void strip_clear_glyphs(int column, int row, int count) {
    int first, last;
    if (!clip_strip(column, row, count, &first, &last)) return;
    // Unlike the rectangle calls, this one takes a 0-based position and a cell count, so nothing
    // is added here.
    video_clear_glyphs(column + first, row, last - first);
}

// The mask keeps the character and attribute bit 7, and the shadow supplies the other seven bits.
// Cell 0x9F41 with shadow attribute 0x08 becomes 0x8041 | 0x0800 = 0x8841.
uint16_t shadowed(uint16_t cell, uint8_t shadow_attr) {
    return uint16_t((cell & 0x80FF) | ((shadow_attr & 0x7F) << 8));
}

// Saves (and then paints) or restores the two shadow strips: two columns right of rows
// 1 to height - 1, and the row below from the third column to two past the right edge.
void shadow_save_and_paint(const WindowRecord& w) {
    uint16_t strip[SCREEN_COLUMNS];
    const int right_col = w.x + w.width;
    for (int r = 1; r < w.height; ++r) {
        // Two cells per row, starting with row 1 at offset 0. shadow_restore and the allocation in
        // win_open rely on the same layout.
        uint16_t* save = w.right_save + 2 * (r - 1);
        strip_get(right_col, w.y + r, 2, save);
        strip_get_glyphs(right_col, w.y + r, 2, w.right_glyphs + 2 * (r - 1));
        // Cells past the screen edge were not read, so their values here mean nothing;
        // strip_recolour clips the same way and drops them.
        for (int i = 0; i < 2; ++i) strip[i] = shadowed(save[i], w.shadow_attr);
        strip_recolour(right_col, w.y + r, 2, strip);
    }
    strip_get(w.x + 2, w.y + w.height, w.width, w.bottom_save);
    strip_get_glyphs(w.x + 2, w.y + w.height, w.width, w.bottom_glyphs);
    for (int i = 0; i < w.width; ++i) strip[i] = shadowed(w.bottom_save[i], w.shadow_attr);
    strip_recolour(w.x + 2, w.y + w.height, w.width, strip);
}

void shadow_restore(const WindowRecord& w) {
    for (int r = 1; r < w.height; ++r) {
        strip_put(w.x + w.width, w.y + r, 2, w.right_save + 2 * (r - 1));
        strip_put_glyphs(w.x + w.width, w.y + r, 2, w.right_glyphs + 2 * (r - 1));
    }
    strip_put(w.x + 2, w.y + w.height, w.width, w.bottom_save);
    strip_put_glyphs(w.x + 2, w.y + w.height, w.width, w.bottom_glyphs);
}

void first_open_setup() {
    // Set before the probing, so it happens once until win_reset clears the flag.
    state.adapter_checked = true;
    video_set_display_type(video_detect_adapter());
    int mode = 0, columns = 0, page = 0, rows = 0;
    video_get_mode(&mode, &columns, &page, &rows);
    // A screen with more than 25 rows keeps its mode; only too few rows, a different width or
    // another page forces the change.
    if (columns != SCREEN_COLUMNS || rows < SCREEN_ROWS || page != 0) video_set_mode(3);
}

uint16_t* alloc_cells(int count) {
    return static_cast<uint16_t*>(std::calloc(size_t(count), sizeof(uint16_t)));
}

CellGlyph* alloc_glyphs(int count) {
    return static_cast<CellGlyph*>(std::calloc(size_t(count), sizeof(CellGlyph)));
}

// Common checks of the row writes: the window, and that it is shown.
int16_t check_shown(WinHandle handle, WindowRecord** out) {
    WindowRecord* w = open_window(handle);
    if (w == nullptr) return -2;
    // A hidden window is refused because its area of the screen belongs to whatever lies there; a
    // write would damage that and would not be part of the window when it is shown.
    if ((w->flags & WIN_FLAG_SHOWN) == 0) return -1;
    *out = w;
    return 0;
}

// Writes text at window-relative (column, row): with attr < 0 the characters replace
// those on the screen and keep the screen's attributes, otherwise the cells are built
// from the text and attr.
int16_t write_text(WinHandle handle, int column, int row, int attr, const char* text) {
    WindowRecord* w = nullptr;
    int16_t status = check_shown(handle, &w);
    if (status != 0) return status;
    if (text == nullptr || *text == '\0') return -3;
    int length = int(std::strlen(text));
    if (length > SCREEN_COLUMNS) length = SCREEN_COLUMNS;
    const int sx = w->x + column;
    const int sy = w->y + row;
    bool snow = snow_begin(length);
    // The old cells must be read before the loop, which takes each attribute from the high byte
    // and overwrites the entry in place. Parts off the screen leave stale entries, which strip_put
    // drops again.
    if (attr < 0) strip_get(sx, sy, length, row_buffer);
    for (int i = 0; i < length; ++i) {
        uint8_t a = attr < 0 ? uint8_t(row_buffer[i] >> 8) : uint8_t(attr);
        row_buffer[i] = screen_cell(uint8_t(text[i]), a);
    }
    strip_put(sx, sy, length, row_buffer);
    strip_clear_glyphs(sx, sy, length);
    snow_end(snow);
    return 0;
}

}  // namespace

WinHandle win_open(int x, int y, int width, int height, int shadow, uint8_t shadow_attr,
                   const ScreenImage* image) {
    if (!state.adapter_checked) first_open_setup();
    if (state.open_count == 0) {
        for (WindowRecord& w : state.windows) release(&w);
    }
    int slot = 0;
    while (slot < WIN_MAX_WINDOWS && state.windows[slot].background != nullptr) ++slot;
    // The full table is reported before the size and image are looked at, so a bad size gives -1
    // when no slot is free.
    if (slot == WIN_MAX_WINDOWS) return -1;

    if (width < 1 || height < 1 || x < 0 || y < 0 || x + width > SCREEN_COLUMNS ||
        y + height > SCREEN_ROWS) {
        return -3;
    }
    // win_show and win_restore_line index the image by the window's size without further checks,
    // so an exact match is required here.
    if (image != nullptr && (image->width != width || image->height != height ||
                             image->cells.size() != size_t(width) * size_t(height))) {
        return -3;
    }

    // The record is built in a local and copied to the table only when every allocation has
    // succeeded; a failure leaves the slot free and the count unchanged.
    WindowRecord w;
    w.x = int16_t(x);
    w.y = int16_t(y);
    w.width = int16_t(width);
    w.height = int16_t(height);
    w.image = image;
    // Only bit 0 of shadow counts: 1 and 3 give a shadow, 2 does not. The mask also keeps a
    // caller's value from setting WIN_FLAG_SHOWN.
    w.flags = uint8_t(shadow & WIN_FLAG_SHADOW);
    w.shadow_attr = shadow_attr;
    w.background = alloc_cells(width * height);
    w.background_glyphs = alloc_glyphs(width * height);
    if (w.background == nullptr || w.background_glyphs == nullptr) {
        release(&w);
        return -2;
    }
    if (w.flags & WIN_FLAG_SHADOW) {
        // A window one row high has no right strip, but one cell is still requested: calloc of
        // zero cells may return null, which the check below would take for lack of memory.
        const int right = height > 1 ? 2 * (height - 1) : 1;
        w.bottom_save = alloc_cells(width);
        w.right_save = alloc_cells(right);
        w.bottom_glyphs = alloc_glyphs(width);
        w.right_glyphs = alloc_glyphs(right);
        if (w.bottom_save == nullptr || w.right_save == nullptr || w.bottom_glyphs == nullptr ||
            w.right_glyphs == nullptr) {
            release(&w);
            return -2;
        }
    }
    state.windows[slot] = w;
    ++state.open_count;
    return WinHandle(slot);
}

int16_t win_close(WinHandle handle) {
    WindowRecord* w = open_window(handle);
    if (w == nullptr) return -1;
    (void)win_hide(handle);  // closing a hidden window is fine
    release(w);
    --state.open_count;
    return 0;
}

int16_t win_show(WinHandle handle) {
    WindowRecord* w = open_window(handle);
    if (w == nullptr) return -2;
    // A second show would save the window's own picture over the background, and hiding could then
    // no longer bring back what lay beneath.
    if (w->flags & WIN_FLAG_SHOWN) return -1;
    w->flags |= WIN_FLAG_SHOWN;
    const int left = w->x + 1, top = w->y + 1;
    const int right = w->x + w->width, bottom = w->y + w->height;
    // Both saves must precede the drawing below. The shadow strips lie outside this rectangle and
    // are saved separately by shadow_save_and_paint.
    video_get_rect(left, top, right, bottom, w->background);
    video_get_glyph_rect(left, top, right, bottom, w->background_glyphs);
    bool snow = snow_begin(SNOW_FREE_CELLS + 1);
    if (w->image != nullptr) {
        video_put_rect(left, top, right, bottom, w->image->cells.data());
        for (int row = w->y; row < w->y + w->height; ++row) video_clear_glyphs(w->x, row, w->width);
    }
    if (w->flags & WIN_FLAG_SHADOW) shadow_save_and_paint(*w);
    snow_end(snow);
    return 0;
}

int16_t win_hide(WinHandle handle) {
    WindowRecord* w = open_window(handle);
    if (w == nullptr) return -2;
    if ((w->flags & WIN_FLAG_SHOWN) == 0) return -1;
    // What was written to the window while it was shown is not kept; the next win_show starts
    // again from the image.
    w->flags &= uint8_t(~WIN_FLAG_SHOWN);
    bool snow = snow_begin(SNOW_FREE_CELLS + 1);
    video_put_rect(w->x + 1, w->y + 1, w->x + w->width, w->y + w->height, w->background);
    video_put_glyph_rect(w->x + 1, w->y + 1, w->x + w->width, w->y + w->height,
                         w->background_glyphs);
    if (w->flags & WIN_FLAG_SHADOW) shadow_restore(*w);
    snow_end(snow);
    return 0;
}

int16_t win_puts(WinHandle handle, int column, int row, const char* text) {
    return write_text(handle, column, row, -1, text);
}

int16_t win_puts_attr(WinHandle handle, int column, int row, uint8_t attr, const char* text) {
    return write_text(handle, column, row, attr, text);
}

int16_t win_printf(WinHandle handle, int column, int row, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Output beyond 80 characters is cut here, and a format that yields nothing makes write_text
    // return -3.
    std::vsnprintf(format_buffer, sizeof format_buffer, format, args);
    va_end(args);
    return write_text(handle, column, row, -1, format_buffer);
}

int16_t win_printf_attr(WinHandle handle, int column, int row, uint8_t attr, const char* format,
                        ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(format_buffer, sizeof format_buffer, format, args);
    va_end(args);
    return write_text(handle, column, row, attr, format_buffer);
}

int16_t win_puts_cells(WinHandle handle, int column, int row, uint8_t attr,
                       const std::vector<TextCell>& cells) {
    const std::string bytes = text_cell_bytes(cells);
    // The bytes go first because write_text clears the glyphs over the strip; laid earlier, the
    // new glyphs would be wiped. Status 0 also means the window is open, so the record fetched
    // below is not null.
    const int16_t status = write_text(handle, column, row, attr, bytes.c_str());
    if (status != 0) return status;
    const WindowRecord* w = open_window(handle);
    for (size_t i = 0; i < cells.size() && i < size_t(SCREEN_COLUMNS); ++i)
        if (cells[i].glyph != 0)
            video_put_glyph(w->x + column + int(i), w->y + row, cells[i].glyph);
    return 0;
}

int16_t win_putc(WinHandle handle, int column, int row, uint8_t ch) {
    WindowRecord* w = nullptr;
    int16_t status = check_shown(handle, &w);
    if (status != 0) return status;
    // Starts at zero because strip_get leaves it alone when the position is off the screen;
    // strip_put then drops the write too, and the result is still 0.
    uint16_t cell = 0;
    strip_get(w->x + column, w->y + row, 1, &cell);
    cell = screen_cell(ch, uint8_t(cell >> 8));
    strip_put(w->x + column, w->y + row, 1, &cell);
    strip_clear_glyphs(w->x + column, w->y + row, 1);
    return 0;
}

int16_t win_putc_attr(WinHandle handle, int column, int row, uint8_t attr, uint8_t ch) {
    WindowRecord* w = nullptr;
    int16_t status = check_shown(handle, &w);
    if (status != 0) return status;
    uint16_t cell = screen_cell(ch, attr);
    strip_put(w->x + column, w->y + row, 1, &cell);
    strip_clear_glyphs(w->x + column, w->y + row, 1);
    return 0;
}

int16_t win_set_attr(WinHandle handle, int column, int row, uint8_t attr, int count) {
    WindowRecord* w = nullptr;
    int16_t status = check_shown(handle, &w);
    if (status != 0) return status;
    if (count <= 0) return -3;
    if (count > SCREEN_COLUMNS) count = SCREEN_COLUMNS;
    const int sx = w->x + column;
    const int sy = w->y + row;
    bool snow = snow_begin(count);
    strip_get(sx, sy, count, row_buffer);
    // The cast keeps the low byte, the character, and drops the old attribute.
    for (int i = 0; i < count; ++i) row_buffer[i] = screen_cell(uint8_t(row_buffer[i]), attr);
    strip_recolour(sx, sy, count, row_buffer);
    snow_end(snow);
    return 0;
}

int16_t win_scroll(WinHandle handle, int direction) {
    WindowRecord* w = open_window(handle);
    if (w == nullptr) return -2;
    if ((w->flags & WIN_FLAG_SHOWN) == 0) return 1;
    const int inner_width = w->width - 2;
    const int inner_height = w->height - 2;
    // A window less than three cells wide or high has nothing inside its frame, which counts as
    // success.
    if (inner_width < 1 || inner_height < 1) return 0;
    bool snow = snow_begin(SNOW_FREE_CELLS + 1);
    if (direction == 0) {
        video_scroll_up(w->x + 1, w->y + 1, inner_width, inner_height);
    } else {
        video_scroll_down(w->x + 1, w->y + 1, inner_width, inner_height);
    }
    snow_end(snow);
    return 0;
}

int16_t win_restore_line(WinHandle handle, int row) {
    if (handle < 0 || handle >= WIN_MAX_WINDOWS) return -2;
    // The slot is read without open_window: a free slot has a null image and so gets the same -2
    // as an open window without one.
    const WindowRecord& w = state.windows[handle];
    if (w.image == nullptr) return -2;
    if ((w.flags & WIN_FLAG_SHOWN) == 0) return -1;
    if (row < 0 || row >= w.image->height) return -3;
    // Rows lie one after another in the image, and win_open made its width equal the window's: row
    // 3 of a window 20 wide starts at cell 60.
    strip_put(w.x, w.y + row, w.width, w.image->cells.data() + size_t(row) * size_t(w.width));
    strip_clear_glyphs(w.x, w.y + row, w.width);
    return 0;
}

KeyCode win_read_key(int) {
    return get_key();
}

// The pointer leads into the table itself. After win_close the same record reads as empty, and a
// later win_open may fill it with another window.
const WindowRecord* win_record(WinHandle handle) {
    return open_window(handle);
}

int win_open_count() {
    return state.open_count;
}

bool win_is_shown(WinHandle handle) {
    const WindowRecord* w = open_window(handle);
    return w != nullptr && (w->flags & WIN_FLAG_SHOWN) != 0;
}

// Shown windows are freed without being hidden, so their picture stays on the screen. The fresh
// state also clears adapter_checked, and the next win_open checks the adapter and mode again.
void win_reset() {
    for (WindowRecord& w : state.windows) release(&w);
    state = WindowState{};
}
