// Text in screen cells beyond code page 437: host names in UTF-8, wide characters in two
// cells, bytes that are not UTF-8 as escapes.
//
// Contract:
// - A TextCell is what one screen cell shows: the code page 437 byte stored in the cell,
//   and a glyph drawn over it on a UTF-8 terminal (0: the byte itself). A wide character
//   (CJK, full-width forms, most emoji) takes two cells: its glyph on the first, and
//   GLYPH_CONTINUATION on the second; both bytes are '?' for a terminal that cannot show it.
// - text_cells never fails: every byte of the input gives at least one cell.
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

enum class BadBytes { question_mark, escaped };
// The cells of UTF-8 text. Code points code page 437 holds are stored as their byte;
// others get '?' and a glyph (zero-width ones are dropped). A byte that is not valid
// UTF-8, and a control character, is one '?' (question_mark) or the four cells of "\xHH"
// (escaped).
[[nodiscard]] std::vector<TextCell> text_cells(std::string_view utf8, BadBytes bad);
// The bytes of cells, as a cell-only screen (or a test) shows them.
[[nodiscard]] std::string text_cell_bytes(const std::vector<TextCell>& cells);
