// Length mode and the length-ordered index of Alias mode.
#include <gtest/gtest.h>

#include <filesystem>

#include "dupes_fixture.h"
#include "shell/screen.h"
#include "winlib/window.h"

namespace {

// Tests grouping by exact file length and the sort that puts the file index itself in length
// order. Each test writes files, calls scan() to fill the index, may shorten the sort runs so that
// the merge has several to combine, and then checks the duplicate list, the totals or the index.
// Those are globals, so the scan has to come before any grouping, and tests that call a sorting
// routine directly clear the list first. Esc arrives at a chosen poll of a chosen phase to pin
// down what an interrupted pass leaves behind.
class LengthMode : public DupesTest {
   protected:
    // A file of the given length without writing its bytes (sparse).
    void sized_file(const std::string& relative, uint64_t length) {
        // resize_file needs an existing file, so an empty one is created first and then stretched.
        const std::string path = write_file('C', relative, "");
        std::filesystem::resize_file(path, length);
    }

    // Reads through the global file_index on every call, so after a sort that swaps the stores it
    // walks the new index. Entry k lies at byte offset 4 * k.
    std::vector<VmHandle> index_handles() const {
        std::vector<VmHandle> handles;
        for (uint32_t k = 0; k < file_count; k++) {
            handles.push_back(*static_cast<VmHandle*>(vm_fetch(file_index, 4 * k)));
        }
        return handles;
    }

    // Follows each entry to its record in file_store, so the lengths come back in index order,
    // whatever the order of the records.
    std::vector<uint64_t> index_lengths() const {
        std::vector<uint64_t> lengths;
        for (uint32_t k = 0; k < file_count; k++) {
            const VmHandle h = *static_cast<VmHandle*>(vm_fetch(file_index, 4 * k));
            lengths.push_back(file_length(static_cast<FileRecord*>(vm_fetch(file_store, h))));
        }
        return lengths;
    }
};

constexpr uint64_t GIB = uint64_t(1) << 30;

TEST_F(LengthMode, GroupsExactLengthsInAscendingUnsignedOrder) {
    // Lengths of 2 GiB and more sort after small ones, and a length above 4 GiB never
    // meets a small file with the same low 32 bits.
    sized_file("H1.DAT", 4 * GIB + 10);
    // The low 32 bits of 4 GiB + 10 are also 10, so a truncated comparison would put this file
    // with H1.DAT.
    sized_file("S1.DAT", 10);
    sized_file("B1.DAT", 2 * GIB + 10);
    sized_file("Z1.DAT", 0);
    sized_file("X/H2.DAT", 4 * GIB + 10);
    sized_file("X/S2.DAT", 10);
    sized_file("X/B2.DAT", 2 * GIB + 10);
    sized_file("X/Z2.DAT", 0);
    sized_file("Y/Z3.DAT", 0);
    // One byte longer than the H pair and alone in its length, so it must appear in no group.
    sized_file("Y/ONE.DAT", 4 * GIB + 11);
    scan();
    sort_set_run_length(3);  // the equal lengths lie in different runs
    group(SCAN_LENGTH);
    EXPECT_EQ(normalised(duplist_paths(), false),
              (Groups{{dos("X/Z2.DAT"), dos("Y/Z3.DAT"), dos("Z1.DAT")},
                      {dos("S1.DAT"), dos("X/S2.DAT")},
                      {dos("B1.DAT"), dos("X/B2.DAT")},
                      {dos("H1.DAT"), dos("X/H2.DAT")}}));
    EXPECT_EQ(dup_file_count, 9);
    // Nine files plus one separator between neighbouring groups: 9 + 3 = 12.
    EXPECT_EQ(dup_entry_count, 12);
    EXPECT_EQ(dup_byte_total, 20 + 2 * (2 * GIB + 10) + 2 * (4 * GIB + 10));
    EXPECT_EQ(drive_dup_bytes[2], dup_byte_total);
}

TEST_F(LengthMode, EqualLengthsAcrossRunsFollowTheIndexAndStatsCountEveryEighth) {
    for (int i = 0; i < 9; i++)
        write_file('C', "D" + std::to_string(i) + "/F.DAT", std::string(1000, 'x'));
    write_file('C', "OTHER.DAT", "y");
    scan();
    // With one file per run, the order of equal lengths is decided by the merge alone.
    sort_set_run_length(1);
    group(SCAN_LENGTH);
    const Groups groups = duplist_paths();
    ASSERT_EQ(groups.size(), 1u);
    std::vector<std::string> expected = file_list_paths();
    // OTHER.DAT is the only file of length 1; without it, the index order of the nine equal files
    // is the expected group.
    expected.erase(std::find(expected.begin(), expected.end(), "C:\\OTHER.DAT"));
    EXPECT_EQ(groups[0], expected);
    // DupFiles and DupBytes were last written at the 8th file, not the 9th.
    EXPECT_EQ(screen_cells(5, 13, 6), "8     ");
    EXPECT_EQ(screen_cells(6, 13, 13), "8,000        ");
}

TEST_F(LengthMode, EscWhileMergingKeepsTheGroupsFound) {
    for (const char* f : {"A1", "A2", "B1", "B2", "C1", "C2"}) {
        write_file('C', std::string(f) + ".DAT", std::string(size_t(f[0] - 'A' + 1), 'x'));
    }
    scan();
    scan_mode = SCAN_LENGTH;
    duplist_clear();
    // Lengths are 1, 2 and 3 for A, B and C, so four files in, the A and B pairs are complete and
    // no C file has been reached.
    type_esc_at(DupesPhase::MERGE, 4);
    group_by_length();
    EXPECT_EQ(abort_requested, 0);
    EXPECT_EQ(normalised(duplist_paths(), false),
              (Groups{{"C:\\A1.DAT", "C:\\A2.DAT"}, {"C:\\B1.DAT", "C:\\B2.DAT"}}));

    duplist_clear();
    // Stopping before the merge delivers no file and leaves abort_requested set, whereas Esc
    // during the merge ends with the flag at 0 and a usable list.
    type_esc_at(DupesPhase::PERMUTE, 1);
    group_by_length();
    EXPECT_EQ(abort_requested, 1);
    EXPECT_EQ(sort_figures().delivered, 0u);
    abort_requested = 0;
}

TEST_F(LengthMode, IndexSortPutsTheWholeIndexInLengthOrderOrLeavesItOnEsc) {
    const int sizes[] = {7, 3, 9, 3, 0, 12, 7, 1, 5, 3, 8};
    for (int i = 0; i < 11; i++) {
        write_file('C', "F" + std::to_string(i) + ".DAT", std::string(size_t(sizes[i]), 'z'));
    }
    scan();
    // Eleven files in runs of 4 make three runs (4, 4, 3), so the merge really has work to do.
    sort_set_run_length(4);
    const std::vector<std::string> before = file_list_paths();
    const std::vector<VmHandle> handles_before = index_handles();
    const int16_t index_store = file_index;

    // Esc during "Building duplicate list": the stores keep their roles and order.
    duplist_clear();
    type_esc_at(DupesPhase::MERGE, 5);
    sort_index_by_length();
    EXPECT_EQ(abort_requested, 1);
    EXPECT_EQ(file_index, index_store);
    EXPECT_EQ(dup_entry_count, 0);
    EXPECT_EQ(index_handles(), handles_before);
    abort_requested = 0;

    duplist_clear();
    dupes_set_poll_hook(nullptr);
    sort_index_by_length();
    EXPECT_EQ(abort_requested, 0);
    // A completed sort swaps the roles of the two stores: the sorted index takes over as
    // file_index and the old index store becomes duplist_store. A store id saved before the sort
    // therefore no longer names the index.
    EXPECT_NE(file_index, index_store);
    EXPECT_EQ(duplist_store, index_store);
    EXPECT_EQ(dup_entry_count, 0);
    const std::vector<uint64_t> lengths = index_lengths();
    EXPECT_TRUE(std::is_sorted(lengths.begin(), lengths.end()));
    std::vector<std::string> after = file_list_paths();
    std::vector<std::string> sorted_before = before;
    std::sort(after.begin(), after.end());
    std::sort(sorted_before.begin(), sorted_before.end());
    EXPECT_EQ(after, sorted_before);  // every file once
}

TEST_F(LengthMode, OneFileKeepsItsSingleIndexEntry) {
    write_file('C', "ONLY.DAT", "abc");
    scan();
    group(SCAN_ALIAS);
    EXPECT_EQ(dup_entry_count, 0);
    EXPECT_EQ(file_list_paths(), (std::vector<std::string>{"C:\\ONLY.DAT"}));
    EXPECT_FALSE(win_is_shown(screen_windows().status_box));
}

}  // namespace
