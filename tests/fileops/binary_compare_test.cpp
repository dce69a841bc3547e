// Binary compare (F7) of the marked file against the current one, on real files.
#include "fileops/binary_compare.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fileops/fileops_fixture.h"

namespace fs = std::filesystem;

namespace {

// Larger than one read block, so the difference lies in a later block.
const std::string BIG(20000, 'b');

class BinaryCompareTest : public FileopsTest {
   protected:
    void SetUp() override {
        FileopsTest::SetUp();
        make_list({
            {"A/GONE.BIN", "q"},
            {"B/GONE.BIN", "q"},
            {"A/LAST.BIN", BIG + "X"},
            {"B/LAST.BIN", BIG + "Y"},
            {"A/SAME.BIN", BIG + "end"},
            {"B/SAME.BIN", BIG + "end"},
            {"A/SIZE.BIN", "abc"},
            {"B/SIZE.BIN", "abcd"},
            {"A/ZERO.BIN", ""},
            {"B/ZERO.BIN", ""},
        });
        ASSERT_EQ(dup_entry_count, 14);
    }
    std::string compare(const std::string& marked, const std::string& current) {
        const char* text = binary_compare_text(binary_compare(entry_of(marked), entry_of(current)));
        return text != nullptr ? text : "(none)";
    }
};

TEST_F(BinaryCompareTest, Outcomes) {
    fs::remove(host_path('C', "A/GONE.BIN"));
    const struct {
        const char* marked;
        const char* current;
        const char* message;
    } cases[] = {
        {"A/SAME.BIN", "B/SAME.BIN", "Files are the same."},
        {"A/ZERO.BIN", "B/ZERO.BIN", "Files are the same."},
        {"A/LAST.BIN", "B/LAST.BIN", "Files are not equal."},
        {"A/SIZE.BIN", "B/SIZE.BIN", "Different size files can't be the same."},
        {"A/GONE.BIN", "B/GONE.BIN", "Can't open marked file."},
        {"B/GONE.BIN", "A/GONE.BIN", "Can't open current file."},
        {"A/SAME.BIN", "A/SAME.BIN", "Why compare a file to itself ?"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compare(c.marked, c.current), c.message) << c.marked << " " << c.current;
    }
    // Sizes are told apart from the records alone, before anything is opened.
    fs::remove(host_path('C', "A/SIZE.BIN"));
    EXPECT_EQ(compare("A/SIZE.BIN", "B/SIZE.BIN"), "Different size files can't be the same.");
    // Another file put in the place of the scan's file is not the scan's file, alike or not.
    const fs::path other = write_file('C', "OTHER.TMP", BIG + "end");
    fs::rename(other, host_path('C', "B/SAME.BIN"));
    EXPECT_EQ(compare("A/SAME.BIN", "B/SAME.BIN"), "Can't open current file.");
}

TEST_F(BinaryCompareTest, SeparatorsAndNoMark) {
    const DupIndex separator = 2;  // behind the GONE.BIN group
    ASSERT_EQ(duplist_entry(separator), 0u);
    EXPECT_EQ(binary_compare(entry_of("A/SAME.BIN"), separator), BC_NOT_A_FILE);
    EXPECT_EQ(binary_compare(MARK_NONE, entry_of("A/SAME.BIN")), BC_NOTHING_MARKED);
    EXPECT_EQ(binary_compare(DUPLIST_ENTRY_LIMIT + 1, entry_of("A/SAME.BIN")), BC_NOTHING_MARKED);
    EXPECT_EQ(binary_compare_text(12), nullptr);
}

// Until archive members can be extracted, they answer as a failed extraction.
TEST_F(BinaryCompareTest, ArchiveMembersFailAsAnExtractionThatCouldNotRun) {
    const uint16_t member = entry_of("A/SAME.BIN");
    auto* rec = static_cast<FileRecord*>(vm_fetch(file_store, duplist_entry(member)));
    rec->flags = uint16_t((rec->flags & ~FILE_ARC_MASK) | (0 << FILE_ARC_SHIFT));
    vm_mark_dirty(file_store, duplist_entry(member));
    EXPECT_EQ(compare("A/SAME.BIN", "B/SAME.BIN"), "Problem extracting marked file.");
    EXPECT_EQ(compare("B/SAME.BIN", "A/SAME.BIN"), "Problem extracting current file.");
}

// From the keys: F6 marks, F7 on another line shows the outcome, and the mark stays.
TEST_F(BinaryCompareTest, MarkThenCompareFromTheKeys) {
    const uint16_t first = entry_of("A/SAME.BIN") < entry_of("B/SAME.BIN") ? entry_of("A/SAME.BIN")
                                                                           : entry_of("B/SAME.BIN");
    run_shell_script({
        [&] {
            cursor_to(first);
            push_keys({KEY_F7});
        },
        [] {
            EXPECT_TRUE(row_shows(MSG_ROW, "No file is marked."));
            push_keys({KEY_ESC, KEY_F6, KEY_F7});
        },
        [] {
            EXPECT_TRUE(row_shows(MSG_ROW, "Why compare a file to itself ?"));
            push_keys({KEY_ESC, KEY_DOWN, KEY_F7});
        },
        [&] {
            EXPECT_TRUE(row_shows(MSG_ROW, "Files are the same."));
            EXPECT_EQ(marked_entry, first);
            push_keys({KEY_ESC, KEY_DOWN, KEY_F7});  // the separator
        },
        [] {
            EXPECT_TRUE(row_shows(MSG_ROW, "That's not a file !"));
            push_key(KEY_ESC);
        },
    });
}

}  // namespace
