// Virtual memory stores over real working files on temporary drives C: and D:.
#include "vm/vm.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/globals.h"
#include "dos/dos.h"
#include "scan/drives.h"
#include "shell/messages.h"
#include "shell/screen.h"
#include "support/engine_fixture.h"
#include "winlib/interrupts.h"
#include "winlib/keyboard.h"
#include "winlib/screen_backend.h"
#include "winlib/window.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t MASK_1K = 0xFFFFFC00u;
constexpr uint32_t MASK_4K = 0xFFFFF000u;

// Drives C: and D: on two temporary folders; C: is current, at its root.
class VmTest : public ::testing::Test {
   protected:
    void SetUp() override {
        engine_reset_modules();
        char tmpl[] = "/tmp/zvmXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        fs::create_directories(root_ + "/c");
        fs::create_directories(root_ + "/d");
        std::string map_text = "C=" + root_ + "/c;D=" + root_ + "/d";
        std::string error;
        ASSERT_EQ(dos_init(map_text.c_str(), &error), 0) << error;
        dos_set_critical_handler(interrupts_critical_error);
        drive_flags[2] = DRIVE_AVAILABLE | DRIVE_SELECTED;
        drive_flags[3] = DRIVE_AVAILABLE;
        dos_set_drive(2);
        ASSERT_EQ(dos_chdir("C:\\"), 0);
        work_disk = 2;
    }
    void TearDown() override {
        engine_reset_modules();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    int16_t create(int pages, int size, uint32_t mask) {
        int16_t store = vm_create(pages, size, mask);
        EXPECT_GE(store, 0);
        return store;
    }

    std::string root_;
};

// Handles of count records of one size, allocated in a row.
std::vector<VmHandle> alloc_run(int16_t store, uint16_t size, int count) {
    std::vector<VmHandle> handles;
    for (int i = 0; i < count; i++) {
        VmHandle h = 0xFFFFFFFF;
        void* p = vm_alloc(store, &h, size);
        EXPECT_NE(p, nullptr);
        handles.push_back(h);
    }
    return handles;
}

TEST_F(VmTest, RecordsPackIntoPagesAndNeverCrossABoundary) {
    struct Case {
        uint16_t size;
        int count;
        VmHandle last;  // handle of the last record of the run
    };
    // 256 four-byte records fill a page exactly; 17-byte records stop at 1003 and the
    // 61st starts the next page.
    const Case cases[] = {{4, 257, 1024}, {17, 61, 1024}, {17, 60, 1003}, {1024, 3, 2048}};
    for (const Case& c : cases) {
        int16_t store = create(5, 1024, MASK_1K);
        std::vector<VmHandle> handles = alloc_run(store, c.size, c.count);
        for (int i = 0; i + 1 < c.count && i < 60; i++) {
            EXPECT_EQ(handles[i], VmHandle(i * c.size)) << "size " << c.size << " #" << i;
        }
        EXPECT_EQ(handles.back(), c.last) << "size " << c.size;
        vm_reset_all();
    }
}

TEST_F(VmTest, RecordThatWouldCrossMovesToTheNextPage) {
    int16_t store = create(16, 4096, MASK_4K);
    VmHandle h = 0;
    ASSERT_NE(vm_alloc(store, &h, 4090), nullptr);
    ASSERT_EQ(vm_alloc_pointer(store), 4090u);
    ASSERT_NE(vm_alloc(store, &h, 28), nullptr);
    EXPECT_EQ(h, 4096u);
    EXPECT_EQ(vm_alloc_pointer(store), 4124u);
}

TEST_F(VmTest, OversizedRecordIsRefusedAndAllocatesNothing) {
    int16_t store = create(5, 1024, MASK_1K);
    VmHandle h = 77;
    ASSERT_NE(vm_alloc(store, &h, 10), nullptr);
    h = 77;
    EXPECT_EQ(vm_alloc(store, &h, 1025), nullptr);
    EXPECT_EQ(h, 77u);
    EXPECT_EQ(vm_alloc_pointer(store), 10u);
    EXPECT_NE(vm_alloc(store, &h, 1024), nullptr);  // exactly a page is fine
}

TEST_F(VmTest, NewRecordsAreZeroEvenInAReusedSlot) {
    int16_t store = create(1, 1024, MASK_1K);
    VmHandle h = 0;
    auto* p = static_cast<uint8_t*>(vm_alloc(store, &h, 1024));
    std::memset(p, 0xAB, 1024);
    vm_mark_dirty(store, h);
    p = static_cast<uint8_t*>(vm_alloc(store, &h, 1024));  // evicts the only slot
    EXPECT_EQ(h, 1024u);
    for (int i = 0; i < 1024; i++) ASSERT_EQ(p[i], 0) << i;
}

TEST_F(VmTest, StoreLimitAndFileNames) {
    for (int i = 0; i < VM_MAX_STORES; i++) {
        EXPECT_EQ(vm_create(5, 1024, MASK_1K), i);
        EXPECT_STREQ(vm_file_name(int16_t(i)), ("C:\\VIRT" + std::to_string(i) + ".ZEP").c_str());
        EXPECT_TRUE(fs::exists(root_ + "/c/VIRT" + std::to_string(i) + ".ZEP"));
    }
    EXPECT_EQ(vm_create(5, 1024, MASK_1K), -3);
    vm_close(0);
    EXPECT_FALSE(fs::exists(root_ + "/c/VIRT0.ZEP"));
    EXPECT_FALSE(vm_store_exists(0));
    vm_close(0);  // a second close is ignored
    vm_close(4);
    EXPECT_FALSE(fs::exists(root_ + "/c/VIRT4.ZEP"));
}

TEST_F(VmTest, CreateFailsWhenTheFileCannotBeMade) {
    dos_inject_fault("create", EACCES);
    EXPECT_EQ(vm_create(5, 1024, MASK_1K), -2);
    EXPECT_EQ(vm_create(5, 1024, MASK_1K), 0);  // the failure did not count a store
}

TEST_F(VmTest, FetchOnlyBelowTheAllocationPointer) {
    int16_t store = create(5, 1024, MASK_1K);
    alloc_run(store, 17, 3);  // pointer 51
    EXPECT_NE(vm_fetch(store, 50), nullptr);
    EXPECT_EQ(vm_fetch(store, 51), nullptr);
    EXPECT_EQ(vm_fetch(store, 5000), nullptr);
}

TEST_F(VmTest, ResetEmptiesTheStore) {
    int16_t store = create(2, 1024, MASK_1K);
    alloc_run(store, 100, 40);
    vm_reset(store);
    EXPECT_EQ(vm_alloc_pointer(store), 0u);
    EXPECT_EQ(vm_fetch(store, 0), nullptr);
    VmHandle h = 99;
    auto* p = static_cast<uint8_t*>(vm_alloc(store, &h, 8));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(std::vector<uint8_t>(p, p + 8), std::vector<uint8_t>(8, 0));
}

// Three slots, one page each; pages 1 and 2 dirty, page 0 clean.
TEST_F(VmTest, EvictionWritesBackInBatchesOnlyForADirtyVictim) {
    int16_t store = create(3, 1024, MASK_1K);
    std::vector<VmHandle> pages = alloc_run(store, 1024, 3);
    vm_mark_dirty(store, pages[1]);
    vm_mark_dirty(store, pages[2]);

    VmHandle h = 0;
    ASSERT_NE(vm_alloc(store, &h, 1024), nullptr);  // victim slot 0: clean
    EXPECT_EQ(h, 3072u);
    EXPECT_EQ(vm_page_writes(store), 0);

    ASSERT_NE(vm_alloc(store, &h, 1024), nullptr);  // victim slot 1: dirty -> all dirty
    EXPECT_EQ(vm_page_writes(store), 2);
    EXPECT_EQ(fs::file_size(root_ + "/c/VIRT0.ZEP"), 3072u);
}

// Pages 0 and 2 clean, page 1 dirty: which victim is taken shows in the write count.
TEST_F(VmTest, FetchMakesAPageTheLastToBeEvicted) {
    int16_t store = create(3, 1024, MASK_1K);
    std::vector<VmHandle> pages = alloc_run(store, 1024, 3);
    vm_mark_dirty(store, pages[1]);
    ASSERT_NE(vm_fetch(store, pages[0]), nullptr);  // chain now 1, 2, 0
    VmHandle h = 0;
    ASSERT_NE(vm_alloc(store, &h, 1024), nullptr);
    EXPECT_EQ(vm_page_writes(store), 1);  // slot 1 went, not the fetched slot 0
    ASSERT_NE(vm_alloc(store, &h, 1024), nullptr);
    EXPECT_EQ(vm_page_writes(store), 1);  // then clean slot 2
    EXPECT_NE(vm_fetch(store, pages[0]), nullptr);
    EXPECT_EQ(vm_page_writes(store), 1);  // page 0 still cached: a hit
}

TEST_F(VmTest, FetchMissWritesBackOnlyItsVictim) {
    int16_t store = create(3, 1024, MASK_1K);
    std::vector<VmHandle> pages = alloc_run(store, 1024, 4);  // page 0 evicted clean
    for (VmHandle h : pages) vm_mark_dirty(store, h);         // pages 1..3 dirty
    ASSERT_EQ(vm_page_writes(store), 0);
    ASSERT_NE(vm_fetch(store, pages[0]), nullptr);  // miss; victim is page 1
    EXPECT_EQ(vm_page_writes(store), 1);
    // Page 1 is now on disk; the other two dirty pages still only in the cache.
    ASSERT_NE(vm_fetch(store, pages[1]), nullptr);
    EXPECT_EQ(vm_page_writes(store), 2);
}

TEST_F(VmTest, DataSurvivesEvictionAndReadBack) {
    int16_t store = create(2, 1024, MASK_1K);
    std::vector<VmHandle> handles;
    for (int i = 0; i < 300; i++) {
        VmHandle h = 0;
        auto* p = static_cast<uint32_t*>(vm_alloc(store, &h, 28));
        ASSERT_NE(p, nullptr);
        p[0] = uint32_t(i * 7919);
        vm_mark_dirty(store, h);
        handles.push_back(h);
    }
    for (int i = 299; i >= 0; i--) {
        auto* p = static_cast<uint32_t*>(vm_fetch(store, handles[i]));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p[0], uint32_t(i * 7919)) << i;
    }
    // A page read back counts as full: the next record starts a new page.
    VmHandle h = 0;
    ASSERT_NE(vm_alloc(store, &h, 4), nullptr);
    EXPECT_EQ(h & ~MASK_1K, 0u);
}

TEST_F(VmTest, ANewCacheSizeKeepsEveryRecordAndAppendsGoOnWhereTheyStood) {
    // Page counts to go through: more, fewer, one.
    for (int grown : {64, 3, 1}) {
        int16_t store = create(2, 1024, MASK_1K);
        std::vector<VmHandle> handles;
        const auto add = [&](int i) {
            VmHandle h = 0;
            auto* p = static_cast<uint32_t*>(vm_alloc(store, &h, 28));
            ASSERT_NE(p, nullptr);
            p[0] = uint32_t(i * 7919 + 1);
            vm_mark_dirty(store, h);
            handles.push_back(h);
        };
        for (int i = 0; i < 100; i++) add(i);  // page 0 full, the last page part full
        const VmHandle next = vm_alloc_pointer(store);
        ASSERT_EQ(vm_set_page_count(store, grown), 0);
        EXPECT_EQ(vm_page_count(store), grown);
        add(100);
        EXPECT_EQ(handles.back(), next) << grown;  // no gap before the next record
        for (int i = 100; i >= 0; i--) {
            auto* p = static_cast<uint32_t*>(vm_fetch(store, handles[size_t(i)]));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p[0], uint32_t(i * 7919 + 1)) << grown << " " << i;
        }
        vm_close(store);
        vm_reset_all();
    }
}

// The same random work on a one-slot and a 64-slot store must leave the same records,
// and both must match a plain in-memory copy. (Handles may differ: a page read back
// counts as full, so the tiny store starts new pages sooner.)
TEST_F(VmTest, TinyCacheBehavesLikeABigOne) {
    int16_t tiny = create(1, 1024, MASK_1K);
    int16_t big = create(64, 1024, MASK_1K);
    struct Rec {
        VmHandle tiny_h, big_h;
        std::vector<uint8_t> bytes;
    };
    std::vector<Rec> oracle;
    std::mt19937 rng(12345);
    for (int step = 0; step < 6000; step++) {
        int op = int(rng() % 3);
        if (op == 0 || oracle.empty()) {
            uint16_t size = uint16_t(1 + rng() % 200);
            Rec r;
            r.bytes.resize(size);
            for (auto& b : r.bytes) b = uint8_t(rng());
            auto* a = static_cast<uint8_t*>(vm_alloc(tiny, &r.tiny_h, size));
            auto* b = static_cast<uint8_t*>(vm_alloc(big, &r.big_h, size));
            ASSERT_TRUE(a && b);
            std::memcpy(a, r.bytes.data(), size);
            vm_mark_dirty(tiny, r.tiny_h);
            std::memcpy(b, r.bytes.data(), size);
            vm_mark_dirty(big, r.big_h);
            oracle.push_back(std::move(r));
        } else {
            Rec& r = oracle[rng() % oracle.size()];
            auto* a = static_cast<uint8_t*>(vm_fetch(tiny, r.tiny_h));
            ASSERT_NE(a, nullptr);
            ASSERT_EQ(std::memcmp(a, r.bytes.data(), r.bytes.size()), 0) << step;
            if (op == 2) {  // change a byte in both stores
                size_t at = rng() % r.bytes.size();
                r.bytes[at] ^= 0x5A;
                a[at] = r.bytes[at];
                vm_mark_dirty(tiny, r.tiny_h);
                auto* b = static_cast<uint8_t*>(vm_fetch(big, r.big_h));
                b[at] = r.bytes[at];
                vm_mark_dirty(big, r.big_h);
            }
        }
    }
    for (const Rec& r : oracle) {
        auto* a = static_cast<uint8_t*>(vm_fetch(tiny, r.tiny_h));
        ASSERT_NE(a, nullptr);
        ASSERT_EQ(std::memcmp(a, r.bytes.data(), r.bytes.size()), 0);
        auto* b = static_cast<uint8_t*>(vm_fetch(big, r.big_h));
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(std::memcmp(b, r.bytes.data(), r.bytes.size()), 0);
    }
    EXPECT_GT(vm_page_writes(tiny), vm_page_writes(big));
}

// The cache rules walked slot by slot, as they are defined (first slot in slot order, LRU
// chain of next words): the handles each allocation gets and the pages written back.
struct SlotWalkModel {
    struct Slot {
        uint32_t base = 0, used = 0;
        bool dirty = false;
    };
    std::vector<Slot> slots;
    std::vector<int> chain;  // n + 2 words
    uint32_t size, mask, pointer = 0;
    int last_hit = 0, writes = 0;

    SlotWalkModel(int n, uint32_t page_size, uint32_t page_mask)
        : slots(size_t(n)), chain(size_t(n) + 2), size(page_size), mask(page_mask) {
        for (int i = 0; i < n; i++) chain[size_t(i)] = i + 1;
        chain[size_t(n) - 1] = -1;
        chain[size_t(n)] = 0;
        chain[size_t(n) + 1] = n - 1;
    }
    int n() const { return int(slots.size()); }
    void touch(int slot) {
        int& head = chain[size_t(n())];
        int& tail = chain[size_t(n()) + 1];
        if (tail == slot) return;
        if (head == slot) {
            head = chain[size_t(slot)];
        } else {
            for (int i = 0; i < n(); i++) {
                if (chain[size_t(i)] == slot) {
                    chain[size_t(i)] = chain[size_t(slot)];
                    break;
                }
            }
        }
        chain[size_t(slot)] = -1;
        chain[size_t(tail)] = slot;
        tail = slot;
    }
    VmHandle start(Slot& slot, uint16_t bytes) {
        if ((pointer & ~mask) != 0) pointer = (pointer + size) & mask;
        slot.base = pointer;
        const VmHandle h = pointer;
        pointer += bytes;
        slot.used += bytes;
        return h;
    }
    VmHandle alloc(uint16_t bytes) {
        for (Slot& slot : slots) {
            if (slot.base + slot.used != pointer) continue;
            if (slot.used + bytes > size) break;
            const VmHandle h = pointer;
            pointer += bytes;
            slot.used += bytes;
            return h;
        }
        for (Slot& slot : slots) {
            if (slot.used == 0) return start(slot, bytes);
        }
        const int victim = chain[size_t(n())];
        touch(victim);
        Slot& slot = slots[size_t(victim)];
        if (slot.dirty) {
            for (Slot& other : slots) {
                if (other.dirty) writes++, other.dirty = false;
            }
        }
        slot.used = 0;
        slot.dirty = false;
        return start(slot, bytes);
    }
    void fetch(VmHandle h) {
        const uint32_t base = h & mask;
        if (slots[size_t(last_hit)].base == base) return touch(last_hit);
        for (int i = 0; i < n(); i++) {
            if (slots[size_t(i)].base == base) {
                touch(i);
                last_hit = i;
                return;
            }
        }
        const int victim = chain[size_t(n())];
        touch(victim);
        Slot& slot = slots[size_t(victim)];
        if (slot.dirty) writes++;
        slot = Slot{base, size, false};
        last_hit = victim;
    }
    void mark(VmHandle h) {
        for (Slot& slot : slots) {
            if (slot.base == (h & mask)) {
                slot.dirty = true;
                return;
            }
        }
    }
};

TEST_F(VmTest, CacheFollowsTheSlotWalkRules) {
    for (int pages : {1, 2, 5, 16, 64}) {
        int16_t store = create(pages, 1024, MASK_1K);
        ASSERT_GE(store, 0);
        SlotWalkModel model(pages, 1024, MASK_1K);
        std::vector<VmHandle> handles;
        std::mt19937 rng{uint32_t(pages)};
        for (int step = 0; step < 20000; step++) {
            const int op = int(rng() % 4);
            if (op == 0 || handles.empty()) {
                const uint16_t size = uint16_t(1 + rng() % 300);
                VmHandle h = 0;
                ASSERT_NE(vm_alloc(store, &h, size), nullptr);
                ASSERT_EQ(h, model.alloc(size)) << pages << " pages, step " << step;
                vm_mark_dirty(store, h);  // every new record is written, as callers must
                model.mark(h);
                handles.push_back(h);
            } else {
                const VmHandle h = handles[rng() % handles.size()];
                ASSERT_NE(vm_fetch(store, h), nullptr);
                model.fetch(h);
                if (op == 3) {
                    vm_mark_dirty(store, h);
                    model.mark(h);
                }
            }
        }
        EXPECT_EQ(vm_page_writes(store), model.writes) << pages << " pages";
        vm_reset_all();
    }
}

TEST_F(VmTest, WorkNameSkipsNumbersTakenOnAnyDrive) {
    std::ofstream(root_ + "/d/VIRT0.ZEP") << "old";
    EXPECT_EQ(vm_create(5, 1024, MASK_1K), 0);
    EXPECT_STREQ(vm_file_name(0), "C:\\VIRT1.ZEP");
    // A directory of the name counts too, and the caller's search area is kept.
    fs::create_directories(root_ + "/c/VIRT2.ZEP");
    DosDta mine{};
    dos_set_dta(&mine);
    char name[PATH_BUF];
    EXPECT_EQ(make_work_name(name, "VIRT%d.ZEP"), 1);
    EXPECT_STREQ(name, "C:\\VIRT3.ZEP");
    EXPECT_EQ(dos_get_dta(), &mine);
    // A drive that is not available is not looked at.
    drive_flags[3] = 0;
    EXPECT_EQ(make_work_name(name, "VIRT%d.ZEP"), 1);
    EXPECT_STREQ(name, "C:\\VIRT0.ZEP");
}

TEST_F(VmTest, JoinPath) {
    EXPECT_STREQ(join_path("C:\\", "A.TXT"), "C:\\A.TXT");
    EXPECT_STREQ(join_path("C:\\DOS", "A.TXT"), "C:\\DOS\\A.TXT");
    EXPECT_STREQ(join_path("C:/X/", "A.TXT"), "C:/X/A.TXT");
    EXPECT_STREQ(join_path("", "A.TXT"), "A.TXT");
    std::string long_dir(100, 'X');
    EXPECT_EQ(std::strlen(join_path(long_dir.c_str(), "A.TXT")), 83u);  // 84-byte buffer
}

// vm_fatal ends the process: each case runs in a child that reports what vm_fatal chose
// on standard error, then checks the exit code.
void report_fatal(int kind, const char* message, int error_number) {
    std::fprintf(stderr, "kind=%d [%s] error=%d\n", kind, message, error_number);
}

// Allocates past the single slot of a store with a dirty page, so the write-back runs.
void force_write_back() {
    int16_t store = vm_create(1, 1024, MASK_1K);
    VmHandle h = 0;
    vm_alloc(store, &h, 1024);
    vm_mark_dirty(store, h);
    vm_set_fatal_observer(report_fatal);
    push_key(KEY_ENTER);
    push_key(KEY_ENTER);
    vm_alloc(store, &h, 1024);
}

// Evicts a page to disk, then fetches it back so that the read runs.
void force_read_back(const char* fault, int host_errno) {
    int16_t store = vm_create(1, 1024, MASK_1K);
    VmHandle first = 0, h = 0;
    vm_alloc(store, &first, 1024);
    vm_mark_dirty(store, first);
    vm_alloc(store, &h, 1024);
    vm_set_fatal_observer(report_fatal);
    push_key(KEY_ENTER);
    push_key(KEY_ENTER);
    dos_inject_fault(fault, host_errno);
    vm_fetch(store, first);
}

using VmFatalDeathTest = VmTest;

TEST_F(VmFatalDeathTest, PlainWriteFailure) {
    EXPECT_EXIT(
        {
            dos_inject_fault("write", EBADF);
            force_write_back();
        },
        ::testing::ExitedWithCode(EBADF),
        "kind=2 \\[Virtual memory file WRITE error\\.\\.\\.\\] error=9");
}

TEST_F(VmFatalDeathTest, HardwareFailureIsCritical) {
    EXPECT_EXIT(
        {
            dos_inject_fault("write", EIO);
            force_write_back();
        },
        ::testing::ExitedWithCode(EIO), "kind=5 \\[Virtual memory file CRITICAL WRITE error");
}

TEST_F(VmFatalDeathTest, ReadAndSeekFailures) {
    EXPECT_EXIT(force_read_back("read", EINVAL), ::testing::ExitedWithCode(EINVAL),
                "kind=1 \\[Virtual memory file READ error");
    EXPECT_EXIT(force_read_back("seek", EINVAL), ::testing::ExitedWithCode(EINVAL),
                "kind=0 \\[Virtual memory file SEEK error");
    EXPECT_EXIT(force_read_back("read", ENXIO), ::testing::ExitedWithCode(ENXIO),
                "kind=4 \\[Virtual memory file CRITICAL READ error");
}

TEST(VmFatalMessage, SixKinds) {
    EXPECT_STREQ(vm_fatal_message(3), "Virtual memory file CRITICAL SEEK error...");
    EXPECT_STREQ(vm_fatal_message(6), "");
}

}  // namespace
