// view_file: starting a view, the key loop, and the moves by line, page, column and to the
// ends of the file.
#include <cstring>
#include <new>

#include "viewer/viewer.h"
#include "viewer/viewer_state.h"
#include "winlib/keyboard.h"
#include "winlib/screen_backend.h"
#include "winlib/scroll_view.h"
#include "winlib/sound.h"
#include "winlib/video.h"

namespace {

constexpr uint16_t REFUSE_HZ = 2000;
constexpr int SNIFF_BYTES = 1000;  // bytes looked at for tabs and high bits
constexpr int PAGE_STEPS = 23;
constexpr int ANIMATED_LINE_STEPS = 22;
constexpr int ANIMATED_COLUMN_STEPS = 40;
constexpr int PATH_FIELD_COLUMN = 38;
constexpr int PATH_FIELD_WIDTH = 41;
constexpr int PATH_TAIL = 38;  // characters shown after "..." for a longer path

void set_tab_width(uint16_t width) {
    viewer_view().tab_width = width;
    viewer_view().tab_mask = uint16_t(-int(width));
}

// Tabs among the first bytes start the view in Tab 8, else NoTabs; a high bit among them
// starts it in NoHigh.
void choose_display_mode() {
    uint8_t sniff[SNIFF_BYTES];
    const int32_t got = dos_read(viewer_view().file, sniff, SNIFF_BYTES);
    const int n = got > 0 ? int(got) : 0;
    const bool tab = std::memchr(sniff, '\t', size_t(n)) != nullptr;
    bool high = false;
    for (int i = 0; i < n; ++i) high = high || (sniff[i] & 0x80) != 0;
    viewer_view().tab_setting = tab ? 8 : 2;
    viewer_view().display_flags = tab ? 0 : VIEW_NO_TABS;
    if (!high) viewer_view().display_flags |= VIEW_SHOW_HIGH;
    set_tab_width(viewer_view().tab_setting);
}

void redraw() {
    viewer_draw_rows();
    viewer_draw_status();
}

void seek_and_fill(uint64_t position) {
    viewer_view().buffer_position = position;
    viewer_fill_buffer();
}

// One line down. Returns true when the view moved. The forward move takes the buffer
// 6,144 bytes on and finds the line after the top line again by its file offset. The move
// comes only when fewer than 24 lines are left from the top line in a full buffer; as no
// line takes more than 258 bytes with its line end, that next line then starts in the
// second half of the old buffer and so inside the new one.
bool line_down(bool for_end) {
    if (viewer_view().end_of_file) {
        if (viewer_view().top_line + 1 >= viewer_view().line_count) return false;
        ++viewer_view().top_line;
        ++viewer_view().line_number;
        return true;
    }
    if (viewer_view().top_line + VIEW_TEXT_ROWS < viewer_view().line_count) {
        ++viewer_view().top_line;
        ++viewer_view().line_number;
        return true;
    }
    const uint16_t next = viewer_next_start(viewer_view().top_line);
    if (next < VIEW_STEP) {
        // Not reachable with a full buffer; stay safe if it ever is.
        if (viewer_view().top_line + 1 >= viewer_view().line_count) return false;
        ++viewer_view().top_line;
        ++viewer_view().line_number;
        return true;
    }
    seek_and_fill(viewer_view().buffer_position + VIEW_STEP);
    viewer_view().top_line = viewer_find_line(uint16_t(next - VIEW_STEP));
    ++viewer_view().line_number;
    if (for_end) viewer_draw_progress();
    return true;
}

// One line up. The backward move takes the buffer 6,144 bytes back when the top line is
// its first or second line, and finds the line before it by its file offset.
bool line_up() {
    if (viewer_view().buffer_position == 0 || viewer_view().top_line > 1) {
        if (viewer_view().top_line == 0) return false;
        --viewer_view().top_line;
        --viewer_view().line_number;
        return true;
    }
    const uint16_t target = uint16_t(viewer_view().lines[viewer_view().top_line].start + VIEW_STEP);
    seek_and_fill(viewer_view().buffer_position - VIEW_STEP);
    const uint16_t k = viewer_find_line(target);
    viewer_view().top_line = k > 0 ? uint16_t(k - 1) : 0;
    --viewer_view().line_number;
    return true;
}

// End: straight to the bookmark when the bottom is known, else down through the file
// until the last line is on the first row, then back up so it is on the bottom row (or
// the whole file from its start when it has fewer lines than the screen). Inside one
// buffer the run of single steps is taken at once: it ends where the steps would.
void go_end() {
    if (viewer_view().bottom_known &&
        viewer_view().buffer_position != viewer_view().mark_position) {
        seek_and_fill(viewer_view().mark_position);
        viewer_view().line_number = viewer_view().mark_line_number;
        viewer_view().top_line = viewer_view().mark_top_line;
        return;
    }
    const bool first_time = !viewer_view().bottom_known;
    if (first_time) {
        viewer_view().progress_columns = -1;
        win_show(viewer_windows().progress);
        viewer_draw_progress();
    }
    viewer_view().read_failed = 0;
    const bool ahead = viewer_read_ahead_begin();
    for (;;) {
        const int count = viewer_view().line_count;
        if (viewer_view().end_of_file) {
            if (viewer_view().top_line + 1 >= count) break;
            viewer_view().line_number += uint64_t(count - 1 - viewer_view().top_line);
            viewer_view().top_line = uint16_t(count - 1);
            break;
        }
        if (viewer_view().top_line + VIEW_TEXT_ROWS < count) {
            viewer_view().line_number += uint64_t(count - VIEW_TEXT_ROWS - viewer_view().top_line);
            viewer_view().top_line = uint16_t(count - VIEW_TEXT_ROWS);
        }
        const int before = viewer_view().progress_columns;
        if (!line_down(true)) break;
        if (viewer_view().progress_columns != before) screen_flush();
    }
    if (ahead) viewer_read_ahead_end();
    if (viewer_view().line_count < VIEW_TEXT_ROWS) {
        viewer_view().line_number -= viewer_view().top_line;
        viewer_view().top_line = 0;
    } else {
        viewer_view().top_line = uint16_t(viewer_view().top_line - (VIEW_TEXT_ROWS - 1));
        viewer_view().line_number -= VIEW_TEXT_ROWS - 1;
    }
    if (first_time) {
        // A walk cut short by a failed read has not found the bottom.
        if (!viewer_view().read_failed) {
            viewer_view().mark_position = viewer_view().buffer_position;
            viewer_view().mark_line_number = viewer_view().line_number;
            viewer_view().mark_top_line = viewer_view().top_line;
            viewer_view().bottom_known = 1;
        }
        win_hide(viewer_windows().progress);
    }
}

void go_home() {
    seek_and_fill(0);
    viewer_view().line_number = 1;
    viewer_view().top_line = 0;
}

bool column_left() {
    if (viewer_view().column == 0) return false;
    --viewer_view().column;
    return true;
}

bool column_right() {
    if (viewer_view().column >= VIEW_COLUMN_MAX) return false;
    ++viewer_view().column;
    return true;
}

// Tab 8 -> NoTabs -> Tab 4 -> Tab 8: the setting doubled, masked with 12.
void next_tab_setting() {
    const uint16_t next = uint16_t((viewer_view().tab_setting * 2) & 12);
    if (next == 0) {
        viewer_view().display_flags |= VIEW_NO_TABS;
        viewer_view().tab_setting = 2;
    } else {
        viewer_view().display_flags &= uint16_t(~VIEW_NO_TABS);
        viewer_view().tab_setting = next;
        set_tab_width(next);
    }
    viewer_view().status_redraw = 1;
}

void show_help() {
    win_show(viewer_windows().help);
    (void)get_key_raw();
    win_hide(viewer_windows().help);
}

// A count of single steps without reading keys. Animated repeats show every step.
void repeat(int count, bool (*step)(), bool animated) {
    for (int i = 0; i < count; ++i) {
        step();
        if (animated) {
            redraw();
            screen_flush();
        }
    }
    if (!animated) redraw();
}

bool step_down() {
    return line_down(false);
}

// What a key leaves to do: nothing more (nothing moved, or it drew for itself), one redraw,
// or the end of the view.
enum class KeyDone : uint8_t { nothing, redraw, quit };

KeyDone move_key(ScrollMove move) {
    bool moved = true;
    switch (move) {
        case ScrollMove::home:
            go_home();
            break;
        case ScrollMove::end:
            go_end();
            break;
        case ScrollMove::up:
            moved = line_up();
            break;
        case ScrollMove::down:
            moved = line_down(false);
            break;
        case ScrollMove::left:
            moved = column_left();
            break;
        case ScrollMove::right:
            moved = column_right();
            break;
        case ScrollMove::page_up:
            repeat(PAGE_STEPS, line_up, false);
            return KeyDone::nothing;
        case ScrollMove::page_down:
            repeat(PAGE_STEPS, step_down, false);
            return KeyDone::nothing;
        case ScrollMove::none:
            return KeyDone::nothing;
    }
    return moved ? KeyDone::redraw : KeyDone::nothing;
}

KeyDone other_key(KeyCode key) {
    switch (key) {
        case KEY_ESC:
            return KeyDone::quit;
        case 'T':
        case 't':
            next_tab_setting();
            return KeyDone::redraw;
        case 'W':
        case 'w':
            viewer_view().display_flags ^= VIEW_SHOW_HIGH;
            viewer_view().status_redraw = 1;
            return KeyDone::redraw;
        case KEY_F1:
            show_help();
            return KeyDone::nothing;
        case KEY_CTRL_HOME: {
            const bool moved = viewer_view().column != 0;
            viewer_view().column = 0;
            return moved ? KeyDone::redraw : KeyDone::nothing;
        }
        case KEY_CTRL_PGUP:
            repeat(ANIMATED_LINE_STEPS, line_up, true);
            return KeyDone::nothing;
        case KEY_CTRL_PGDN:
            repeat(ANIMATED_LINE_STEPS, step_down, true);
            return KeyDone::nothing;
        case KEY_CTRL_LEFT:
            repeat(ANIMATED_COLUMN_STEPS, column_left, true);
            return KeyDone::nothing;
        case KEY_CTRL_RIGHT:
            repeat(ANIMATED_COLUMN_STEPS, column_right, true);
            return KeyDone::nothing;
        default:
            beep(REFUSE_HZ);
            return KeyDone::nothing;
    }
}

// Runs one key: the cursor keys are the moves of every scroller (winlib/scroll_view.h),
// the others the viewer's own. Returns false for Esc.
bool handle_key(KeyCode key) {
    const ScrollMove move = scroll_move_of(key);
    const KeyDone done = move != ScrollMove::none ? move_key(move) : other_key(key);
    if (done == KeyDone::quit) return false;
    if (done == KeyDone::nothing) return true;
    // A redraw after a single key waits for the retrace with the video off when the user
    // asked for snow removal.
    const bool snow = snow_removal != 0;
    if (snow) {
        video_wait_retrace();
        video_disable();
    }
    redraw();
    if (snow) video_enable();
    return true;
}

void show_path(const char* path) {
    const size_t length = std::strlen(path);
    if (length > size_t(PATH_FIELD_WIDTH)) {
        win_printf(viewer_windows().screen, PATH_FIELD_COLUMN, 0, "...%38s",
                   path + length - PATH_TAIL);
    } else {
        win_printf(viewer_windows().screen, PATH_FIELD_COLUMN, 0, "%s", path);
    }
}

void end_view() {
    win_hide(viewer_windows().screen);
    if (viewer_view().file >= 0) dos_close(viewer_view().file);
    viewer_view().file = -1;
    delete[] viewer_view().buffer;
    viewer_view().buffer = nullptr;
    viewer_view().bottom_known = 0;
}

}  // namespace

int16_t view_file(const char* path) {
    viewer_view_begin();
    viewer_view().buffer =
        viewer_view().fail_allocation ? nullptr : new (std::nothrow) uint8_t[VIEW_BUFFER_SIZE];
    viewer_view().fail_allocation = false;
    if (viewer_view().buffer == nullptr) return VIEW_NO_MEMORY;
    viewer_view().file = dos_open(path, DOS_OPEN_READ);
    if (viewer_view().file < 0) {
        end_view();
        return VIEW_CANT_OPEN;
    }
    const int64_t length = dos_file_length(viewer_view().file);
    if (length <= 0) {
        end_view();
        return length == 0 ? VIEW_EMPTY : VIEW_CANT_OPEN;
    }
    viewer_view().file_length = uint64_t(length);
    choose_display_mode();

    beep(REFUSE_HZ);
    win_show(viewer_windows().screen);
    viewer_fill_buffer();
    redraw();
    show_path(path);
    while (handle_key(key_of_bios_word(get_key_raw()))) {
    }
    end_view();
    return VIEW_OK;
}
