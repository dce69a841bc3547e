// Decoding of terminal input bytes into BIOS key words and shift states.
//
// Contract:
// - Pure: all state is in the caller's KeyParser; time comes in as milliseconds from any
//   monotonic clock. No terminal is needed, so the decoding is tested with byte strings.
// - key_parser_feed takes one byte and stores the keys it completes in out (at most
//   KEY_PARSER_MAX_OUT); it returns how many. An Esc byte is held back: a following byte
//   makes it an Alt key or an escape sequence; key_parser_idle turns a lone Esc into the
//   Esc key once KEY_ESC_DELAY_MS passed without another byte.
// - Sequences it does not know, and incomplete ones when the delay runs out, are dropped.
// - Known forms: xterm CSI and SS3 keys with modifiers (CSI 1;5C), CSI n~ keys, the linux
//   console's CSI [A..E function keys and its shifted function keys (CSI 23~ ... 34~ when
//   linux_console is set), rxvt's ^ $ @ modifier finals; Esc + letter or digit as Alt;
//   control bytes as Ctrl keys; UTF-8 (or Latin-1) text as code page 437 characters.
#pragma once

#include <cstdint>

inline constexpr int KEY_ESC_DELAY_MS = 50;
inline constexpr int KEY_PARSER_MAX_OUT = 2;
inline constexpr int KEY_PARSER_SEQ_MAX = 32;

struct KeyEvent {
    uint16_t bios_word;  // scan code high byte, ASCII (code page 437) low byte
    uint8_t shift;       // SHIFT_* bits of keyboard.h
};

struct KeyParser {
    bool linux_console;  // CSI 23~..34~ are Shift-F1..F10 (else 23~/24~ are F11/F12)
    bool utf8;           // bytes above 127 are UTF-8 (else Latin-1)
    uint8_t seq[KEY_PARSER_SEQ_MAX];
    int seq_len;           // bytes of the escape sequence held, 0 when none
    bool discarding;       // skipping the rest of an over-long sequence
    uint32_t seq_started;  // when its Esc came
    uint32_t code_point;   // UTF-8 character being collected
    int utf8_left;         // continuation bytes still expected
};

void key_parser_init(KeyParser* p, bool linux_console, bool utf8);
int key_parser_feed(KeyParser* p, uint8_t byte, uint32_t now_ms, KeyEvent* out);
int key_parser_idle(KeyParser* p, uint32_t now_ms, KeyEvent* out);
// Milliseconds until key_parser_idle has something to do, or -1 when nothing is held.
int key_parser_wait_ms(const KeyParser* p, uint32_t now_ms);
