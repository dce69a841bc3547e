// Terminal input bytes -> BIOS key words.
#include "winlib/key_parser.h"

#include <cctype>
#include <string_view>

#include "winlib/cp437.h"
#include "winlib/keyboard.h"

namespace {

// Scan codes of the letters 'A'..'Z' on the PC keyboard.
constexpr uint8_t LETTER_SCAN[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Scan codes of the printable ASCII characters 20h..7Eh (US layout).
uint8_t ascii_scan(uint8_t c) {
    // Both cases share a key: 'a' and 'A' give 0x1E.
    if (std::isalpha(c)) return LETTER_SCAN[std::toupper(c) - 'A'];
    // The digit row starts at scan code 2, so '1' gives 0x02 and '9' gives 0x0A; '0' follows at
    // 0x0B.
    if (c >= '1' && c <= '9') return static_cast<uint8_t>(c - '1' + 2);
    switch (c) {
        case '0':
        case ')':
            return 0x0B;
        case '!':
            return 0x02;
        case '@':
            return 0x03;
        case '#':
            return 0x04;
        case '$':
            return 0x05;
        case '%':
            return 0x06;
        case '^':
            return 0x07;
        case '&':
            return 0x08;
        case '*':
            return 0x09;
        case '(':
            return 0x0A;
        case '-':
        case '_':
            return 0x0C;
        case '=':
        case '+':
            return 0x0D;
        case '[':
        case '{':
            return 0x1A;
        case ']':
        case '}':
            return 0x1B;
        case ';':
        case ':':
            return 0x27;
        case '\'':
        case '"':
            return 0x28;
        case '`':
        case '~':
            return 0x29;
        case '\\':
        case '|':
            return 0x2B;
        case ',':
        case '<':
            return 0x33;
        case '.':
        case '>':
            return 0x34;
        case '/':
        case '?':
            return 0x35;
        case ' ':
            return 0x39;
        default:
            return 0;
    }
}

// Terminal text carries no Shift state, so it is inferred from characters that need Shift on a US
// keyboard.
bool is_shifted_ascii(uint8_t c) {
    return std::isupper(c) ||
           std::string_view("~!@#$%^&*()_+{}|:\"<>?").find(static_cast<char>(c)) !=
               std::string_view::npos;
}

// K_HOME to K_DEL are row numbers of SPECIAL_SCAN, so both orders must match. The gap after K_F1
// leaves room for F2 to F10, written as K_F1 + 1 to K_F1 + 9.
enum Special {
    K_HOME,
    K_UP,
    K_PGUP,
    K_LEFT,
    K_RIGHT,
    K_END,
    K_DOWN,
    K_PGDN,
    K_INS,
    K_DEL,
    K_F1,
    K_F11 = K_F1 + 10,
    K_F12,
    K_NONE
};

// BIOS scan codes of the special keys: plain (also with Shift), Ctrl, Alt.
struct SpecialScan {
    uint8_t plain, ctrl, alt;
};
constexpr SpecialScan SPECIAL_SCAN[] = {
    {0x47, 0x77, 0x97}, {0x48, 0x8D, 0x98}, {0x49, 0x84, 0x99}, {0x4B, 0x73, 0x9B},
    {0x4D, 0x74, 0x9D}, {0x4F, 0x75, 0x9F}, {0x50, 0x91, 0xA0}, {0x51, 0x76, 0xA1},
    {0x52, 0x92, 0xA2}, {0x53, 0x93, 0xA3},
};

// Modifier bits as in xterm's parameter minus one.
constexpr int MOD_SHIFT = 1, MOD_ALT = 2, MOD_CTRL = 4;

KeyEvent make_event(uint16_t word, uint8_t shift) {
    return KeyEvent{word, shift};
}

// Bits above MOD_CTRL are ignored. Shift is reported as the left Shift key.
uint8_t shift_bits(int mods) {
    uint8_t s = 0;
    if (mods & MOD_SHIFT) s |= SHIFT_LEFT;
    if (mods & MOD_ALT) s |= SHIFT_ALT;
    if (mods & MOD_CTRL) s |= SHIFT_CTRL;
    return s;
}

// One scan code is chosen even with several modifiers: Ctrl goes before Alt, and Alt before Shift.
// The shift state still reports them together. Ctrl-F5 has i = 4 and gives 0x5E + 4 = 0x62, hence
// the word 0x6200.
KeyEvent special_event(int key, int mods) {
    uint8_t scan;
    if (key >= K_F1 && key < K_F11) {
        int i = key - K_F1;
        scan = static_cast<uint8_t>((mods & MOD_CTRL)    ? 0x5E + i
                                    : (mods & MOD_ALT)   ? 0x68 + i
                                    : (mods & MOD_SHIFT) ? 0x54 + i
                                                         : 0x3B + i);
    } else if (key == K_F11 || key == K_F12) {
        int i = key - K_F11;
        scan = static_cast<uint8_t>((mods & MOD_CTRL)    ? 0x89 + i
                                    : (mods & MOD_ALT)   ? 0x8B + i
                                    : (mods & MOD_SHIFT) ? 0x87 + i
                                                         : 0x85 + i);
    } else {
        // The key must be one of K_HOME to K_DEL here; callers filter out K_NONE, which would
        // index past the table.
        const SpecialScan& s = SPECIAL_SCAN[key];
        scan = (mods & MOD_CTRL) ? s.ctrl : (mods & MOD_ALT) ? s.alt : s.plain;
    }
    return make_event(static_cast<uint16_t>(scan << 8), shift_bits(mods));
}

// A byte that is not part of an escape sequence.
int plain_byte(KeyParser* p, uint8_t b, KeyEvent* out) {
    // UTF-8 C3 A9 leaves 3 from the lead byte, then 3 << 6 | 0x29 gives U+00E9, which is byte 82h.
    // The word is 0x0082, with scan code 0.
    if (p->utf8_left > 0 && (b & 0xC0) == 0x80) {
        p->code_point = p->code_point << 6 | (b & 0x3F);
        if (--p->utf8_left > 0) return 0;
        int c = cp437_find(p->code_point);
        // Drops characters without a byte (-1) and also glyphs whose bytes lie below 20h, which
        // would read as control keys: U+2665 is byte 03h, the code of Ctrl-C.
        if (c < 0x20) return 0;
        out[0] = make_event(static_cast<uint16_t>(c), 0);
        return 1;
    }
    // Any other byte abandons a half-collected character and is then handled on its own.
    p->utf8_left = 0;
    // Enter, Tab and Backspace must be tested before the Ctrl letters, because their bytes also
    // lie in the range 1 to 26.
    if (b == 0x0D || b == 0x0A) return out[0] = make_event(0x1C0D, 0), 1;
    if (b == 0x09) return out[0] = make_event(0x0F09, 0), 1;
    if (b == 0x08 || b == 0x7F) return out[0] = make_event(0x0E08, 0), 1;
    if (b == 0x00) return out[0] = make_event(0x0300, SHIFT_CTRL), 1;
    if (b <= 26) {
        // Ctrl-C is byte 3, so the third letter's scan code 0x2E gives the word 0x2E03.
        return out[0] = make_event(static_cast<uint16_t>(LETTER_SCAN[b - 1] << 8 | b), SHIFT_CTRL),
               1;
    }
    if (b < 0x20) {
        static constexpr uint8_t CTRL_SCAN[] = {0x1A, 0x2B, 0x1B, 0x07, 0x0C};  // 1Bh..1Fh
        return out[0] = make_event(static_cast<uint16_t>(CTRL_SCAN[b - 0x1B] << 8 | b), SHIFT_CTRL),
               1;
    }
    if (b < 0x80) {
        uint8_t shift = is_shifted_ascii(b) ? SHIFT_LEFT : 0;
        // 'A' becomes 0x1E41 with Shift, 'a' becomes 0x1E61 without.
        return out[0] = make_event(static_cast<uint16_t>(ascii_scan(b) << 8 | b), shift), 1;
    }
    if (!p->utf8) {
        // A Latin-1 byte equals its Unicode code point, so it can be looked up directly. A7h, the
        // section sign, maps to 15h and is dropped by the same limit as above.
        int c = cp437_find(b);
        if (c < 0x20) return 0;
        return out[0] = make_event(static_cast<uint16_t>(c), 0), 1;
    }
    // A lead byte starts a new character and yields no key yet. A stray continuation byte matches
    // none of the three forms and is ignored.
    if ((b & 0xE0) == 0xC0)
        p->code_point = b & 0x1F, p->utf8_left = 1;
    else if ((b & 0xF0) == 0xE0)
        p->code_point = b & 0x0F, p->utf8_left = 2;
    else if ((b & 0xF8) == 0xF0)
        p->code_point = b & 0x07, p->utf8_left = 3;
    return 0;
}

// Parameters of a CSI or SS3 sequence: the numbers separated by ';' (absent ones are 1).
struct Params {
    int value[4];
    int count;
};

// "1;5" gives the values 1 and 5 with count 2. Empty input still gives count 1 and value 1,
// because the end of the text closes a number just as ';' does.
Params parse_params(const uint8_t* s, int n) {
    Params ps{{1, 1, 1, 1}, 0};
    // -1 marks a number without digits, which keeps an absent parameter apart from a written 0.
    int v = -1;
    for (int i = 0; i <= n; ++i) {
        if (i < n && std::isdigit(s[i])) {
            v = (v < 0 ? 0 : v) * 10 + (s[i] - '0');
            // The cap keeps a long run of digits from overflowing the int.
            if (v > 9999) v = 9999;
        } else if (i == n || s[i] == ';') {
            // Parameters after the fourth are read but not stored.
            if (ps.count < 4) ps.value[ps.count++] = v < 0 ? 1 : v;
            v = -1;
        }
    }
    return ps;
}

// Serves both CSI and SS3 sequences. The rxvt arrows reuse it after their letter is raised to
// upper case.
int key_for_letter(uint8_t final) {
    switch (final) {
        case 'A':
            return K_UP;
        case 'B':
            return K_DOWN;
        case 'C':
            return K_RIGHT;
        case 'D':
            return K_LEFT;
        case 'H':
            return K_HOME;
        case 'F':
            return K_END;
        case 'P':
            return K_F1;
        case 'Q':
            return K_F1 + 1;
        case 'R':
            return K_F1 + 2;
        case 'S':
            return K_F1 + 3;
        default:
            return K_NONE;
    }
}

// Key of CSI n~; *mods gains Shift for the linux console's shifted function keys.
int key_for_number(const KeyParser* p, int n, int* mods) {
    // Terminals disagree on the numbers for Home and End, so both forms are taken.
    switch (n) {
        case 1:
        case 7:
            return K_HOME;
        case 2:
            return K_INS;
        case 3:
            return K_DEL;
        case 4:
        case 8:
            return K_END;
        case 5:
            return K_PGUP;
        case 6:
            return K_PGDN;
        default:
            break;
    }
    // The numbering skips 16: 15 is F5 and 17 is F6 (17 - 12 = 5 places after F1).
    if (n >= 11 && n <= 15) return K_F1 + n - 11;
    if (n >= 17 && n <= 21) return K_F1 + n - 12;
    // F11..F20 of the linux console are the shifted F1..F10; xterm keeps F11 and F12.
    static constexpr int SHIFTED[] = {23, 24, 25, 26, 28, 29, 31, 32, 33, 34};
    // The index in the list is the function key's offset, which bridges the gaps at 27 and 30: 28
    // is at index 4 and means Shift-F5.
    for (int i = 0; i < 10; ++i) {
        if (n != SHIFTED[i]) continue;
        if (!p->linux_console && i < 2) return K_F11 + i;
        *mods |= MOD_SHIFT;
        return K_F1 + i;
    }
    return K_NONE;
}

// A complete CSI (ESC [) or SS3 (ESC O) sequence; seq holds everything after the prefix.
int decode_sequence(const KeyParser* p, bool ss3, const uint8_t* body, int n, KeyEvent* out) {
    uint8_t final = body[n - 1];
    Params ps = parse_params(body, n - 1);
    // The second parameter is one more than the modifier bits. In "1;5C" the 5 gives 4, which is
    // Ctrl, and Ctrl-Right becomes 0x7400.
    int mods = ps.count >= 2 ? ps.value[1] - 1 : 0;
    // The n > 1 test matters because a bare ESC O P also reports one parameter, the default.
    if (ss3 && ps.count == 1 && n > 1) mods = ps.value[0] - 1;  // ESC O 5 P
    // A written 0 would give -1, with all bits set; such values count as no modifier.
    if (mods < 0 || mods > 15) mods = 0;
    int key = K_NONE;
    if (final == '~' || final == '^' || final == '$' || final == '@') {
        if (ss3) return 0;
        if (final == '^') mods |= MOD_CTRL;
        if (final == '$') mods |= MOD_SHIFT;
        if (final == '@') mods |= MOD_CTRL | MOD_SHIFT;
        key = key_for_number(p, ps.value[0], &mods);
    } else if (final == 'Z' && !ss3) {
        return out[0] = make_event(0x0F00, SHIFT_LEFT), 1;  // back tab
    } else if (final == 'M' && ss3) {
        return out[0] = make_event(0x1C0D, 0), 1;  // keypad Enter
    } else if (final >= 'a' && final <= 'd') {
        // rxvt: ESC O a..d are Ctrl arrows, ESC [ a..d Shift arrows.
        key = key_for_letter(static_cast<uint8_t>(final - 'a' + 'A'));
        mods |= ss3 ? MOD_CTRL : MOD_SHIFT;
    } else {
        key = key_for_letter(final);
    }
    if (key == K_NONE) return 0;
    out[0] = special_event(key, mods);
    return 1;
}

// The length alone decides whether a sequence is held, so the old bytes may stay in seq.
void drop_sequence(KeyParser* p) {
    p->seq_len = 0;
}

}  // namespace

void key_parser_init(KeyParser* p, bool linux_console, bool utf8) {
    *p = KeyParser{};
    p->linux_console = linux_console;
    p->utf8 = utf8;
}

int key_parser_feed(KeyParser* p, uint8_t b, uint32_t now_ms, KeyEvent* out) {
    // Parameter bytes are swallowed, and a final byte is swallowed and ends the skipping. Any
    // other byte, such as a control byte, ends it too but is then handled normally.
    if (p->discarding) {
        if (b >= 0x20 && b <= 0x3F) return 0;
        p->discarding = false;
        if (b >= 0x40 && b <= 0x7E) return 0;
    }
    if (p->seq_len == 0) {
        if (b == 0x1B) {
            p->seq[0] = b;
            p->seq_len = 1;
            p->seq_started = now_ms;
            // Without this, a continuation byte arriving after the sequence could complete a
            // character begun before it.
            p->utf8_left = 0;
            return 0;
        }
        return plain_byte(p, b, out);
    }
    if (p->seq_len == 1) {
        // Must come before the letter test, which would take the 'O' of an SS3 prefix as an Alt
        // key.
        if (b == '[' || b == 'O') {
            p->seq[p->seq_len++] = b;
            return 0;
        }
        drop_sequence(p);
        if (std::isalpha(b)) {
            // Alt keys carry no character: Esc then 'a' gives 0x1E00, and an upper-case letter
            // differs only in its Shift bit.
            uint8_t shift = static_cast<uint8_t>(SHIFT_ALT | (std::isupper(b) ? SHIFT_LEFT : 0));
            out[0] =
                make_event(static_cast<uint16_t>(LETTER_SCAN[std::toupper(b) - 'A'] << 8), shift);
            return 1;
        }
        if (std::isdigit(b)) {  // Alt-1..Alt-9, Alt-0: 78h..81h
            int scan = b == '0' ? 0x81 : 0x78 + (b - '1');
            out[0] = make_event(static_cast<uint16_t>(scan << 8), SHIFT_ALT);
            return 1;
        }
        // Esc followed by anything else: the Esc key, then the byte on its own.
        out[0] = make_event(0x011B, 0);
        // The sequence is already dropped, so this call adds at most one key and the total stays
        // within KEY_PARSER_MAX_OUT. A second Esc adds none and is held as the start of a new
        // sequence.
        return 1 + key_parser_feed(p, b, now_ms, out + 1);
    }
    bool ss3 = p->seq[1] == 'O';
    // The linux console's function keys: ESC [ [ A .. ESC [ [ E.
    if (!ss3 && p->seq_len == 2 && b == '[') {
        p->seq[p->seq_len++] = b;
        return 0;
    }
    if (!ss3 && p->seq_len == 3 && p->seq[2] == '[') {
        drop_sequence(p);
        // ESC [ [ C is F3 and gives 0x3D00. Another letter here drops the whole sequence.
        if (b < 'A' || b > 'E') return 0;
        out[0] = special_event(K_F1 + (b - 'A'), 0);
        return 1;
    }
    if (b < 0x20) {  // a control byte breaks the sequence off
        drop_sequence(p);
        // With nothing held any more, the byte acts as a fresh one: Enter yields its key, and an
        // Esc starts a new sequence with its own start time.
        return key_parser_feed(p, b, now_ms, out);
    }
    if (b >= 0x40 && b <= 0x7E) {  // final byte
        uint8_t body[KEY_PARSER_SEQ_MAX];
        // Leaves out the two prefix bytes. At most 30 bytes remain, so the final byte still fits
        // in body.
        int n = p->seq_len - 2;
        for (int i = 0; i < n; ++i) body[i] = p->seq[i + 2];
        body[n++] = b;
        drop_sequence(p);
        return decode_sequence(p, ss3, body, n, out);
    }
    // Checked before the store below, so seq_len can reach KEY_PARSER_SEQ_MAX but no byte is
    // written past the array.
    if (p->seq_len >= KEY_PARSER_SEQ_MAX) {
        drop_sequence(p);
        p->discarding = true;  // the rest of it up to its final byte goes too
        return 0;
    }
    p->seq[p->seq_len++] = b;
    return 0;
}

// Once the delay is over, whatever is held is dropped, but a key comes out only for a single Esc.
// A cut-off sequence such as ESC [ 1 yields nothing.
int key_parser_idle(KeyParser* p, uint32_t now_ms, KeyEvent* out) {
    if (p->seq_len == 0 || key_parser_wait_ms(p, now_ms) > 0) return 0;
    bool lone_esc = p->seq_len == 1;
    drop_sequence(p);
    if (!lone_esc) return 0;
    out[0] = make_event(0x011B, 0);
    return 1;
}

int key_parser_wait_ms(const KeyParser* p, uint32_t now_ms) {
    if (p->seq_len == 0) return -1;
    // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32 ms,
    // leaving 18. The time counts from the Esc, and later bytes do not extend it.
    uint32_t waited = now_ms - p->seq_started;
    return waited >= static_cast<uint32_t>(KEY_ESC_DELAY_MS)
               ? 0
               : KEY_ESC_DELAY_MS - static_cast<int>(waited);
}
