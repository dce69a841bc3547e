// The files of a long run's classes: kept in a store, given back by class and position.
#include "dupes/class_members.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "dupes_fixture.h"
#include "scan/records.h"

namespace {

// Members go into the store in random class order and are read back through a callback walk, then
// compared with a sorted copy of what was added. The store is shared by the rounds, so each one
// clears it first.
class ClassMembers : public DupesTest {};

std::vector<ClassMember> all_of() {
    std::vector<ClassMember> out;
    class_members_each(
        [](void* context, const ClassMember& m) {
            // The lambda captures nothing, so the vector comes in through context; returning true
            // keeps the walk going.
            static_cast<std::vector<ClassMember>*>(context)->push_back(m);
            return true;
        },
        &out);
    return out;
}

TEST_F(ClassMembers, GivesEveryFileBackInClassAndPositionOrder) {
    ASSERT_GE(class_store, 0);
    // One block, and several blocks merged (65,536 members a block).
    for (uint32_t n : {5u, 200003u}) {
        class_members_clear();
        std::vector<ClassMember> added;
        std::mt19937 rng(n);
        for (uint32_t k = 0; k < n; k++) {
            // About three members share a class on average. Adding k keeps positions distinct
            // within a class, so the sort below has no ties and just one order is right.
            const uint32_t first = rng() % (n / 3 + 1);
            added.push_back(ClassMember{first, first + 1 + k, VmHandle(k * 28), int32_t(k % 26)});
        }
        for (const ClassMember& m : added) class_members_add(m);
        EXPECT_EQ(class_members_count(), n);
        std::sort(added.begin(), added.end(), [](const ClassMember& a, const ClassMember& b) {
            return a.first != b.first ? a.first < b.first : a.position < b.position;
        });
        const std::vector<ClassMember> got = all_of();
        ASSERT_EQ(got.size(), added.size()) << n;
        // One verdict for the whole run, so a mismatch doesn't print up to 200,003 failures.
        bool same = true;
        for (size_t i = 0; i < got.size() && same; i++) {
            same = got[i].first == added[i].first && got[i].position == added[i].position &&
                   got[i].handle == added[i].handle && got[i].drive == added[i].drive;
        }
        EXPECT_TRUE(same) << n;
    }
    // A clear empties it; a visit that says stop ends the walk.
    class_members_clear();
    EXPECT_TRUE(all_of().empty());
    // Positions go in descending, 10 to 1.
    for (uint32_t k = 0; k < 10; k++) class_members_add(ClassMember{1, 10 - k, k, 0});
    int seen = 0;
    // The third visit makes the count 3, and 3 < 3 is false, which ends the walk.
    class_members_each(
        [](void* context, const ClassMember&) { return ++*static_cast<int*>(context) < 3; }, &seen);
    EXPECT_EQ(seen, 3);
}

}  // namespace
