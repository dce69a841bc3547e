// Host text made visible: names and paths from the host as a message, a list or the screen
// may show them, so that two names that differ never look the same.
//
// Contract:
// - utf8_next decodes one code point of UTF-8 text; a malformed sequence (overlong,
//   surrogate, past U+10FFFF, cut short) gives -1 and moves past one byte.
// - char_is_invisible is true for what a terminal shows as nothing, or as a blank other
//   than U+0020: the controls (C0, DEL, C1), the format characters (bidi controls,
//   zero-width characters, the byte order mark, soft hyphen, ...), the line and paragraph
//   separators, the spaces other than U+0020, and the other default-ignorable characters
//   (variation selectors, fillers, tags).
// - The escape of a code point is "\xHH" for a C0 control or DEL (the byte itself),
//   "\uXXXX" up to U+FFFF and "\UXXXXXXXX" beyond; a byte that is not UTF-8 is "\xHH".
// - visible_text keeps every other character of valid UTF-8 as it is.
// No state; all functions are pure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

[[nodiscard]] int32_t utf8_next(std::string_view text, size_t* pos);
[[nodiscard]] bool char_is_invisible(char32_t code_point);
// Appends the escape of a code point, or of one byte that is not UTF-8.
void append_char_escape(std::string& out, char32_t code_point);
void append_byte_escape(std::string& out, uint8_t byte);
// The text with every invisible character and every byte that is not UTF-8 escaped.
[[nodiscard]] std::string visible_text(std::string_view text);
