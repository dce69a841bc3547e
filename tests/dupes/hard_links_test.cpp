// What a clean-up of a group frees, counted as the writers hand the files over.
#include "dupes/hard_links.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct File {
    uint64_t ino;  // 0: a member, or no identity
    uint32_t links;
    uint64_t size;
    bool keep;
};

struct Case {
    const char* what;
    std::vector<File> files;
    uint64_t freed;
};

TEST(ReclaimTally, CountsEachFileOnceAndNeverAKeptOne) {
    const Case cases[] = {
        {"the first file is kept", {{1, 1, 10, false}, {2, 1, 10, false}, {3, 1, 10, false}}, 20},
        {"files on a keep drive are kept, the first is not",
         {{1, 1, 10, false}, {2, 1, 10, true}, {3, 1, 10, false}},
         20},
        {"two names of one file in the group free it once",
         {{1, 1, 10, false}, {2, 2, 10, false}, {2, 2, 10, false}},
         10},
        {"a file with a name outside the group frees nothing",
         {{1, 1, 10, false}, {2, 3, 10, false}, {2, 3, 10, false}},
         0},
        {"the kept file's other name frees nothing",
         {{2, 2, 10, false}, {1, 1, 10, false}, {2, 2, 10, false}},
         10},
        {"members count with their length", {{0, 0, 7, false}, {0, 0, 7, false}}, 7},
        {"one file alone", {{1, 1, 10, false}}, 0},
    };
    for (const Case& c : cases) {
        ReclaimTally tally;
        for (const File& f : c.files) tally.add(5, f.ino, f.links, f.size, f.keep);
        EXPECT_EQ(tally.total(), c.freed) << c.what;
        // total() leaves the tally empty for the next group.
        tally.add(5, 9, 1, 4, false);
        tally.add(5, 8, 1, 4, false);
        EXPECT_EQ(tally.total(), 4u) << c.what;
    }
}

}  // namespace
