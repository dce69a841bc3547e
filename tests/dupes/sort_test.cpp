// The pure pieces of the run sort: gap_sort, its cost estimate and the name comparison.
#include "dupes/sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "base/globals.h"
#include "shell/messages.h"

namespace {

// Checks gap_sort, gap_sort_cost and dup_compare_names without any files. The sort tests order a
// permutation of uint16_t indexes rather than the keys themselves. The keys stay in this shared
// vector, where the plain comparison callback can reach them, so each test must fill it before it
// calls gap_sort.
std::vector<int> keys;

int compare_keys(uint16_t a, uint16_t b) {
    return keys[a] < keys[b] ? -1 : keys[a] > keys[b];
}

TEST(GapSort, SortsPermutationsOfManyShapes) {
    std::mt19937 rng(7);
    for (uint32_t n : {0u, 1u, 2u, 3u, 7u, 64u, 1999u, 2000u}) {
        for (int shape = 0; shape < 4; shape++) {
            keys.assign(n, 0);
            for (uint32_t i = 0; i < n; i++) {
                switch (shape) {
                    case 0:
                        keys[i] = int(rng() % 1000);
                        break;  // random
                    case 1:
                        keys[i] = int(n - i);
                        break;  // descending
                    case 2:
                        keys[i] = int(rng() % 3);
                        break;  // many equal keys
                    default:
                        keys[i] = int(i);
                        break;  // already sorted
                }
            }
            std::vector<uint16_t> perm(n);
            for (uint32_t i = 0; i < n; i++) perm[i] = uint16_t(i);
            gap_sort(perm.data(), n, compare_keys);
            // Order alone proves too little: an array holding one index n times would pass the
            // check below. Sorted, the result must read 0 to n-1, so no index was lost or doubled.
            std::vector<uint16_t> seen = perm;
            std::sort(seen.begin(), seen.end());
            for (uint32_t i = 0; i < n; i++) ASSERT_EQ(seen[i], i) << "not a permutation";
            for (uint32_t i = 1; i < n; i++) {
                ASSERT_LE(keys[perm[i - 1]], keys[perm[i]]) << "n=" << n << " shape=" << shape;
            }
        }
    }
}

TEST(GapSort, AddsItsWorkToProgressAndIgnoresAbort) {
    progress_total = 0;  // no window: the polls return at once
    progress_done = 0;
    // Set before the sort starts, yet the full order and the full count of 12 are still expected.
    abort_requested = 1;
    keys = {5, 4, 3, 2, 1};
    std::vector<uint16_t> perm = {0, 1, 2, 3, 4};
    gap_sort(perm.data(), 5, compare_keys);
    // Gaps 2 and 1: (5-2)^2/2 + (5-1)^2/2 = 4 + 8.
    EXPECT_EQ(progress_done, 12u);
    EXPECT_EQ(perm, (std::vector<uint16_t>{4, 3, 2, 1, 0}));
    // These are globals, so a pending abort would otherwise carry over into later tests.
    abort_requested = 0;
    messages_reset();
}

TEST(GapSort, CostEstimate) {
    struct Case {
        uint32_t n, cost;
    };
    // Gaps halve from n/2 to 1, and the squares are summed before the one halving: n=4 gives
    // (4+9)/2 = 6. Halving each square separately would give 794604 for 500. For n=2 the sum 1
    // halves to 0, but the least cost reported is 1.
    for (Case c : {Case{0, 1}, Case{1, 1}, Case{2, 1}, Case{3, 2}, Case{4, 6}, Case{5, 12},
                   Case{500, 794607}, Case{2000, 16678607}}) {
        EXPECT_EQ(gap_sort_cost(c.n), c.cost) << c.n;
    }
}

TEST(NameCompare, BoundedUnsignedComparison) {
    struct Case {
        const char* a;
        const char* b;
        int n;
        int sign;
    };
    const Case cases[] = {
        {"README.TXT", "README.TXT", 12, 0},
        {"README.TXT", "README.DOC", 12, 1},
        {"README.TXT", "README.DOC", 6, 0},
        {"README.TXT", "README.DOC", 8, 1},
        {"README.TXT", "READY.TXT", 5, -1},
        {"README.TXT", "READM.DOC", 5, 0},
        {"ABC.TX", "ABC.TXT", 7, -1},
        {"ABC", "ABD", 2, 0},
        {"", "A", 12, -1},
        {"A", "B", 1, -1},
        {"\xE9X", "ZX", 12, 1},  // bytes above 7Fh count as large values
        {"abc", "ABC", 12, 1},   // no case folding
    };
    for (const Case& c : cases) {
        const int r = dup_compare_names(c.a, c.b, c.n);
        // Only the sign is compared, since the result is a character difference: 'T' - 'D' is 16
        // and counts as 1.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " / " << c.b << " N=" << c.n;
    }
    // The result is the difference of the first differing characters.
    EXPECT_EQ(dup_compare_names("ABC", "ABE", 12), 'C' - 'E');
    // The shorter name's terminator takes part as 0, hence 0 - 'E'.
    EXPECT_EQ(dup_compare_names("AB", "ABE", 12), -'E');
}

}  // namespace
