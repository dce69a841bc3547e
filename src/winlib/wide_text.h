// Text in screen cells beyond code page 437: host names in UTF-8, wide characters in two
// cells, bytes that are not UTF-8 as escapes.
//
// Contract:
// - A TextCell is what one screen cell shows: the code page 437 byte stored in the cell,
//   and a glyph drawn over it on a UTF-8 terminal (0: the byte itself). A wide character
//   (CJK, full-width forms, most emoji) takes two cells: its glyph on the first, and
//   GLYPH_CONTINUATION on the second; both bytes are '?' for a terminal that cannot show it.
// - text_cells never fails: every byte of the input gives at least one cell, and two
//   texts that differ give cells that differ (nothing is dropped, nothing looks alike).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr char32_t GLYPH_CONTINUATION = 0x110000;

struct TextCell {
    uint8_t byte;
    char32_t glyph;
    bool operator==(const TextCell&) const = default;
};

// Cells a code point takes on the screen: 2 for East Asian wide and full-width characters
// and emoji, 0 for combining marks and zero-width characters, else 1. The same in every
// locale.
[[nodiscard]] int glyph_width(char32_t code_point);

// How the screen shows text beyond code page 437: unicode lays glyphs over cells (a UTF-8
// terminal, or no terminal at all); ascii shows ASCII alone (a terminal in a locale that
// is not UTF-8, such as LANG=C).
enum class TextForm { unicode, ascii };
[[nodiscard]] TextForm screen_text_form();

// The cells of host text in UTF-8 (base/visible_text.h has the escapes). unicode: code
// points code page 437 holds as themselves are stored as their byte; an invisible
// character (control, format, separator, zero-width) and a mark that takes no cell of its
// own are the cells of its escape ("\u202E"); a byte that is not UTF-8 is "\xHH"; any other
// character is '?' cells with its glyph. ascii: printable ASCII as it is, every other
// byte (of a character or not) "\xHH".
[[nodiscard]] std::vector<TextCell> text_cells(std::string_view utf8, TextForm form);
// The bytes of cells, as a cell-only screen (or a test) shows them.
[[nodiscard]] std::string text_cell_bytes(const std::vector<TextCell>& cells);
