// Keyboard: the key queue of stuffed keystrokes in front of the "BIOS" keyboard buffer.
//
// Contract:
// - A KeyCode is the word the program uses: an ASCII key gives its byte (high byte 0), a key
//   without ASCII byte gives its BIOS scan code in the high byte, and any key struck with
//   Ctrl held gives 8000h | its ASCII byte (8000h alone when it has none).
// - get_key takes the key queue first; when it is empty it reads the BIOS buffer (waiting
//   for a typed key on a terminal). key_waiting looks at the BIOS buffer only (typed keys),
//   never at the key queue, and never removes a key.
// - get_key_raw is BIOS function 00h: the full BIOS word (scan code high, ASCII low) of the
//   next typed key, bypassing the queue; get_shift_state is function 02h for that key.
// - When a key is needed and none can come (no terminal, empty buffer), the no-key handler
//   of screen_backend.h runs; if it returns, a key is taken if one appeared, else Esc.
// - May not return: get_key, get_key_raw and key_waiting end the process (program_exit)
//   when SIGTERM or SIGHUP is pending (get_key also before a queued key), and get_key
//   through the default no-key handler;
//   everything that reads keys (win_edit_field, the list widget) inherits this.
// - keyboard_type() puts one typed key into the BIOS buffer (the terminal backend, tests).
// - keyboard_reset() empties queue and buffer (tests).
#pragma once

#include <cstdint>

using KeyCode = uint16_t;

inline constexpr KeyCode KEY_BACKSPACE = 0x0008;
inline constexpr KeyCode KEY_TAB = 0x0009;
inline constexpr KeyCode KEY_ENTER = 0x000D;
inline constexpr KeyCode KEY_ESC = 0x001B;
inline constexpr KeyCode KEY_SPACE = 0x0020;
inline constexpr KeyCode KEY_F1 = 0x3B00;
inline constexpr KeyCode KEY_F2 = 0x3C00;
inline constexpr KeyCode KEY_F3 = 0x3D00;
inline constexpr KeyCode KEY_F4 = 0x3E00;
inline constexpr KeyCode KEY_F5 = 0x3F00;
inline constexpr KeyCode KEY_F6 = 0x4000;
inline constexpr KeyCode KEY_F7 = 0x4100;
inline constexpr KeyCode KEY_F8 = 0x4200;
inline constexpr KeyCode KEY_F9 = 0x4300;
inline constexpr KeyCode KEY_F10 = 0x4400;
inline constexpr KeyCode KEY_SHIFT_F1 = 0x5400;
inline constexpr KeyCode KEY_SHIFT_F5 = 0x5800;
inline constexpr KeyCode KEY_HOME = 0x4700;
inline constexpr KeyCode KEY_UP = 0x4800;
inline constexpr KeyCode KEY_PGUP = 0x4900;
inline constexpr KeyCode KEY_LEFT = 0x4B00;
inline constexpr KeyCode KEY_RIGHT = 0x4D00;
inline constexpr KeyCode KEY_END = 0x4F00;
inline constexpr KeyCode KEY_DOWN = 0x5000;
inline constexpr KeyCode KEY_PGDN = 0x5100;
inline constexpr KeyCode KEY_INS = 0x5200;
inline constexpr KeyCode KEY_DEL = 0x5300;
inline constexpr KeyCode KEY_ALT_Q = 0x1000;
inline constexpr KeyCode KEY_ALT_W = 0x1100;
inline constexpr KeyCode KEY_ALT_E = 0x1200;
inline constexpr KeyCode KEY_ALT_R = 0x1300;
inline constexpr KeyCode KEY_ALT_T = 0x1400;
inline constexpr KeyCode KEY_ALT_Y = 0x1500;
inline constexpr KeyCode KEY_ALT_U = 0x1600;
inline constexpr KeyCode KEY_ALT_I = 0x1700;
inline constexpr KeyCode KEY_ALT_O = 0x1800;
inline constexpr KeyCode KEY_ALT_P = 0x1900;
inline constexpr KeyCode KEY_ALT_A = 0x1E00;
inline constexpr KeyCode KEY_ALT_S = 0x1F00;
inline constexpr KeyCode KEY_ALT_D = 0x2000;
inline constexpr KeyCode KEY_ALT_F = 0x2100;
inline constexpr KeyCode KEY_ALT_G = 0x2200;
inline constexpr KeyCode KEY_ALT_H = 0x2300;
inline constexpr KeyCode KEY_ALT_J = 0x2400;
inline constexpr KeyCode KEY_ALT_K = 0x2500;
inline constexpr KeyCode KEY_ALT_L = 0x2600;
inline constexpr KeyCode KEY_ALT_Z = 0x2C00;
inline constexpr KeyCode KEY_ALT_X = 0x2D00;
inline constexpr KeyCode KEY_ALT_C = 0x2E00;
inline constexpr KeyCode KEY_ALT_V = 0x2F00;
inline constexpr KeyCode KEY_ALT_B = 0x3000;
inline constexpr KeyCode KEY_ALT_N = 0x3100;
inline constexpr KeyCode KEY_ALT_M = 0x3200;
inline constexpr KeyCode KEY_CTRL = 0x8000;
inline constexpr KeyCode KEY_CTRL_C = 0x8003;

// BIOS words of the Ctrl cursor keys (read through get_key_raw, e.g. by the file viewer).
inline constexpr uint16_t BIOS_CTRL_LEFT = 0x7300;
inline constexpr uint16_t BIOS_CTRL_RIGHT = 0x7400;
inline constexpr uint16_t BIOS_CTRL_END = 0x7500;
inline constexpr uint16_t BIOS_CTRL_PGDN = 0x7600;
inline constexpr uint16_t BIOS_CTRL_HOME = 0x7700;
inline constexpr uint16_t BIOS_CTRL_PGUP = 0x8400;

// A BIOS word (get_key_raw) as a KeyCode without the Ctrl rule of get_key: the ASCII byte,
// else the word with the scan code, so the Ctrl cursor keys keep codes of their own (the
// file viewer tells them apart). Those codes have names of their own too.
constexpr KeyCode key_of_bios_word(uint16_t word) {
    return (word & 0xFF) != 0 ? KeyCode(word & 0xFF) : KeyCode(word);
}
inline constexpr KeyCode KEY_CTRL_LEFT = BIOS_CTRL_LEFT;
inline constexpr KeyCode KEY_CTRL_RIGHT = BIOS_CTRL_RIGHT;
inline constexpr KeyCode KEY_CTRL_PGDN = BIOS_CTRL_PGDN;
inline constexpr KeyCode KEY_CTRL_HOME = BIOS_CTRL_HOME;
inline constexpr KeyCode KEY_CTRL_PGUP = BIOS_CTRL_PGUP;

// Shift-state bits (BIOS function 02h).
inline constexpr uint8_t SHIFT_RIGHT = 0x01;
inline constexpr uint8_t SHIFT_LEFT = 0x02;
inline constexpr uint8_t SHIFT_CTRL = 0x04;
inline constexpr uint8_t SHIFT_ALT = 0x08;

inline constexpr int KEY_QUEUE_SIZE = 512;

int key_waiting();
KeyCode get_key();
void push_key(KeyCode k);  // dropped silently when 512 keys are queued
void clear_key_queue();
int key_queue_count();  // keys still queued
// With queue-only set (unattended runs), get_key and get_key_raw never wait for a typed
// key: an empty queue runs the no-key handler at once. get_key_raw still reads a key
// that is already typed (a job's progress poll after key_waiting).
void keyboard_set_queue_only(bool on);
bool keyboard_queue_only();

uint16_t get_key_raw();
uint8_t get_shift_state();

// A typed key: BIOS word and the shift state at the time. Dropped when the buffer is full.
void keyboard_type(uint16_t bios_word, uint8_t shift_state);
void keyboard_reset();
