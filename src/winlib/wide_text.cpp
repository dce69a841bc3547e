// Host text as screen cells: code page 437 bytes, with glyphs for what the page lacks.
#include "winlib/wide_text.h"

#include <iterator>

#include "base/visible_text.h"
#include "winlib/cp437.h"
#include "winlib/terminal.h"

namespace {

// Both ends are inclusive, so a single code point is written with first equal to last.
struct Range {
    char32_t first;
    char32_t last;
};

// East Asian Wide and Fullwidth blocks, and the emoji blocks terminals draw two cells wide.
constexpr Range WIDE[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
    {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4},
    {0x17000, 0x18AFF}, {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F251}, {0x1F300, 0x1F320},
    {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393}, {0x1F3A0, 0x1F3CA},
    {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F43E},
    {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E},
    {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A}, {0x1F595, 0x1F596}, {0x1F5A4, 0x1F5A4},
    {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC}, {0x1F6D0, 0x1F6D2},
    {0x1F6D5, 0x1F6D7}, {0x1F6EB, 0x1F6EC}, {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7EB},
    {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FAFF},
    {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// Combining marks and zero-width characters: drawn with no cell of their own.
constexpr Range ZERO[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489},   {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A},   {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F},
    {0x2028, 0x202E}, {0x2060, 0x2064},   {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
    {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
};

// Relies on the ranges being in ascending order and not overlapping; a new entry put in the wrong
// place makes lookups miss without any error.
template <size_t N>
bool in(const Range (&ranges)[N], char32_t cp) {
    // The tables are sorted: a binary search over the first code points.
    size_t low = 0, high = N;
    // Narrows down to the first range whose last is not below cp. For 0x2616 in WIDE, {0x2614,
    // 0x2615} ends too early, so the search settles on {0x2648, 0x2653}.
    while (low < high) {
        size_t mid = (low + high) / 2;
        if (ranges[mid].last < cp) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    // low equals N when cp lies past the last range, so the bound is tested before the entry is
    // read. Otherwise cp may still fall in the gap before the range: 0x2616 is below 0x2648, hence
    // not in the table.
    return low < N && ranges[low].first <= cp;
}

}  // namespace

// Code points in neither table count as one column, control characters included, which is why
// text_cells also asks char_is_invisible.
int glyph_width(char32_t code_point) {
    if (in(ZERO, code_point)) return 0;
    return in(WIDE, code_point) ? 2 : 1;
}

// With no terminal open the answer is unicode; ascii is chosen only for an open terminal that
// cannot show UTF-8.
TextForm screen_text_form() {
    return terminal_is_open() && !terminal_shows_utf8() ? TextForm::ascii : TextForm::unicode;
}

std::vector<TextCell> text_cells(std::string_view utf8, TextForm form) {
    std::vector<TextCell> out;
    out.reserve(utf8.size());
    auto put_text = [&](const std::string& text) {
        for (char c : text) out.push_back({uint8_t(c), 0});
    };
    std::string escape;
    size_t pos = 0;
    while (pos < utf8.size()) {
        // utf8_next moves pos on, so the start is kept to reach the raw bytes of this character.
        const size_t at = pos;
        const int32_t cp = utf8_next(utf8, &pos);
        escape.clear();
        // Here each byte stands for itself: the two bytes C3 A9 of an e-acute become two escapes,
        // and no cell carries a glyph.
        if (form == TextForm::ascii) {
            for (size_t i = at; i < pos; ++i) {
                const auto byte = uint8_t(utf8[i]);
                if (byte >= 0x20 && byte < 0x7F) {
                    out.push_back({byte, 0});
                } else {
                    escape.clear();
                    append_byte_escape(escape, byte);
                    put_text(escape);
                }
            }
            continue;
        }
        // A negative result marks bytes that did not decode; the first of them is escaped so it
        // stays visible.
        if (cp < 0) {
            append_byte_escape(escape, uint8_t(utf8[at]));
            put_text(escape);
            continue;
        }
        const auto code_point = char32_t(cp);
        // What shows as nothing, or cannot be drawn over a cell of its own, is spelled out.
        if (char_is_invisible(code_point) || glyph_width(code_point) == 0) {
            append_char_escape(escape, code_point);
            put_text(escape);
            continue;
        }
        // Only a byte that looks exactly like the character: a look-alike would make two
        // names look the same.
        const int byte = cp437_find(code_point);
        // Bytes below 0x20 and 0x7F are refused even if the page has a picture for them, so such
        // characters go on as glyphs.
        if (byte >= 0x20 && byte != 0x7F && cp437_to_unicode(uint8_t(byte)) == code_point) {
            out.push_back({uint8_t(byte), 0});
            continue;
        }
        // The cell byte is only a placeholder, seen where the glyph is not. U+4E2D is two columns
        // wide and gives {'?', 0x4E2D} and {'?', GLYPH_CONTINUATION}, keeping one entry per screen
        // column; TextScreen::row_text shows a wide glyph only with that second half directly
        // after it.
        out.push_back({'?', code_point});
        if (glyph_width(code_point) == 2) out.push_back({'?', GLYPH_CONTINUATION});
    }
    return out;
}

std::string text_cell_bytes(const std::vector<TextCell>& cells) {
    std::string out;
    out.reserve(cells.size());
    for (const TextCell& c : cells) out += char(c.byte);
    return out;
}
