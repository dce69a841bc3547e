// Count formats: thousands separators on 16-, 32- and 64-bit values, and figures that
// must be shortened to fit a field.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "shell/screen.h"

namespace {

struct CommaCase {
    uint64_t value;
    const char* text;
};

TEST(Formats, LongCommasGroupsEveryThreeDigits) {
    const CommaCase cases[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1,000"},
        {1001, "1,001"},
        {65535, "65,535"},
        {999999, "999,999"},
        {1000000, "1,000,000"},
        {1000000000, "1,000,000,000"},
        {4294967295u, "4,294,967,295"},
        {4294967296ull, "4,294,967,296"},  // past 32 bits: not wrapped to 0
        {1000000000000ull, "1,000,000,000,000"},
        {UINT64_MAX, "18,446,744,073,709,551,615"},
    };
    for (const CommaCase& c : cases) EXPECT_STREQ(format_long_commas(c.value), c.text) << c.value;
}

TEST(Formats, WordCommasShowsTheTrueCount) {
    EXPECT_STREQ(format_word_commas(0), "0");
    EXPECT_STREQ(format_word_commas(999), "999");
    EXPECT_STREQ(format_word_commas(1000), "1,000");
    EXPECT_STREQ(format_word_commas(65535), "65,535");
    // More directories than a 16-bit count holds are shown as they are, not wrapped.
    EXPECT_STREQ(format_word_commas(65536), "65,536");
    EXPECT_STREQ(format_word_commas(4294967295u), "4,294,967,295");
}

TEST(Formats, EachRoutineHasItsOwnBuffer) {
    const char* a = format_long_commas(1000);
    const char* b = format_word_commas(2000);
    const char* c = format_fit(3000, 13);
    EXPECT_STREQ(a, "1,000");
    EXPECT_STREQ(b, "2,000");
    EXPECT_STREQ(c, "3,000");
    format_long_commas(5);
    EXPECT_STREQ(a, "5");  // the next call of the same routine overwrites it
}

struct FitCase {
    uint64_t value;
    int width;
    const char* text;
};

TEST(Formats, FitKeepsFiguresThatFitAndShortensTheOthersTruthfully) {
    // Decimal units, as the disk choosers count megabytes.
    const uint64_t GB = 1000000000, TB = GB * 1000;
    const FitCase cases[] = {
        {9999999999ull, 13, "9,999,999,999"},  // exactly 13 characters: unchanged
        {10000000000ull, 13, "10,000.0 MB"},   // 14 characters: shortened
        {12345 * GB + GB / 2, 13, "12,345.5 GB"},
        {12345 * GB + GB - 1, 13, "12,345.9 GB"},  // the decimal is cut, never rounded up
        {500 * GB - 1, 13, "499,999.9 MB"},        // so this stays under 500 GB
        {16 * TB, 13, "16,000.0 GB"},
        {UINT64_MAX, 13, "18,446.7 PB"},
        {UINT64_MAX, 6, "18 EB"},  // no room for a decimal in any unit
        {4294967295u, 13, "4,294,967,295"},
    };
    for (const FitCase& c : cases) {
        std::string text = format_fit(c.value, c.width);
        EXPECT_EQ(text, c.text) << c.value;
        EXPECT_LE(text.size(), size_t(c.width)) << c.value;
    }
}

}  // namespace
