// Code page 437 table, UTF-8 conversion and building screen images from art.
#include "winlib/screen_image.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "winlib/cp437.h"

namespace {

// Checks the path from text to screen cells: the code page table between bytes and Unicode, the
// UTF-8 conversion that goes through it, and the builders that turn art, frames and text into
// images. A cell holds the character in its low byte and the attribute in its high byte, and cells
// are stored row by row. The tests share no state; each builds its own images. Bad input is
// expected to give -1 or an empty image.
TEST(Cp437Test, EveryByteHasItsOwnGlyphAndRoundTrips) {
    std::set<char32_t> glyphs;
    for (int b = 1; b < 256; ++b) {
        char32_t cp = cp437_to_unicode(uint8_t(b));
        EXPECT_TRUE(glyphs.insert(cp).second) << "glyph used twice, byte " << b;
        EXPECT_EQ(cp437_find(cp), b) << "byte " << b;
    }
    EXPECT_EQ(cp437_to_unicode(0x00), U' ');  // NUL cells show as blanks
    EXPECT_EQ(cp437_find(0), 0);
    EXPECT_EQ(cp437_find(0x1B), 0x1B);  // control code points are their own bytes
}

TEST(Cp437Test, KnownGlyphs) {
    // Two code points may lead to one byte: ß and β both give 0xE1. Characters outside the code
    // page give -1 from cp437_find, while cp437_from_unicode puts '?' in their place.
    const std::pair<char32_t, int> cases[] = {
        {U'─', 0xC4}, {U'│', 0xB3}, {U'┌', 0xDA}, {U'┘', 0xD9}, {U'═', 0xCD},      {U'║', 0xBA},
        {U'╔', 0xC9}, {U'╝', 0xBC}, {U'╟', 0xC7}, {U'╢', 0xB6}, {U'╤', 0xD1},      {U'╧', 0xCF},
        {U'░', 0xB0}, {U'▒', 0xB1}, {U'▓', 0xB2}, {U'█', 0xDB}, {U'▀', 0xDF},      {U'▄', 0xDC},
        {U'■', 0xFE}, {U'·', 0xFA}, {U'↑', 0x18}, {U'↓', 0x19}, {U'→', 0x1A},      {U'←', 0x1B},
        {U'⌂', 0x7F}, {U'é', 0x82}, {U'ß', 0xE1}, {U'β', 0xE1}, {U'\u00A0', 0xFF}, {U'€', -1},
        {U'✓', -1},   {U'😀', -1},
    };
    // The cast prints the code point as a number in a failure message.
    for (const auto& [cp, byte] : cases) EXPECT_EQ(cp437_find(cp), byte) << uint32_t(cp);
    EXPECT_EQ(cp437_from_unicode(U'€'), '?');
}

TEST(Cp437Test, Utf8Conversion) {
    std::string bytes;
    EXPECT_EQ(cp437_decode_utf8("┌─┐ A·", &bytes), 0);
    EXPECT_EQ(bytes, "\xDA\xC4\xBF A\xFA");
    EXPECT_EQ(cp437_to_utf8(bytes), "┌─┐ A·");
    // The length is passed because the string constructor would otherwise stop at the zero byte.
    EXPECT_EQ(cp437_to_utf8(std::string("a\0b", 3)), "a b");

    // In order: a sequence cut short, an overlong form after a good character, a surrogate, a
    // continuation byte with no lead, and a valid character that the code page lacks.
    const char* bad[] = {"\xC3", "x\xC0\xAF", "\xED\xA0\x80", "\x80", "€"};
    for (const char* text : bad) {
        EXPECT_EQ(cp437_decode_utf8(text, &bytes), -1) << text;
        // A failed conversion still fills the output, with '?' for what could not be converted.
        EXPECT_NE(bytes.find('?'), std::string::npos);
    }
}

TEST(ScreenImageTest, ArtWithColourLettersGivesTheseCells) {
    ScreenImage img = screen_image_from_art(
        {
            "╔═ Hi ═╗",
            "║ ↑↓ ░ ║",
            "╚══════╝",
        },
        {
            "ffttttff",
            "fiiiiiif",
            "ffffffff",
        },
        {{'f', 0x47}, {'t', 0x4E}, {'i', 0x0F}});
    // Width counts characters, not UTF-8 bytes, so the colour rows need one letter for each glyph.
    ASSERT_EQ(img.width, 8);
    ASSERT_EQ(img.height, 3);
    // The first cell joins 0x47 from the letter f with 0xC9 for the corner. The blanks around "Hi"
    // carry the letter t, so they are 0x4E20.
    const std::vector<uint16_t> expected = {
        0x47C9, 0x47CD, 0x4E20, 0x4E48, 0x4E69, 0x4E20, 0x47CD, 0x47BB,  //
        0x47BA, 0x0F20, 0x0F18, 0x0F19, 0x0F20, 0x0FB0, 0x0F20, 0x47BA,  //
        0x47C8, 0x47CD, 0x47CD, 0x47CD, 0x47CD, 0x47CD, 0x47CD, 0x47BC,
    };
    EXPECT_EQ(img.cells, expected);
    EXPECT_EQ(screen_image_row_text(img, 1), "║ ↑↓ ░ ║");
}

TEST(ScreenImageTest, OneAttributeArtAndRegionOverrides) {
    ScreenImage img = screen_image_from_art({"Help  Setup", "           "}, 0x70);
    ASSERT_EQ(img.width, 11);
    EXPECT_EQ(screen_image_paint(img, 0, 0, 1, 1, 0x74), 0);
    EXPECT_EQ(screen_image_paint(img, 6, 0, 1, 1, 0x74), 0);
    // Starts at row 1 and is cut to the image, so it recolours cells 11 to 21, the whole second
    // row.
    EXPECT_EQ(screen_image_paint(img, 0, 1, 99, 99, 0x1F), 0);  // clipped
    EXPECT_EQ(screen_image_paint(img, 11, 0, 1, 1, 0x1F), -1);  // misses the image
    EXPECT_EQ(img.cells[0], screen_cell('H', 0x74));
    EXPECT_EQ(img.cells[1], screen_cell('e', 0x70));
    EXPECT_EQ(img.cells[6], screen_cell('S', 0x74));
    EXPECT_EQ(img.cells[11], screen_cell(' ', 0x1F));
    EXPECT_EQ(img.cells[21], screen_cell(' ', 0x1F));

    // Replaces cells 12 to 14; cell 15 right after them must keep its earlier colour.
    EXPECT_EQ(screen_image_fill(img, 1, 1, 3, 1, 0x00, 0x5E), 0);
    EXPECT_EQ(img.cells[12], screen_cell(0x00, 0x5E));
    EXPECT_EQ(img.cells[15], screen_cell(' ', 0x1F));
}

TEST(ScreenImageTest, BadArtGivesAnEmptyImage) {
    const ScreenImage bad[] = {
        screen_image_from_art({"abc", "ab"}, 0x07),                     // ragged rows
        screen_image_from_art({"a€c"}, 0x07),                           // no such character
        screen_image_from_art({"abc"}, {"xx"}, {{'x', 0x07}}),          // colour row too short
        screen_image_from_art({"abc"}, {"xxy"}, {{'x', 0x07}}),         // letter not in the legend
        screen_image_from_art({"abc", "abc"}, {"xxx"}, {{'x', 0x07}}),  // a colour row missing
        screen_image_from_art({}, 0x07),
    };
    // One bad row or letter empties the whole image, so a caller can test the width alone.
    for (const ScreenImage& img : bad) {
        EXPECT_EQ(img.width, 0);
        EXPECT_EQ(img.height, 0);
        EXPECT_TRUE(img.cells.empty());
    }
}

TEST(ScreenImageTest, FramesInEveryStyle) {
    struct Case {
        FrameStyle style;
        std::vector<std::string> rows;
    } cases[] = {
        {FRAME_SINGLE, {"┌─ Ab ─┐", "│      │", "└──────┘"}},
        {FRAME_DOUBLE, {"╔═ Ab ═╗", "║      ║", "╚══════╝"}},
        {FRAME_DOUBLE_SIDES, {"╓─ Ab ─╖", "║      ║", "╙──────╜"}},
        {FRAME_DOUBLE_TOPS, {"╒═ Ab ═╕", "│      │", "╘══════╛"}},
    };
    for (const Case& c : cases) {
        // The title takes four of the six cells between the corners, leaving one border cell on
        // each side.
        ScreenImage img = screen_image_frame(8, 3, c.style, 0x5E, 0x5F, " Ab ");
        ASSERT_EQ(img.width, 8);
        ASSERT_EQ(img.height, 3);
        for (int r = 0; r < 3; ++r) EXPECT_EQ(screen_image_row_text(img, r), c.rows[size_t(r)]);
        EXPECT_EQ(screen_image_attr(img, 3, 0), 0x5E);  // the title takes the frame colour
        EXPECT_EQ(screen_image_attr(img, 0, 1), 0x5E);
        EXPECT_EQ(screen_image_attr(img, 1, 1), 0x5F);
    }
    // The catalog's status window title sits in the middle of its top border.
    ScreenImage stats = screen_image_frame(27, 6, FRAME_SINGLE, 0x5E, 0x5E, " Scan Stats ");
    // The title fills 12 of the 25 inner cells. Of the 13 left over, 6 go to the left and 7 to the
    // right, so an odd cell ends up on the right.
    EXPECT_EQ(screen_image_row_text(stats, 0), "┌────── Scan Stats ───────┐");
    // A title wider than the box leaves the plain border.
    ScreenImage tiny = screen_image_frame(4, 2, FRAME_SINGLE, 0x07, 0x07, "too long");
    EXPECT_EQ(screen_image_row_text(tiny, 0), "┌──┐");
    // A frame needs two columns for its corners, so width 1 gives an empty image.
    EXPECT_EQ(screen_image_frame(1, 5, FRAME_SINGLE, 0x07, 0x07).width, 0);
}

TEST(ScreenImageTest, TextAndDividers) {
    ScreenImage img = screen_image_frame(12, 5, FRAME_DOUBLE_SIDES, 0x70, 0x70);
    EXPECT_EQ(screen_image_text(img, 2, 1, "Yes", 0x74), 0);
    EXPECT_EQ(screen_image_text(img, 2, 3, "<↑↓>"), 0);
    // Three characters from column 10 would need column 12, but the last one is 11. The row text
    // below shows that not even the part that fits was written.
    EXPECT_EQ(screen_image_text(img, 10, 1, "xyz"), -1);  // does not fit: nothing written
    EXPECT_EQ(screen_image_text(img, 1, 1, "€"), -1);
    // Row 4 is the bottom border: six characters in ten inner cells leave two border cells on each
    // side.
    EXPECT_EQ(screen_image_centre_text(img, 4, "[ Ok ]"), 0);
    EXPECT_EQ(screen_image_divider(img, 2, FRAME_DOUBLE_SIDES), 0);
    // The top border can't be turned into a divider, as there is no side border to join there.
    EXPECT_EQ(screen_image_divider(img, 0, FRAME_DOUBLE_SIDES), -1);
    EXPECT_EQ(screen_image_row_text(img, 1), "║ Yes      ║");
    EXPECT_EQ(screen_image_row_text(img, 2), "╟──────────╢");
    EXPECT_EQ(screen_image_row_text(img, 3), "║ <↑↓>     ║");
    EXPECT_EQ(screen_image_row_text(img, 4), "╙──[ Ok ]──╜");
    EXPECT_EQ(screen_image_attr(img, 2, 1), 0x74);
    // Column 5 is the first one after "Yes", so the text colour must end before it.
    EXPECT_EQ(screen_image_attr(img, 5, 1), 0x70);
    EXPECT_EQ(screen_image_char(img, 3, 3), 0x18);
    EXPECT_EQ(screen_image_char(img, 12, 0), 0);  // outside reads as 0
}

}  // namespace
