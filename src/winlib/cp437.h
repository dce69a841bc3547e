// Code page 437 <-> Unicode.
//
// Screen cells hold code page 437 bytes (the PC text character set with its box-drawing,
// shading and arrow characters). This module is the one place that knows how each byte
// looks in Unicode: screen images convert their UTF-8 art through it, and the terminal
// backend and the test dumps draw cells through it.
//
// - cp437_to_unicode never fails. Byte 00h maps to U+0020 because a NUL cell shows as a
//   blank; bytes 01h-1Fh and 7Fh map to their glyphs (smileys, arrows, the house).
// - cp437_find returns the byte for a code point, or -1 when code page 437 has none.
//   It accepts the glyphs and also the control code points U+0000-U+001F and U+007F
//   themselves, plus a few look-alike code points (e.g. U+03B2 for the sharp-s byte E1h).
// - cp437_from_unicode is cp437_find with '?' for code points that have no byte.
// - cp437_decode_utf8 converts a UTF-8 text to bytes; it returns 0, or -1 when the text is
//   not valid UTF-8 or holds a code point without a byte ('?' is stored for each such one).
// No state; all functions are pure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/visible_text.h"  // utf8_next

[[nodiscard]] char32_t cp437_to_unicode(uint8_t byte);
[[nodiscard]] int cp437_find(char32_t code_point);
[[nodiscard]] uint8_t cp437_from_unicode(char32_t code_point);

// Appends the UTF-8 form of one code point.
void utf8_append(std::string& out, char32_t code_point);

// Converts code page 437 bytes to UTF-8 text (00h becomes a blank).
[[nodiscard]] std::string cp437_to_utf8(std::string_view bytes);

[[nodiscard]] int cp437_decode_utf8(std::string_view utf8, std::string* out);
