// The directory cache: bounded in bytes, a listing bigger than the bound kept while in use.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "dos/dos_internal.h"
#include "dos_fixture.h"

namespace {

constexpr size_t BUDGET = 512 * 1024;

class DirCache : public DosTree {
   protected:
    void fill_dir(const std::string& rel, int files) {
        make_dir(rel);
        char name[32];
        for (int i = 0; i < files; i++) {
            std::snprintf(name, sizeof name, "/FILE%05d.DAT", i);
            make_file(rel + name);
        }
    }
};

TEST_F(DirCache, ListingsAreBoundedInBytes) {
    // 300 folders of 100 entries: far more listing than the budget.
    char dir[16];
    for (int d = 0; d < 300; d++) {
        std::snprintf(dir, sizeof dir, "D%03d", d);
        fill_dir(dir, 100);
    }
    map_c();
    for (int d = 0; d < 300; d++) {
        std::snprintf(dir, sizeof dir, "C:\\D%03d\\*.*", d);
        ASSERT_EQ(list(dir, 0).size(), 100u);
        EXPECT_LE(dos_cache_bytes(), BUDGET);
    }
    EXPECT_EQ(dos_cache_peek(host("D000")), nullptr);  // the oldest went first
    EXPECT_NE(dos_cache_peek(host("D299")), nullptr);
}

TEST_F(DirCache, AHugeListingStaysWhileInUseThenGoes) {
    fill_dir("HUGE", 12000);  // a listing over the budget
    make_dir("SMALL");
    make_file("SMALL/ONE.DAT");
    usleep(50000);  // a listing is trusted once its folder's last change is a tick old
    map_c();
    ASSERT_GE(dos_get_attr("C:\\HUGE\\FILE00001.DAT"), 0);
    const DosSnapshot* huge = dos_cache_peek(host("HUGE"));
    ASSERT_NE(huge, nullptr);
    const uint32_t serial = huge->serial;
    EXPECT_GT(dos_cache_bytes(), BUDGET);
    // Used in turn with another folder: not read again.
    for (int i = 0; i < 10; i++) {
        ASSERT_GE(dos_get_attr("C:\\SMALL\\ONE.DAT"), 0);
        ASSERT_GE(dos_get_attr("C:\\HUGE\\FILE00002.DAT"), 0);
    }
    huge = dos_cache_peek(host("HUGE"));
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(huge->serial, serial);
    // Once other folders have been used for a while, it goes.
    char dir[16];
    for (int d = 0; d < 40; d++) {
        std::snprintf(dir, sizeof dir, "O%02d", d);
        fill_dir(dir, 1);
        std::snprintf(dir, sizeof dir, "C:\\O%02d\\*.*", d);
        ASSERT_EQ(list(dir, 0).size(), 1u);
    }
    EXPECT_EQ(dos_cache_peek(host("HUGE")), nullptr);
    EXPECT_LE(dos_cache_bytes(), BUDGET);
}

// A listing far past the part that grows in its vector: entries and names that cross the
// blocks it is gathered from come out whole, sorted, named as a list of them would be, and
// counted; read again, into the room of the last read and past it, the same.
TEST_F(DirCache, AListingPastItsFirstBlocksComesOutWholeAndCounted) {
    make_dir("BIG");
    std::vector<std::string> hosts;
    auto add = [&](int from, int to) {
        for (int i = from; i < to; i++) {
            // Long names that cross block edges, and names that clash once upper-cased.
            std::string name = i % 3 == 0 ? "File" + std::to_string(i % 500) + ".Txt"
                                          : std::string(100, 'n') + " gets an alias, number " +
                                                std::to_string(i) + ".text";
            if (i % 3 == 0 && i >= 1500) name = "f" + std::to_string(i) + "x";
            hosts.push_back(name);
            make_file("BIG/" + name);
        }
    };
    add(0, 7000);
    map_c();
    for (int round = 0; round < 3; round++) {
        if (round == 2) add(7000, 9000);
        std::vector<std::string> sorted = hosts;
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        std::vector<std::string_view> views(sorted.begin(), sorted.end());
        std::vector<char> buf(views.size() * DOS_NAME_SIZE);
        auto* want = reinterpret_cast<char(*)[DOS_NAME_SIZE]>(buf.data());
        dos_assign_names(views.data(), views.size(), want);

        const DosSnapshot* s = dos_cache_get(host("BIG"), true);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->entries.size(), sorted.size()) << round;
        for (size_t i = 0; i < sorted.size(); i++) {
            ASSERT_EQ(s->host_name(s->entries[i]), sorted[i]) << round << " " << i;
            ASSERT_STREQ(s->entries[i].dos, want[i]) << round << " " << sorted[i];
            ASSERT_EQ(s->entry_dev(s->entries[i]), s->dev);
        }
        EXPECT_GE(dos_cache_bytes(), s->entries.capacity() * sizeof(DosEntry) + s->names.size());
    }
}

TEST_F(DirCache, AFolderThatTurnedIntoALinkIsNotListedThroughIt) {
    make_dir("A");
    make_dir("A/SUB");
    make_file("A/SUB/MINE.DAT");
    make_dir("OTHER");
    make_file("OTHER/SECRET.DAT");
    map_c();
    ASSERT_EQ(list("C:\\A\\*.*", DOS_ATTR_DIRECTORY).size(), 3u);  // ., .. and SUB
    // SUB is replaced by a link after it was looked up: reading it must not follow the link,
    // neither by name from its parent just listed nor by its whole path.
    ASSERT_EQ(rename(host("A/SUB").c_str(), host("OLD").c_str()), 0);
    ASSERT_EQ(symlink(host("OTHER").c_str(), host("A/SUB").c_str()), 0);
    for (int by_path = 0; by_path < 2; by_path++) {
        if (by_path) dos_cache_invalidate(host("A"));
        const DosSnapshot* s = dos_cache_get(host("A/SUB"), true);
        if (s != nullptr) {
            EXPECT_NE(s->read_errno, 0) << by_path;
            EXPECT_TRUE(s->entries.empty()) << by_path;
        }
    }
}

}  // namespace
