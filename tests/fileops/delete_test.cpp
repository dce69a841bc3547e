// Deleting from the duplicate list (F8) on real files: the tagged delete, the single
// delete and its refusals, lone survivors, and the window after a delete.
#include "fileops/delete.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/globals.h"
#include "dupes/grouping.h"
#include "fileops/copies.h"
#include "fileops/entry_path.h"
#include "fileops/fileops_fixture.h"
#include "fileops/tags.h"
#include "scan/scan.h"
#include "shell/menus.h"
#include "shell/screen.h"
#include "support/archive_laws.h"
#include "support/bind_mount.h"
#include "winlib/cp437.h"

namespace fs = std::filesystem;

namespace {

using Paths = std::vector<std::string>;

// Entries: X.TXT 0-1, separator 2, Y.TXT 3-5, separator 6, Z.TXT 7-8.
const std::vector<std::pair<std::string, std::string>> TREE = {
    {"A/X.TXT", "xx"},  {"B/X.TXT", "xx"},   {"A/Y.TXT", "yyy"},  {"B/Y.TXT", "yyy"},
    {"C/Y.TXT", "yyy"}, {"A/Z.TXT", "zzzz"}, {"B/Z.TXT", "zzzz"},
};
const Paths ALL = {"A/X.TXT", "A/Y.TXT", "A/Z.TXT", "B/X.TXT", "B/Y.TXT", "B/Z.TXT", "C/Y.TXT"};

std::string dup_files_field() {
    return screen_text(13, 5, 6);
}
std::string dup_bytes_field() {
    return screen_text(13, 6, 13);
}

// The groups of the list as sorted "C:\DIR\NAME" vectors, for order-blind comparison.
std::vector<Paths> sorted_groups(std::vector<std::vector<std::string>> groups) {
    for (auto& g : groups) std::sort(g.begin(), g.end());
    return groups;
}

// The entry whose DOS path ends with tail, on a path longer than the old 67 characters.
DupIndex entry_ending(const std::string& tail) {
    for (DupIndex k = 0; k < dup_entry_count; ++k) {
        char path[ENTRY_PATH_BUF];
        if (dup_entry_path(k, path) != 0) continue;
        const std::string p = path;
        if (p.size() > 67 && p.ends_with(tail)) return k;
    }
    ADD_FAILURE() << "no deep entry ends with " << tail;
    return 0;
}

class DeleteTest : public FileopsTest {
   protected:
    void SetUp() override {
        FileopsTest::SetUp();
        std::vector<std::pair<std::string, std::string>> tree;
        tree.reserve(TREE.size());
        for (const auto& [path, contents] : TREE) tree.emplace_back(base + path, contents);
        make_list(tree);
        ASSERT_EQ(dup_entry_count, 9);
        file_count_before = file_count;
    }
    std::string base;  // the folder the tree lies in: "" for the drive's root
    // The entry of a file of the tree ("B/Y.TXT"), however deep base lies.
    uint16_t tree_entry(const std::string& relative) {
        if (base.empty()) return entry_of(relative);
        return entry_ending(dos(relative).substr(2));
    }

   public:
    void tag(const std::string& relative) { ASSERT_EQ(toggle_tag(entry_of(relative)), 1); }
    void remove(const std::string& relative) { fs::remove(host_path('C', relative)); }
    // Makes the file differ from its record: another length, or only another time stamp.
    void change_length(const std::string& relative) {
        write_file('C', relative, "changed contents");
    }
    void change_time(const std::string& relative) {
        const fs::path p = host_path('C', relative);
        fs::last_write_time(p, fs::last_write_time(p) - std::chrono::hours(3));
    }
    // Puts another file in its place: same length and time stamp, another inode.
    void replace_alike(const std::string& relative) {
        const fs::path p = host_path('C', relative);
        const fs::path other = write_file('C', "OTHER.TMP", std::string(fs::file_size(p), 'o'));
        fs::last_write_time(other, fs::last_write_time(p));
        fs::rename(other, p);
    }
    using FileopsTest::rewrite_keeping_time;  // one of the refusals below
    void make_read_only(const std::string& relative) {
        fs::permissions(host_path('C', relative),
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }
    uint32_t file_count_before = 0;
};

TEST_F(DeleteTest, TaggedDeleteRemovesTheConfirmedFilesAndTheLoneSurvivors) {
    tag("A/X.TXT");
    tag("B/Y.TXT");
    tag("A/Z.TXT");
    EXPECT_EQ(tagged_count, 3);
    run_shell_script({
        [] { push_key(KEY_F8); },
        [] {
            EXPECT_TRUE(row_shows(STATUS_ROW, "Delete all tagged files ?"));
            push_key('y');
        },
        [&] {
            // X and Z kept one file each: those leave the list with their separators.
            EXPECT_EQ(sorted_groups(duplist_paths()),
                      (std::vector<Paths>{{"C:\\A\\Y.TXT", "C:\\C\\Y.TXT"}}));
            EXPECT_EQ(dup_entry_count, 2);
            EXPECT_EQ(dup_file_count, 2);
            EXPECT_EQ(dup_byte_total, 6u);
            EXPECT_EQ(drive_dup_bytes[2], 6u);
            EXPECT_EQ(tagged_count, 0);
            EXPECT_EQ(file_count, file_count_before - 3);
            EXPECT_EQ(rescan_needed, 1);
            EXPECT_EQ(dup_top_index(), 0);
            EXPECT_EQ(current_entry, 0);
            EXPECT_EQ(dup_files_field(), "2     ");
            EXPECT_EQ(dup_bytes_field(), "6            ");
            EXPECT_FALSE(row_shows(STATUS_ROW, "changed"));
            EXPECT_NE(::screen_text(1, FIRST_LIST_ROW, 78).find("Y.TXT"), std::string::npos);
            EXPECT_EQ(::screen_text(1, FIRST_LIST_ROW + 2, 78), std::string(78, ' '));
        },
    });
    EXPECT_EQ(files_on_disk(), (Paths{"A/Y.TXT", "B/X.TXT", "B/Z.TXT", "C/Y.TXT"}));
}

TEST_F(DeleteTest, DeletingEveryTaggedFileEmptiesTheList) {
    for (const auto& [path, contents] : TREE) tag(path);
    run_shell_script({
        [] {
            push_keys({KEY_F8, 'Y'});
        },
        [] {
            EXPECT_TRUE(row_shows(STATUS_ROW, "Every copy of 3 groups would go."));
            push_key('y');
        },
        [] {
            EXPECT_EQ(dup_entry_count, 0);
            EXPECT_EQ(dup_file_count, 0);
            EXPECT_EQ(dup_byte_total, 0u);
            EXPECT_EQ(tagged_count, 0);
            EXPECT_EQ(dup_files_field(), "0     ");
            EXPECT_EQ(dup_bytes_field(), "0            ");
            for (int r = 0; r < 14; ++r) {
                EXPECT_EQ(::screen_text(1, FIRST_LIST_ROW + r, 78), std::string(78, ' ')) << r;
            }
            push_key(KEY_DOWN);  // nothing to move over
        },
        [] { EXPECT_EQ(current_entry, 0); },
    });
    EXPECT_TRUE(files_on_disk().empty());
}

// Tagged files that DOS refuses, that vanished or that changed since the scan are kept,
// still tagged; only the change is reported.
TEST_F(DeleteTest, TaggedFilesThatCannotBeDeletedStayTagged) {
    for (const char* p : {"A/X.TXT", "B/Y.TXT", "C/Y.TXT", "A/Z.TXT", "B/Z.TXT"}) tag(p);
    make_read_only("A/X.TXT");
    change_length("B/Y.TXT");
    fs::remove(host_path('C', "C/Y.TXT"));
    change_time("B/Z.TXT");
    run_shell_script({
        [] {
            push_keys({KEY_F8, 'y', 'y'});  // the Z group is tagged whole: a second yes
        },
        [&] {
            EXPECT_TRUE(row_shows(STATUS_ROW, "File has changed since the scan"));
            EXPECT_EQ(delete_last_kept().changed, 2);
            // Only A/Z.TXT went; its group keeps B/Z.TXT, which was not deleted.
            EXPECT_EQ(sorted_groups(duplist_paths()),
                      (std::vector<Paths>{{"C:\\A\\X.TXT", "C:\\B\\X.TXT"},
                                          {"C:\\A\\Y.TXT", "C:\\B\\Y.TXT", "C:\\C\\Y.TXT"}}));
            EXPECT_TRUE(tagged("A/X.TXT"));
            EXPECT_TRUE(tagged("B/Y.TXT"));
            EXPECT_TRUE(tagged("C/Y.TXT"));
            EXPECT_EQ(tagged_count, 3);
            EXPECT_EQ(file_count, file_count_before - 1);
            push_key(KEY_DOWN);
        },
        [] { EXPECT_FALSE(row_shows(STATUS_ROW, "changed")); },  // gone with the next key
    });
    EXPECT_EQ(files_on_disk(), (Paths{"A/X.TXT", "A/Y.TXT", "B/X.TXT", "B/Y.TXT", "B/Z.TXT"}));
}

TEST_F(DeleteTest, DecliningTheTaggedDeleteOffersTheCurrentFile) {
    tag("B/Y.TXT");
    const std::string current = relative_of(0);  // one of the X.TXT files
    run_shell_script({
        [] {
            push_keys({KEY_F8, 'n'});
        },
        [] {
            EXPECT_TRUE(row_shows(STATUS_ROW, "Delete this file ?"));
            push_key('y');
        },
        [&] {
            // The X group lost one file and so its survivor.
            EXPECT_EQ(sorted_groups(duplist_paths()),
                      (std::vector<Paths>{{"C:\\A\\Y.TXT", "C:\\B\\Y.TXT", "C:\\C\\Y.TXT"},
                                          {"C:\\A\\Z.TXT", "C:\\B\\Z.TXT"}}));
            EXPECT_TRUE(tagged("B/Y.TXT"));
            EXPECT_EQ(tagged_count, 1);
            EXPECT_EQ(dup_byte_total, 17u);
            EXPECT_FALSE(row_shows(STATUS_ROW, "Delete"));
        },
    });
    Paths left = ALL;
    left.erase(std::find(left.begin(), left.end(), current));
    EXPECT_EQ(files_on_disk(), left);
}

TEST_F(DeleteTest, DecliningBothQuestionsDeletesNothing) {
    tag("B/Y.TXT");
    run_shell_script({
        [] {
            push_keys({KEY_F8, 'n', 'n'});
        },
        [] {
            EXPECT_TRUE(row_shows(STATUS_ROW, "Delete request cancelled"));
            EXPECT_EQ(dup_entry_count, 9);
            EXPECT_EQ(rescan_needed, 0);
        },
    });
    EXPECT_EQ(files_on_disk(), ALL);
}

// Tagging every copy of a group takes a second yes; any other key cancels the whole delete,
// and no single-file question follows.
TEST_F(DeleteTest, DeletingEveryCopyOfAGroupAsksASecondTime) {
    for (const KeyCode answer : {KeyCode('n'), KeyCode(KEY_ESC), KeyCode(KEY_ENTER)}) {
        SCOPED_TRACE(answer);
        for (const char* p : {"A/X.TXT", "B/X.TXT", "A/Y.TXT"}) tag(p);
        run_shell_script({
            [] {
                push_keys({KEY_F8, 'y'});
            },
            [&] {
                EXPECT_TRUE(row_shows(STATUS_ROW, "Every copy of 1 group would go."));
                push_key(answer);
            },
            [] {
                EXPECT_TRUE(row_shows(STATUS_ROW, "Delete request cancelled"));
                EXPECT_EQ(dup_entry_count, 9);
                EXPECT_EQ(tagged_count, 3);
                EXPECT_EQ(rescan_needed, 0);
            },
        });
        EXPECT_EQ(files_on_disk(), ALL);
        untag_all();
    }
    // A group with a file left untagged asks nothing more.
    tag("A/Y.TXT");
    tag("B/Y.TXT");
    run_shell_script({[] { push_keys({KEY_F8, 'y'}); }});
    Paths left = ALL;
    left.erase(std::find(left.begin(), left.end(), "A/Y.TXT"));
    left.erase(std::find(left.begin(), left.end(), "B/Y.TXT"));
    EXPECT_EQ(files_on_disk(), left);
}

// Esc while the copies of the tagged files are looked for cancels the whole delete.
TEST_F(DeleteTest, EscWhileTheCopiesAreLookedForCancelsTheDelete) {
    for (const char* p : {"A/X.TXT", "A/Y.TXT", "A/Z.TXT"}) tag(p);
    run_shell_script({
        [] {
            push_keys({KEY_F8, 'y'});
            keyboard_type(0x011B, 0);  // Esc struck while the first copy is compared
        },
        [] {
            EXPECT_TRUE(row_shows(STATUS_ROW, "Delete request cancelled"));
            EXPECT_EQ(tagged_count, 3);
            EXPECT_EQ(abort_requested, 0);
        },
    });
    EXPECT_EQ(files_on_disk(), ALL);
}

// Esc during the tagged delete stops it between two files; the files left stay tagged.
TEST_F(DeleteTest, EscStopsTheTaggedDeleteBetweenFiles) {
    for (const char* p : {"A/X.TXT", "A/Y.TXT", "A/Z.TXT"}) tag(p);
    // The look for copies compares each tagged file once; the fourth compare is the first
    // file's as it goes.
    static int compares;
    compares = 0;
    copy_set_probe([](DupIndex, CopyProbeStage stage) {
        if (stage == CopyProbeStage::compared && ++compares == 4) keyboard_type(0x011B, 0);
    });
    run_shell_script({
        [] {
            push_keys({KEY_F8, 'y'});
        },
        [] {
            EXPECT_TRUE(row_shows(STATUS_ROW, "Delete stopped"));
            EXPECT_EQ(tagged_count, 2);
            EXPECT_EQ(abort_requested, 0);
        },
    });
    EXPECT_EQ(files_on_disk().size(), ALL.size() - 1);
}

// Alias mode: a file goes only while a copy the command keeps still holds its bytes. A
// partner removed, or rewritten in place with its old length and time, keeps the file.
class AliasDeleteTest : public FileopsTest {
   protected:
    void SetUp() override {
        FileopsTest::SetUp();
        for (const auto& [path, contents] : TREE) write_file('C', path, contents);
        scan_and_group_by_contents();
        ASSERT_EQ(dup_entry_count, 9);
    }
    static void tag_entry(uint16_t entry) { ASSERT_EQ(toggle_tag(entry), 1); }
};

struct PartnerCase {
    const char* what;
    bool tagged;
    bool remove_partner;  // else rewrite it in place
    KeyCode answer;       // to the last-copy question
};

class AliasPartnerGone : public AliasDeleteTest,
                         public ::testing::WithParamInterface<PartnerCase> {};

// A partner removed, or rewritten in place with its old length and time, leaves the file
// no copy: a last question says so, and only y lets the file go.
TEST_P(AliasPartnerGone, FileWhosePartnerChangedOrVanishedTakesALastYes) {
    const PartnerCase& c = GetParam();
    const uint16_t entry = entry_of("A/X.TXT");
    if (c.remove_partner) {
        fs::remove(host_path('C', "B/X.TXT"));
    } else {
        rewrite_keeping_time("B/X.TXT");
    }
    std::vector<ShellStep> steps;
    if (c.tagged) tag_entry(entry);
    steps.emplace_back([&] {
        if (!c.tagged) cursor_to(entry);
        push_keys({KEY_F8, 'y'});
    });
    steps.emplace_back([&] {
        EXPECT_TRUE(row_shows(STATUS_ROW, "1 file would lose its last copy.  Delete anyway ?"));
        push_key(c.answer);
    });
    steps.emplace_back([&] {
        if (c.answer == 'y') return;
        EXPECT_TRUE(row_shows(STATUS_ROW, "Delete request cancelled"));
        EXPECT_EQ(rescan_needed, 0);
        EXPECT_EQ(dup_entry_count, 9);
    });
    run_shell_script(steps);
    EXPECT_EQ(fs::exists(host_path('C', "A/X.TXT")), c.answer != 'y');
}

INSTANTIATE_TEST_SUITE_P(Cases, AliasPartnerGone,
                         ::testing::Values(PartnerCase{"SingleRemoved", false, true, 'n'},
                                           PartnerCase{"SingleRewritten", false, false, 'y'},
                                           PartnerCase{"TaggedRemoved", true, true, 'y'},
                                           PartnerCase{"TaggedRewritten", true, false, KEY_ESC}),
                         [](const auto& case_info) { return std::string(case_info.param.what); });

// The partner must be a file the command keeps: of three copies with two tagged, the
// untagged one stands for both; with it rewritten, both would lose their last copy.
TEST_F(AliasDeleteTest, TaggedFilesArePartneredOnlyByFilesKept) {
    tag_entry(entry_of("A/Y.TXT"));
    tag_entry(entry_of("B/Y.TXT"));
    rewrite_keeping_time("C/Y.TXT");
    run_shell_script({
        [] {
            push_keys({KEY_F8, 'y'});
        },
        [] {
            EXPECT_TRUE(row_shows(STATUS_ROW, "2 files would lose their last copy."));
            push_key('n');
        },
    });
    EXPECT_EQ(files_on_disk(), ALL);
}

// F8 on a separator: a message when nothing is tagged, silence after a declined tagged
// delete.
TEST_F(DeleteTest, SeparatorIsNotAFile) {
    run_shell_script({
        [] {
            cursor_to(2);
            push_key(KEY_F8);
        },
        [] {
            EXPECT_TRUE(row_shows(MSG_ROW, "That's not a file !"));
            push_key(KEY_ESC);  // dismisses the box
        },
        [&] {
            tag("A/X.TXT");
            push_keys({KEY_F8, 'n'});
        },
        [] {
            EXPECT_FALSE(row_shows(MSG_ROW, "That's not a file !"));
            EXPECT_FALSE(row_shows(STATUS_ROW, "Delete this file ?"));
        },
    });
    EXPECT_EQ(files_on_disk(), ALL);
}

// The single delete removes the mark before it asks, also when the answer is no.
TEST_F(DeleteTest, SingleDeleteRemovesTheMark) {
    run_shell_script({
        [] {
            push_keys({KEY_F6, KEY_F8, 'n'});
        },
        [] {
            EXPECT_TRUE(mark_is_none(marked_entry));
            EXPECT_TRUE(
                screen_attr_run(1, FIRST_LIST_ROW, 78, screen_colours().bar));  // still the cursor
            push_keys({KEY_F6, KEY_DOWN, KEY_F8, 'n'});
        },
        [] {
            EXPECT_TRUE(mark_is_none(marked_entry));
            EXPECT_TRUE(screen_attr_run(1, FIRST_LIST_ROW, 78, screen_colours().line));
            EXPECT_TRUE(screen_attr_run(1, FIRST_LIST_ROW + 1, 78, screen_colours().bar));
        },
    });
    EXPECT_EQ(files_on_disk(), ALL);
}

// The file is looked at again after the answer: a change while the question waited keeps it.
TEST_F(DeleteTest, FileChangedWhileTheQuestionWaitedIsKept) {
    const uint16_t entry = entry_of("B/Y.TXT");
    run_shell_script({
        [&] {
            cursor_to(entry);
            push_key(KEY_F8);
        },
        [&] {
            ASSERT_TRUE(row_shows(STATUS_ROW, "Delete this file ?"));
            change_length("B/Y.TXT");
            push_key('y');
        },
        [] {
            EXPECT_TRUE(row_shows(STATUS_ROW, "File has changed since the scan"));
            EXPECT_EQ(dup_entry_count, 9);
        },
    });
    EXPECT_EQ(files_on_disk(), ALL);
}

// A refusal before or after the question: disk, list and rescan flag stay as they were.
struct Refusal {
    const char* what;
    void (DeleteTest::*prepare)(const std::string&);
    KeyCode answer;  // 0: no question is asked
    const char* status;
};

class SingleDeleteRefusal : public DeleteTest, public ::testing::WithParamInterface<Refusal> {
   protected:
    void keeps_the_file();
};

// The same tree 30 levels of 20-character names down.
class DeepDeleteRefusal : public SingleDeleteRefusal {
   protected:
    void SetUp() override {
        for (int level = 1; level <= 30; ++level)
            base += "deep folder level " + std::to_string(10 + level) + "/";
        SingleDeleteRefusal::SetUp();
    }
};

TEST_P(SingleDeleteRefusal, KeepsTheFile) {
    keeps_the_file();
}

TEST_P(DeepDeleteRefusal, KeepsTheFile) {
    keeps_the_file();
}

void SingleDeleteRefusal::keeps_the_file() {
    const Refusal& c = GetParam();
    const uint16_t entry = tree_entry("B/Y.TXT");
    if (c.prepare != nullptr) (this->*c.prepare)(base + "B/Y.TXT");
    const Paths before = files_on_disk();
    std::vector<ShellStep> steps = {[&] {
        cursor_to(entry);
        push_key(KEY_F8);
    }};
    if (c.answer != 0) {
        steps.push_back([&] {
            EXPECT_TRUE(row_shows(STATUS_ROW, "Delete this file ?"));
            push_key(c.answer);
        });
    }
    steps.push_back([&] {
        EXPECT_TRUE(row_shows(STATUS_ROW, c.status));
        EXPECT_EQ(dup_entry_count, 9);
        EXPECT_EQ(dup_file_count, 7);
        EXPECT_EQ(rescan_needed, 0);
    });
    run_shell_script(steps);
    EXPECT_EQ(files_on_disk(), before);
}

const auto REFUSALS = ::testing::Values(
    Refusal{"ReadOnly", &DeleteTest::make_read_only, 0, "File is write protected"},
    Refusal{"Vanished", &DeleteTest::remove, 0, "File does not exist"},
    Refusal{"LongerNow", &DeleteTest::change_length, 0, "File has changed since the scan"},
    Refusal{"TouchedNow", &DeleteTest::change_time, 0, "File has changed since the scan"},
    Refusal{"ReplacedAlike", &DeleteTest::replace_alike, 0, "File has changed since the scan"},
    // Its length and time look as they did, so the question comes; the delete then
    // finds the change.
    Refusal{"RewrittenKeepingItsTime", &DeleteTest::rewrite_keeping_time, 'y',
            "File has changed since the scan"},
    Refusal{"Declined", nullptr, 'N', "Delete request cancelled"},
    Refusal{"AnyOtherKey", nullptr, KEY_ENTER, "Delete request cancelled"});
const auto REFUSAL_NAME = [](const auto& case_info) { return std::string(case_info.param.what); };
INSTANTIATE_TEST_SUITE_P(Cases, SingleDeleteRefusal, REFUSALS, REFUSAL_NAME);
INSTANTIATE_TEST_SUITE_P(Cases, DeepDeleteRefusal, REFUSALS, REFUSAL_NAME);

// A tagged copy at the bottom of 30 levels of 20-character names is deleted by F8 like
// any other; its partner stays.
TEST_F(FileopsTest, TaggedCopyAtTheBottomOfADeepTreeIsDeleted) {
    std::string deep;
    for (int level = 1; level <= 30; ++level)
        deep += "deep folder level " + std::to_string(10 + level) + "/";
    make_list({{deep + "SAME.TXT", "bottom copy"}, {"SAME.TXT", "bottom copy"}});
    ASSERT_EQ(dup_entry_count, 2);
    ASSERT_EQ(toggle_tag(entry_ending("\\SAME.TXT")), 1);
    run_shell_script({
        [] { push_key(KEY_F8); },
        [] {
            EXPECT_TRUE(row_shows(STATUS_ROW, "Delete all tagged files ?"));
            push_key('y');
        },
        [&] {
            EXPECT_EQ(dup_entry_count, 0);
            EXPECT_EQ(tagged_count, 0);
        },
    });
    EXPECT_FALSE(fs::exists(host_path('C', deep + "SAME.TXT")));
    EXPECT_TRUE(fs::exists(host_path('C', "SAME.TXT")));
}

// Deleting the file under the cursor on the last entry: the cursor moves up to the new
// last entry, and the page keeps as much of its place as the shorter list allows.
TEST_F(FileopsTest, CursorAfterDeletingTheLastEntryOfALongList) {
    std::vector<std::pair<std::string, std::string>> files;  // six groups of three
    for (char g = 'K'; g <= 'P'; ++g) {
        for (const char* dir : {"A/", "B/", "C/"}) {
            files.push_back({std::string(dir) + g + ".TXT", std::string(1, g)});
        }
    }
    make_list(files);
    ASSERT_EQ(dup_entry_count, 23);
    const std::string last = relative_of(22);
    run_shell_script({
        [] {
            push_keys({KEY_END, KEY_F8, 'y'});
        },
        [] {
            EXPECT_EQ(dup_entry_count, 22);
            EXPECT_EQ(dup_top_index(), 8);
            EXPECT_EQ(current_entry, 21);
            EXPECT_EQ(::screen_text(1, FIRST_LIST_ROW + 13, 78),
                      cp437_to_utf8(dup_format_line(21)));
            EXPECT_TRUE(screen_attr_run(1, FIRST_LIST_ROW + 13, 78, screen_colours().bar));
        },
    });
    const Paths left = files_on_disk();
    EXPECT_EQ(left.size(), 17u);
    EXPECT_EQ(std::find(left.begin(), left.end(), last), left.end());
}

TEST_F(DeleteTest, CursorAfterDeletingTheLastEntryOfAShortList) {
    const std::string last = relative_of(8);  // a Z.TXT file
    run_shell_script({
        [] {
            cursor_to(8);
            push_keys({KEY_F8, 'y'});
        },
        [] {
            // Z lost both files and its separator: 6 entries, the cursor on the last one.
            EXPECT_EQ(dup_entry_count, 6);
            EXPECT_EQ(dup_top_index(), 0);
            EXPECT_EQ(current_entry, 5);
            EXPECT_TRUE(screen_attr_run(1, FIRST_LIST_ROW + 5, 78, screen_colours().bar));
            for (int r = 6; r < 14; ++r) {
                EXPECT_EQ(::screen_text(1, FIRST_LIST_ROW + r, 78), std::string(78, ' ')) << r;
            }
        },
    });
    Paths left = ALL;
    left.erase(std::find(left.begin(), left.end(), last));
    EXPECT_EQ(files_on_disk(), left);
}

}  // namespace

// Host names that clash in one folder: ReadMe.txt shows as README.TXT, readme.txt under an
// alias. Each is a group with its namesake in the other folder. All four are alike.
class ClashDeleteTest : public FileopsTest {
   protected:
    void SetUp() override {
        FileopsTest::SetUp();
        const auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(5);
        for (const char* p : {"A/ReadMe.txt", "A/readme.txt", "B/ReadMe.txt", "B/readme.txt"}) {
            fs::last_write_time(write_file('C', p, "alike"), stamp);
        }
        scan_and_group();
        ASSERT_EQ(dup_entry_count, 5);
    }
    // The entry of A/readme.txt (shown as A\RE~xxxxx.TXT).
    uint16_t alias_entry() {
        for (DupIndex k = 0; k < dup_entry_count; ++k) {
            if (duplist_entry(k) != 0 && relative_of(k).rfind("A/RE~", 0) == 0) return k;
        }
        ADD_FAILURE() << "no alias entry";
        return 0;
    }
};

// ReadMe.txt is deleted behind ZEP's back: its name README.TXT now reaches readme.txt,
// alike in length and time. Deleting the entry of ReadMe.txt must not take it.
TEST_F(ClashDeleteTest, EntryOfAVanishedVariantNeverDeletesTheOther) {
    for (const bool tagged_delete : {false, true}) {
        SCOPED_TRACE(tagged_delete ? "tagged" : "single");
        ASSERT_TRUE(fs::remove(host_path('C', "A/ReadMe.txt")));
        const uint16_t entry = entry_of("A/README.TXT");
        if (tagged_delete) {
            ASSERT_EQ(toggle_tag(entry), 1);
            push_key('y');
            EXPECT_EQ(delete_tagged_files(), 0);
            EXPECT_EQ(delete_last_kept().changed, 1);
            untag_all();
        } else {
            EXPECT_EQ(delete_current_file(entry), 0);  // refused before the question
            EXPECT_TRUE(row_shows(STATUS_ROW, "File has changed since the scan"));
        }
        EXPECT_EQ(dup_entry_count, 5);
        EXPECT_EQ(rescan_needed, 0);
        EXPECT_EQ(files_on_disk(), (Paths{"A/readme.txt", "B/ReadMe.txt", "B/readme.txt"}));
        write_file('C', "A/ReadMe.txt", "alike");  // for the next round: not the scan's file
    }
}

// Deleting ReadMe.txt through ZEP frees README.TXT for readme.txt: the entry of readme.txt
// still deletes readme.txt, the very file the scan saw, under the name it has now.
TEST_F(ClashDeleteTest, VariantLeftBehindIsStillDeleted) {
    push_key('y');
    ASSERT_EQ(delete_current_file(entry_of("A/README.TXT")), 1);
    EXPECT_EQ(files_on_disk(), (Paths{"A/readme.txt", "B/ReadMe.txt", "B/readme.txt"}));
    push_key('y');
    EXPECT_EQ(delete_current_file(alias_entry()), 1);
    EXPECT_EQ(files_on_disk(), (Paths{"B/ReadMe.txt", "B/readme.txt"}));
    EXPECT_EQ(dup_entry_count, 0);
}

// A hard link is a file of its own name: deleting that name leaves the other.
TEST_F(FileopsTest, HardLinkedNameIsDeletedAlone) {
    write_file('C', "A/X.TXT", "xx");
    make_dir('C', "B");
    fs::create_hard_link(host_path('C', "A/X.TXT"), host_path('C', "B/X.TXT"));
    scan_and_group();
    ASSERT_EQ(dup_entry_count, 2);
    push_key('y');
    EXPECT_EQ(delete_current_file(entry_of("B/X.TXT")), 1);
    EXPECT_EQ(files_on_disk(), (Paths{"A/X.TXT"}));
}

// Unlinking one name of a file changes the change time of the file behind its other names:
// that is ZEP's own doing, not a write, so the next name is deleted too.
TEST_F(FileopsTest, NamesOfOneFileAreDeletedOneAfterAnother) {
    write_file('C', "A/X.TXT", "xx");
    for (const char* dir : {"B", "C"}) {
        make_dir('C', dir);
        fs::create_hard_link(host_path('C', "A/X.TXT"),
                             host_path('C', std::string(dir) + "/X.TXT"));
    }
    scan_and_group();
    ASSERT_EQ(dup_entry_count, 3);
    push_key('y');
    ASSERT_EQ(delete_current_file(entry_of("B/X.TXT")), 1);
    push_key('y');
    EXPECT_EQ(delete_current_file(entry_of("C/X.TXT")), 1);
    EXPECT_EQ(files_on_disk(), (Paths{"A/X.TXT"}));
}

// Name mode groups files by name, not contents: a tagged file whose bytes no file that
// stays holds is the last copy of them. Before anything goes, a last question counts such
// files; only y goes on, any other key cancels the whole delete.
TEST_F(FileopsTest, NameModeDeleteOfUniqueFilesAsksALastTime) {
    make_list({{"A/R.TXT", "report one"},
               {"B/R.TXT", "report two"},
               {"A/S.TXT", "same"},
               {"B/S.TXT", "same"}});
    ASSERT_EQ(dup_entry_count, 5);
    const Paths all = files_on_disk();
    for (const KeyCode answer : {KeyCode('n'), KeyCode(KEY_ESC), KeyCode('y')}) {
        SCOPED_TRACE(answer);
        ASSERT_EQ(toggle_tag(entry_of("B/R.TXT")), 1);
        ASSERT_EQ(toggle_tag(entry_of("B/S.TXT")), 1);
        run_shell_script({
            [] {
                push_keys({KEY_F8, 'y'});
            },
            [&] {
                EXPECT_TRUE(row_shows(STATUS_ROW, "1 file would lose its last copy."));
                push_key(answer);
            },
        });
        if (answer != 'y') {
            EXPECT_EQ(files_on_disk(), all);
            EXPECT_EQ(tagged_count, 2);
            untag_all();
        }
    }
    EXPECT_EQ(files_on_disk(), (Paths{"A/R.TXT", "A/S.TXT"}));
}

// The single delete asks the same of the file under the cursor when no other file of its
// group holds its bytes.
TEST_F(FileopsTest, SingleDeleteOfAUniqueFileAsksALastTime) {
    make_list({{"A/R.TXT", "report one"}, {"B/R.TXT", "report two"}});
    run_shell_script({
        [] {
            push_keys({KEY_F8, 'y'});
        },
        [] {
            EXPECT_TRUE(row_shows(STATUS_ROW, "1 file would lose its last copy."));
            push_key('n');
        },
        [] { EXPECT_TRUE(row_shows(STATUS_ROW, "Delete request cancelled")); },
    });
    EXPECT_EQ(files_on_disk(), (Paths{"A/R.TXT", "B/R.TXT"}));
}

// The other actions go through the same executor: a hard link to the kept copy, a clone of
// it (where the filesystem shares extents), the trash. A kept copy rewritten since the
// scan keeps the file in every action; a member is only ever deleted.
class ActionTest : public FileopsTest {
   protected:
    void SetUp() override {
        FileopsTest::SetUp();
        setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_DATA_HOME");
        FileopsTest::TearDown();
    }
    ino_t inode_of(const std::string& relative) {
        struct stat st {};
        return lstat(host_path('C', relative).c_str(), &st) == 0 ? st.st_ino : 0;
    }
};

struct ActionCase {
    const char* what;
    FileAction action;
    const char* question;
};

class EveryAction : public ActionTest, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(EveryAction, TaggedFilesAreReplacedOrTrashedAndTheKeptCopyStays) {
    const ActionCase& c = GetParam();
    make_list({{"A/X.TXT", "same bytes"}, {"B/X.TXT", "same bytes"}, {"C/X.TXT", "same bytes"}});
    ASSERT_EQ(toggle_tag(entry_of("B/X.TXT")), 1);
    ASSERT_EQ(toggle_tag(entry_of("C/X.TXT")), 1);
    push_key('y');
    EXPECT_EQ(act_on_tagged(c.action), 0);
    EXPECT_EQ(dup_entry_count, 0);
    EXPECT_EQ(rescan_needed, 1);
    const ino_t kept = inode_of("A/X.TXT");
    for (const char* p : {"B/X.TXT", "C/X.TXT"}) {
        SCOPED_TRACE(p);
        if (c.action == FileAction::link) {
            EXPECT_EQ(inode_of(p), kept);
        } else {
            EXPECT_FALSE(fs::exists(host_path('C', p)));
        }
    }
    if (c.action == FileAction::trash) {
        const fs::path trash = fs::path(root_) / "data" / "Trash";
        EXPECT_TRUE(fs::exists(trash / "files" / "X.TXT"));
        EXPECT_TRUE(fs::exists(trash / "files" / "X.TXT.2"));
        EXPECT_TRUE(fs::exists(trash / "info" / "X.TXT.trashinfo"));
    }
    std::ifstream kept_file(host_path('C', "A/X.TXT"));
    std::string bytes;
    std::getline(kept_file, bytes);
    EXPECT_EQ(bytes, "same bytes");
}

INSTANTIATE_TEST_SUITE_P(Cases, EveryAction,
                         ::testing::Values(ActionCase{"Link", FileAction::link, nullptr},
                                           ActionCase{"Trash", FileAction::trash, nullptr}),
                         [](const auto& case_info) { return std::string(case_info.param.what); });

// The keys: H, K and B act on the tagged files (or the file under the bar) after their
// question, as F8 does.
TEST_F(ActionTest, KeysHKAndBAskThenAct) {
    make_list({{"A/X.TXT", "same bytes"}, {"B/X.TXT", "same bytes"}});
    ASSERT_EQ(toggle_tag(entry_of("B/X.TXT")), 1);
    menu_active = 0;
    run_shell_script({
        [] { push_key('H'); },
        [] {
            EXPECT_TRUE(row_shows(STATUS_ROW, "Link all tagged files to their kept copies ?"));
            push_key('y');
        },
        [] { EXPECT_EQ(dup_entry_count, 0); },
    });
    EXPECT_EQ(inode_of("B/X.TXT"), inode_of("A/X.TXT"));
    make_list({{"C/Y.TXT", "other bytes"}, {"D/Y.TXT", "other bytes"}});
    menu_active = 0;
    run_shell_script({
        [] { push_key('B'); },  // nothing tagged: the file under the bar
        [] {
            EXPECT_TRUE(row_shows(STATUS_ROW, "Move this file to the trash ?"));
            push_key('n');
        },
        [] { EXPECT_TRUE(row_shows(STATUS_ROW, "Delete request cancelled")); },
    });
    EXPECT_TRUE(fs::exists(host_path('C', "C/Y.TXT")));
    EXPECT_TRUE(fs::exists(host_path('C', "D/Y.TXT")));
}

// A kept copy rewritten since the scan (same length and time) holds the file's bytes no
// more: a link or a clone leaves the file as it was; delete and trash ask the last-copy
// question, and n keeps it.
TEST_F(ActionTest, APartnerChangedAfterTheScanKeepsTheFileInEveryAction) {
    for (const FileAction action :
         {FileAction::remove, FileAction::link, FileAction::clone, FileAction::trash}) {
        SCOPED_TRACE(int(action));
        make_list({{"A/X.TXT", "same bytes"}, {"B/X.TXT", "same bytes"}});
        const uint16_t kept = entry_of("A/X.TXT") < entry_of("B/X.TXT") ? 0 : 1;
        const std::string kept_path = relative_of(kept);
        const std::string other = kept_path == "A/X.TXT" ? "B/X.TXT" : "A/X.TXT";
        rewrite_keeping_time(kept_path);
        const ino_t before = inode_of(other);
        ASSERT_EQ(toggle_tag(entry_of(other)), 1);
        const bool asks = action == FileAction::remove || action == FileAction::trash;
        push_key('y');
        if (asks) push_key('n');
        EXPECT_EQ(act_on_tagged(action), asks ? 2 : 0);
        if (!asks) {
            EXPECT_EQ(delete_last_kept().unpartnered, 1);
        }
        EXPECT_EQ(inode_of(other), before);
        EXPECT_TRUE(fs::exists(host_path('C', other)));
        untag_all();
    }
}

// A hard link across filesystems is refused with its reason; the file stays.
class CrossFilesystemTest : public ActionTest {
   protected:
    void before_mapping() override { reason_ = tmpfs_mount(drive_host('D'), 1 << 20); }
    void TearDown() override {
        if (reason_.empty()) bind_unmount(drive_host('D'));
        ActionTest::TearDown();
    }
    std::string reason_;
};

TEST_F(CrossFilesystemTest, ALinkAcrossFilesystemsIsRefusedAndSaysWhy) {
    if (!reason_.empty()) GTEST_SKIP() << reason_;
    write_file('C', "X.TXT", "same bytes");
    write_file('D', "X.TXT", "same bytes");
    select_drives("CD");
    scan_and_group();
    ASSERT_EQ(dup_entry_count, 2) << scan_left_out_text() << " files " << file_count;
    const uint16_t on_d = duplist_paths()[0][0].rfind("D:", 0) == 0 ? 0 : 1;
    ASSERT_EQ(duplist_paths()[0][on_d].rfind("D:", 0), 0u);
    struct stat before {};
    ASSERT_EQ(lstat(host_path('D', "X.TXT").c_str(), &before), 0);
    push_key('y');
    EXPECT_EQ(act_on_current(on_d, FileAction::link), 0);
    EXPECT_TRUE(row_shows(STATUS_ROW, "Not linked: the kept copy is on another filesystem"));
    struct stat after {};
    ASSERT_EQ(lstat(host_path('D', "X.TXT").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(dup_entry_count, 2);
}

// A member is only ever deleted: the other actions leave it and say why.
TEST_F(ActionTest, AMemberIsNeverLinkedClonedOrTrashed) {
    const std::string source = root_ + "/src";
    fs::create_directories(source);
    std::ofstream(source + "/x.txt") << "member bytes";
    make_archive(ArchiveKind::zip_l, host_path('C', "ARC.X"), source, {"x.txt"});
    set_archive_law(0, ArchiveKind::zip_l, "X");
    write_file('C', "X.TXT", "member bytes");
    scan_and_group();
    ASSERT_EQ(dup_entry_count, 2);
    const std::string archive = host_path('C', "ARC.X");
    const uintmax_t size = fs::file_size(archive);
    for (uint16_t k = 0; k < 2; ++k) {
        FileRecord r = file_record_copy(duplist_entry(k));
        if (file_arc_index(&r) == FILE_NO_ARCHIVE) continue;
        for (const FileAction action : {FileAction::link, FileAction::clone, FileAction::trash}) {
            EXPECT_EQ(act_on_current(k, action), 0);
            EXPECT_TRUE(row_shows(STATUS_ROW, "An archive member can only be deleted"));
        }
    }
    EXPECT_EQ(fs::file_size(archive), size);
    EXPECT_EQ(dup_entry_count, 2);
}
