// The scan mask: parsing into patterns, matching names, applying a mask.
#include "scan/mask.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct ParseCase {
    const char* mask;
    int result;
    const char* name;  // expected patterns when result is not 0
    const char* ext;
};

TEST(MaskParse, Table) {
    const ParseCase cases[] = {
        {"*.*", 2, "????????", "???"},
        {"*", 2, "????????", "???"},
        {"????????.???", 2, "????????", "???"},
        {"*.EXE", 1, "????????", "EXE"},
        {"AB", 1, "AB", "???"},
        {"A*B.C", 1, "A???????", "C"},
        {".EXE", 1, "????????", "EXE"},
        {"*.", 1, "????????", ""},
        {"VERYLONGNAME.TXT", 1, "VERYLONG", "TXT"},
        {"X.LONGEXT", 1, "X", "LON"},
        {"A.B*", 1, "A", "B??"},
        {"~$#!.{}@", 1, "~$#!", "{}@"},
        {"", 0, nullptr, nullptr},
        {"A.B.C", 0, nullptr, nullptr},  // the extension part "B.C" holds a dot
        {"A:B", 0, nullptr, nullptr},
        {"ab", 0, nullptr, nullptr},  // lower case is not a mask character
        {"A B", 0, nullptr, nullptr},
        {"*.E\\X", 0, nullptr, nullptr},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.mask);
        // Both buffers start with known text so that a rejected mask can be shown to leave them
        // alone.
        char name[9] = "unset..";
        char ext[4] = "un";
        EXPECT_EQ(mask_parse(c.mask, name, ext), c.result);
        if (c.result == 0) {
            EXPECT_STREQ(name, "unset..");  // outputs untouched
            EXPECT_STREQ(ext, "un");
        } else {
            EXPECT_STREQ(name, c.name);
            EXPECT_STREQ(ext, c.ext);
        }
    }
}

struct MatchCase {
    const char* name;
    const char* name_pattern;
    const char* ext_pattern;
    int result;
};

TEST(MaskMatch, Table) {
    const MatchCase cases[] = {
        {"README.TXT", "README??", "T??", 1},
        {"README.TXT", "READ????", "???", 1},
        {"README.TXT", "READ", "???", 0},
        {"AB", "AB??????", "???", 1},
        {"ABC", "AB??????", "???", 1},
        {"ABCDEFGH", "AB??????", "???", 1},
        {"A", "AB??????", "???", 0},
        {"AB.X", "AB", "???", 1},
        {"ABC", "AB", "???", 0},
        {"PROG.EXE", "????????", "EXE", 1},
        {"PROG.COM", "????????", "EXE", 0},
        {"PROG", "????????", "EXE", 0},
        {"PROG", "????????", "", 1},
        {"PROG.C", "????????", "", 0},
        {"FILE.TXT", "????????", "   ", 0},  // a blank pattern matches no name on disk
        {"FILE", "????????", "   ", 0},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.name_pattern + "." + c.ext_pattern);
        EXPECT_EQ(mask_match(c.name, c.name_pattern, c.ext_pattern), c.result);
    }
}

TEST(MaskMatch, ParsedMasksAgainstNames) {
    // Round trip: what a user types against names as the directory search gives them.
    struct Case {
        const char* mask;
        const char* name;
        int result;
    } cases[] = {
        {"*.EXE", "ZEP.EXE", 1}, {"*.EXE", "ZEP.EX", 0},   {"A*B.C", "AXYZ.C", 1},
        {"A*B.C", "B.C", 0},     {"AB", "AB.DOC", 1},      {"AB", "ABC.DOC", 0},
        {"*.", "MAKEFILE", 1},   {"*.", "MAKE.BAT", 0},    {"?.*", "X.Y", 1},
        {"?.*", "AB", 0},        {"TEST?.*", "TEST.C", 1}, {"TEST?.*", "TEST12.C", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " ~ " + c.name);
        char name[9];
        char ext[4];
        // This must be an ASSERT: a rejected mask writes neither buffer, and the match below would
        // read them uninitialised.
        ASSERT_NE(mask_parse(c.mask, name, ext), 0);
        EXPECT_EQ(mask_match(c.name, name, ext), c.result);
    }
}

TEST(MaskChars, SetsAndOrder) {
    EXPECT_EQ(std::strlen(MASK_CHARS), 53u);
    EXPECT_EQ(std::strlen(MASK_FIELD_CHARS), 57u);
    // The field accepts four characters more than the mask set, hence 53 + 4 = 57.
    EXPECT_EQ(std::string(MASK_FIELD_CHARS), std::string(MASK_CHARS) + ".*\\:");
    EXPECT_EQ(std::string(MASK_CHARS).substr(0, 9), "!#$%&'()-");
    EXPECT_EQ(MASK_CHARS[52], '?');
    for (const char* p = MASK_CHARS; *p; p++) {
        EXPECT_FALSE(*p >= 'a' && *p <= 'z');
        // Searching only behind the current character compares each pair once; at the last
        // character the search starts on the terminator and finds nothing.
        EXPECT_EQ(std::strchr(p + 1, *p), nullptr) << "repeated " << *p;
    }
}

// The applied mask is global state, so it is reset before and after each test to keep one test's
// mask out of the next.
class MaskApply : public ::testing::Test {
   protected:
    void SetUp() override { mask_reset(); }
    void TearDown() override { mask_reset(); }
};

TEST_F(MaskApply, StartValues) {
    EXPECT_STREQ(mask_text, "*.*");
    EXPECT_STREQ(mask_name_pattern, "????????");
    EXPECT_STREQ(mask_ext_pattern, "???");
    EXPECT_EQ(mask_matches_all, 1);
}

TEST_F(MaskApply, ResultsSetTextPatternsAndFlag) {
    char n[9], e[4];
    // mask_apply is handed only the text and the result code; the two local buffers just give
    // mask_parse somewhere to write.
    mask_apply("*.EXE", mask_parse("*.EXE", n, e));
    EXPECT_STREQ(mask_text, "*.EXE");
    EXPECT_STREQ(mask_ext_pattern, "EXE");
    EXPECT_EQ(mask_matches_all, 0);

    mask_apply("*", mask_parse("*", n, e));
    // The text stays as typed and is not rewritten to "*.*", although the result of 2 sets the
    // flag.
    EXPECT_STREQ(mask_text, "*");
    EXPECT_EQ(mask_matches_all, 1);

    mask_apply("A:B", mask_parse("A:B", n, e));  // invalid: nothing changes
    EXPECT_STREQ(mask_text, "*");
    EXPECT_EQ(mask_matches_all, 1);
}

TEST_F(MaskApply, TwelveCharactersFitLongerShownAsPatterns) {
    char n[9], e[4];
    mask_apply("ABCDEFGH.TXT", mask_parse("ABCDEFGH.TXT", n, e));
    // 8 + 1 + 3 = 12 characters, the longest text kept as typed.
    EXPECT_STREQ(mask_text, "ABCDEFGH.TXT");
    // 16 characters do not fit the 12 of the field; only VERYLONG.TXT counts anyway.
    mask_apply("VERYLONGNAME.TXT", mask_parse("VERYLONGNAME.TXT", n, e));
    EXPECT_STREQ(mask_text, "VERYLONG.TXT");
    EXPECT_STREQ(mask_name_pattern, "VERYLONG");
}

// A host name's double extension in the short form the archive masks see.
TEST(MaskDoubleExtension, ShortFormOfTwoExtensions) {
    // The short form takes the name up to its first dot, cut to 8 characters, then T and the first
    // two letters of the last extension, all in upper case: "Photos 2019.tar.bz2" gives "PHOTOS 2"
    // and "TBZ". An empty name or extension, or a middle part such as "long" or "t-r", gives no
    // short form.
    struct Case {
        const char* host;
        const char* short_form;  // nullptr: no double extension
    } cases[] = {
        {"backup.tar.gz", "BACKUP.TGZ"},
        {"Photos 2019.tar.bz2", "PHOTOS 2.TBZ"},
        {"x.tar.xz", "X.TXZ"},
        {"a.b.c.tar.gz", "A.TGZ"},
        {"notes.gz", nullptr},
        {".tar.gz", nullptr},
        {"x..gz", nullptr},
        {"x.tar.", nullptr},
        {"x.long.gz", nullptr},
        {"x.t-r.gz", nullptr},
    };
    for (const Case& c : cases) {
        // 13 bytes hold 8 + 1 + 3 characters and the terminator.
        char out[13] = "unchanged";
        int r = mask_double_extension(c.host, out);
        EXPECT_EQ(r, c.short_form != nullptr ? 1 : 0) << c.host;
        if (c.short_form != nullptr) {
            EXPECT_STREQ(out, c.short_form) << c.host;
        }
    }
}

}  // namespace
