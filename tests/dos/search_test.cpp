// Find-first / find-next over fixture trees.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cerrno>
#include <ctime>

#include "dos/dos_internal.h"
#include "dos_fixture.h"
#include "support/waits.h"

namespace {

using Names = std::vector<std::string>;

// Works out the short name from the host name alone, so the result cannot depend on what else lies
// in the folder. The clash test below therefore asks dos_make_alias for its expected name instead.
std::string alias(const char* host) {
    char out[DOS_NAME_SIZE];
    dos_plain_name(host, out);
    return out;
}

class DosSearch : public DosTree {
   protected:
    // Lays out one entry of each kind a search must tell apart: plain, long, hidden, read-only,
    // folders, links, a pipe and a socket. The tree is finished before map_c, so a test starts
    // with C: over the whole of it. The expected lists below name these entries exactly; one added
    // here changes them.
    void build() {
        make_file("README.TXT", "read me");
        make_file("notes.txt", "notes");
        make_file("Long File Name.document", "long");
        make_file(".hidden", "h");
        make_file("ro.txt", "ro");
        chmod(host("ro.txt").c_str(), 0444);
        make_dir("SUB");
        make_file("SUB/inner.txt", "inner");
        make_dir("sub2");
        ASSERT_EQ(symlink("README.TXT", host("link.txt").c_str()), 0);
        ASSERT_EQ(symlink("SUB", host("linkdir").c_str()), 0);
        ASSERT_EQ(mkfifo(host("pipe").c_str(), 0644), 0);
        int s = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::string sp = host("sock");
        // A socket address holds only a short path. Under a long temporary root the socket is left
        // out, and the check that SOCK cannot be found still holds. The strict comparison leaves
        // room for the terminating zero that is copied too.
        if (sp.size() < sizeof addr.sun_path) {
            memcpy(addr.sun_path, sp.c_str(), sp.size() + 1);
            EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        }
        // Closing the descriptor leaves the bound name in the folder, which is what the searches
        // meet.
        close(s);
        map_c();
    }
};

TEST_F(DosSearch, AttributeMaskOrderAndWhatIsLeftOut) {
    build();
    std::string lng = alias("Long File Name.document"), hid = alias(".hidden");
    // Host order: ".hidden" "Long File Name.document" "README.TXT" "SUB" "link.txt" ... "sub2".
    EXPECT_EQ(list("*.*", 0), (Names{lng, "README.TXT", "NOTES.TXT", "RO.TXT"}));
    // Order follows the bytes of the host names, not the names shown: "notes.txt" begins with a
    // small letter, so NOTES.TXT comes after SUB.
    EXPECT_EQ(list("C:\\*.*", DOS_MASK_ALL),
              (Names{hid, lng, "README.TXT", "SUB", "NOTES.TXT", "RO.TXT", "SUB2"}));
    // The mask adds kinds and does not restrict to them: asking for directories still returns the
    // plain files.
    EXPECT_EQ(list("*.*", DOS_ATTR_DIRECTORY),
              (Names{lng, "README.TXT", "SUB", "NOTES.TXT", "RO.TXT", "SUB2"}));
    EXPECT_EQ(list("*.*", DOS_ATTR_HIDDEN), (Names{hid, lng, "README.TXT", "NOTES.TXT", "RO.TXT"}));

    // The read-only bit comes from mode 0444, set in build. Files carry the archive bit as well;
    // the directory checked below does not.
    EXPECT_EQ(find_one("RO.TXT", 0).attribute, DOS_ATTR_READONLY | DOS_ATTR_ARCHIVE);
    EXPECT_EQ(find_one("README.TXT", 0).attribute, DOS_ATTR_ARCHIVE);
    EXPECT_EQ(find_one("SUB", DOS_ATTR_DIRECTORY).attribute, DOS_ATTR_DIRECTORY);
    EXPECT_EQ(find_one(hid.c_str(), DOS_ATTR_HIDDEN).attribute, DOS_ATTR_HIDDEN | DOS_ATTR_ARCHIVE);
    EXPECT_EQ(find_one("SUB", 0).attribute, 0xFF);  // a directory needs its bit in the mask
    EXPECT_EQ(find_one(hid.c_str(), 0).attribute, 0xFF);

    // Links, pipes and sockets are not there, whatever the mask or the spelling.
    for (const char* name : {"LINK.TXT", "LINKDIR", "PIPE", "SOCK", "link.txt"}) {
        EXPECT_EQ(find_one(name, DOS_MASK_ALL).attribute, 0xFF) << name;
    }
    // Entering a folder through a link is refused too, so the link is no way round the search.
    EXPECT_NE(dos_chdir("C:\\LINKDIR"), 0);
}

TEST_F(DosSearch, DotEntriesEverywhereButTheRoot) {
    build();
    EXPECT_EQ(list("C:\\SUB\\*.*", DOS_MASK_ALL), (Names{".", "..", "INNER.TXT"}));
    // The dot entries count as directories, so a mask of 0 drops them along with the subfolders.
    EXPECT_EQ(list("C:\\SUB\\*.*", 0), (Names{"INNER.TXT"}));
    EXPECT_EQ(list("C:\\SUB2\\*.*", DOS_ATTR_DIRECTORY), (Names{".", ".."}));
    EXPECT_EQ(find_one("C:\\SUB\\*.*", DOS_ATTR_DIRECTORY).attribute, DOS_ATTR_DIRECTORY);
    ASSERT_EQ(dos_chdir("SUB"), 0);
    EXPECT_EQ(list("*.*", DOS_MASK_ALL), (Names{".", "..", "INNER.TXT"}));
    // Resolved from SUB, the current folder since the dos_chdir above, so this lists the root.
    EXPECT_EQ(list("..\\R*.*", 0), (Names{"README.TXT", "RO.TXT"}));
}

// ".." carries the parent's date, whether the folder is read by name from its parent just
// listed or by its whole path.
TEST_F(DosSearch, DotDotCarriesTheParentsDate) {
    make_dir("P");
    make_dir("P/SUB");
    struct timespec parent[2] = {{1000000000, 0}, {1000000000, 0}};  // 2001-09-09
    struct timespec sub[2] = {{1200000000, 0}, {1200000000, 0}};     // 2008-01-10
    // The times are set once both folders exist: making SUB inside P would otherwise move P's
    // modification time on from the value checked.
    ASSERT_EQ(utimensat(AT_FDCWD, host("P/SUB").c_str(), sub, 0), 0);
    ASSERT_EQ(utimensat(AT_FDCWD, host("P").c_str(), parent, 0), 0);
    uint16_t parent_date, parent_time, sub_date, sub_time;
    dos_pack_time(parent[1].tv_sec, &parent_date, &parent_time);
    dos_pack_time(sub[1].tv_sec, &sub_date, &sub_time);
    map_c();
    for (int by_path = 0; by_path < 2; by_path++) {
        ASSERT_EQ(list("C:\\P\\*.*", DOS_ATTR_DIRECTORY), (Names{".", "..", "SUB"}));
        // The first round runs with P just listed. The second drops P's listing from the cache, so
        // the parent's date has to be found without it.
        if (by_path) dos_cache_invalidate(host("P"));
        DosDta dta{};
        dos_set_dta(&dta);
        ASSERT_EQ(dos_find_first("C:\\P\\SUB\\*.*", DOS_ATTR_DIRECTORY), 0);
        EXPECT_EQ(std::string(dta.name), ".");
        EXPECT_EQ(dta.date, sub_date);
        ASSERT_EQ(dos_find_next(), 0);
        EXPECT_EQ(std::string(dta.name), "..");
        EXPECT_EQ(dta.date, parent_date) << by_path;
        EXPECT_EQ(dta.time, parent_time) << by_path;
        // The area is local to this round, so it is let go before it leaves scope.
        dos_set_dta(nullptr);
    }
}

TEST_F(DosSearch, WildcardsAndLiteralNames) {
    build();
    EXPECT_EQ(list("*.TXT", 0), (Names{"README.TXT", "NOTES.TXT", "RO.TXT"}));
    // NOTES has five letters and RO two, so both fit; README has six and does not.
    EXPECT_EQ(list("?????.TXT", 0), (Names{"NOTES.TXT", "RO.TXT"}));  // '?' also matches nothing
    EXPECT_EQ(list("r*.*", 0), (Names{"README.TXT", "RO.TXT"}));
    EXPECT_EQ(list("*.DOC", 0), (Names{alias("Long File Name.document")}));
    EXPECT_EQ(list("*.XYZ", 0), Names{});
    // A search that matches nothing fails at its first call with ENOENT; one that runs out after a
    // match ends with DOS_ERR_NO_MORE_FILES, as the nested search test checks.
    EXPECT_EQ(dos_error_number(), ENOENT);
    // Literal names: DOS spelling in any case, the alias, and the exact host name.
    EXPECT_EQ(list("readme.txt", 0), Names{"README.TXT"});
    std::string lng = alias("Long File Name.document");
    EXPECT_EQ(list(lng.c_str(), 0), Names{lng});
    EXPECT_EQ(list("Long File Name.document", 0), Names{lng});
    EXPECT_EQ(list("C:\\NOSUCH\\*.*", DOS_MASK_ALL), Names{});
    EXPECT_EQ(dos_error_number(), ENOENT);
}

TEST_F(DosSearch, EndOfSearchAndNestedTransferAreas) {
    build();
    // Each search keeps its place through its own area. Switching back to the outer area must
    // resume that search where it stood, though the inner one has started and ended in between.
    DosDta outer{}, inner{};
    dos_set_dta(&outer);
    ASSERT_EQ(dos_find_first("C:\\*.*", DOS_ATTR_DIRECTORY), 0);
    std::vector<std::string> seen{outer.name};
    while (true) {
        // A nested search in its own area, as the scan does for every directory it enters.
        dos_set_dta(&inner);
        ASSERT_EQ(dos_find_first("C:\\SUB\\*.*", 0), 0);
        EXPECT_STREQ(inner.name, "INNER.TXT");
        EXPECT_NE(dos_find_next(), 0);
        dos_set_dta(&outer);
        if (dos_find_next() != 0) break;
        seen.push_back(outer.name);
    }
    EXPECT_EQ(dos_error_number(), DOS_ERR_NO_MORE_FILES);
    // The long name, README.TXT, SUB, NOTES.TXT, RO.TXT and SUB2: a nested search that disturbed
    // the outer one would lose or repeat some.
    EXPECT_EQ(seen.size(), 6u);
    EXPECT_NE(dos_find_next(), 0);  // stays at the end
    DosDta blank{};
    dos_set_dta(&blank);
    EXPECT_NE(dos_find_next(), 0);  // an area no search went through
    dos_set_dta(nullptr);
}

TEST_F(DosSearch, SearchSurvivesItsDirectoryBeingReadAgainOrForgotten) {
    make_dir("BIG");
    for (int i = 0; i < 10; ++i) make_file("BIG/F" + std::to_string(i) + ".DAT");
    for (int i = 0; i < 80; ++i) make_dir("D" + std::to_string(i));
    map_c();
    DosDta dta{};
    dos_set_dta(&dta);
    ASSERT_EQ(dos_find_first("C:\\BIG\\*.*", 0), 0);
    Names got{dta.name};
    ASSERT_EQ(dos_find_next(), 0);
    got.push_back(dta.name);
    // A file before the position goes, and more directories are read than the cache holds.
    ASSERT_EQ(dos_delete("C:\\BIG\\F0.DAT"), 0);
    for (int i = 0; i < 80; ++i) {
        std::string p = "C:\\D" + std::to_string(i) + "\\*.*";
        EXPECT_EQ(list(p.c_str(), DOS_ATTR_DIRECTORY).size(), 2u);
    }
    // F0 and F1 were returned before F0 went. The folder now starts at F1, so resuming by a bare
    // count of two would give F3 and skip F2.
    dos_set_dta(&dta);
    while (dos_find_next() == 0) got.push_back(dta.name);
    // F0 is still expected, as it was returned before it was deleted. One-digit numbers keep the
    // host order equal to the counting order.
    Names want;
    for (int i = 0; i < 10; ++i) want.push_back("F" + std::to_string(i) + ".DAT");
    EXPECT_EQ(got, want);
    dos_set_dta(nullptr);
}

TEST_F(DosSearch, DatesAndSizesOfFoundEntries) {
    make_file("dated.txt", "12345");
    struct tm tm {};
    tm.tm_year = 2003 - 1900;
    tm.tm_mon = 4;
    tm.tm_mday = 17;
    tm.tm_hour = 13;
    tm.tm_min = 45;
    tm.tm_sec = 31;
    // Leaves it to mktime whether summer time applies on that date, so the local hour stays 13.
    tm.tm_isdst = -1;
    timespec times[2] = {{mktime(&tm), 0}, {mktime(&tm), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, host("dated.txt").c_str(), times, 0), 0);
    make_file("old.txt");
    timespec old[2] = {{100000, 0}, {100000, 0}};  // 1970: shown as 1980-01-01
    ASSERT_EQ(utimensat(AT_FDCWD, host("old.txt").c_str(), old, 0), 0);
    make_file("big.bin");
    // The size is split over two 32-bit fields: 5 GiB is one whole 4 GiB, the high part, and 1 GiB
    // + 123 bytes, the low part.
    const uint64_t big = (5ULL << 30) + 123;  // 5 GiB and a bit, sparse
    ASSERT_EQ(truncate(host("big.bin").c_str(), static_cast<off_t>(big)), 0);
    map_c();

    // The transfer area is packed: copy its fields before comparing them.
    struct Found {
        unsigned date, time, size, size_high;
        uint64_t full;
    };
    auto found = [](const char* pattern) {
        DosDta d = find_one(pattern, 0);
        return Found{d.date, d.time, d.size, d.size_high, dos_dta_size(d)};
    };
    for (const char* pattern : {"DATED.TXT", "D*.*"}) {  // literal and wildcard paths
        Found d = found(pattern);
        // Years count from 1980, so 2003 is 23, above the month, 5, and the day, 17.
        EXPECT_EQ(d.date, (23u << 9) | (5 << 5) | 17) << pattern;
        // Seconds are stored in units of two: 31 becomes 15, and the odd second is lost.
        EXPECT_EQ(d.time, (13u << 11) | (45 << 5) | 15) << pattern;
        EXPECT_EQ(d.size, 5u);
        EXPECT_EQ(d.size_high, 0u);
    }
    Found o = found("OLD.TXT");
    // Year 0, month 1, day 1: a time before 1980 is raised to the earliest date the format can
    // hold.
    EXPECT_EQ(o.date, (1u << 5) | 1);
    EXPECT_EQ(o.time, 0u);
    for (const char* pattern : {"BIG.BIN", "B*.*"}) {
        Found b = found(pattern);
        EXPECT_EQ(b.size, static_cast<uint32_t>(big)) << pattern;  // exact low 32 bits
        EXPECT_EQ(b.size_high, 1u);
        EXPECT_EQ(b.full, big);
    }
}

TEST_F(DosSearch, SameLongNameSameAliasInEveryDirectory) {
    make_dir("A");
    make_dir("B");
    make_file("A/Holiday Snapshot.jpeg", "1");
    make_file("B/Holiday Snapshot.jpeg", "2");
    make_file("B/Holiday Snapshot (2).jpeg", "3");
    make_file("B/Report.txt", "mixed");
    make_file("B/REPORT.TXT", "upper");
    map_c();
    Names a = list("C:\\A\\*.*", 0), b = list("C:\\B\\*.*", 0);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 4u);
    // The space before "(2)" sorts ahead of the dot in ".jpeg". The alias equals the one in A
    // although B has a near namesake.
    EXPECT_EQ(b[1], a[0]);  // host order: "Holiday Snapshot (2).jpeg" first
    EXPECT_NE(b[0], a[0]);
    // Case clash: the upper-case host name keeps REPORT.TXT, the other gets an alias.
    EXPECT_EQ(b[2], "REPORT.TXT");
    char clash_alias[DOS_NAME_SIZE];
    dos_make_alias("Report.txt", 0, clash_alias);
    EXPECT_EQ(b[3], clash_alias);
    DosHandle h = dos_open("c:\\b\\report.txt", DOS_OPEN_READ);
    ASSERT_GE(h, 0);
    char buf[16] = {};
    // Both files hold five bytes, so the length cannot tell them apart; the text below does.
    EXPECT_EQ(dos_read(h, buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "upper");
    EXPECT_EQ(dos_close(h), 0);
    // Same tree, same names, run after run.
    dos_reset();
    map_c();
    EXPECT_EQ(list("C:\\B\\*.*", 0), b);
}

TEST_F(DosSearch, UnreadableDirectoryHasNoEntries) {
    make_dir("LOCKED");
    make_file("LOCKED/secret.txt");
    chmod(host("LOCKED").c_str(), 0);
    // The root's snapshot is then trusted: the fault below hits LOCKED.
    for (const char* folder : {"", "LOCKED"})
        ASSERT_TRUE(wait_until_changes_settle(host(folder))) << folder;
    map_c();
    // This listing reads the root before the fault is set, so the fault is left for LOCKED.
    EXPECT_EQ(list("*.*", DOS_ATTR_DIRECTORY), Names{"LOCKED"});
    if (geteuid() == 0) dos_inject_fault("readdir", EACCES);  // root reads it anyway
    const uint64_t unreadable = dos_search_skips().unreadable;
    EXPECT_EQ(list("C:\\LOCKED\\*.*", DOS_MASK_ALL), Names{});
    // Compared with the count taken just before, as the total may already hold earlier skips.
    EXPECT_EQ(dos_search_skips().unreadable, unreadable + 1);  // counted, not silent
    // A folder closed to the user is passed over, whereas the EIO in the next test raises the
    // critical error.
    EXPECT_EQ(critical_error_flag, 0);
    EXPECT_EQ(dos_error_number(), ENOENT);
}

TEST_F(DosSearch, ReadFailureOfADirectoryIsACriticalError) {
    build();
    dos_inject_fault("readdir", EIO);
    EXPECT_EQ(list("C:\\SUB\\*.*", DOS_MASK_ALL), Names{});
    EXPECT_EQ(critical_error_flag, 1);
    EXPECT_EQ(dos_error_number(), EIO);
    // The flag stays up until cleared, so it is lowered before each further check.
    critical_error_flag = 0;
    dos_inject_fault("find", EIO);
    EXPECT_EQ(list("C:\\*.*", 0), Names{});
    EXPECT_EQ(critical_error_flag, 1);
    critical_error_flag = 0;
    // Each injected fault was used up by the search it failed: the same folder now lists normally.
    EXPECT_EQ(list("C:\\SUB\\*.*", 0), Names{"INNER.TXT"});  // works again
}

// /proc is another filesystem than / on every Linux host: through Z: it shows as a directory
// that a search does not enter.
TEST_F(DosSearch, MountPointAppearsButIsNotEntered) {
    struct stat a, b;
    // Without two separate filesystems there is no mount point to test, so the test is skipped
    // rather than failed.
    if (stat("/", &a) != 0 || stat("/proc", &b) != 0 || a.st_dev == b.st_dev) {
        GTEST_SKIP() << "/proc is not a separate filesystem here";
    }
    map_c();
    EXPECT_EQ(find_one("Z:\\PROC", DOS_ATTR_DIRECTORY).attribute & DOS_ATTR_DIRECTORY,
              DOS_ATTR_DIRECTORY);
    EXPECT_EQ(list("Z:\\PROC\\*.*", DOS_MASK_ALL), Names{});
    EXPECT_EQ(find_one("Z:\\PROC\\SELF", DOS_MASK_ALL).attribute, 0xFF);
    // Not entering a mount point is an ordinary empty result, not a disk failure.
    EXPECT_EQ(critical_error_flag, 0);
}

}  // namespace
