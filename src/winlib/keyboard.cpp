// The key queue and the BIOS keyboard buffer.
#include "winlib/keyboard.h"

#include "dos/dos.h"
#include "winlib/screen_backend.h"

namespace {

// Typed keys not yet read, as the BIOS buffer holds them.
constexpr int BIOS_BUFFER_SIZE = 64;
struct TypedKey {
    uint16_t word;
    uint8_t shift;
};
// The module's state; keyboard_reset assigns a fresh one.
struct KeyboardState {
    // Keys stuffed by the program (unattended mode, the Down key after a tag).
    KeyCode key_queue[KEY_QUEUE_SIZE] = {};
    int16_t key_count = 0;
    int16_t key_read_index = 0;
    TypedKey bios_buffer[BIOS_BUFFER_SIZE];
    int bios_head = 0;  // next key to read
    int bios_count = 0;
    uint8_t last_shift = 0;
    // Unattended runs take their keys from the queue alone: a key beyond it would mean
    // waiting for a person who is not there.
    bool queue_only = false;
};
KeyboardState state;

// Waits until a typed key is in the buffer. False when none can come (headless).
bool wait_typed_key() {
    while (state.bios_count == 0) {
        dos_check_signals();
        if (screen_backend_poll_keys(-1) == 0 && state.bios_count == 0) return false;
    }
    return true;
}

TypedKey take_typed_key() {
    TypedKey k = state.bios_buffer[state.bios_head];
    state.bios_head = (state.bios_head + 1) % BIOS_BUFFER_SIZE;
    --state.bios_count;
    state.last_shift = k.shift;
    return k;
}

KeyCode take_queued_key() {
    KeyCode k = state.key_queue[state.key_read_index++];
    if (state.key_read_index >= state.key_count) state.key_count = state.key_read_index = 0;
    return k;
}

}  // namespace

int key_waiting() {
    dos_check_signals();
    screen_backend_poll_keys(0);
    return state.bios_count > 0 ? 1 : 0;
}

void keyboard_set_queue_only(bool on) {
    state.queue_only = on;
}

bool keyboard_queue_only() {
    return state.queue_only;
}

KeyCode get_key() {
    // A queued key is no reason to overlook an ending signal: the run ends first.
    dos_check_signals();
    if (state.key_count != 0) return take_queued_key();
    if (state.queue_only || !wait_typed_key()) {
        screen_backend_no_key();
        if (state.key_count != 0) return take_queued_key();
        if (state.bios_count == 0) return KEY_ESC;
    }
    TypedKey k = take_typed_key();
    if (k.shift & SHIFT_CTRL) return static_cast<KeyCode>(KEY_CTRL | (k.word & 0xFF));
    return key_of_bios_word(k.word);
}

void push_key(KeyCode k) {
    if (state.key_count < KEY_QUEUE_SIZE) state.key_queue[state.key_count++] = k;
}

void clear_key_queue() {
    state.key_count = state.key_read_index = 0;
}

int key_queue_count() {
    return state.key_count - state.key_read_index;
}

uint16_t get_key_raw() {
    // A key already typed is read without waiting, even in a queue-only run: a job's
    // progress poll reads it that way (Esc hands the run to the user).
    if (state.bios_count == 0 && (state.queue_only || !wait_typed_key())) {
        screen_backend_no_key();
        if (state.bios_count == 0) return 0x011B;
    }
    return take_typed_key().word;
}

uint8_t get_shift_state() {
    return state.last_shift;
}

void keyboard_type(uint16_t bios_word, uint8_t shift_state) {
    if (state.bios_count == BIOS_BUFFER_SIZE) return;
    state.bios_buffer[(state.bios_head + state.bios_count) % BIOS_BUFFER_SIZE] =
        TypedKey{bios_word, shift_state};
    ++state.bios_count;
}

void keyboard_reset() {
    state = KeyboardState{};
}
