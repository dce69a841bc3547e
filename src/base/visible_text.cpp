// Host text made visible: UTF-8 decoding, the invisible characters and their escapes.
#include "base/visible_text.h"

#include <cstdio>
#include <iterator>

namespace {

// Turns text into a form where invisible characters and malformed bytes show as escapes. The text
// is walked with a decoder that advances a caller-held position, each decoded code point is looked
// up in a sorted range table, and the result is either an escape or the original bytes. A negative
// decode result stands for one bad byte, so the walk resumes right after it.
struct Range {
    char32_t first;
    char32_t last;
};

// Controls, format characters (Cf), separators other than U+0020 (Zs, Zl, Zp) and the
// default-ignorable code points, sorted.
constexpr Range INVISIBLE[] = {
    {0x0000, 0x001F},   {0x007F, 0x00A0},   {0x00AD, 0x00AD},   {0x034F, 0x034F},
    {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x115F, 0x1160},   {0x1680, 0x1680},
    {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x2000, 0x200F},   {0x2028, 0x202F},
    {0x205F, 0x206F},   {0x3000, 0x3000},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},
    {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
    {0xE0000, 0xE0FFF},
};

}  // namespace

int32_t utf8_next(std::string_view text, size_t* pos) {
    size_t i = *pos;
    // At the end the result is -1 too, but *pos stays put, so a loop has to test the position
    // itself or it would never finish.
    if (i >= text.size()) return -1;
    uint8_t lead = uint8_t(text[i]);
    int extra;
    char32_t cp;
    if (lead < 0x80) {
        *pos = i + 1;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07;
    } else {
        *pos = i + 1;
        return -1;
    }
    // The lead byte counts as well: a three-byte form (extra 2) with 2 bytes left is cut short.
    if (text.size() - i <= size_t(extra)) {
        *pos = i + 1;
        return -1;
    }
    for (int k = 1; k <= extra; ++k) {
        uint8_t c = uint8_t(text[i + k]);
        // Only the lead is skipped, so the byte that broke the sequence is decoded afresh: C3 41
        // gives -1, then 'A'.
        if ((c & 0xC0) != 0x80) {
            *pos = i + 1;
            return -1;
        }
        // Each step adds six bits: E2 80 8B goes 0x2, 0x80, 0x200B.
        cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not valid UTF-8.
    static constexpr char32_t MIN_FOR_LENGTH[] = {0, 0x80, 0x800, 0x10000};
    if (cp < MIN_FOR_LENGTH[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        *pos = i + 1;
        return -1;
    }
    *pos = i + 1 + extra;
    return int32_t(cp);
}

bool char_is_invisible(char32_t code_point) {
    // A binary search over the sorted ranges.
    size_t low = 0, high = std::size(INVISIBLE);
    while (low < high) {
        const size_t mid = (low + high) / 2;
        // Finds the first range ending at or after the code point, which needs the table sorted
        // and free of overlaps.
        if (INVISIBLE[mid].last < code_point) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    // low equals the table size for code points past the last range, so the bound is tested before
    // the entry is read.
    return low < std::size(INVISIBLE) && INVISIBLE[low].first <= code_point;
}

void append_byte_escape(std::string& out, uint8_t byte) {
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02X", unsigned(byte));
    out += text;
}

void append_char_escape(std::string& out, char32_t code_point) {
    if (code_point < 0x20 || code_point == 0x7F) {
        append_byte_escape(out, uint8_t(code_point));
        return;
    }
    char text[16];
    if (code_point <= 0xFFFF) {
        std::snprintf(text, sizeof text, "\\u%04X", unsigned(code_point));
    } else {
        std::snprintf(text, sizeof text, "\\U%08X", unsigned(code_point));
    }
    out += text;
}

std::string visible_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t at = pos;
        const int32_t cp = utf8_next(text, &pos);
        if (cp < 0) {
            append_byte_escape(out, uint8_t(text[at]));
        } else if (char_is_invisible(char32_t(cp))) {
            append_char_escape(out, char32_t(cp));
        } else {
            out.append(text.substr(at, pos - at));
        }
    }
    return out;
}
