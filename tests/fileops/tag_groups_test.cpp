// G (every file but one of each group tagged) and keep drives, on real files: the tags G
// sets, what F8 and y then leave on disk, and T and F8 refused on a keep drive.
#include "fileops/tag_groups.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/globals.h"
#include "dupes/grouping.h"
#include "fileops/delete.h"
#include "fileops/fileops_fixture.h"
#include "fileops/tags.h"
#include "scan/drives.h"
#include "shell/menus.h"

namespace fs = std::filesystem;

namespace {

using Paths = std::vector<std::string>;

constexpr uint32_t KEEP_D = 1U << 3;

class TagGroupsTest : public FileopsTest {
   protected:
    // List index of a file by its DOS path ("D:\A\X.TXT").
    static uint16_t entry_at(const std::string& dos_path) {
        for (DupIndex k = 0; k < dup_entry_count; ++k) {
            const VmHandle h = duplist_entry(k);
            if (h == 0) continue;
            FileRecord r = file_record_copy(h);
            if (dos_path == record_full_path(&r)) return k;
        }
        ADD_FAILURE() << dos_path << " is not in the list";
        return 0;
    }
    static bool entry_tagged(uint16_t k) {
        return (file_record_copy(duplist_entry(k)).flags & FILE_TAGGED) != 0;
    }
    // The first file of each group, and whether every other file is tagged and it is not.
    std::vector<uint16_t> group_firsts() {
        std::vector<uint16_t> firsts;
        for (DupIndex k = 0; k < dup_entry_count; ++k) {
            if (duplist_entry(k) != 0 && (k == 0 || duplist_entry(uint16_t(k - 1)) == 0)) {
                firsts.push_back(k);
            }
        }
        return firsts;
    }
    // Files on C: and D: (as "C/A/X.TXT"), sorted.
    Paths files_on_drives() {
        Paths found;
        for (char d : {'C', 'D'}) {
            const fs::path root = drive_host(d);
            for (auto& e : fs::recursive_directory_iterator(root)) {
                if (!e.is_regular_file()) continue;
                const std::string rel = fs::relative(e.path(), root).generic_string();
                if (rel.find(".ZEP") == std::string::npos) found.push_back(d + ("/" + rel));
            }
        }
        std::sort(found.begin(), found.end());
        return found;
    }
    // X.TXT three times (once on C:, twice on D:), Y.TXT twice on C:.
    void make_keep_list() {
        for (const char* p : {"A/X.TXT", "A/Y.TXT", "B/Y.TXT"}) {
            write_file('C', p, p[2] == 'X' ? "xx" : "yyy");
        }
        for (const char* p : {"A/X.TXT", "B/X.TXT"}) write_file('D', p, "xx");
        select_drives("CD");
        scan_and_group();
        ASSERT_EQ(dup_entry_count, 6);
        parse_keep_drive_list("D");
        ASSERT_EQ(keep_drive_mask(), KEEP_D);
    }
};

// Without keep drives G keeps the first file of each group (untagging it when it was
// tagged), shows the totals, shows them again under the delete question, and F8 and y
// leave exactly the first files on disk.
TEST_F(TagGroupsTest, GKeepsTheFirstOfEachGroupAndF8DeletesTheRest) {
    make_list({{"A/X.TXT", "xx"},
               {"B/X.TXT", "xx"},
               {"A/Y.TXT", "yyy"},
               {"B/Y.TXT", "yyy"},
               {"C/Y.TXT", "yyy"},
               {"A/Z.TXT", "zzzz"},
               {"B/Z.TXT", "zzzz"}});
    const std::vector<uint16_t> firsts = group_firsts();
    ASSERT_EQ(firsts.size(), 3u);
    ASSERT_EQ(toggle_tag(firsts[0]), 1);
    Paths survivors;
    for (uint16_t k : firsts) survivors.push_back(relative_of(k));
    std::sort(survivors.begin(), survivors.end());
    menu_active = 0;
    run_shell_script({
        [] { push_key('G'); },
        [&] {
            EXPECT_TRUE(row_shows(STATUS_ROW, "4 files tagged, 12 bytes"));
            EXPECT_EQ(tagged_count, 4);
            for (DupIndex k = 0; k < dup_entry_count; ++k) {
                if (duplist_entry(k) == 0) continue;
                const bool first = std::find(firsts.begin(), firsts.end(), k) != firsts.end();
                EXPECT_EQ(entry_tagged(k), !first) << relative_of(k);
                // The page shows the tags G set.
                EXPECT_EQ(screen_char(1, FIRST_LIST_ROW + k), first ? ' ' : 0x10) << k;
            }
            EXPECT_TRUE(files_on_disk().size() == 7u) << "G deletes nothing";
            push_key(KEY_F8);
        },
        [] {
            EXPECT_TRUE(row_shows(STATUS_ROW, "Delete all tagged files ?"));
            EXPECT_TRUE(row_shows(STATUS_ROW + 1, "4 files tagged, 12 bytes"));
            push_key('y');
        },
        [] { EXPECT_EQ(dup_entry_count, 0); },
    });
    EXPECT_EQ(files_on_disk(), survivors);
}

// A group with files on a keep drive keeps all of those and loses the others; a group
// without keeps its first. No group loses every copy, so there is no second question.
TEST_F(TagGroupsTest, GKeepsEveryFileOnAKeepDrive) {
    make_keep_list();
    const uint16_t first_y = entry_at("C:\\A\\Y.TXT") < entry_at("C:\\B\\Y.TXT")
                                 ? entry_at("C:\\A\\Y.TXT")
                                 : entry_at("C:\\B\\Y.TXT");
    const std::string kept_y = "C/" + relative_of(first_y);
    ASSERT_EQ(tag_groups(), 1);
    EXPECT_TRUE(entry_tagged(entry_at("C:\\A\\X.TXT")));
    EXPECT_FALSE(entry_tagged(entry_at("D:\\A\\X.TXT")));
    EXPECT_FALSE(entry_tagged(entry_at("D:\\B\\X.TXT")));
    EXPECT_EQ(tagged_count, 2);
    const TaggedTotals totals = tagged_totals();
    EXPECT_EQ(totals.files, 2u);
    EXPECT_EQ(totals.bytes, 5u);
    push_key('y');
    EXPECT_EQ(delete_tagged_files(), 0);
    EXPECT_EQ(files_on_drives(), (Paths{kept_y, "D/A/X.TXT", "D/B/X.TXT"}));
}

// T on a file of a keep drive beeps, says why and leaves the cursor there; F8 refuses it
// alone and among tagged files.
TEST_F(TagGroupsTest, TAndF8AreRefusedOnAKeepDrive) {
    make_keep_list();
    const uint16_t kept = entry_at("D:\\A\\X.TXT");
    menu_active = 0;
    run_shell_script({
        [&] {
            cursor_to(kept);
            push_key('T');
        },
        [&] {
            EXPECT_TRUE(row_shows(STATUS_ROW, "Drive D: is a keep drive (/k=): not tagged"));
            EXPECT_EQ(current_entry, kept);
            EXPECT_EQ(tagged_count, 0);
            EXPECT_FALSE(entry_tagged(kept));
            push_key(KEY_F8);  // refused before any question
        },
        [] { EXPECT_TRUE(row_shows(STATUS_ROW, "Drive D: is a keep drive (/k=): not deleted")); },
    });
    EXPECT_TRUE(fs::exists(host_path('D', "A/X.TXT")));

    // A tag that reached it some other way is passed over by the tagged delete.
    const VmHandle h = duplist_entry(kept);
    static_cast<FileRecord*>(vm_fetch(file_store, h))->flags |= FILE_TAGGED;
    vm_mark_dirty(file_store, h);
    tagged_count++;
    ASSERT_EQ(toggle_tag(entry_at("C:\\A\\X.TXT")), 1);
    push_key('y');
    EXPECT_EQ(delete_tagged_files(), 0);
    EXPECT_EQ(delete_last_kept().keep, 1);
    EXPECT_TRUE(fs::exists(host_path('D', "A/X.TXT")));
    EXPECT_FALSE(fs::exists(host_path('C', "A/X.TXT")));
}

// In Alias mode G's tags go through F8's guards: with the kept copy rewritten since the
// scan, no tagged copy has a partner holding its bytes, and the last-copy question keeps
// them all unless answered y.
TEST_F(TagGroupsTest, GAndF8InAliasModeKeepFilesWhoseKeptCopyChanged) {
    for (const char* p : {"A/X.TXT", "B/X.TXT", "C/X.TXT"}) write_file('C', p, "same");
    scan_and_group_by_contents();
    ASSERT_EQ(dup_entry_count, 3);
    ASSERT_EQ(tag_groups(), 1);
    const fs::path kept = host_path('C', relative_of(0));
    const auto written = fs::last_write_time(kept);
    std::fstream(kept, std::ios::binary | std::ios::in | std::ios::out) << "SAME";
    fs::last_write_time(kept, written);
    push_keys({'y', 'n'});
    EXPECT_EQ(delete_tagged_files(), 2);
    EXPECT_EQ(files_on_disk(), (Paths{"A/X.TXT", "B/X.TXT", "C/X.TXT"}));
}

// Name mode groups files of one name, not of one content: G tags only the files whose
// bytes equal the kept file's now, and says how many it left untagged for that; F8 and y
// then delete no unique file.
TEST_F(TagGroupsTest, GInNameModeTagsOnlyTheKeptFilesBytes) {
    make_list({{"A/R.TXT", "report"},
               {"B/R.TXT", "report"},
               {"C/R.TXT", "other!"},
               {"D/R.TXT", "longer report"}});
    ASSERT_EQ(dup_entry_count, 4);
    const std::string kept = relative_of(0);
    menu_active = 0;
    run_shell_script({
        [] { push_key('G'); },
        [&] {
            EXPECT_EQ(tagged_count, 1);
            EXPECT_EQ(tag_groups_differing(), 2u);
            EXPECT_TRUE(row_shows(STATUS_ROW, "1 file tagged, 6 bytes"));
            EXPECT_TRUE(
                row_shows(STATUS_ROW + 1, "2 files left untagged: not the bytes of the copy kept"));
            for (DupIndex k = 1; k < dup_entry_count; ++k) {
                const std::string path = relative_of(k);
                const bool equal = path != "C/R.TXT" && path != "D/R.TXT";
                EXPECT_EQ(entry_tagged(k), equal && kept != "C/R.TXT" && kept != "D/R.TXT") << path;
            }
            push_keys({KEY_F8, 'y'});
        },
    });
    EXPECT_EQ(files_on_disk().size(), 3u);
    EXPECT_TRUE(fs::exists(host_path('C', "C/R.TXT")));
    EXPECT_TRUE(fs::exists(host_path('C', "D/R.TXT")));
}

// Deleting an empty file frees nothing and breaks what needs it (a package's
// __init__.py): G tags none, in Alias and in Name mode; they stay listed.
TEST_F(TagGroupsTest, GLeavesEmptyFilesUntagged) {
    for (const bool alias : {false, true}) {
        SCOPED_TRACE(alias ? "Alias" : "Name");
        for (const char* p : {"A/__INIT__.PY", "B/__INIT__.PY"}) write_file('C', p, "");
        if (alias) {
            scan_and_group_by_contents();
        } else {
            scan_and_group();
        }
        ASSERT_EQ(dup_entry_count, 2);
        ASSERT_EQ(tag_groups(), 1);
        EXPECT_EQ(tagged_count, 0);
        EXPECT_EQ(dup_entry_count, 2);
    }
}

// The keep rule picks which loose copy G keeps; ties go to the first in list order.
TEST_F(TagGroupsTest, TheKeepRulePicksTheCopyThatStays) {
    const std::string bytes = "same bytes";
    write_file('C', "A/DEEP/ER/X.TXT", bytes);
    write_file('C', "B/X.TXT", bytes);
    write_file('C', "LONGER_FOLDER/X.TXT", bytes);
    // Modification times: B oldest, the deep one newest.
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(host_path('C', "B/X.TXT"), now - std::chrono::hours(48));
    fs::last_write_time(host_path('C', "LONGER_FOLDER/X.TXT"), now - std::chrono::hours(24));
    fs::last_write_time(host_path('C', "A/DEEP/ER/X.TXT"), now);
    scan_and_group();
    ASSERT_EQ(dup_entry_count, 3);
    const struct {
        KeepRule rule;
        const char* kept;
    } cases[] = {{KeepRule::oldest, "C:\\B\\X.TXT"},
                 {KeepRule::newest, "C:\\A\\DEEP\\ER\\X.TXT"},
                 {KeepRule::shortest, "C:\\B\\X.TXT"},
                 {KeepRule::deepest, "C:\\A\\DEEP\\ER\\X.TXT"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(keep_rule_name(c.rule));
        tag_groups_set_rule(c.rule);
        ASSERT_EQ(tag_groups(), 1);
        EXPECT_FALSE(entry_tagged(entry_at(c.kept)));
        EXPECT_EQ(tagged_count, 2);
    }
    tag_groups_set_rule(KeepRule::first);
    ASSERT_EQ(tag_groups(), 1);
    EXPECT_FALSE(entry_tagged(0));
}

}  // namespace
