// Listings read ahead of a walk: the walk sees what it would see without them, and a
// folder changed after it was read ahead is read again.
#include "dos/read_ahead.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "dos/dos_internal.h"
#include "dos_fixture.h"

namespace {

// dos_read_ahead_settle, given 20 seconds: a wait that never ends fails the test instead
// of hanging it.
void settle() {
    std::atomic<bool> done{false};
    std::thread waiter([&done] {
        dos_read_ahead_settle();
        done.store(true);
    });
    for (int i = 0; i < 20000 && !done.load(); i++) usleep(1000);
    if (!done.load()) {
        ADD_FAILURE() << "dos_read_ahead_settle still waits after 20 s";
        std::fflush(stdout);
        std::_Exit(1);  // the waiter cannot be stopped
    }
    waiter.join();
}

class ReadAhead : public DosTree {
   protected:
    // Folders D0..D5, each with 12 files of several sizes and folders S0..S3 holding 14
    // more (folders big enough to be read ahead).
    void make_tree() {
        for (int d = 0; d < 6; d++) {
            const std::string dir = "D" + std::to_string(d);
            make_dir(dir);
            for (int f = 0; f < 12; f++)
                make_file(dir + "/F" + std::to_string(f), std::string(size_t(d * f), 'x'));
            for (int s = 0; s < 4; s++) {
                const std::string sub = dir + "/S" + std::to_string(s);
                make_dir(sub);
                make_file(sub + "/a long host name " + std::to_string(s),
                          std::string(size_t(s), 'y'));
                for (int g = 0; g < 13; g++)
                    make_file(sub + "/G" + std::to_string(g) + ".DAT", "g");
            }
        }
        usleep(30 *
               1000);  // the folders' times settle: a listing read in their tick is not trusted
    }

    // Every entry below the current folder as a walk meets it: path, name, size, date, time,
    // attributes; entering each folder by name and leaving it with "..". settle: before
    // each folder, the workers read what they may, so that no listing is missed for want
    // of time.
    static void walk(const std::string& path, std::vector<std::string>* out, bool settle) {
        std::vector<std::string> dirs;
        if (settle) ::settle();
        DosDta dta{};
        DosDta* saved = dos_get_dta();
        dos_set_dta(&dta);
        for (int rc = dos_find_first("*.*", DOS_MASK_ALL); rc == 0; rc = dos_find_next()) {
            if (dta.name[0] == '.') continue;
            char line[160];
            std::snprintf(line, sizeof line, "%s\\%s %u %u %u %u", path.c_str(), dta.name,
                          unsigned(dta.size), unsigned(dta.date), unsigned(dta.time),
                          unsigned(dta.attribute));
            out->push_back(line);
            if (dta.attribute & DOS_ATTR_DIRECTORY) dirs.push_back(dta.name);
        }
        dos_set_dta(saved);
        for (const std::string& d : dirs) {
            std::string below = path;
            below += '\\';
            below += d;
            if (dos_chdir(d.c_str()) != 0) {
                out->push_back(below + " cannot be entered");
                continue;
            }
            walk(below, out, settle);
            ASSERT_EQ(dos_chdir(".."), 0);
        }
    }

    // Walks C: afresh with reading ahead, expecting what the plain walk saw: the listings
    // read ahead that stood for a read.
    uint64_t walk_ahead_like(const std::vector<std::string>& plain) {
        dos_reset();
        map_c();
        const uint64_t taken_before = dos_read_ahead_taken();
        dos_read_ahead_begin(2);
        std::vector<std::string> ahead;
        walk("C:", &ahead, true);
        dos_read_ahead_end();
        EXPECT_EQ(ahead, plain);
        return dos_read_ahead_taken() - taken_before;
    }
};

TEST_F(ReadAhead, AWalkSeesWhatItWouldWithoutReadingAhead) {
    make_tree();
    map_c();
    std::vector<std::string> plain;
    walk("C:", &plain, false);
    ASSERT_EQ(plain.size(), 6u + 6u * (12 + 4 + 4 * 14));

    EXPECT_EQ(walk_ahead_like(plain), 6u + 6 * 4);  // every folder below the root
}

// What a listing does not plan is read by the walk: the subfolders of a folder of more than
// a listing plans (4,200 of them), and folders whose host paths are too long to plan.
TEST_F(ReadAhead, FoldersLeftUnplannedAreReadByTheWalk) {
    make_dir("BIG");
    make_dir("ALONG");
    // More subfolders than one listing plans (4,096).
    for (int d = 0; d < 4200; d++) {
        const std::string dir = "BIG/S" + std::to_string(d);
        make_dir(dir);
        make_file(dir + "/F", std::to_string(d));
    }
    std::string at = "ALONG";
    for (int depth = 0; depth < 3; depth++) {
        at += "/" + std::string(depth == 0 ? 50 : 200, char('a' + depth));
        make_dir(at);
        for (int f = 0; f < 14; f++) make_file(at + "/F" + std::to_string(f), "f");
    }
    usleep(30 * 1000);
    map_c();
    std::vector<std::string> plain;
    walk("C:", &plain, false);
    ASSERT_EQ(plain.size(), 2u + 4200 * 2 + 3 * 15);

    // ALONG and its first folder, and the first 4,096 of BIG's folders (BIG itself, of more
    // than 2,048 entries, is read by the walk).
    EXPECT_EQ(walk_ahead_like(plain), 2u + 4096);
}

TEST_F(ReadAhead, AFolderChangedAfterItWasReadAheadIsReadAgain) {
    make_tree();
    map_c();
    dos_read_ahead_begin(2);
    ASSERT_EQ(list("C:\\*.*", DOS_MASK_ALL).size(), 6u);  // the root plans its folders
    settle();
    make_file("D1/NEW.DAT", "new");  // after D1 was read ahead

    const uint64_t taken = dos_read_ahead_taken();
    ASSERT_EQ(dos_chdir("C:\\D1"), 0);
    std::vector<std::string> d1 = list("*.*", DOS_MASK_ALL);
    EXPECT_NE(std::find(d1.begin(), d1.end(), "NEW.DAT"), d1.end());
    EXPECT_EQ(dos_read_ahead_taken(), taken);  // the listing read before the change was refused

    ASSERT_EQ(dos_chdir("C:\\D3"), 0);  // unchanged: its listing stands for the read
    EXPECT_EQ(list("*.*", DOS_MASK_ALL).size(), 2u + 12 + 4);
    EXPECT_EQ(dos_read_ahead_taken(), taken + 1);
    dos_read_ahead_end();
}

// A listing read ahead longer ago than its limit (two seconds; here set to 300 ms) before
// the walk takes it is read again: read early in a second of the clock, and taken once it
// is past the limit but still in the same second, so that whole seconds alone would call
// its age 0.
TEST_F(ReadAhead, AListingOlderThanItsLimitIsReadAgain) {
    constexpr int64_t LIMIT_NS = 300 * 1000 * 1000;
    make_tree();
    map_c();
    dos_cache_set_ahead_max_age(LIMIT_NS);
    timespec now{};
    do {
        usleep(10 * 1000);
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
    } while (now.tv_nsec > 200 * 1000 * 1000);
    dos_read_ahead_begin(2);
    ASSERT_EQ(list("C:\\*.*", DOS_MASK_ALL).size(), 6u);  // the root plans its folders
    settle();
    // The wait for the listing of D1 to pass the limit, by the clock listings are read with,
    // given 10 s.
    timespec read_clock{};
    ASSERT_TRUE(dos_read_ahead_listing_clock(host("D1"), &read_clock));
    const auto age_ns = [&read_clock] {
        timespec t{};
        clock_gettime(CLOCK_REALTIME_COARSE, &t);
        return (int64_t(t.tv_sec) - read_clock.tv_sec) * 1'000'000'000 +
               (t.tv_nsec - read_clock.tv_nsec);
    };
    for (int i = 0; i < 10000 && age_ns() <= LIMIT_NS; i++) usleep(1000);
    ASSERT_GT(age_ns(), LIMIT_NS) << "the clock did not pass the limit in 10 s";
    const uint64_t taken = dos_read_ahead_taken();
    ASSERT_EQ(dos_chdir("C:\\D1"), 0);
    EXPECT_EQ(list("*.*", DOS_MASK_ALL).size(), 2u + 12 + 4);
    EXPECT_EQ(dos_read_ahead_taken(), taken);
    // D2, read at the same moment, stands for its read while the limit is the default.
    dos_cache_set_ahead_max_age(0);
    ASSERT_EQ(dos_chdir("C:\\D2"), 0);
    EXPECT_EQ(list("*.*", DOS_MASK_ALL).size(), 2u + 12 + 4);
    EXPECT_EQ(dos_read_ahead_taken(), taken + 1);
    dos_read_ahead_end();
}

// Folders that need more slabs than there are: the workers stop for want of slabs, and
// start again once the walk gives listings back.
TEST_F(ReadAhead, WorkersIdleForWantOfSlabsGoOnOnceTheWalkGivesThemBack) {
    // 60 folders of 110 entries with long names: about three slabs each, 180 in all.
    for (int d = 0; d < 60; d++) {
        const std::string dir = "D" + std::to_string(d);
        make_dir(dir);
        for (int f = 0; f < 110; f++)
            make_file(dir + "/a host name long enough to need an alias " + std::to_string(f));
    }
    usleep(30 * 1000);
    map_c();
    std::vector<std::string> plain;
    walk("C:", &plain, false);
    ASSERT_EQ(plain.size(), 60u * 111);

    EXPECT_EQ(walk_ahead_like(plain), 60u);
}

// Descriptors open in this process.
int open_descriptors() {
    DIR* d = opendir("/proc/self/fd");
    if (d == nullptr) return -1;
    int n = 0;
    while (const dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
    return n - 1;  // less the directory's own
}

// Under a small limit on descriptors the walk keeps those it needs: reading ahead, which
// holds the parents of the folders it plans, takes none of them.
TEST_F(ReadAhead, FewDescriptorsAreLeftToTheWalk) {
    // A chain of 12 folders, each beside 5 others that wait in the plan while the walk goes
    // down the chain.
    std::string at;
    for (int depth = 0; depth < 12; depth++) {
        for (int s = 1; s <= 5; s++) {
            make_dir(at + "S" + std::to_string(s));
            for (int f = 0; f < 20; f++)
                make_file(at + "S" + std::to_string(s) + "/F" + std::to_string(f), "f");
        }
        at += "A/";
        make_dir(at.substr(0, at.size() - 1));
    }
    usleep(30 * 1000);
    map_c();
    std::vector<std::string> plain;
    walk("C:", &plain, false);
    ASSERT_EQ(plain.size(), 12u * 6 + 12 * 5 * 20);

    dos_reset();
    map_c();
    const int used = open_descriptors();
    if (used < 0) GTEST_SKIP() << "no /proc/self/fd";
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit few = saved;
    few.rlim_cur = rlim_t(used) + 20;  // the walk holds a descriptor for each level
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &few), 0);
    dos_read_ahead_begin(2);
    std::vector<std::string> ahead;
    walk("C:", &ahead, true);
    dos_read_ahead_end();
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(ahead, plain);
}

}  // namespace
