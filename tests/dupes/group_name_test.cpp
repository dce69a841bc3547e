// Name and first-N-letters modes over fixture trees.
#include <gtest/gtest.h>

#include "dupes_fixture.h"
#include "shell/messages.h"
#include "shell/screen.h"
#include "winlib/window.h"

namespace {

// Tests grouping by whole name and by the first N characters of the name. Files are written to
// fixture drives and scanned, then either group() runs a mode or group_by_name() is called
// directly, and the resulting list, counters, sort figures and windows are checked. The scan must
// follow the last file written, since grouping works from the index that the scan fills. Run
// length, entry limit and the moment of Esc are set per test to force merges between runs, a full
// list and interrupted passes.
class NameModes : public DupesTest {
   protected:
    // ZED.1 and Q share not even a first letter with another file, so they must stay out of every
    // group in every mode.
    void write_tree() {
        for (const char* f : {"D1/README.TXT", "D2/README.TXT", "D1/README.DOC", "D2/READY.TXT",
                              "D1/ABC.TX", "D2/ABC.TXT", "D3/ZED.1", "D3/Q"}) {
            write_file('C', f, "x");
        }
        scan();
    }
};

TEST_F(NameModes, GroupsByTheFirstNCharactersInNameOrder) {
    write_tree();
    const std::string readme1 = dos("D1/README.TXT"), readme2 = dos("D2/README.TXT");
    const std::string doc = dos("D1/README.DOC"), ready = dos("D2/READY.TXT");
    const std::string tx = dos("D1/ABC.TX"), txt = dos("D2/ABC.TXT");
    struct Case {
        ScanMode mode;
        Groups expected;
    };
    // SCAN_FIRST_N + k compares k + 1 characters, and the dot counts as one. README.TXT and
    // README.DOC agree through the seventh character, the dot, and part at the eighth.
    const Case cases[] = {
        {SCAN_NAME, {{readme1, readme2}}},
        {SCAN_FIRST_N + 0, {{tx, txt}, {doc, readme1, readme2, ready}}},  // first 1
        {SCAN_FIRST_N + 3, {{tx, txt}, {doc, readme1, readme2, ready}}},  // first 4
        {SCAN_FIRST_N + 4, {{tx, txt}, {doc, readme1, readme2}}},         // first 5: READM / READY
        {SCAN_FIRST_N + 5, {{tx, txt}, {doc, readme1, readme2}}},         // first 6
        {SCAN_FIRST_N + 6, {{doc, readme1, readme2}}},  // first 7: ABC.TX ends before T
        {SCAN_FIRST_N + 7, {{readme1, readme2}}},       // first 8: README.T / README.D
        {SCAN_FIRST_N + 10, {{readme1, readme2}}},      // first 11
    };
    for (const Case& c : cases) {
        group(c.mode);
        EXPECT_EQ(normalised(duplist_paths(), false), c.expected) << "mode " << c.mode;
        // SCAN_NAME uses 12, the full width of an 8.3 name (8 + 1 + 3). Otherwise the key length
        // is the mode less 2, so SCAN_FIRST_N itself gives 1.
        EXPECT_EQ(name_key_length, c.mode == SCAN_NAME ? 12 : c.mode - 2);
        EXPECT_EQ(abort_requested, 0);
    }
}

TEST_F(NameModes, FirstOneLetterGroupsNamesOfAnyLengthAndCountsBytes) {
    write_file('C', "A", "1");
    write_file('C', "D/ALPHABET.TXT", "22");
    write_file('D', "AZ.C", "333");
    write_file('D', "B.C", "4444");
    scan("CD");
    group(SCAN_FIRST_N);
    EXPECT_EQ(normalised(duplist_paths(), false),
              (Groups{{"C:\\A", "C:\\D\\ALPHABET.TXT", "D:\\AZ.C"}}));
    // A single group needs no separator, so entries and files are both 3. B.C has no partner and
    // adds nothing to the counts or bytes.
    EXPECT_EQ(dup_entry_count, 3);
    EXPECT_EQ(dup_file_count, 3);
    EXPECT_EQ(dup_byte_total, 6u);
    // The group spans two drives and its bytes are split by drive: 1 + 2 on C (index 2) and 3 on D
    // (index 3).
    EXPECT_EQ(drive_dup_bytes[2], 3u);
    EXPECT_EQ(drive_dup_bytes[3], 3u);
}

TEST_F(NameModes, EqualNamesInDifferentRunsComeOutInRunOrder) {
    // One file per run: every group must list its files in file_index order.
    for (int d = 0; d < 5; d++) {
        const std::string dir = "D" + std::to_string(d) + "/";
        write_file('C', dir + "README.TXT", "r");
        // d % 2 gives F0.DAT to directories 0, 2 and 4 and F1.DAT to 1 and 3, hence groups of 3
        // and 2 beside the five README.TXT.
        write_file('C', dir + "F" + std::to_string(d % 2) + ".DAT", "f");
    }
    scan();
    const std::vector<std::string> order = file_list_paths();
    for (uint32_t length : {1u, 3u}) {
        sort_set_run_length(length);
        group(SCAN_NAME);
        const Groups groups = duplist_paths();
        ASSERT_EQ(groups.size(), 3u) << "run length " << length;
        EXPECT_EQ(groups[0].size(), 3u);  // F0.DAT
        EXPECT_EQ(groups[1].size(), 2u);  // F1.DAT
        EXPECT_EQ(groups[2].size(), 5u);  // README.TXT
        // With runs of 3, equal names can share a run, and their order inside it is not pinned
        // here; only the group sizes are checked for that length.
        if (length == 1) {
            for (const auto& g : groups) {
                // Filtering the whole index by membership gives the same files in index order,
                // which the group must match exactly.
                std::vector<std::string> in_index;
                for (const auto& p : order) {
                    if (std::find(g.begin(), g.end(), p) != g.end()) in_index.push_back(p);
                }
                EXPECT_EQ(g, in_index);
            }
        }
    }
}

TEST_F(NameModes, NoFilesShowsNothingAndUniqueNamesGiveAnEmptyList) {
    scan();
    ASSERT_EQ(file_count, 0u);
    // Text left over from the scan could keep the status box on screen and spoil the check below.
    status_line("");  // the scan's text
    group_by_name();
    EXPECT_EQ(dup_entry_count, 0);
    EXPECT_FALSE(win_is_shown(screen_windows().status_box));
    EXPECT_FALSE(win_is_shown(screen_windows().progress));
    EXPECT_EQ(sort_figures().runs, 0u);

    write_file('C', "ONE.TXT", "1");
    scan();
    group(SCAN_NAME);
    EXPECT_EQ(sort_figures().runs, 1u);
    // The lone file still passes through the sort and is delivered, but a name seen once makes no
    // list entry.
    EXPECT_EQ(sort_figures().delivered, 1u);
    EXPECT_EQ(dup_entry_count, 0);

    write_file('C', "TWO.TXT", "2");
    scan();
    group(SCAN_NAME);
    EXPECT_EQ(dup_entry_count, 0);
    EXPECT_FALSE(win_is_shown(screen_windows().status_box));
    EXPECT_FALSE(win_is_shown(screen_windows().progress));
}

TEST_F(NameModes, EscWhileSortingLeavesNothingEscWhileMergingKeepsGroups) {
    for (const char* f : {"A/X.TXT", "B/X.TXT", "A/Y.TXT", "B/Y.TXT", "A/Z.TXT", "B/Z.TXT"}) {
        write_file('C', f, "x");
    }
    scan();
    // group_by_name() is called directly here, so the mode and the empty list that go with it are
    // set by hand.
    scan_mode = SCAN_NAME;

    duplist_clear();
    type_esc_at(DupesPhase::SORT, 1);
    group_by_name();
    EXPECT_EQ(abort_requested, 1);  // the driver clears the list
    EXPECT_EQ(dup_entry_count, 0);
    EXPECT_EQ(sort_figures().delivered, 0u);
    abort_requested = 0;

    // Esc seen after the third file: X.TXT makes its group, Y.TXT has one file so far.
    duplist_clear();
    type_esc_at(DupesPhase::MERGE, 3);
    group_by_name();
    // Esc during the merge counts as a normal, early end: the flag is 0 and the finished X.TXT
    // group stays. The single Y.TXT delivered third is left out, as one file is no group.
    EXPECT_EQ(abort_requested, 0);
    EXPECT_EQ(sort_figures().delivered, 3u);
    EXPECT_EQ(normalised(duplist_paths(), false), (Groups{{dos("A/X.TXT"), dos("B/X.TXT")}}));
    EXPECT_FALSE(win_is_shown(screen_windows().progress));
}

TEST_F(NameModes, FilesPastTheEntryLimitAreIgnored) {
    for (const char* d : {"A/", "B/", "C/"}) {
        for (const char* n : {"P.TXT", "Q.TXT", "R.TXT"}) write_file('C', std::string(d) + n, "x");
    }
    scan();
    // P P P (3 entries), then 0 Q Q (6): the third Q and every R come after the limit.
    duplist_set_entry_limit(5);
    group(SCAN_NAME);
    const Groups groups = duplist_paths();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].size(), 3u);
    EXPECT_EQ(groups[1].size(), 2u);
    // All names in a group are equal, so checking one member is enough. Which two of the three Q
    // files were kept is left open.
    EXPECT_NE(groups[1][0].find("Q.TXT"), std::string::npos);
    // 3 + 1 separator + 2 = 6, one above the limit of 5. The limit stops further files from being
    // taken; it is not an exact cap on the entry count.
    EXPECT_EQ(dup_entry_count, 6);
    EXPECT_EQ(dup_file_count, 5);
    // Kept and dropped files add up to the nine delivered: 5 + 4.
    EXPECT_EQ(duplist_dropped(), 4u);         // the third Q and the three Rs
    EXPECT_EQ(sort_figures().delivered, 9u);  // the pass runs to its end
}

}  // namespace
