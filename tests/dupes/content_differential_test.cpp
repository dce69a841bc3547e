// Alias mode's linear pass against the pairwise walk it replaced: the same list, entry for
// entry, with the same counters, on tables of tricky runs and under every batch shape.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "archive/laws.h"
#include "dos/bulk_read.h"
#include "dupes/content_classes.h"
#include "dupes_fixture.h"
#include "pairwise_oracle.h"
#include "support/archive_laws.h"

namespace {

struct ListImage {
    std::vector<VmHandle> entries;
    uint16_t files = 0;
    uint64_t bytes = 0;
    std::vector<uint64_t> drive_bytes;
    bool operator==(const ListImage&) const = default;
};

ListImage list_image() {
    ListImage l;
    for (DupIndex k = 0; k < dup_entry_count; k++) l.entries.push_back(duplist_entry(k));
    l.files = dup_file_count;
    l.bytes = dup_byte_total;
    l.drive_bytes.assign(drive_dup_bytes, drive_dup_bytes + DOS_DRIVE_COUNT);
    return l;
}

// How the new pass cuts its work: batch size, the longest run a batch holds, the classes a
// long run's table holds, reader threads, reads as from a rotational disk.
struct Shape {
    uint32_t batch, run_limit, table, threads;
    bool spinning;
};
const Shape SHAPES[] = {
    {CONTENT_BATCH_FILES, CONTENT_RUN_LIMIT, CONTENT_TABLE_LIMIT, 0, false},
    {1, CONTENT_RUN_LIMIT, CONTENT_TABLE_LIMIT, 1, false},
    {3, 2, 2, 3, false},  // every run of three or more is a long run, split into rounds
    {2, CONTENT_RUN_LIMIT, CONTENT_TABLE_LIMIT, 4, true},
};

std::string with_byte(std::string s, size_t at) {
    s[at] = char(s[at] ^ 0x5A);
    return s;
}

class ContentDifferential : public DupesTest {
   protected:
    // Files in write order: (name, contents) on drive C: (names starting with "D/" go to D:).
    void write_all(const std::vector<std::pair<std::string, std::string>>& files) {
        for (const auto& [name, contents] : files) {
            if (name.rfind("D/", 0) == 0) {
                write_file('D', name.substr(2), contents);
            } else {
                write_file('C', name, contents);
            }
        }
    }

    void sort_by_length() {
        scan_mode = SCAN_ALIAS;
        duplist_clear();
        sort_index_by_length();
        ASSERT_EQ(abort_requested, 0);
    }

    ListImage run_oracle() {
        duplist_clear();
        oracle::pairwise_group_by_contents();
        return list_image();
    }

    ListImage run_new(const Shape& s) {
        content_set_batch_files(s.batch);
        content_set_run_limit(s.run_limit);
        content_set_table_limit(s.table);
        dos_bulk_set_threads(int(s.threads));
        dos_bulk_set_spinning(s.spinning);
        duplist_clear();
        group_by_contents();
        EXPECT_EQ(abort_requested, 0);
        return list_image();
    }

    // Scans C: and D:, then checks the new pass against the oracle under every shape.
    void expect_same_lists(const char* what, uint32_t limit = DUPLIST_ENTRY_LIMIT) {
        scan("CD");
        sort_set_run_length(3);  // equal lengths from different runs of the sort
        sort_by_length();
        duplist_set_entry_limit(limit);
        const ListImage expected = run_oracle();
        for (const Shape& s : SHAPES) {
            EXPECT_EQ(run_new(s), expected)
                << what << ": batch " << s.batch << ", run limit " << s.run_limit;
        }
    }
};

TEST_F(ContentDifferential, TrickyRuns) {
    const std::string b(20000, 'b');
    const std::string big = [] {
        std::string s(40000, '\0');
        for (size_t i = 0; i < s.size(); i++) s[i] = char(i * 7 + i / 251);
        return s;
    }();
    const std::string x(600, 'x'), y(600, 'y'), z(600, 'z');
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
    };
    const Case cases[] = {
        {"interleaved classes",
         {{"A1", x},
          {"S/B1", y},
          {"A2", x},
          {"C1", z},
          {"D/B2", y},
          {"S/A3", x},
          {"C2", z},
          {"S/T/B3", y},
          {"LONE", std::string(600, 'q')}}},
        {"one byte apart",
         {{"BASE", big},
          {"D/BASE2", big},
          {"F0", with_byte(big, 0)},
          {"F511", with_byte(big, 511)},
          {"F512", with_byte(big, 512)},
          {"F16384", with_byte(big, 16384)},
          {"S/F16384", with_byte(big, 16384)},
          {"LAST", with_byte(big, big.size() - 1)},
          {"D/F0", with_byte(big, 0)},
          {"MID", with_byte(big, 20000)}}},
        {"small files and their edges",
         {{"E1", ""},
          {"D/E2", ""},
          {"S/E3", ""},
          {"O1", "a"},
          {"O2", "a"},
          {"O3", "b"},
          {"T15A", std::string(15, 't')},
          {"T15B", std::string(15, 't')},
          {"T16A", std::string(16, 't')},
          {"T16B", with_byte(std::string(16, 't'), 15)},
          {"T16C", std::string(16, 't')},
          {"K8A", std::string(8192, 'k')},
          {"K8B", with_byte(std::string(8192, 'k'), 4100)},
          {"K8C", std::string(8192, 'k')},
          {"K9A", b.substr(0, 8193)},
          {"K9B", with_byte(b.substr(0, 8193), 4096)},
          {"K9C", b.substr(0, 8193)}}},
        {"many runs of two",
         {{"P1", "one"},
          {"P2", "one"},
          {"Q1", "four"},
          {"Q2", "fous"},
          {"R1", b},
          {"D/R2", b},
          {"U1", std::string(70000, 'u')},
          {"U2", with_byte(std::string(70000, 'u'), 69999)}}},
        {"long lower-case names, copies far from their originals",
         {{"photos/2019/summer trip/img_20190612_142233.jpg", big},
          {"D/backup/old disk/photos copy/2019/img_20190612_142233.jpg", big},
          {"documents/reports/quarterly report final.txt", x},
          {"archive/misc/deep/er/still/quarterly report final.txt", x},
          {"documents/reports/quarterly report draft.txt", with_byte(x, 599)},
          {"mixed case/read me.txt", y},
          {"D/Mixed Case/Read Me.TXT", y},
          {"a/b/c/d/e/f/lower.dat", z},
          {"lower.dat", z},
          {"clash/data.bin", z},
          {"clash/DATA.BIN", with_byte(z, 0)},
          {"clash/Data.bin", z}}},
    };
    for (const Case& c : cases) {
        // Each case on fresh drives.
        TearDown();
        SetUp();
        write_all(c.files);
        expect_same_lists(c.what);
    }
}

TEST_F(ContentDifferential, FilesThatVanishOrCannotBeRead) {
    const std::string v(3000, 'v');
    write_all({{"V1", v},
               {"V2", v},
               {"GONE", v},
               {"V3", v},
               {"LINKED", v},
               {"W1", "pair"},
               {"W2", "pair"},
               {"HEADGONE", "solo"},
               {"W3", "solo"},
               {"W4", "solo"}});
    scan("CD");
    sort_set_run_length(3);
    sort_by_length();
    // After the scan: one file deleted, one replaced by a link, the first of a run deleted.
    std::filesystem::remove(host_path('C', "GONE"));
    std::filesystem::remove(host_path('C', "LINKED"));
    std::filesystem::create_symlink(host_path('C', "V1"), host_path('C', "LINKED"));
    std::filesystem::remove(host_path('C', "HEADGONE"));
    const ListImage expected = run_oracle();
    EXPECT_EQ(expected.files, 3u + 2u + 2u);  // V1 V2 V3, W1 W2, W3 W4
    for (const Shape& s : SHAPES) EXPECT_EQ(run_new(s), expected) << "batch " << s.batch;
}

TEST_F(ContentDifferential, RunsThatCrossTheEntryLimit) {
    std::vector<std::pair<std::string, std::string>> files;
    files.reserve(17);
    for (int i = 0; i < 12; i++) {
        files.emplace_back("L" + std::to_string(i), std::string(500, char('a' + i % 3)));
    }
    for (int i = 0; i < 5; i++) files.emplace_back("M" + std::to_string(i), "mm");
    write_all(files);
    for (uint32_t limit : {2u, 4u, 6u, 9u, 13u}) {
        SCOPED_TRACE(limit);
        expect_same_lists("limit", limit);
    }
}

// Esc at a chosen poll: the list holds whole classes, the oracle's first groups.
TEST_F(ContentDifferential, AbortKeepsAPrefixOfWholeGroups) {
    std::vector<std::pair<std::string, std::string>> files;
    files.reserve(18);
    for (int i = 0; i < 18; i++) {
        files.emplace_back("F" + std::to_string(i),
                           std::string(size_t(100 + 10 * (i % 6)), char('a' + i % 4)));
    }
    write_all(files);
    scan("CD");
    sort_set_run_length(3);
    sort_by_length();
    const ListImage all = run_oracle();
    int partial = 0;
    for (int poll = 1; poll <= 8; poll++) {
        type_esc_at(DupesPhase::COMPARE, poll);
        const ListImage cut = run_new(Shape{1, 2, 2, 2, false});
        ASSERT_LE(cut.entries.size(), all.entries.size());
        EXPECT_TRUE(std::equal(cut.entries.begin(), cut.entries.end(), all.entries.begin()))
            << "poll " << poll;
        // Whole groups: the cut ends where a group of the full list ends.
        if (!cut.entries.empty() && cut.entries.size() < all.entries.size()) {
            EXPECT_EQ(all.entries[cut.entries.size()], 0u) << "poll " << poll;
            partial++;
        }
    }
    EXPECT_GT(partial, 1);
}

// Archive members among plain files, with names that meet in the working directory: the
// same list, also when members are extracted a few at a time.
TEST_F(ContentDifferential, ArchiveMembers) {
    const std::string x(5000, 'x'), y = with_byte(x, 4999), z = with_byte(x, 0);
    const std::vector<std::pair<std::string, std::string>> zipped = {
        {"same.txt", x},
        {"in/same.txt", y},
        {"in/deep/same.txt", x},
        {"other", z},
        {"tiny", "ab"},
        {"empty", ""},
        {"alone", "no other of this length"}};
    const std::string from = root_ + "/zipped";
    std::vector<std::string> names;
    for (const auto& [name, contents] : zipped) {
        std::filesystem::create_directories((std::filesystem::path(from) / name).parent_path());
        std::ofstream(std::filesystem::path(from) / name, std::ios::binary) << contents;
        names.push_back(name);
    }
    make_archive(ArchiveKind::zip_l, host_path('D', "ONE.X"), from, names);
    make_archive(ArchiveKind::tar, host_path('D', "TWO.Y"), from, names);
    set_archive_law(0, ArchiveKind::zip_l, "X");
    set_archive_law(1, ArchiveKind::tar, "Y");
    write_all({{"SAME.TXT", y}, {"D/P/SAME.TXT", z}, {"TINY", "ab"}, {"E", ""}, {"V", x}});
    for (uint32_t copies : {CONTENT_MEMBER_COPIES, 2u, 3u}) {
        SCOPED_TRACE(copies);
        content_set_member_copies(copies);
        expect_same_lists("members");
    }
    EXPECT_GT(dup_file_count, 12u);  // the classes of x, y, z, "ab" and the empty files
}

// A fingerprint collision never makes unequal files a class: every key made equal, the
// byte compare splits them.
TEST_F(ContentDifferential, InjectedCollisionsAreSplitByTheByteCompare) {
    const std::string p(9000, 'p'), q = with_byte(p, 8999), r = with_byte(p, 100);
    write_all({{"P1", p},
               {"Q1", q},
               {"P2", p},
               {"R1", r},
               {"Q2", q},
               {"P3", p},
               {"S1", "xy"},
               {"S2", "xz"},
               {"S3", "xy"},
               {"N1", "solo"},
               {"N2", "sole"}});
    scan("CD");
    sort_set_run_length(3);
    sort_by_length();
    const ListImage expected = run_oracle();
    content_set_key_hook([](ContentFile* f) {
        f->key[0] = f->key[1] = 0;
        f->key_kind = DosKeyKind::WHOLE;
    });
    for (const Shape& s : SHAPES) EXPECT_EQ(run_new(s), expected) << "batch " << s.batch;
    // P, Q and S files pair up; R, N1 and N2 stay alone despite the equal keys.
    EXPECT_EQ(expected.files, 3u + 2u + 2u);
}

}  // namespace
