// Bulk reads on the pool's readers: a batch goes to as many readers as are asked for, also
// fewer than have started, and what the jobs find does not depend on how many read.
#include "dos/bulk_read.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/threads.h"
#include "dos_fixture.h"

namespace {

class BulkRead : public DosTree {
   protected:
    // 40 files in pairs of equal contents, small and large (past a print's head and tail).
    std::vector<std::string> make_files() {
        std::vector<std::string> paths;
        for (int i = 0; i < 40; i++) {
            const std::string name = "F" + std::to_string(i);
            const size_t size = i % 4 < 2 ? 100 : 3 * DOS_BULK_EDGE + 17;
            make_file(name, std::string(size, char('a' + i / 2)));
            paths.push_back(host(name));
        }
        return paths;
    }
};

struct Keys {
    std::vector<uint64_t> low, high;
    std::vector<int> errors;
    bool operator==(const Keys&) const = default;
};

Keys run(const std::vector<std::string>& paths, size_t count, DosBulkKind kind) {
    std::vector<DosBulkJob> jobs(count);
    for (size_t i = 0; i < count; i++) {
        jobs[i].kind = kind;
        jobs[i].path = paths[i].c_str();
    }
    dos_bulk_run(jobs.data(), jobs.size());
    Keys k;
    for (const DosBulkJob& j : jobs) {
        k.low.push_back(j.key[0]);
        k.high.push_back(j.key[1]);
        k.errors.push_back(j.error);
    }
    return k;
}

TEST_F(BulkRead, ABatchGoesToTheReadersAskedForAlsoAfterMoreHaveStarted) {
    const std::vector<std::string> paths = make_files();
    map_c();
    struct Case {
        int threads;
        size_t jobs;
        int readers;  // that take the batch
    };
    const Case cases[] = {
        {4, 40, 4}, {1, 40, 1},  // one reader, though four are parked
        {3, 40, 3}, {4, 1, 0},   // one job: the calling thread does it
        {1, 40, 1},
    };
    for (DosBulkKind kind : {DosBulkKind::PRINT, DosBulkKind::HASH}) {
        dos_bulk_set_threads(0);
        dos_bulk_prepare(nullptr);
        const Keys alone = run(paths, paths.size(), kind);  // the chosen number of readers
        int started = -1;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.threads);
            dos_bulk_set_threads(c.threads);
            const Keys k = run(paths, c.jobs, kind);
            EXPECT_EQ(dos_bulk_last_readers(), c.readers);
            if (started < 0) started = dos_pool_workers();
            for (size_t i = 0; i < c.jobs; i++) {
                EXPECT_EQ(k.errors[i], 0) << i;
                EXPECT_EQ(k.low[i], alone.low[i]) << i;
                EXPECT_EQ(k.high[i], alone.high[i]) << i;
            }
        }
        EXPECT_EQ(dos_pool_workers(), started);  // the readers are used again, none added
    }
    // Equal contents, equal keys; others differ.
    const Keys k = run(paths, paths.size(), DosBulkKind::HASH);
    EXPECT_EQ(k.low[0], k.low[1]);
    EXPECT_NE(k.low[0], k.low[2]);
}

}  // namespace
