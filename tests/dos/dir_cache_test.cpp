// The directory cache: bounded in bytes, a listing bigger than the bound kept while in use.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "dos/dos_internal.h"
#include "dos/threads.h"
#include "dos_fixture.h"
#include "support/waits.h"

namespace {

constexpr size_t BUDGET = 512 * 1024;

class DirCache : public DosTree {
   protected:
    void TearDown() override {
        dos_cache_set_slim_entries(0);
        DosTree::TearDown();
    }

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
    // A listing is trusted once the clock is past its folder's last change.
    for (const char* folder : {"", "HUGE", "SMALL"})
        ASSERT_TRUE(wait_until_changes_settle(host(folder))) << folder;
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

// What a search of one folder gives for each entry, as one line.
std::vector<std::string> search_lines(const char* pattern) {
    std::vector<std::string> lines;
    DosDta dta{};
    DosDta* saved = dos_get_dta();
    dos_set_dta(&dta);
    for (int rc = dos_find_first(pattern, DOS_MASK_ALL); rc == 0; rc = dos_find_next()) {
        DosFileId id;
        DosDirId dir_id;
        std::string host_name;
        const bool is_file = dos_found_id(&dta, &id) == 0;
        const bool is_dir = dos_found_dir_id(&dta, &dir_id) == 0;
        (void)dos_found_host_name(&dta, &host_name);
        char line[512];
        std::snprintf(line, sizeof line, "%s %02x %u %04x %04x %s %llu %llu %u", dta.name,
                      dta.attribute, dta.size, dta.date, dta.time, host_name.c_str(),
                      static_cast<unsigned long long>(is_file  ? id.ino
                                                      : is_dir ? dir_id.ino
                                                               : 0),
                      static_cast<unsigned long long>(is_file  ? id.dev
                                                      : is_dir ? dir_id.dev
                                                               : 0),
                      dos_found_links(&dta));
        lines.emplace_back(line);
    }
    dos_set_dta(saved);
    return lines;
}

// A folder past the slim threshold (set low here) gives the same search, names and look-ups
// as the same folder held whole: clashes after upper-casing, long names, host names that
// are another name's alias (so one alias is bumped twice), a folder, a link, a hidden file,
// a read-only one and hard links.
TEST_F(DirCache, ASlimListingGivesWhatAFullOneGives) {
    make_dir("S");
    make_dir("S/SUB");
    std::vector<std::string> names = {"README.TXT",    "ReadMe.txt",      "readme.txt", ".hidden",
                                      "longname.text", "Photo 2024.jpeg", "ro.dat"};
    char alias[DOS_NAME_SIZE];
    for (unsigned bump = 0; bump < 2; bump++) {
        dos_make_alias("longname.text", bump, alias);
        names.emplace_back(alias);  // longname.text gets bump 2
    }
    for (int i = 0; i < 40; i++) names.push_back("a long name number " + std::to_string(i));
    for (size_t i = 0; i < names.size(); i++) make_file("S/" + names[i], std::string(i, 'x'));
    ASSERT_EQ(chmod(host("S/ro.dat").c_str(), 0444), 0);
    ASSERT_EQ(link(host("S/README.TXT").c_str(), host("S/SAME.TXT").c_str()), 0);
    ASSERT_EQ(symlink("README.TXT", host("S/link.txt").c_str()), 0);
    map_c();
    // Every search and look-up, held whole and then slim.
    auto everything = [](std::vector<std::string>* all_lines) {
        std::vector<std::string> out = search_lines("C:\\S\\*.*");
        *all_lines = out;
        for (const char* pattern : {"C:\\S\\RE*.*", "C:\\S\\LO~*.*", "C:\\S\\*.DAT"})
            for (const std::string& line : search_lines(pattern)) out.push_back(line);
        std::vector<std::string> paths;
        for (const std::string& line : *all_lines) paths.push_back(line.substr(0, line.find(' ')));
        for (const char* p : {"Photo 2024.jpeg", "readme.txt", "NONE.TXT", "sub"})
            paths.push_back(p);
        for (const std::string& p : paths)
            out.push_back(p + " " + std::to_string(dos_get_attr(("C:\\S\\" + p).c_str())));
        return out;
    };
    std::vector<std::string> full_lines, slim_lines;
    const std::vector<std::string> full = everything(&full_lines);
    ASSERT_EQ(full_lines.size(), names.size() + 4);  // ., .., SUB and SAME.TXT
    ASSERT_EQ(dos_cache_peek(host("S"))->slim, nullptr);

    dos_cache_set_slim_entries(8);
    const std::vector<std::string> slim = everything(&slim_lines);
    const DosSnapshot* s = dos_cache_peek(host("S"));
    ASSERT_NE(s->slim, nullptr);
    EXPECT_EQ(s->slim->bumps.size(), 1u);
    EXPECT_EQ(slim, full);
    EXPECT_EQ(dos_get_attr("C:\\S\\NONE.TXT"), -1);
    EXPECT_GE(dos_get_attr("C:\\S\\Photo 2024.jpeg"), 0);
}

// A slim listing reads an entry's state when the search gets there: a file grown, removed
// or turned into a folder after the listing was read shows as it is then; a file added
// meanwhile is found by its path.
TEST_F(DirCache, ASlimListingReadsEachEntrysStateWhenTheSearchGetsThere) {
    make_dir("S");
    for (int i = 0; i < 20; i++) make_file("S/F" + std::to_string(100 + i) + ".DAT", "ab");
    map_c();
    dos_cache_set_slim_entries(8);
    DosDta dta{};
    dos_set_dta(&dta);
    ASSERT_EQ(dos_find_first("C:\\S\\F*.DAT", 0), 0);
    EXPECT_STREQ(dta.name, "F100.DAT");
    make_file("S/F101.DAT", "grown");
    ASSERT_EQ(unlink(host("S/F102.DAT").c_str()), 0);
    ASSERT_EQ(unlink(host("S/F103.DAT").c_str()), 0);
    make_dir("S/F103.DAT");
    make_file("S/F999.DAT");
    std::vector<std::string> seen;
    while (dos_find_next() == 0)
        seen.push_back(std::string(dta.name) + " " + std::to_string(dta.size));
    dos_set_dta(nullptr);
    ASSERT_EQ(seen.size(), 17u);  // F101, F104 to F119
    EXPECT_EQ(seen[0], "F101.DAT 5");
    EXPECT_EQ(seen[1], "F104.DAT 2");
    EXPECT_GE(dos_get_attr("C:\\S\\F999.DAT"), 0);
    EXPECT_EQ(dos_get_attr("C:\\S\\F102.DAT"), -1);
}

// A folder big enough that its entries are stat'ed on several threads, in windows: each
// entry a search gives has the state the host gives for it, held whole and slim alike (hard
// links, a folder and links among the files); in a slim listing a file changed or removed
// after the listing was read, and before the search got there, shows as it is then.
TEST_F(DirCache, AFolderStatedOnSeveralThreadsGivesEachEntrysOwnState) {
    constexpr int FILES = 2600;  // three windows
    make_dir("M");
    make_dir("M/SUB");
    char name[32];
    for (int i = 0; i < FILES; i++) {
        std::snprintf(name, sizeof name, "M/F%04d.DAT", i);
        make_file(name, std::string(size_t(i % 97), 'x'));
        if (i % 500 == 7) {
            ASSERT_EQ(symlink("F0000.DAT", host(name).append("L").c_str()), 0);
        }
    }
    ASSERT_EQ(link(host("M/F0003.DAT").c_str(), host("M/F9999.DAT").c_str()), 0);
    map_c();
    // Each line checked against the host's own stat of the entry.
    auto check = [this](const std::vector<std::string>& lines, size_t want) {
        ASSERT_EQ(lines.size(), want);
        for (const std::string& line : lines) {
            char dos[16], host_name[64];
            unsigned attr = 0, size = 0, links = 0, date = 0, time = 0;
            unsigned long long ino = 0, dev = 0;
            ASSERT_EQ(std::sscanf(line.c_str(), "%15s %x %u %x %x %63s %llu %llu %u", dos, &attr,
                                  &size, &date, &time, host_name, &ino, &dev, &links),
                      9)
                << line;
            struct stat st;
            ASSERT_EQ(lstat(host("M/" + std::string(host_name)).c_str(), &st), 0) << line;
            EXPECT_EQ(ino, st.st_ino) << line;
            EXPECT_EQ(dev, st.st_dev) << line;
            EXPECT_EQ(size, S_ISREG(st.st_mode) ? unsigned(st.st_size) : 0u) << line;
            EXPECT_EQ(links, S_ISREG(st.st_mode) ? unsigned(st.st_nlink) : 0u) << line;
        }
    };
    std::vector<std::string> full = search_lines("C:\\M\\F*.*");
    check(full, FILES + 1);  // F9999.DAT; the links are not shown
    EXPECT_EQ(dos_cache_peek(host("M"))->slim, nullptr);
    EXPECT_GT(dos_pool_workers(), 0);

    dos_cache_set_slim_entries(8);
    EXPECT_EQ(search_lines("C:\\M\\F*.*"), full);
    ASSERT_NE(dos_cache_peek(host("M"))->slim, nullptr);

    DosDta dta{};
    dos_set_dta(&dta);
    ASSERT_EQ(dos_find_first("C:\\M\\F*.DAT", 0), 0);
    make_file("M/F2000.DAT", "grown to 12");
    ASSERT_EQ(unlink(host("M/F2500.DAT").c_str()), 0);
    std::vector<std::string> seen;
    while (dos_find_next() == 0)
        seen.push_back(std::string(dta.name) + " " + std::to_string(dta.size));
    dos_set_dta(nullptr);
    EXPECT_EQ(seen.size(), size_t(FILES - 1));  // less F0000 (first) and F2500, with F9999
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(),
                            [](const std::string& s) { return s.starts_with("F2500.DAT "); }),
              0);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "F2000.DAT 11"), 1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "F2001.DAT 61"), 1);
}

// A listing read for its names (a path resolved through it) has the kinds and DOS names a
// full read gives, and reads its entries' state on first use: then as a read with state
// gives it (hard links and read-only files among many, stat'ed on several threads), with a
// file changed since the names were read as it is then, and one removed shown by no search
// while the DOS names of the rest stay.
TEST_F(DirCache, AListingReadForItsNamesReadsItsEntriesStateOnFirstUse) {
    make_dir("N");
    make_dir("N/SUB");
    for (int i = 0; i < 300; i++)
        make_file("N/a long file name " + std::to_string(i) + ".text", std::string(size_t(i), 'x'));
    ASSERT_EQ(chmod(host("N/a long file name 7.text").c_str(), 0444), 0);
    ASSERT_EQ(link(host("N/a long file name 3.text").c_str(), host("N/SAME.TXT").c_str()), 0);
    ASSERT_EQ(symlink("SAME.TXT", host("N/link").c_str()), 0);
    map_c();
    auto lines = [](DosSnapshot* s) {
        std::vector<std::string> out;
        for (size_t i = 0; i < s->count(); i++) {
            const DosEntry& e = *dos_snapshot_entry(s, i);
            char line[512];
            std::snprintf(line, sizeof line, "%s %s %u %u %llu %llu %04x %04x %lld %llu %u", e.dos,
                          std::string(s->host_name(e)).c_str(), unsigned(e.kind), unsigned(e.attr),
                          static_cast<unsigned long long>(e.size),
                          static_cast<unsigned long long>(e.ino), e.date, e.time,
                          static_cast<long long>(e.change_ns),
                          static_cast<unsigned long long>(s->entry_dev(e)), s->entry_links(e));
            out.emplace_back(line);
        }
        return out;
    };
    const std::vector<std::string> with_state = lines(dos_cache_get(host("N"), true));
    dos_cache_reset();
    DosSnapshot* s = dos_cache_get(host("N"), false);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->stateless);
    EXPECT_EQ(lines(s), with_state);
    EXPECT_FALSE(s->stateless);

    dos_cache_reset();
    s = dos_cache_get(host("N"), false);
    ASSERT_TRUE(s->stateless);
    std::vector<std::string> dos_names;
    for (size_t i = 0; i < s->count(); i++) dos_names.emplace_back(s->entries[i].dos);
    make_file("N/SAME.TXT", "grown");
    ASSERT_EQ(unlink(host("N/a long file name 9.text").c_str()), 0);
    const DosEntry* same = dos_snapshot_find_host(s, "SAME.TXT");
    ASSERT_NE(same, nullptr);
    const size_t same_at = size_t(same - s->entries.data());
    EXPECT_EQ(dos_snapshot_entry(s, same_at)->size, 5u);
    EXPECT_EQ(dos_snapshot_find_host(s, "a long file name 9.text")->kind, DOS_KIND_OTHER);
    for (size_t i = 0; i < s->count(); i++) EXPECT_EQ(dos_names[i], s->entries[i].dos);
}

// A reset (a drive remapped, memory given back) starts afresh but never repeats a
// snapshot's serial, which searches use to tell their snapshot is still the one they read.
TEST_F(DirCache, ResetKeepsTheSnapshotSerialAndTheListingCount) {
    make_dir("A");
    map_c();
    const DosSnapshot* s = dos_cache_get(host("A"), true);
    ASSERT_NE(s, nullptr);
    const uint32_t serial = s->serial;
    const uint64_t listings = dos_listing_count();
    dos_cache_reset();
    EXPECT_EQ(dos_cache_peek(host("A")), nullptr);
    EXPECT_EQ(dos_cache_bytes(), 0u);
    EXPECT_EQ(dos_listing_count(), listings);
    s = dos_cache_get(host("A"), true);
    ASSERT_NE(s, nullptr);
    EXPECT_GT(s->serial, serial);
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
