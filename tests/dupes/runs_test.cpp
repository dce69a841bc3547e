// The runs of the sort (counts, progress figures), differential runs over one tree, and
// the removal and compaction of list entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "dupes_fixture.h"
#include "shell/messages.h"
#include "vm/vm.h"

namespace {

// The first non-zero progress_total of each phase. Zero doubles as "not seen yet", so the struct
// has to be reset before each grouping whose totals are to be read.
struct Seen {
    uint32_t sort_total = 0;
    uint32_t merge_total = 0;
};
Seen seen;

// Runs as the poll hook, many times per phase at need; only the first non-zero total sticks, so a
// total that changed later in the phase would not show here.
void record_totals(DupesPhase phase) {
    if (phase == DupesPhase::SORT && seen.sort_total == 0) seen.sort_total = progress_total;
    if (phase == DupesPhase::MERGE && seen.merge_total == 0) seen.merge_total = progress_total;
}

class Runs : public DupesTest {};

TEST_F(Runs, RunCountsAndProgressTotals) {
    for (int i = 0; i < 5; i++)
        write_file('C', "F" + std::to_string(i), std::string(size_t(i), 'x'));
    scan();
    sort_set_run_length(5);
    struct Case {
        ScanMode mode;
        uint32_t files, runs, sort_total;
    };
    // 5 files: two runs, the second empty. 12 files: 5 + 5 + 2; S = 12 + 12 + 1.
    for (Case c : {Case{SCAN_NAME, 5, 2, 24}, Case{SCAN_LENGTH, 12, 3, 50}}) {
        // The cases must stay in this order: the second builds on the files of the first, 5 + 7 =
        // 12, and needs a new scan to see them.
        if (c.files == 12) {
            for (int i = 5; i < 12; i++) write_file('C', "G" + std::to_string(i), "y");
            scan();
        }
        seen = Seen{};
        dupes_set_poll_hook(record_totals);
        group(c.mode);
        EXPECT_EQ(sort_figures().files, c.files);
        EXPECT_EQ(sort_figures().runs, c.runs);
        EXPECT_EQ(sort_figures().delivered, c.files);
        EXPECT_EQ(seen.sort_total, c.sort_total);
        EXPECT_EQ(seen.merge_total, c.files);
    }
}

class Differential : public DupesTest {
   protected:
    // The fixed seed gives the same tree on every run. Within a folder (f + d) % 6 takes each name
    // at most once, so no file overwrites another, while the same names come back in other
    // folders.
    void write_tree() {
        std::mt19937 rng(3);
        const char* names[] = {"README.TXT", "README.DOC", "READ.ME", "A.B", "SETUP.EXE", "X"};
        const size_t lengths[] = {0, 3, 512, 600};
        for (int d = 0; d < 12; d++) {
            for (int f = 0; f < 6; f++) {
                if (rng() % 3 == 0) continue;
                const size_t length = lengths[rng() % 4];
                std::string bytes(length, char('a' + rng() % 2));
                // Files of equal length may then differ in their last byte alone, such as 512
                // times 'a' against 511 times 'a' and a 'z', which only a comparison to the very
                // end tells apart.
                if (length > 0 && rng() % 2) bytes[length - 1] = 'z';
                write_file('C', "D" + std::to_string(d) + "/" + names[(f + d) % 6], bytes);
            }
        }
    }

    // Groups of every tested mode, from a fresh scan.
    std::vector<Groups> all_modes() {
        std::vector<Groups> result;
        // SCAN_FIRST_N stands for one letter, so adding 3 compares the first four: README.TXT,
        // README.DOC and READ.ME all fall together under READ.
        for (ScanMode mode : {SCAN_NAME, ScanMode(SCAN_FIRST_N + 3), SCAN_LENGTH, SCAN_ALIAS}) {
            scan();
            group(mode);
            // An aborted pass could leave a partial list. This is an EXPECT because the ASSERT
            // macros return without a value and cannot stand in a function that returns one.
            EXPECT_EQ(abort_requested, 0);
            result.push_back(normalised(duplist_paths(), mode == SCAN_ALIAS));
        }
        return result;
    }
};

TEST_F(Differential, RunLengthAndPageCacheDoNotChangeTheGroups) {
    write_tree();
    sort_set_run_length(RUN_LENGTH);
    const std::vector<Groups> reference = all_modes();
    // Without this, passes that found nothing at all would agree with each other and the
    // comparisons below would prove nothing.
    for (const Groups& g : reference) EXPECT_FALSE(g.empty());

    sort_set_run_length(3);
    EXPECT_EQ(all_modes(), reference);

    // The same with one cached page per store.
    vm_reset_all();
    // Each mask clears the offset bits of its page size: 4096 bytes leave 0xFFFFF000, 1024 bytes
    // leave 0xFFFFFC00. The handles are assigned anew because the reset comes first, and
    // all_modes() fills the new stores by scanning again.
    file_store = vm_create(1, 4096, 0xFFFFF000u);
    dir_store = vm_create(1, 1024, 0xFFFFFC00u);
    duplist_store = vm_create(1, 1024, 0xFFFFFC00u);
    file_index = vm_create(1, 1024, 0xFFFFFC00u);
    ASSERT_GE(file_store, 0);
    ASSERT_GE(file_index, 0);
    EXPECT_EQ(all_modes(), reference);
    // With runs of one record there is nothing to order inside a run, so the merge alone has to
    // produce the whole order.
    sort_set_run_length(1);
    EXPECT_EQ(all_modes(), reference);
}

// The run sort worked out again on copies in memory, the way it is defined: each run
// ordered by gap_sort with the bounded name (or length) comparison, its records put in
// that order behind the run's unchanged index entries, the runs merged with ties to the
// lower run, and the group builder over the merged stream. The passes must give exactly
// that list, entry for entry, whatever the run length and the page caches.
class ReferenceSort : public DupesTest {
   protected:
    // Few names and only five lengths (0, 7, 14, 21, 28) over up to 180 draws make many ties, and
    // the order of ties is where an entry-for-entry comparison is strictest.
    void write_tree() {
        std::mt19937 rng(11);
        const char* names[] = {"README.TXT", "README.DOC", "READ.ME", "READY", "A.B", "X"};
        for (int d = 0; d < 30; d++) {
            for (int f = 0; f < 6; f++) {
                if (rng() % 4 == 0) continue;
                const std::string name = names[rng() % 6];
                write_file('C', "D" + std::to_string(d) + "/" + name + std::to_string(f % 2),
                           std::string(size_t(rng() % 5) * 7, 'q'));
            }
        }
    }

    // The comparison given to gap_sort receives two positions and nothing else, so the run and the
    // key reach it through these statics. keys points at a local vector of reference_stream and is
    // valid only while that run is being sorted.
    static inline const std::vector<FileRecord>* keys = nullptr;
    static inline bool by_length = false;
    static inline int letters = 12;

    // Three-way comparison under the key set in the statics. Lengths are compared rather than
    // subtracted, since a 64-bit difference would not fit the int result.
    static int compare_records(const FileRecord& a, const FileRecord& b) {
        if (by_length) {
            const uint64_t la = file_length(&a), lb = file_length(&b);
            return la < lb ? -1 : (la > lb ? 1 : 0);
        }
        char na[13], nb[13];
        std::memcpy(na, a.name, 13);
        std::memcpy(nb, b.name, 13);
        // Ends the copy after 12 characters whatever the record holds in its last byte, so the
        // name comparison cannot run past the buffer.
        na[12] = nb[12] = '\0';
        return dup_compare_names(na, nb, letters);
    }
    static int compare_positions(uint16_t a, uint16_t b) {
        return compare_records((*keys)[a], (*keys)[b]);
    }

    // A handle with the record that lies behind it once its run is sorted, which need not be the
    // record the handle had after the scan.
    struct Delivered {
        VmHandle handle;
        FileRecord record;
    };

    // The merged stream of the current file list under the mode's key.
    std::vector<Delivered> reference_stream(ScanMode mode) {
        by_length = mode == SCAN_LENGTH || mode == SCAN_ALIAS;
        // Mode 6 gives 6 - 2 = 4 letters. For the length modes the value is not used, as
        // compare_records returns before it gets to the names.
        letters = mode == SCAN_NAME ? 12 : mode - 2;
        std::vector<Delivered> stream;
        for (uint32_t first = 0; first < file_count; first += sort_run_length()) {
            const uint32_t n = std::min(sort_run_length(), file_count - first);
            std::vector<FileRecord> run(n);
            std::vector<uint16_t> perm(n);
            for (uint32_t j = 0; j < n; j++) {
                run[j] = file_record_copy(file_index_at(first + j));
                perm[j] = uint16_t(j);
            }
            keys = &run;
            // The real gap_sort is used on purpose: a gap sort need not keep equal records in
            // their order, so a stable sort here could settle ties differently from the pass under
            // test.
            gap_sort(perm.data(), n, compare_positions);
            // The handles stay in place and the records move. With handles h1, h2 over names B, A
            // the permutation is 1, 0 and the stream gets h1 with A, then h2 with B.
            for (uint32_t j = 0; j < n; j++)
                stream.push_back({file_index_at(first + j), run[perm[j]]});
        }
        // Stands in for the merge: the runs lie in the stream in order, so a stable sort lets the
        // lower run win ties and keeps the order gap_sort gave inside each run.
        std::stable_sort(stream.begin(), stream.end(), [](const Delivered& a, const Delivered& b) {
            return compare_records(a.record, b.record) < 0;
        });
        return stream;
    }

    struct List {
        std::vector<VmHandle> entries;
        uint32_t files = 0;
        uint64_t bytes = 0;
        bool operator==(const List&) const = default;
    };

    // Compares each record with the first of its key and opens a group only at the second. Handles
    // 1 to 6 with keys A A B C C C give entries 1, 2, 0, 4, 5, 6 and five files: B stays out, and
    // the 0 stands only between groups.
    static List group_builder(const std::vector<Delivered>& stream) {
        List list;
        const Delivered* first = nullptr;
        bool in_group = false;
        for (const Delivered& d : stream) {
            if (first == nullptr || compare_records(first->record, d.record) != 0) {
                first = &d;
                in_group = false;
                continue;
            }
            if (!in_group) {
                if (!list.entries.empty()) list.entries.push_back(0);
                list.entries.push_back(first->handle);
                list.files++;
                list.bytes += file_length(&first->record);
                in_group = true;
            }
            list.entries.push_back(d.handle);
            list.files++;
            list.bytes += file_length(&d.record);
        }
        return list;
    }

    static List current_list() {
        List list;
        for (DupIndex k = 0; k < dup_entry_count; k++) list.entries.push_back(duplist_entry(k));
        list.files = dup_file_count;
        list.bytes = dup_byte_total;
        return list;
    }

    void check_every_mode() {
        for (ScanMode mode : {SCAN_NAME, ScanMode(SCAN_FIRST_N + 3), SCAN_LENGTH, SCAN_ALIAS}) {
            scan();
            const std::vector<Delivered> stream = reference_stream(mode);
            // Alias mode is checked only up to its length sort, by the order of the index;
            // scan_mode is set by hand because group() is not called here.
            if (mode == SCAN_ALIAS) {
                scan_mode = mode;
                duplist_clear();
                sort_index_by_length();
                ASSERT_EQ(abort_requested, 0);
                for (uint32_t p = 0; p < file_count; p++)
                    EXPECT_EQ(file_index_at(p), stream[p].handle) << p;
            } else {
                group(mode);
                // Uses the key reference_stream left in the statics, so no stream for another mode
                // may be built in between.
                const List expected = group_builder(stream);
                EXPECT_FALSE(expected.entries.empty());
                EXPECT_TRUE(current_list() == expected) << "mode " << mode;
            }
        }
    }
};

TEST_F(ReferenceSort, ListsMatchEntryForEntry) {
    write_tree();
    for (uint32_t length : {RUN_LENGTH, 1u, 3u, 7u, 40u}) {
        SCOPED_TRACE(length);
        sort_set_run_length(length);
        check_every_mode();
    }
    // Again with one cached page per store.
    vm_reset_all();
    file_store = vm_create(1, 4096, 0xFFFFF000u);
    dir_store = vm_create(1, 1024, 0xFFFFFC00u);
    duplist_store = vm_create(1, 1024, 0xFFFFFC00u);
    file_index = vm_create(1, 1024, 0xFFFFFC00u);
    ASSERT_GE(file_index, 0);
    for (uint32_t length : {3u, 40u}) {
        SCOPED_TRACE(length);
        sort_set_run_length(length);
        check_every_mode();
    }
}

class Compaction : public DupesTest {
   protected:
    // Makes six files of 10 to 60 bytes, four on C and two on D, and notes each one's handle,
    // length and drive in index order. The tests name files by their position in files_.
    void SetUp() override {
        DupesTest::SetUp();
        for (int i = 0; i < 6; i++) {
            write_file(i < 4 ? 'C' : 'D', "F" + std::to_string(i),
                       std::string(size_t(10 * (i + 1)), 'x'));
        }
        scan("CD");
        ASSERT_EQ(file_count, 6u);
        for (uint32_t k = 0; k < 6; k++) {
            // Index entries are four bytes wide, so entry k starts at byte 4 * k.
            const VmHandle h = *static_cast<VmHandle*>(vm_fetch(file_index, 4 * k));
            const auto* r = static_cast<FileRecord*>(vm_fetch(file_store, h));
            files_.push_back({h, file_length(r), file_drive(r)});
        }
    }

    struct File {
        VmHandle handle;
        uint64_t length;
        int drive;
    };

    // Builds a list of groups of file numbers, as a grouping pass would.
    void build(const std::vector<std::vector<int>>& groups) {
        duplist_clear();
        for (const auto& g : groups) {
            if (dup_entry_count != 0) duplist_append(0);
            for (int f : g) {
                duplist_append(files_[size_t(f)].handle);
                duplist_count_file(files_[size_t(f)].length, files_[size_t(f)].drive);
            }
        }
    }

    // The list as file numbers, -1 for a separator.
    std::vector<int> entries() const {
        std::vector<int> out;
        for (DupIndex k = 0; k < dup_entry_count; k++) {
            const VmHandle v = duplist_entry(k);
            int f = -1;
            for (size_t i = 0; i < files_.size(); i++) {
                if (files_[i].handle == v) f = int(i);
            }
            out.push_back(f);
        }
        return out;
    }

    void tag(int f) {
        auto* r = static_cast<FileRecord*>(vm_fetch(file_store, files_[size_t(f)].handle));
        r->flags |= FILE_TAGGED;
        // The flag was changed in the cached page; the mark makes the store keep it when that page
        // is given up. tagged_count is raised by hand to agree with the flag.
        vm_mark_dirty(file_store, files_[size_t(f)].handle);
        tagged_count++;
    }

    bool tagged(int f) const {
        return static_cast<FileRecord*>(vm_fetch(file_store, files_[size_t(f)].handle))->flags &
               FILE_TAGGED;
    }

    // Sums the noted lengths of the files on one drive, or on all drives when drive is negative.
    uint64_t bytes_of(const std::vector<int>& fs, int drive) const {
        uint64_t sum = 0;
        for (int f : fs) {
            if (drive < 0 || files_[size_t(f)].drive == drive) sum += files_[size_t(f)].length;
        }
        return sum;
    }

    std::vector<File> files_;
};

TEST_F(Compaction, RemovalShapes) {
    struct Case {
        std::vector<std::vector<int>> groups;
        // An index into the list with separators counted: in the second case entry 3 is file 2,
        // because entry 2 is a separator.
        uint16_t remove;
        int gone;                         // the file at entry `remove`
        std::vector<int> before_compact;  // -1 separator
        std::vector<int> after;
    };
    const Case cases[] = {
        {{{0, 1, 2}}, 1, 1, {0, 2, -1}, {0, 2}},  // middle of three
        {{{0, 1}, {2, 3}, {4, 5}}, 3, 2, {0, 1, -1, 3, -1, -1, 4, 5}, {0, 1, -1, 4, 5}},
        {{{0, 1}, {2, 4}}, 4, 4, {0, 1, -1, 2, -1}, {0, 1}},           // last of last group
        {{{4, 5}, {0, 1, 2}}, 0, 4, {5, -1, -1, 0, 1, 2}, {0, 1, 2}},  // first group goes
        {{{0, 5}}, 1, 5, {0, -1}, {}},                                 // nothing left
    };
    for (const Case& c : cases) {
        build(c.groups);
        // Removal moves the rest of the group up and puts a separator in the group's last slot, so
        // the entry count and the places of later groups stay as they were until duplist_compact.
        duplist_remove_entry(c.remove);
        EXPECT_EQ(entries(), c.before_compact) << "remove " << c.remove;
        // The deletion itself takes the file's bytes out (as the delete command does).
        const File& gone = files_[size_t(c.gone)];
        // Only the removed file's bytes are taken out here. Those of a partner left alone, such as
        // file 3 in the second case, must be taken out by duplist_compact for the totals below to
        // hold.
        dup_byte_total -= gone.length;
        drive_dup_bytes[gone.drive] -= gone.length;
        duplist_compact();
        EXPECT_EQ(entries(), c.after) << "remove " << c.remove;
        std::vector<int> kept;
        for (int f : c.after) {
            if (f >= 0) kept.push_back(f);
        }
        EXPECT_EQ(dup_file_count, kept.size());
        EXPECT_EQ(dup_entry_count, c.after.size());
        EXPECT_EQ(dup_byte_total, bytes_of(kept, -1));
        EXPECT_EQ(drive_dup_bytes[2], bytes_of(kept, 2));
        EXPECT_EQ(drive_dup_bytes[3], bytes_of(kept, 3));
    }
}

TEST_F(Compaction, TagsFollowTheFilesThatLeave) {
    // A tagged file removed from its group of three.
    build({{0, 1, 2}});
    tag(1);
    duplist_remove_entry(1);
    // The count falls at the removal itself, before the list is compacted.
    EXPECT_EQ(tagged_count, 0);
    dup_byte_total -= files_[1].length;
    drive_dup_bytes[files_[1].drive] -= files_[1].length;
    duplist_compact();
    EXPECT_EQ(entries(), (std::vector<int>{0, 2}));

    // The tagged partner of a removed file leaves the list with its tag cleared, so that
    // it neither counts nor shows up tagged in a later list.
    build({{0, 1}, {2, 3}});
    tag(3);
    tag(0);
    duplist_remove_entry(3);  // file 2 (untagged) is deleted
    dup_byte_total -= files_[2].length;
    drive_dup_bytes[files_[2].drive] -= files_[2].length;
    duplist_compact();
    EXPECT_EQ(entries(), (std::vector<int>{0, 1}));
    // Two files were tagged; compaction drops file 3 as the only one left in its group, and its
    // tag with it, while file 0 keeps its own.
    EXPECT_EQ(tagged_count, 1);
    EXPECT_FALSE(tagged(3));
    EXPECT_TRUE(tagged(0));
}

}  // namespace
