// Listings with lines that name no member ZEP can take: each is reported as unreadable, so
// nothing goes missing without a count, and the good lines around it still list.
#include "archive/listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/engine_fixture.h"

namespace {

// Runs the listing reader over a whole listing text per case and checks which members it reports
// as good and how many lines it reports as unreadable. Each case's text is written to a file on
// drive D and reopened by its DOS path, and the handle goes to listing_read together with a
// callback and a Seen. The callback fills the Seen while the reader runs, and the test compares it
// with the case's expectations once the handle is closed.
struct Seen {
    std::vector<std::string> members;
    int unreadable = 0;
};

void note(const ListedMember& m, void* context) {
    auto* seen = static_cast<Seen*>(context);
    // Tested before the directory flag, so an unreadable entry counts whatever else is set on it.
    // A readable directory lands in neither tally.
    if (m.unreadable) {
        seen->unreadable++;
    } else if (!m.directory) {
        seen->members.emplace_back(m.name);
    }
}

struct Case {
    // Becomes the gtest name suffix, so it must be unique and hold only letters and digits.
    const char* what;
    const char* listing;
    std::vector<std::string> members;
    int unreadable;
};

class ListingLines : public EngineTest, public ::testing::WithParamInterface<Case> {};

TEST_P(ListingLines, MemberLinesThatCannotBeReadAreCounted) {
    const Case& c = GetParam();
    select_drives("D");
    write_file('D', "LIST.TXT", c.listing);
    const DosHandle h = dos_open("D:\\LIST.TXT", DOS_OPEN_READ);
    ASSERT_GE(h, 0);
    Seen seen;
    // Bad lines must not make the whole listing count as unrecognised.
    EXPECT_NE(listing_read(h, note, &seen), LISTING_NONE);
    (void)dos_close(h);
    // Vector equality also checks order and duplicates, not just presence.
    EXPECT_EQ(seen.members, c.members);
    EXPECT_EQ(seen.unreadable, c.unreadable);
}

// In the unzip case 18446744073709551616 is 2^64, one more than a uint64_t holds; with the
// negative size and month 13 that makes 3 unreadable. An empty Modified in the 7z case is no
// error: undated.txt still lists, leaving 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListingLines,
    ::testing::Values(Case{"UnzipSizesAndDates",
                           "Archive:  x.zip\n"
                           "  Length      Date    Time    Name\n"
                           "---------  ---------- -----   ----\n"
                           "        6  2026-12-24 06:00   good.txt\n"
                           "18446744073709551616  2026-12-24 06:00   huge.txt\n"
                           "       -5  2026-12-24 06:00   negative.txt\n"
                           "        6  2026-13-45 06:00   baddate.txt\n"
                           "---------                     -------\n"
                           "        6                     4 files\n",
                           {"good.txt"},
                           3},
                      Case{"TarSizesAndDates",
                           "-rw-r--r-- me/me         6 2026-12-24 06:00 ./good.txt\n"
                           "-rw-r--r-- me/me        -5 2026-12-24 06:00 ./negative.txt\n"
                           "-rw-r--r-- me/me 123456789012345678901 2026-12-24 06:00 ./huge.txt\n"
                           "-rw-r--r-- me/me         6 2026-02-31x 06:00 ./baddate.txt\n"
                           "-rw-r--r-- me/me         7 2026-12-24 06:00 ./also-good.txt\n",
                           {"./good.txt", "./also-good.txt"},
                           3},
                      Case{"SevenSltSizesAndDates",
                           "7-Zip 23.01 (x64)\n\n"
                           "Listing archive: x.7z\n\n--\nPath = x.7z\nType = 7z\n\n"
                           "----------\n"
                           "Path = good.txt\nSize = 6\nModified = 2026-12-24 06:00:00\n\n"
                           "Path = negative.txt\nSize = -1\nModified = 2026-12-24 06:00:00\n\n"
                           "Path = baddate.txt\nSize = 6\nModified = 2026-99-24 06:00:00\n\n"
                           "Path = undated.txt\nSize = 3\nModified = \n\n",
                           {"good.txt", "undated.txt"},
                           2}),
    [](const auto& case_info) { return std::string(case_info.param.what); });

}  // namespace
