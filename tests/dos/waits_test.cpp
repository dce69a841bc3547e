// Waits that end: a worker of the layer stuck in a system call (a stall, dos_inject_stall:
// a read of a pipe nothing writes, as on a filesystem whose server is gone) holds no wait of
// the program's thread past Esc (the wait poll), an end of the program, or, for a worker told
// to stop, two seconds; the worker comes back later to what it had, and what it was doing is
// counted as left out. And a reset stops every worker before it clears the errors.
#include "dos/waits.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "dos/bulk_read.h"
#include "dos/dos_internal.h"
#include "dos/read_ahead.h"
#include "dos/threads.h"
#include "dos/tree_count.h"
#include "dos_fixture.h"

namespace {

int64_t now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Polls cond every 2 ms for at most ms milliseconds; true once it holds.
bool wait_for(const std::function<bool()>& cond, int ms) {
    const int64_t until = now_ms() + ms;
    while (!cond()) {
        if (now_ms() > until) return false;
        usleep(2000);
    }
    return true;
}

bool stalled_one() {
    return dos_stalled_workers() == 1;
}

// The job's Esc: pressed at the first poll, or once a worker is stuck.
int g_polls = 0;
bool esc_at_once() {
    g_polls++;
    return true;
}
bool esc_once_stuck() {
    g_polls++;
    return dos_stalled_workers() > 0;
}

class DosWaits : public DosTree {
   protected:
    void SetUp() override {
        DosTree::SetUp();
        g_polls = 0;
    }

    // A stuck worker is let go and comes back (to its own memory) before the next test.
    void TearDown() override {
        dos_release_stalls();
        EXPECT_TRUE(wait_for([] { return dos_pool_abandoned_out() == 0; }, 20000))
            << "a worker given up on never came back";
        dos_cache_set_slim_entries(0);
        DosTree::TearDown();
    }

    void make_folder(const std::string& rel, int files) {
        make_dir(rel);
        for (int f = 0; f < files; f++) make_file(rel + "/F" + std::to_string(f), "f");
    }

    // Releases the stalls and waits for the workers left to come back.
    static void let_them_come_back() {
        dos_release_stalls();
        EXPECT_TRUE(wait_for([] { return dos_pool_abandoned_out() == 0; }, 20000));
    }
};

TEST_F(DosWaits, EscEndsTheStopOfATreeCountWhoseWorkerIsStuck) {
    make_folder("A", 20);
    map_c();
    dos_inject_stall("count");
    ASSERT_EQ(dos_tree_count_start(2, nullptr, 0), 0);
    ASSERT_TRUE(wait_for(stalled_one, 10000));
    const DosAbandoned before = dos_abandoned();
    dos_set_wait_poll(esc_at_once);
    const int64_t start = now_ms();
    dos_tree_count_stop();
    EXPECT_LT(now_ms() - start, 1500);  // a slice and the poll, not the grace
    EXPECT_GE(g_polls, 1);
    EXPECT_EQ(dos_abandoned().counts, before.counts + 1);
    EXPECT_EQ(dos_abandoned().workers, before.workers + 1);
    EXPECT_EQ(dos_pool_abandoned_out(), 1);
    DosTreeCount count{};
    EXPECT_FALSE(dos_tree_count_poll(&count));
    // Let go, the worker finishes the count it kept (and frees it); the pool has it back.
    let_them_come_back();
    ASSERT_EQ(dos_tree_count_start(2, nullptr, 0), 0);
    dos_set_wait_poll(nullptr);
    dos_tree_count_wait();
    EXPECT_TRUE(dos_tree_count_poll(&count));
    EXPECT_EQ(count.dirs, 1u);
    EXPECT_EQ(count.files, 20u);
    dos_tree_count_stop();
}

TEST_F(DosWaits, AStopThatIsNotAnsweredEndsAfterTheGrace) {
    make_folder("A", 3);
    map_c();
    dos_inject_stall("count");
    ASSERT_EQ(dos_tree_count_start(2, nullptr, 0), 0);
    ASSERT_TRUE(wait_for(stalled_one, 10000));
    const DosAbandoned before = dos_abandoned();
    const int64_t start = now_ms();
    dos_tree_count_stop();  // no poll: only the grace ends it
    const int64_t took = now_ms() - start;
    EXPECT_GE(took, DOS_STOP_GRACE_MS - DOS_WAIT_SLICE_MS);
    EXPECT_LT(took, DOS_STOP_GRACE_MS + 3000);
    EXPECT_EQ(dos_abandoned().counts, before.counts + 1);
}

// The walk waits for a folder a worker is reading ahead: Esc ends the wait, the folder is
// left out as unreadable (and counted), the reading ahead ends, and the folder is read by
// the walk itself next time.
TEST_F(DosWaits, EscEndsTheWalksWaitForAListingReadAhead) {
    make_folder("D0", 20);
    usleep(30 * 1000);  // the folders' times settle
    map_c();
    dos_inject_stall("ahead");
    dos_read_ahead_begin(2);
    ASSERT_EQ(list("C:\\*.*", DOS_MASK_ALL), std::vector<std::string>{"D0"});  // plans D0
    ASSERT_TRUE(wait_for(stalled_one, 10000));
    ASSERT_TRUE(dos_read_ahead_active());
    const DosAbandoned before = dos_abandoned();
    const uint64_t unreadable = dos_search_skips().unreadable;
    dos_set_wait_poll(esc_at_once);
    const int64_t start = now_ms();
    EXPECT_EQ(list("C:\\D0\\*.*", DOS_MASK_ALL), std::vector<std::string>{});
    EXPECT_LT(now_ms() - start, 1500);
    EXPECT_EQ(dos_search_skips().unreadable, unreadable + 1);
    EXPECT_EQ(critical_error_flag, 0);
    EXPECT_EQ(dos_abandoned().listings, before.listings + 1);
    EXPECT_EQ(dos_abandoned().workers, before.workers + 1);  // the stuck one, not the idle ones
    EXPECT_FALSE(dos_read_ahead_active());
    dos_set_wait_poll(nullptr);
    EXPECT_EQ(list("C:\\D0\\*.*", DOS_MASK_ALL).size(), 2u + 20);
    dos_read_ahead_end();
    // Let go, the worker finishes the listing in the walk's mapping it kept, and the last
    // one out gives the mapping back; a new walk reads ahead as before.
    let_them_come_back();
    dos_read_ahead_begin(2);
    EXPECT_EQ(list("C:\\*.*", DOS_MASK_ALL), std::vector<std::string>{"D0"});
    dos_read_ahead_settle();
    const uint64_t taken = dos_read_ahead_taken();
    EXPECT_EQ(list("C:\\D0\\*.*", DOS_MASK_ALL).size(), 2u + 20);
    EXPECT_EQ(dos_read_ahead_taken(), taken + 1);
    dos_read_ahead_end();
}

TEST_F(DosWaits, TheEndOfAWalkLeavesAStuckReaderItsMapping) {
    for (int d = 0; d < 4; d++) make_folder("D" + std::to_string(d), 20);
    usleep(30 * 1000);
    map_c();
    dos_inject_stall("ahead");
    dos_read_ahead_begin(2);
    ASSERT_EQ(list("C:\\*.*", DOS_MASK_ALL).size(), 4u);
    ASSERT_TRUE(wait_for(stalled_one, 10000));
    const DosAbandoned before = dos_abandoned();
    dos_set_wait_poll(esc_at_once);
    const int64_t start = now_ms();
    dos_read_ahead_end();
    EXPECT_LT(now_ms() - start, 1500);
    EXPECT_EQ(dos_abandoned().workers, before.workers + 1);
    let_them_come_back();
}

// A reader of the content pass stuck in an open: Esc cancels the batch, the reader is given
// up on, its job ends with ECANCELED, and the caller's jobs and paths may go at once.
TEST_F(DosWaits, EscEndsTheWaitForABulkReaderThatIsStuck) {
    std::vector<std::string> paths;
    for (int i = 0; i < 40; i++) {
        make_file("F" + std::to_string(i), std::string(100, 'x'));
        paths.push_back(host("F" + std::to_string(i)));
    }
    map_c();
    dos_bulk_set_threads(2);
    dos_bulk_prepare(esc_once_stuck);
    dos_inject_stall("bulk");
    const DosAbandoned before = dos_abandoned();
    int cancelled = 0;
    const int64_t start = now_ms();
    {
        std::vector<DosBulkJob> jobs(paths.size());
        for (size_t i = 0; i < jobs.size(); i++) jobs[i].path = paths[i].c_str();
        dos_bulk_run(jobs.data(), jobs.size());
        for (const DosBulkJob& j : jobs) {
            EXPECT_TRUE(j.error == 0 || j.error == ECANCELED) << j.error;
            cancelled += j.error == ECANCELED ? 1 : 0;
        }
    }  // the jobs and their paths go while the reader is still stuck
    EXPECT_LT(now_ms() - start, 3000);
    EXPECT_GE(g_polls, 2);  // the stop, then the give-up
    EXPECT_GE(cancelled, 1);
    EXPECT_EQ(dos_abandoned().workers, before.workers + 1);
    EXPECT_GE(dos_abandoned().reads, before.reads + 1);
    let_them_come_back();
    // Readers again: the next pass reads every file.
    dos_bulk_prepare(nullptr);
    std::vector<DosBulkJob> jobs(paths.size());
    for (size_t i = 0; i < jobs.size(); i++) jobs[i].path = paths[i].c_str();
    dos_bulk_run(jobs.data(), jobs.size());
    for (const DosBulkJob& j : jobs) EXPECT_EQ(j.error, 0);
    dos_bulk_set_threads(0);
}

// The stats of a big folder shared with workers: Esc ends the wait for one that is stuck;
// the others did its share, so the listing is whole.
TEST_F(DosWaits, EscEndsTheWaitForAStatWorkerThatIsStuck) {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "no worker beside the walk";
    make_folder("BIG", 600);
    map_c();
    dos_inject_stall("stat");
    const DosAbandoned before = dos_abandoned();
    dos_set_wait_poll(esc_once_stuck);
    const int64_t start = now_ms();
    EXPECT_EQ(list("C:\\BIG\\*.*", DOS_MASK_ALL).size(), 2u + 600);
    EXPECT_LT(now_ms() - start, 3000);
    EXPECT_EQ(dos_abandoned().workers, before.workers + 1);
    EXPECT_EQ(dos_abandoned().listings, before.listings);  // nothing was left out
    let_them_come_back();
}

// An end of the program asked (an ending signal noted) ends every wait on a stuck worker at
// once. In a process of its own: the signal handlers stay installed.
TEST_F(DosWaits, AnEndOfTheProgramEndsEveryWaitOnAStuckWorker) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    make_folder("D0", 20);
    usleep(30 * 1000);
    map_c();
    EXPECT_EXIT(
        {
            dos_install_signal_handlers();
            raise(SIGTERM);
            if (!dos_end_requested()) _exit(1);
            dos_inject_stall("count");
            if (dos_tree_count_start(2, nullptr, 0) != 0 || !wait_for(stalled_one, 10000)) _exit(2);
            int64_t start = now_ms();
            dos_tree_count_stop();
            if (now_ms() - start > 1500) _exit(3);
            dos_inject_stall("ahead");
            dos_read_ahead_begin(2);
            if (list("C:\\*.*", DOS_MASK_ALL).size() != 1 ||
                !wait_for(
                    [] {
                        return dos_stalled_workers() == 2;  // the count's, and the reader's
                    },
                    10000))
                _exit(4);
            start = now_ms();
            if (!list("C:\\D0\\*.*", DOS_MASK_ALL).empty()) _exit(5);
            if (now_ms() - start > 1500) _exit(6);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(DosWaits, EveryWaitGivesWayInTheOrderItPromises) {
    // No poll, no end: a worker told to stop has the grace; then the poll ends a wait for a
    // result at once, and one told to stop once the poll asks again.
    DosWorkerWait told(true);
    EXPECT_EQ(told.next(), DosWaitStep::GO_ON);
    DosWorkerWait result(false, esc_at_once);
    EXPECT_EQ(result.next(), DosWaitStep::STOP);
    result.told_to_stop();
    EXPECT_EQ(result.next(), DosWaitStep::GIVE_UP);
    dos_set_wait_poll(esc_at_once);
    DosWorkerWait layer(false);
    EXPECT_EQ(layer.next(), DosWaitStep::STOP);
}

class DosReset : public DosTree {};

// A batch begun whose job fails with a hardware-type error: the reset ends it, and ends
// with no error set (the errors are cleared after the workers are stopped, and a reset
// reports nothing).
TEST_F(DosReset, EndsWithNoErrorSetWhenABulkJobFailed) {
    make_file("F", "f");
    map_c();
    dos_bulk_prepare(nullptr);
    const std::string path = host("F");
    for (size_t count : {size_t(1), size_t(4)}) {
        SCOPED_TRACE(count);
        std::vector<DosBulkJob> jobs(count);
        for (DosBulkJob& j : jobs) j.path = path.c_str();
        dos_inject_fault("read", EIO);
        dos_bulk_start(jobs.data(), jobs.size());
        dos_reset();
        EXPECT_EQ(dos_error_number(), 0);
        EXPECT_EQ(critical_error_flag, 0);
        map_c();
        dos_bulk_prepare(nullptr);
    }
}

// The tree count is stopped by a reset, as the read-ahead is.
TEST_F(DosReset, StopsTheTreeCount) {
    for (int d = 0; d < 50; d++) make_dir("D" + std::to_string(d));
    map_c();
    ASSERT_EQ(dos_tree_count_start(2, nullptr, 0), 0);
    dos_reset();
    dos_tree_count_wait();  // a count still running would end here with its figures
    DosTreeCount count{};
    EXPECT_FALSE(dos_tree_count_poll(&count));
    EXPECT_EQ(count.dirs, 0u);
    EXPECT_EQ(count.files, 0u);
}

}  // namespace
