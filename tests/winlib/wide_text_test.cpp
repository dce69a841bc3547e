// Host text as screen cells: wide characters in two cells, escapes for bytes that are not
// UTF-8, and the glyphs the screen keeps over its cells.
#include "winlib/wide_text.h"

#include <gtest/gtest.h>

#include "winlib/video.h"

TEST(TextCells, WideCharactersTakeTwoCellsInvisibleOnesAndBadBytesAreEscaped) {
    constexpr TextForm U = TextForm::unicode;
    constexpr TextForm A = TextForm::ascii;
    struct Case {
        std::string text;
        TextForm form;
        std::string bytes;
        size_t glyphs;  // cells with a glyph over them
    };
    const Case cases[] = {
        {"caf\xc3\xa9.txt", U, "caf\x82.txt", 0},  // é is 82h
        {"\xe6\x97\xa5\xe6\x9c\xac.jpg", U, "????.jpg", 4},
        {"\xe2\x82\xac", U, "?", 1},  // the euro sign: one cell
        {"bad\xff.txt", U, "bad\\xFF.txt", 0},
        {"tab\there", U, "tab\\x09here", 0},
        // Nothing is dropped: invisible characters and marks without a cell are spelled out.
        {"report\xe2\x80\xae.txt", U, "report\\u202E.txt", 0},
        {"report\xe2\x80\x8b.txt", U, "report\\u200B.txt", 0},
        {"report\xe2\x80\xa8.txt", U, "report\\u2028.txt", 0},
        {"\xef\xbb\xbfreport.txt", U, "\\uFEFFreport.txt", 0},
        {"report\xc2\x85.txt", U, "report\\u0085.txt", 0},
        {"a\xc2\xa0"
         "b",
         U, "a\\u00A0b", 0},  // not the blank byte FFh
        {"e\xcc\x81", U, "e\\u0301", 0},
        // A character code page 437 only has a look-alike of (beta for sharp s) is a glyph.
        {"\xce\xb2", U, "?", 1},
        // A terminal that shows no UTF-8: every byte beyond ASCII as it is stored.
        {"caf\xc3\xa9", A, "caf\\xC3\\xA9", 0},
        {"\xe6\x97\xa5.jpg", A, "\\xE6\\x97\\xA5.jpg", 0},
        {"bad\xff\t", A, "bad\\xFF\\x09", 0},
        {"report\xe2\x80\xae.txt", A, "report\\xE2\\x80\\xAE.txt", 0},
    };
    for (const Case& c : cases) {
        std::vector<TextCell> cells = text_cells(c.text, c.form);
        EXPECT_EQ(text_cell_bytes(cells), c.bytes) << c.text;
        size_t glyphs = 0;
        for (const TextCell& cell : cells) glyphs += cell.glyph != 0 ? 1 : 0;
        EXPECT_EQ(glyphs, c.glyphs) << c.text;
    }
    std::vector<TextCell> cjk = text_cells("\xe6\x97\xa5", TextForm::unicode);
    ASSERT_EQ(cjk.size(), 2u);
    EXPECT_EQ(cjk[0].glyph, U'\u65E5');
    EXPECT_EQ(cjk[1].glyph, GLYPH_CONTINUATION);
    EXPECT_EQ(glyph_width(U'\u65E5'), 2);
    EXPECT_EQ(glyph_width(U'a'), 1);
    EXPECT_EQ(glyph_width(U'\u0301'), 0);
}

// A glyph shows while its cell keeps the value it had; writing the cell drops it, and the
// second half of a wide character goes with the first.
TEST(ScreenGlyphs, HoldWhileTheirCellsKeepTheirValue) {
    video_reset();
    uint16_t cells[2] = {0x073F, 0x073F};  // "??"
    video_put_rect(1, 1, 2, 1, cells);
    video_put_glyph(0, 0, U'\u65E5');
    video_put_glyph(1, 0, GLYPH_CONTINUATION);
    EXPECT_EQ(video_screen().row_text(0).substr(0, 3), "\xe6\x97\xa5");
    EXPECT_EQ(video_screen().glyph(1, 0), GLYPH_CONTINUATION);
    uint16_t other = 0x0741;  // 'A' over the first half
    video_put_rect(1, 1, 1, 1, &other);
    EXPECT_EQ(video_screen().glyph(0, 0), 0u);
    EXPECT_EQ(video_screen().glyph(1, 0), 0u);
    EXPECT_EQ(video_screen().row_text(0).substr(0, 2), "A?");
    video_reset();
}
