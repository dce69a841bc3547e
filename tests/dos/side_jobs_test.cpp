// Jobs done side by side on the layer's workers, and the files they read by host path: each
// job runs once whatever the number of workers, on workers with tables of their own; the
// sources refuse links and special files as they open, and read at any offset; a worker
// stuck before its job holds the run past Esc no longer than it takes to give it up, and
// the jobs' memory goes when that worker comes back.
#include "dos/side_jobs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>

#include "dos/dos_internal.h"
#include "dos/source_file.h"
#include "dos/threads.h"
#include "dos_fixture.h"

namespace {

// What the jobs of a test write: each its own slot, and the worker's file of its own.
struct Slot {
    int runs = 0;
    int64_t read = -1;  // bytes read of the file, by the job's thread
    char bytes[8] = {};
};
struct Jobs {
    const char* path = nullptr;
    Slot slots[24];
};

void read_job(void* jobs, size_t k, const DosSideRun*) {
    auto* j = static_cast<Jobs*>(jobs);
    Slot& s = j->slots[k];
    s.runs++;
    DosSourceFile f;
    if (dos_source_open(j->path, &f) != 0) return;
    s.read = dos_source_read(f, s.bytes, 4, uint64_t(k % 6));
    dos_source_close(&f);
}

std::atomic<bool> g_disposed{false};
void note_dispose(void* jobs) {
    g_disposed = true;
    std::free(jobs);
}

int64_t now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

bool wait_for(bool (*cond)(), int ms) {
    const int64_t until = now_ms() + ms;
    while (!cond()) {
        if (now_ms() > until) return false;
        usleep(2000);
    }
    return true;
}

// The job's Esc once a worker is stuck; or, answered, with the stuck worker let go.
bool esc_once_stuck() {
    return dos_stalled_workers() > 0;
}
// Esc once a worker is stuck; at the next poll, the workers told to stop, it is let go.
int g_esc_polls = 0;
bool esc_then_let_go() {
    if (g_esc_polls == 0 && dos_stalled_workers() == 0) return false;
    if (g_esc_polls++ == 0) return true;
    dos_release_stalls();
    return false;
}

class SideJobs : public DosTree {
   protected:
    void TearDown() override {
        dos_release_stalls();
        EXPECT_TRUE(wait_for([] { return dos_pool_abandoned_out() == 0; }, 20000))
            << "a worker given up on never came back";
        DosTree::TearDown();
    }
};

TEST_F(SideJobs, EveryJobRunsOnceWhateverTheWorkers) {
    make_file("F", "0123456789");
    const std::string path = host("F");
    for (int workers : {1, 3, DOS_SIDE_MAX_WORKERS}) {
        SCOPED_TRACE(workers);
        dos_side_set_workers(workers);
        Jobs jobs;
        jobs.path = path.c_str();
        EXPECT_EQ(dos_side_run(&jobs, 24, read_job, nullptr, nullptr, DosLeft::READS),
                  DosSideEnd::DONE);
        EXPECT_EQ(dos_side_last_workers(), workers);
        for (size_t k = 0; k < 24; k++) {
            EXPECT_EQ(jobs.slots[k].runs, 1) << k;
            EXPECT_EQ(jobs.slots[k].read, 4) << k;
            EXPECT_EQ(std::string(jobs.slots[k].bytes, 4), std::string("0123456789", k % 6, 4));
        }
    }
    dos_side_set_workers(0);
    EXPECT_GE(dos_side_workers(), 1);
    EXPECT_LE(dos_side_workers(), DOS_SIDE_MAX_WORKERS);
}

// What a source opens, and why it refuses: a link (to a file, or on the way), a folder, a
// pipe (without waiting for a writer), a missing file; and its reads at the end.
TEST_F(SideJobs, SourcesRefuseLinksAndSpecialFilesAsTheyOpen) {
    make_dir("D");
    make_file("D/F", "abcdef");
    ASSERT_EQ(symlink(host("D/F").c_str(), host("L").c_str()), 0);
    ASSERT_EQ(symlink(host("D").c_str(), host("LD").c_str()), 0);
    ASSERT_EQ(mkfifo(host("P").c_str(), 0644), 0);
    struct Case {
        const char* rel;
        int error;
    } cases[] = {{"D/F", 0},    {"L", DOS_ERR_LINK}, {"LD/F", DOS_ERR_LINK},
                 {"D", EISDIR}, {"P", EACCES},       {"NONE", ENOENT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rel);
        DosSourceFile f;
        EXPECT_EQ(dos_source_open(host(c.rel).c_str(), &f), c.error);
        EXPECT_EQ(f.fd >= 0, c.error == 0);
        if (c.error != 0) continue;
        EXPECT_GE(f.fd, 3);
        EXPECT_EQ(f.length, 6u);
        char buf[8] = {};
        EXPECT_EQ(dos_source_read(f, buf, 8, 2), 4);
        EXPECT_EQ(std::string(buf, 4), "cdef");
        EXPECT_EQ(dos_source_read(f, buf, 8, 6), 0);
        dos_source_close(&f);
        EXPECT_EQ(f.fd, -1);
    }
    EXPECT_EQ(dos_source_size(host("D/F").c_str()), 6);
    EXPECT_EQ(dos_source_size(host("L").c_str()), -1);
    EXPECT_EQ(dos_source_size(host("P").c_str()), -1);
}

// A worker stuck before its job: Esc stops the run, and the stop unanswered, the run gives
// the worker up; the jobs' memory is the worker's, freed once it comes back. The worker let
// go after the stop, the run stops with the worker back, the jobs not begun never begin,
// and the memory is the caller's.
TEST_F(SideJobs, AWorkerStuckBeforeItsJobIsGivenUpOnAfterEsc) {
    make_file("F", "0123456789");
    const std::string path = host("F");
    dos_side_set_workers(2);
    {
        auto* jobs = static_cast<Jobs*>(std::malloc(sizeof(Jobs)));
        *jobs = Jobs{};
        jobs->path = path.c_str();
        g_disposed = false;
        dos_inject_stall("side");
        const DosAbandoned before = dos_abandoned();
        EXPECT_EQ(dos_side_run(jobs, 24, read_job, note_dispose, esc_once_stuck, DosLeft::READS),
                  DosSideEnd::GAVE_UP);
        EXPECT_EQ(dos_abandoned().workers, before.workers + 1);
        EXPECT_GE(dos_abandoned().reads, before.reads + 1);
        EXPECT_FALSE(g_disposed);  // the stuck worker still holds it
        dos_release_stalls();
        ASSERT_TRUE(wait_for([] { return dos_pool_abandoned_out() == 0; }, 20000));
        EXPECT_TRUE(g_disposed);
    }
    {
        dos_side_set_workers(1);
        Jobs jobs;
        jobs.path = path.c_str();
        g_esc_polls = 0;
        dos_inject_stall("side");
        const DosAbandoned before = dos_abandoned();
        EXPECT_EQ(dos_side_run(&jobs, 24, read_job, nullptr, esc_then_let_go, DosLeft::READS),
                  DosSideEnd::STOPPED);
        EXPECT_EQ(dos_abandoned().workers, before.workers);
        // The one worker had taken the first job; the others were never begun.
        EXPECT_EQ(jobs.slots[0].runs, 1);
        for (size_t k = 1; k < 24; k++) EXPECT_EQ(jobs.slots[k].runs, 0) << k;
    }
    // The module starts afresh: a run after them does every job.
    Jobs jobs;
    jobs.path = path.c_str();
    EXPECT_EQ(dos_side_run(&jobs, 24, read_job, nullptr, nullptr, DosLeft::READS),
              DosSideEnd::DONE);
    for (const Slot& s : jobs.slots) EXPECT_EQ(s.runs, 1);
}

}  // namespace
