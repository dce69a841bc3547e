// 8.3 names, aliases, clashes, wildcard matching and packed dates.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_internal.h"
#include "dos/names83.h"

namespace {

// Checks host names on their way to 8.3 names, wildcard matches and packed dates. Single names go
// through this helper, which sees no neighbours, while assign names a whole directory at once and
// so brings out clashes. The date tests build on each other: dos_pack_datetime is held to words
// packed by hand, and then serves as the yardstick for dos_pack_time.
std::string plain(const char* host) {
    char out[DOS_NAME_SIZE];
    dos_plain_name(host, out);
    return out;
}

struct NameCase {
    const char* host;
    const char* expect;  // the kept name, or a regular expression for an alias
    // Chooses the check: false compares expect letter for letter, true takes it as a pattern and
    // also asks for a valid 8.3 name.
    bool alias;
};

TEST(DosNames, KeptOrAliased) {
    const NameCase cases[] = {
        {"README.TXT", "README.TXT", false},
        {"readme.txt", "README.TXT", false},
        {"Makefile", "MAKEFILE", false},
        {"x.c", "X.C", false},
        {"{a}~b$!#.@^_", "{A}~B$!#.@^_", false},
        {"12345678.123", "12345678.123", false},
        {"123456789.txt", "12~[0-9A-V]{5}\\.TXT", true},      // base too long
        {"longfilename.html", "LO~[0-9A-V]{5}\\.HTM", true},  // extension too long
        {"archive.tar.gz", "AR~[0-9A-V]{5}\\.GZ", true},      // two dots
        {".bashrc", "BA~[0-9A-V]{5}", true},                  // leading dot
        {".config.json", "CO~[0-9A-V]{5}\\.JSO", true},
        {"my file.doc", "MY~[0-9A-V]{5}\\.DOC", true},           // blank
        {"a+b.txt", "AB~[0-9A-V]{5}\\.TXT", true},               // character DOS refuses
        {"abc.", "AB~[0-9A-V]{5}", true},                        // empty extension
        {"\xc3\xa9t\xc3\xa9.txt", "T~[0-9A-V]{5}\\.TXT", true},  // bytes above 127
        {"...", "~[0-9A-V]{5}", true},
        {"a.b c", "A~[0-9A-V]{5}\\.BC", true},
    };
    for (const NameCase& c : cases) {
        std::string got = plain(c.host);
        if (!c.alias) {
            EXPECT_EQ(got, c.expect) << c.host;
            continue;
        }
        // regex_match has to cover the whole name, so the pattern fixes the length too: for
        // "longfilename.html" two letters, the tilde and five characters fill the eight of the
        // base, and "html" is cut to HTM.
        EXPECT_TRUE(std::regex_match(got, std::regex(c.expect))) << c.host << " -> " << got;
        EXPECT_TRUE(dos_name_valid83(got)) << got;
        EXPECT_NE(got[0], '.');
        EXPECT_EQ(got.find(' '), std::string::npos);
    }
}

TEST(DosNames, AliasIsAFunctionOfTheNameAndSeldomShared) {
    EXPECT_EQ(plain("Quarterly Report 2023.xlsx"), plain("Quarterly Report 2023.xlsx"));
    EXPECT_NE(plain("Quarterly Report 2023.xlsx"), plain("Quarterly Report 2024.xlsx"));
    // Both spellings give the same letters in upper case, so the aliases can differ only if the
    // host's own spelling goes into them.
    EXPECT_NE(plain("photo.jpeg"), plain("Photo.jpeg"));  // host names differ in case
    std::set<std::string> seen;
    const int n = 5000;
    for (int i = 0; i < n; ++i) {
        // The blanks and the four-letter extension force an alias on each name, and all start with
        // the same letters, so only the five characters after the tilde can keep them apart.
        std::string name = "holiday picture " + std::to_string(i) + ".jpeg";
        seen.insert(plain(name.c_str()));
    }
    // Five characters of 32 values give 2^25 = 33554432 aliases. 5000 names form about 12.5
    // million pairs, so an even spread expects about 0.4 clashes, and two lost names are
    // tolerated.
    EXPECT_GE(seen.size(), static_cast<size_t>(n - 2));  // 25 hash bits: clashes are rare
}

// Result i belongs to hosts[i]. The order of the hosts matters, because an earlier name wins a
// clash.
std::vector<std::string> assign(std::vector<std::string> hosts) {
    // The views point into hosts, which must therefore stay unchanged until dos_assign_names has
    // returned.
    std::vector<std::string_view> views(hosts.begin(), hosts.end());
    std::vector<char> buf(hosts.size() * DOS_NAME_SIZE);
    // The flat buffer is seen as rows of DOS_NAME_SIZE bytes, so the name of host i starts at byte
    // i * DOS_NAME_SIZE.
    auto* out = reinterpret_cast<char(*)[DOS_NAME_SIZE]>(buf.data());
    dos_assign_names(views.data(), views.size(), out);
    std::vector<std::string> names;
    for (size_t i = 0; i < hosts.size(); ++i) names.emplace_back(out[i]);
    return names;
}

TEST(DosNames, ClashesInOneDirectoryResolveDeterministically) {
    // Sorted host names; the upper-case spelling sorts first and keeps the name.
    std::vector<std::string> names = assign({"README.TXT", "ReadMe.txt", "readme.txt"});
    EXPECT_EQ(names[0], "README.TXT");
    EXPECT_NE(names[1], names[2]);
    EXPECT_TRUE(std::regex_match(names[1], std::regex("RE~[0-9A-V]{5}\\.TXT")));
    // A second run over the same list must give the same names, so nothing may carry over from the
    // first.
    EXPECT_EQ(names, assign({"README.TXT", "ReadMe.txt", "readme.txt"}));

    // Without the upper-case spelling the first in order keeps the name.
    names = assign({"ReadMe.txt", "readme.txt"});
    EXPECT_EQ(names[0], "README.TXT");
    char first_alias[DOS_NAME_SIZE];
    dos_make_alias("readme.txt", 0, first_alias);
    // The loser gets the alias made from its own host spelling, not a number counted up within the
    // directory.
    EXPECT_EQ(names[1], first_alias);

    // A host file literally named like another name's alias keeps it; the alias moves on.
    std::string alias = plain("longname.text");
    names = assign({alias, "longname.text"});
    EXPECT_EQ(names[0], alias);
    EXPECT_NE(names[1], alias);
    // The second choice keeps the form of an alias, with the same LO~ and TEX; only the five
    // characters move on.
    EXPECT_TRUE(std::regex_match(names[1], std::regex("LO~[0-9A-V]{5}\\.TEX")));
    EXPECT_EQ(names, assign({alias, "longname.text"}));
}

struct FcbCase {
    const char* pattern;
    const char* name;
    bool match;
};

TEST(DosNames, WildcardsMatchAsDosDoes) {
    const FcbCase cases[] = {
        {"*.*", "README.TXT", true},
        {"*.*", "MAKEFILE", true},
        {"*.*", ".", true},
        {"*.*", "..", true},
        {"*", "MAKEFILE", true},
        {"*", "README.TXT", false},
        {"*.TXT", "A.TXT", true},
        {"*.TXT", "A.DOC", false},
        {"a?.txt", "A.TXT", true},
        {"A?.TXT", "AB.TXT", true},
        {"A?.TXT", "ABC.TXT", false},
        {"R*E.TXT", "RX.TXT", true},  // '*' ends the part
        {"*.T*", "A.TXT", true},
        {"*.T*", "A.DOC", false},
        {"ABCDEFGHIJ.TXT", "ABCDEFGH.TXT", true},  // cut to 8 as DOS does
        {"?", "A", true},
        {"?", "AB", false},
        {"*.", "MAKEFILE", true},
        {"*.", "A.C", false},
        {"README.TXT", "README.TXT", true},
        {"README.TXT", "README.TX", false},
    };
    for (const FcbCase& c : cases) {
        // Eight bytes of base and three of extension, without dot or terminator, so neither array
        // may be used as a C string.
        char p[11], n[11];
        // A star fills the rest of its part with question marks, and a question mark also matches
        // the blank padding: "R*E.TXT" becomes R, seven question marks and TXT, which fits RX. A
        // lone "*" leaves the extension blank, so it finds MAKEFILE but not README.TXT.
        dos_fcb_from_pattern(c.pattern, p);
        dos_fcb_from_name(c.name, n);
        EXPECT_EQ(dos_fcb_match(p, n), c.match) << c.pattern << " vs " << c.name;
    }
}

TEST(DosNames, PackedDatesAreClamped) {
    // The date holds year - 1980, month and day in 7, 4 and 5 bits, the time hour, minute and half
    // the seconds in 5, 6 and 5: 57 seconds become 28. Seven bits end at 127, the year 2107. Out
    // of range the time is clamped along with the date, so 1979-12-31 23:59:59 gives 1980-01-01
    // with time 0.
    struct Case {
        int y, mo, d, h, mi, s;
        uint16_t date, time;
    } cases[] = {
        {2000, 6, 15, 12, 34, 57, (20 << 9) | (6 << 5) | 15, (12 << 11) | (34 << 5) | 28},
        {1980, 1, 1, 0, 0, 0, (1 << 5) | 1, 0},
        {1979, 12, 31, 23, 59, 59, (1 << 5) | 1, 0},
        {1970, 1, 1, 0, 0, 0, (1 << 5) | 1, 0},
        {2107, 12, 31, 23, 59, 59, (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
        {2108, 1, 1, 0, 0, 0, (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
        {2500, 7, 1, 0, 0, 0, (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
    };
    for (const Case& c : cases) {
        uint16_t date, time;
        dos_pack_datetime(c.y, c.mo, c.d, c.h, c.mi, c.s, &date, &time);
        EXPECT_EQ(date, c.date) << c.y;
        EXPECT_EQ(time, c.time) << c.y;
    }
}

// The layer converts modification times through cached zone offsets: it must agree with the
// C library across daylight-saving changes and far from the present.
TEST(DosNames, ModificationTimesFollowLocalTime) {
    // The rule is written out in full, so no zone database is needed. The layer is reset only
    // after tzset, since offsets cached under an earlier zone would disagree with localtime_r.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    dos_reset();
    std::vector<time_t> times;
    for (time_t base : {time_t{1585443600}, time_t{1603587600}}) {  // 2020's two changes
        // Both bases are 01:00 UTC on the day of the change. Steps of 433 seconds do not divide
        // the hour, so the samples on either side fall on varying minutes and seconds.
        for (time_t t = base - 4 * 3600; t < base + 4 * 3600; t += 7 * 60 + 13) times.push_back(t);
    }
    // These are the start of 1970, 1980 and 2108 in UTC and a moment in 2023: both clamped ends,
    // the lower edge and an ordinary time.
    for (time_t t : {time_t{0}, time_t{315532800}, time_t{4354819200LL}, time_t{1700000000}}) {
        times.push_back(t);
    }
    for (time_t t : times) {
        struct tm tm;
        localtime_r(&t, &tm);
        uint16_t want_date, want_time, date, time;
        // struct tm counts years from 1900 and months from 0; dos_pack_datetime takes the full
        // year and months from 1.
        dos_pack_datetime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                          tm.tm_sec, &want_date, &want_time);
        dos_pack_time(t, &date, &time);
        EXPECT_EQ(date, want_date) << t;
        EXPECT_EQ(time, want_time) << t;
    }
}

}  // namespace
