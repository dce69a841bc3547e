// The one-line field editor of the window manager (win_edit_field).
#include <cctype>
#include <cstring>

#include "winlib/video.h"
#include "winlib/window.h"

namespace {

// State of one edit, kept together so the key handlers stay small.
struct FieldEdit {
    WinHandle handle;
    // Caller's storage of at least width + 1 bytes; during the edit it stays blank-padded to width
    // with a terminator at buffer[width].
    char* buffer;
    int width;
    int column;  // window-relative position of the field's first character
    int row;
    int screen_column;  // screen position of the field's first character
    int screen_row;
    const char* allowed;
    bool spaces_allowed;
    int (*event_routine)(int);
    // Cursor shape found at the start: first scan line in the high byte, last in the low byte.
    uint16_t kept_shape;
    bool insert_mode;
    // Runs from 0 to width; width itself is the place just behind the last character, where
    // nothing can be typed.
    int position;
    // Counts cursor and function keys too, so moving first keeps the proposed text from being
    // replaced.
    int keystrokes;
};

// The test for 0 is needed because strchr also finds the terminator: a key word with a zero low
// byte would otherwise pass as typed text. A null set allows nothing.
bool is_allowed(const FieldEdit& e, uint8_t ch) {
    return ch != 0 && e.allowed != nullptr && std::strchr(e.allowed, ch) != nullptr;
}

// Asks the event routine; true when it wants the edit to end.
bool raise(const FieldEdit& e, int code) {
    return e.event_routine != nullptr && e.event_routine(code) != 0;
}

void apply_shape(const FieldEdit& e) {
    const int start = e.kept_shape >> 8;
    const int end = e.kept_shape & 0xFF;
    if (e.insert_mode) {
        cursor_set_shape(end / 2, end);  // half block
    } else {
        cursor_set_shape(start, end);
    }
}

void restore_shape(const FieldEdit& e) {
    cursor_set_shape(e.kept_shape >> 8, e.kept_shape & 0xFF);
}

void place_cursor(const FieldEdit& e) {
    cursor_set_position(e.screen_column + e.position, e.screen_row);
}

// Rewrites the field from position `from` to its end.
void rewrite_from(const FieldEdit& e, int from) {
    // At from == width there is nothing left to draw. Otherwise the terminator at buffer[width]
    // ends the output at the field's edge.
    if (from < e.width) (void)win_puts(e.handle, e.column + from, e.row, e.buffer + from);
}

// Closes the gap at the cursor: the rest moves one left and a blank fills the last place.
void delete_at_cursor(FieldEdit& e) {
    if (e.position >= e.width) return;
    // In a field of 5, "ABCD " with the cursor on B moves three bytes and becomes "ACD  ".
    std::memmove(e.buffer + e.position, e.buffer + e.position + 1,
                 size_t(e.width - e.position - 1));
    e.buffer[e.width - 1] = ' ';
    rewrite_from(e, e.position);
}

// Returns the place behind the last non-blank character: 2 for "AB   ", 0 for an all-blank field.
// Blanks inside the text are kept.
int end_of_text(const FieldEdit& e) {
    int end = e.width;
    while (end > 0 && e.buffer[end - 1] == ' ') --end;
    return end;
}

// Stores a typed, allowed character at the cursor (which is inside the field).
void type_char(FieldEdit& e, uint8_t ch) {
    // The main loop has already counted this key, so the first one is number 1.
    if (e.keystrokes == 1 && e.position == 0) {
        // The very first key replaces the proposed text.
        std::memset(e.buffer, ' ', size_t(e.width));
        rewrite_from(e, 0);
    }
    (void)win_putc(e.handle, e.column + e.position, e.row, ch);
    if (e.insert_mode) {
        // The field has a fixed width, so the last character drops out: inserting X at position 1
        // of "ABCD" gives "AXBC". The count stops short of the terminator.
        std::memmove(e.buffer + e.position + 1, e.buffer + e.position,
                     size_t(e.width - e.position - 1));
        e.buffer[e.position++] = char(ch);
        // The new character is already on screen; what remains to draw is the shifted part behind
        // it, starting at the advanced position.
        rewrite_from(e, e.position);
    } else {
        e.buffer[e.position++] = char(ch);
    }
}

}  // namespace

// Returns 1 for Enter, 0 for Esc and -5 when the event routine ends the edit; -1 to -4 refuse the
// call before the buffer is touched. Esc and -5 leave the buffer as edited, still padded with
// blanks.
int16_t win_edit_field(WinHandle handle, char* buffer, int width, int column, int row,
                       const char* allowed, int upper_case, void (*help)(),
                       KeyCode (*key_routine)(int), int (*event_routine)(int)) {
    const WindowRecord* w = win_record(handle);
    if (w == nullptr) return -2;
    if ((w->flags & WIN_FLAG_SHOWN) == 0) return -1;
    if (width < 1 || buffer == nullptr) return -3;
    if (key_routine == nullptr) return -4;

    // Ending the buffer first bounds the strlen below, so longer text is cut to width and "AB" in
    // a field of 5 becomes "AB" plus three blanks.
    buffer[width] = '\0';
    for (size_t i = std::strlen(buffer); i < size_t(width); ++i) buffer[i] = ' ';

    // The screen position is worked out once from the window's place at the start and is not
    // refreshed during the edit.
    FieldEdit e{.handle = handle,
                .buffer = buffer,
                .width = width,
                .column = column,
                .row = row,
                .screen_column = w->x + column,
                .screen_row = w->y + row,
                .allowed = allowed,
                .spaces_allowed = false,
                .event_routine = event_routine,
                .kept_shape = 0,
                .insert_mode = false,
                .position = 0,
                .keystrokes = 0};
    // Set after the initializer because is_allowed reads the finished record.
    e.spaces_allowed = is_allowed(e, ' ');
    (void)win_puts(handle, column, row, buffer);
    place_cursor(e);
    e.kept_shape = cursor_get_shape();

    for (;;) {
        KeyCode key = key_routine(0);
        // Words with bit 15 set or a zero low byte pass unchanged. Others are reduced to their
        // upper-cased low byte, for example 0x1E61 to 0x0041.
        if (upper_case && (key & 0x8000) == 0 && (key & 0xFF) != 0) {
            key = KeyCode(std::toupper(key & 0xFF));
        }
        ++e.keystrokes;
        bool moved = true;  // false: only the cursor shape is re-applied
        bool stop = false;  // the event routine ended the edit

        switch (key) {
            case KEY_ENTER:
                // Cuts the padding off, so the caller gets the text without trailing blanks.
                buffer[end_of_text(e)] = '\0';
                restore_shape(e);
                return 1;
            case KEY_ESC:
                restore_shape(e);
                return 0;
            case KEY_F1:
                if (help != nullptr) {
                    help();
                } else {
                    stop = raise(e, -1);
                }
                moved = false;
                break;
            case KEY_HOME:
                e.position = 0;
                break;
            case KEY_END:
                e.position = end_of_text(e);
                break;
            case KEY_LEFT:
                if (e.position == 0) {
                    stop = raise(e, -2);
                    moved = false;
                } else {
                    --e.position;
                }
                break;
            case KEY_RIGHT:
                // Where blanks cannot be typed, the first blank is the end of the text and the
                // cursor may not pass it.
                if (e.position == width || (!e.spaces_allowed && buffer[e.position] == ' ')) {
                    stop = raise(e, -2);
                    moved = false;
                } else {
                    ++e.position;
                }
                break;
            case KEY_INS:
                e.insert_mode = !e.insert_mode;
                moved = false;
                break;
            case KEY_DEL:
                delete_at_cursor(e);
                break;
            case KEY_BACKSPACE:
                if (e.position == 0) {
                    stop = raise(e, -2);
                    moved = false;
                } else {
                    // Stepping left first makes the deletion remove the character before the old
                    // cursor place.
                    --e.position;
                    delete_at_cursor(e);
                }
                break;
            case KEY_CTRL:
            case KEY_CTRL_C:
                stop = raise(e, -3);
                moved = false;
                break;
            default:
                // Unhandled special keys land here too, and the event routine receives the whole
                // key word. Its negative codes mean F1 without help (-1), an edge of the field
                // (-2) or a Ctrl key (-3).
                if (!is_allowed(e, uint8_t(key & 0xFF))) {
                    stop = raise(e, int(key));
                    moved = false;
                } else if (e.position == width) {
                    stop = raise(e, -2);
                    moved = false;
                } else {
                    type_char(e, uint8_t(key & 0xFF));
                }
                break;
        }
        if (stop) {
            restore_shape(e);
            return -5;
        }
        if (moved) {
            place_cursor(e);
        } else {
            apply_shape(e);
        }
    }
}
