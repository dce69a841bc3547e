// Host text made visible: every invisible character and every byte that is not UTF-8 is
// spelled out, so that names that differ never look the same in a message or a list.
#include "base/visible_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(VisibleText, LookalikeNamesShowTheirInvisibleCharactersAsEscapes) {
    struct Case {
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"report.txt", "report.txt"},
        {"report\xe2\x80\xae.txt", "report\\u202E.txt"},  // right-to-left override
        {"report\xe2\x80\x8b.txt", "report\\u200B.txt"},  // zero-width space
        {"report\xe2\x80\xa8.txt", "report\\u2028.txt"},  // line separator
        {"\xef\xbb\xbfreport.txt", "\\uFEFFreport.txt"},  // byte order mark
        {"report\xc2\x85.txt", "report\\u0085.txt"},      // next line (C1)
        {"report\xc2\xa0.txt", "report\\u00A0.txt"},      // no-break space
        {"soft\xc2\xadhyphen", "soft\\u00ADhyphen"},
        {"tag\xf3\xa0\x81\x81", "tag\\U000E0041"},  // a tag character
        {"new\nline\x1b[2J", "new\\x0Aline\\x1B[2J"},
        {"bad\xff.txt", "bad\\xFF.txt"},
        {"cut\xe2\x80", "cut\\xE2\\x80"},
        // Visible characters stay as they are, wide ones and accents too.
        {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac e\xcc\x81",
         "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac e\xcc\x81"},
    };
    std::set<std::string> shown;
    for (const Case& c : cases) {
        EXPECT_EQ(visible_text(c.text), c.shown) << c.text;
        shown.insert(visible_text(c.text));
    }
    EXPECT_EQ(shown.size(), std::size(cases));  // no two look alike
}

TEST(VisibleText, InvisibleCharactersAreTheControlFormatAndSeparatorOnes) {
    for (char32_t cp : {0x00u, 0x1Fu, 0x7Fu, 0x85u, 0x9Fu, 0x200Eu, 0x2066u, 0x2069u, 0x2060u,
                        0x3000u, 0x180Eu, 0xFE0Fu, 0xE0001u, 0x061Cu, 0x2029u})
        EXPECT_TRUE(char_is_invisible(cp)) << std::hex << unsigned(cp);
    for (char32_t cp : {0x20u, 0x41u, 0x7Eu, 0xA1u, 0xE9u, 0x301u, 0x65E5u, 0x1F600u, 0x2030u})
        EXPECT_FALSE(char_is_invisible(cp)) << std::hex << unsigned(cp);
}
