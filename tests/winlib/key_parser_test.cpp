// Terminal bytes -> BIOS key words, and the KeyCode get_key makes of them.
#include "winlib/key_parser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "winlib/keyboard.h"
#include "winlib/screen_backend.h"

namespace {

// Feeds the bytes at time 0, then lets the Esc delay run out.
std::vector<KeyEvent> parse(const std::string& bytes, bool linux_console = false) {
    KeyParser p;
    // The last argument selects UTF-8 input, which the e acute case needs: its two bytes C3 A9
    // must come out as one key.
    key_parser_init(&p, linux_console, true);
    std::vector<KeyEvent> keys;
    KeyEvent out[KEY_PARSER_MAX_OUT];
    for (char c : bytes) {
        int n = key_parser_feed(&p, static_cast<uint8_t>(c), 0, out);
        // A feed may give no key or several, and the next call writes from the start of out again,
        // so the keys are copied away at once.
        keys.insert(keys.end(), out, out + n);
    }
    // The bytes arrived at time 0, so this is the first moment at which a pending Esc counts as a
    // key of its own. Without this call "Esc alone" would yield nothing.
    int n = key_parser_idle(&p, KEY_ESC_DELAY_MS, out);
    keys.insert(keys.end(), out, out + n);
    return keys;
}

// One row checks two stages: the word the parser makes of the bytes, and the code get_key makes of
// that word. The bytes are read as a C string, so a case can't contain a zero byte.
struct ParseCase {
    const char* name;
    const char* bytes;
    bool linux_console;
    uint16_t bios_word;
    KeyCode key;  // what get_key returns for it
};

// Literals such as Alt-A are split because a hex escape takes in every hex digit that follows, and
// a, e and 1 are hex digits. The bytes of ESC [23~ appear twice: Shift-F1 on the Linux console,
// F11 elsewhere, so the flag decides. Ctrl-A shows the second stage: 0x1E01 loses its scan code
// and gains the high bit, giving 0x8001.
const ParseCase CASES[] = {
    {"F1 ss3", "\x1bOP", false, 0x3B00, KEY_F1},
    {"F1 csi", "\x1b[11~", false, 0x3B00, KEY_F1},
    {"F1 linux", "\x1b[[A", true, 0x3B00, KEY_F1},
    {"F4 ss3", "\x1bOS", false, 0x3E00, KEY_F4},
    {"F5 csi", "\x1b[15~", false, 0x3F00, KEY_F5},
    {"F5 linux", "\x1b[[E", true, 0x3F00, KEY_F5},
    {"F6", "\x1b[17~", false, 0x4000, KEY_F6},
    {"F10", "\x1b[21~", false, 0x4400, KEY_F10},
    {"Shift-F1 xterm", "\x1b[1;2P", false, 0x5400, KEY_SHIFT_F1},
    {"Shift-F5 xterm", "\x1b[15;2~", false, 0x5800, KEY_SHIFT_F5},
    {"Shift-F1 linux", "\x1b[23~", true, 0x5400, KEY_SHIFT_F1},
    {"Shift-F5 linux", "\x1b[28~", true, 0x5800, KEY_SHIFT_F5},
    {"F11 xterm", "\x1b[23~", false, 0x8500, 0x8500},
    {"Up", "\x1b[A", false, 0x4800, KEY_UP},
    {"Down ss3", "\x1bOB", false, 0x5000, KEY_DOWN},
    {"Left", "\x1b[D", false, 0x4B00, KEY_LEFT},
    {"Right ss3", "\x1bOC", false, 0x4D00, KEY_RIGHT},
    {"Home", "\x1b[H", false, 0x4700, KEY_HOME},
    {"Home tilde", "\x1b[1~", false, 0x4700, KEY_HOME},
    {"End", "\x1b[F", false, 0x4F00, KEY_END},
    {"End tilde", "\x1b[4~", false, 0x4F00, KEY_END},
    {"PgUp", "\x1b[5~", false, 0x4900, KEY_PGUP},
    {"PgDn", "\x1b[6~", false, 0x5100, KEY_PGDN},
    {"Ins", "\x1b[2~", false, 0x5200, KEY_INS},
    {"Del", "\x1b[3~", false, 0x5300, KEY_DEL},
    {"Ctrl-Home", "\x1b[1;5H", false, BIOS_CTRL_HOME, KEY_CTRL},
    {"Ctrl-Left", "\x1b[1;5D", false, BIOS_CTRL_LEFT, KEY_CTRL},
    {"Ctrl-Right", "\x1b[1;5C", false, BIOS_CTRL_RIGHT, KEY_CTRL},
    {"Ctrl-PgUp", "\x1b[5;5~", false, BIOS_CTRL_PGUP, KEY_CTRL},
    {"Ctrl-PgDn", "\x1b[6;5~", false, BIOS_CTRL_PGDN, KEY_CTRL},
    {"Ctrl-PgUp rxvt", "\x1b[5^", false, BIOS_CTRL_PGUP, KEY_CTRL},
    {"Ctrl-Left rxvt", "\x1bOd", false, BIOS_CTRL_LEFT, KEY_CTRL},
    {"Ctrl-F1", "\x1b[1;5P", false, 0x5E00, KEY_CTRL},
    {"Alt-X", "\x1bx", false, 0x2D00, KEY_ALT_X},
    {"Alt-Shift-X", "\x1bX", false, 0x2D00, KEY_ALT_X},
    {"Alt-A",
     "\x1b"
     "a",
     false, 0x1E00, KEY_ALT_A},
    {"Alt-E",
     "\x1b"
     "e",
     false, 0x1200, KEY_ALT_E},
    {"Alt-H", "\x1bh", false, 0x2300, KEY_ALT_H},
    {"Alt-R", "\x1br", false, 0x1300, KEY_ALT_R},
    {"Alt-S", "\x1bs", false, 0x1F00, KEY_ALT_S},
    {"Alt-1",
     "\x1b"
     "1",
     false, 0x7800, 0x7800},
    {"Ctrl-C", "\x03", false, 0x2E03, KEY_CTRL_C},
    {"Ctrl-A", "\x01", false, 0x1E01, 0x8001},
    {"Ctrl-Z", "\x1a", false, 0x2C1A, 0x801A},
    {"Tab", "\t", false, 0x0F09, KEY_TAB},
    {"Enter CR", "\r", false, 0x1C0D, KEY_ENTER},
    {"Enter LF", "\n", false, 0x1C0D, KEY_ENTER},
    {"Backspace 08", "\x08", false, 0x0E08, KEY_BACKSPACE},
    {"Backspace 7F", "\x7f", false, 0x0E08, KEY_BACKSPACE},
    {"Esc alone", "\x1b", false, 0x011B, KEY_ESC},
    {"Space", " ", false, 0x3920, KEY_SPACE},
    {"c", "c", false, 0x2E63, 0x0063},
    {"C", "C", false, 0x2E43, 0x0043},
    {"e acute", "\xc3\xa9", false, 0x0082, 0x0082},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ParseCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class KeyParserTable : public ::testing::TestWithParam<ParseCase> {
   protected:
    // Clears keys left by an earlier case, which get_key would return before the one under test.
    void SetUp() override { screen_reset_for_tests(); }
};

TEST_P(KeyParserTable, DecodesOneKey) {
    const ParseCase& c = GetParam();
    std::vector<KeyEvent> keys = parse(c.bytes, c.linux_console);
    // Stops the test here, because the lines below index the first key.
    ASSERT_EQ(keys.size(), 1u);
    // GoogleTest prints integers in decimal, so the word is also given in hex to match the table.
    char msg[32];
    std::snprintf(msg, sizeof msg, "got %04X", keys[0].bios_word);
    EXPECT_EQ(keys[0].bios_word, c.bios_word) << msg;
    // The shift state goes along with the word because get_key's Ctrl rule depends on it: with
    // Ctrl held, 0x2E03 becomes 0x8003.
    keyboard_type(keys[0].bios_word, keys[0].shift);
    EXPECT_EQ(get_key(), c.key);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyParserTable, ::testing::ValuesIn(CASES),
                         [](const auto& param_info) {
                             // Parameter names may hold only letters, digits and underscores and
                             // must be unique, so "Shift-F1 xterm" becomes Shift_F1_xterm. Two
                             // cases whose names differ only in punctuation would clash.
                             std::string n;
                             for (const char* p = param_info.param.name; *p; ++p) {
                                 // The cast matters because isalnum is undefined for negative char
                                 // values.
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return n;
                         });

// Leaves out the shift states, so that sequences can be compared as plain lists of words.
std::vector<uint16_t> words(const std::vector<KeyEvent>& keys) {
    std::vector<uint16_t> w;
    w.reserve(keys.size());
    for (const KeyEvent& k : keys) w.push_back(k.bios_word);
    return w;
}

TEST(KeyParser, SequencesOfKeys) {
    // Esc followed by a byte that starts no Alt key or sequence: Esc, then that key.
    EXPECT_EQ(words(parse("\x1b\r")), (std::vector<uint16_t>{0x011B, 0x1C0D}));
    EXPECT_EQ(words(parse("\x1b\x1b")), (std::vector<uint16_t>{0x011B, 0x011B}));
    // Alt covers just the byte right after Esc; the q that follows is an ordinary key.
    EXPECT_EQ(words(parse("\x1bxq")), (std::vector<uint16_t>{0x2D00, 0x1071}));
    // The final byte of a sequence completes it, so two sequences can follow each other with no
    // pause between them.
    EXPECT_EQ(words(parse("\x1bOP\x1b[D")), (std::vector<uint16_t>{0x3B00, 0x4B00}));
    // Unknown sequences (bracketed paste marks, focus reports) are dropped whole.
    EXPECT_EQ(words(parse("\x1b[200~a\x1b[I")), (std::vector<uint16_t>{0x1E61}));
    // A control byte breaks a sequence off and counts as itself.
    EXPECT_EQ(words(parse("\x1b[1;\x03")), (std::vector<uint16_t>{0x2E03}));
    // An incomplete sequence when the delay runs out is dropped, not turned into keys.
    EXPECT_TRUE(parse("\x1b[1;5").empty());
    // An over-long sequence is dropped and decoding goes on.
    EXPECT_EQ(words(parse("\x1b[" + std::string(40, '1') + "~b")), (std::vector<uint16_t>{0x3062}));
}

TEST(KeyParser, EscWaitsForTheDelay) {
    KeyParser p;
    key_parser_init(&p, false, true);
    KeyEvent out[KEY_PARSER_MAX_OUT];
    // -1 means that no Esc is pending and there is no deadline to wait for.
    EXPECT_EQ(key_parser_wait_ms(&p, 0), -1);
    EXPECT_EQ(key_parser_feed(&p, 0x1B, 1000, out), 0);
    // The wait is counted from the arrival of the Esc at 1000, so at 1010 ten milliseconds of the
    // delay have gone.
    EXPECT_EQ(key_parser_wait_ms(&p, 1010), KEY_ESC_DELAY_MS - 10);
    // One millisecond before the deadline the Esc is still held back; the next line reaches the
    // deadline exactly and gets it.
    EXPECT_EQ(key_parser_idle(&p, 1000 + KEY_ESC_DELAY_MS - 1, out), 0);
    ASSERT_EQ(key_parser_idle(&p, 1000 + KEY_ESC_DELAY_MS, out), 1);
    EXPECT_EQ(out[0].bios_word, 0x011B);
    EXPECT_EQ(key_parser_wait_ms(&p, 2000), -1);
    // A byte inside the delay makes it an Alt key instead.
    EXPECT_EQ(key_parser_feed(&p, 0x1B, 3000, out), 0);
    // The second byte settles the matter at once, 20 ms after the Esc, with no idle call needed.
    ASSERT_EQ(key_parser_feed(&p, 'x', 3020, out), 1);
    EXPECT_EQ(out[0].bios_word, 0x2D00);
    EXPECT_EQ(out[0].shift, SHIFT_ALT);
}

TEST(KeyParser, LatinOneWhereTheLocaleIsNotUtf8) {
    KeyParser p;
    // With UTF-8 off, a single byte is a whole character. In UTF-8, E9 would be a lead byte with
    // more to follow, and no key could come out yet.
    key_parser_init(&p, false, false);
    KeyEvent out[KEY_PARSER_MAX_OUT];
    ASSERT_EQ(key_parser_feed(&p, 0xE9, 0, out), 1);  // é in Latin-1
    EXPECT_EQ(out[0].bios_word, 0x0082);
}

}  // namespace
