// After the scan, files with long and lower-case host names in folders nested deep are
// reached by the names the scan kept: the content pass, the JSON list, the real-name window,
// both compares, the viewer and the delete read no folder again (the DOS layer counts every
// folder it reads).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "archive/laws.h"
#include "base/globals.h"
#include "base/settings.h"
#include "dos/dos.h"
#include "dupes/duplist.h"
#include "dupes/grouping.h"
#include "dupes/scan_modes.h"
#include "dupes/sort.h"
#include "fileops/ascii_compare.h"
#include "fileops/binary_compare.h"
#include "fileops/delete.h"
#include "fileops/fileops_fixture.h"
#include "fileops/view_cmd.h"
#include "listout/json_list.h"
#include "shell/name_window.h"
#include "viewer/viewer.h"
#include "winlib/screen_backend.h"

namespace fs = std::filesystem;

namespace {

std::function<void()>& on_key_wait() {
    static std::function<void()> f;
    return f;
}

// Folders of the scanned drive read, by the observer of the DOS layer.
std::string scanned_root;
uint64_t scanned_listings = 0;
void count_listing(const std::string& host_dir) {
    if (host_dir.compare(0, scanned_root.size(), scanned_root) == 0) scanned_listings++;
}

const std::string PHOTO = std::string(30000, 'p') + "end";
const std::string REPORT = std::string(5000, 'r');

// Copies far from their originals, under names no 8.3 name gives back; the two reports
// have one length and differ in their last byte.
const std::vector<std::pair<std::string, std::string>> TREE = {
    {"photos/2019/summer trip/day one/img_20190612_142233.jpg", PHOTO},
    {"backup/old disk/photos copy/2019/img_20190612_142233.jpg", PHOTO},
    {"documents/reports/quarterly report final.txt", REPORT + "a\n"},
    {"archive/misc/quarterly report final.txt", REPORT + "b\n"},
    {"notes/readme.txt", "same notes\n"},
    {"old notes/kept/readme.txt", "same notes\n"},
};

class ListingsTest : public FileopsTest {
   protected:
    void SetUp() override {
        FileopsTest::SetUp();
        ASSERT_EQ(viewer_init(), 0);
        screen_set_no_key_handler([] { on_key_wait()(); });
        on_key_wait() = [] { keyboard_type(0x011B, 0); };  // Esc leaves every view
        for (const auto& [path, contents] : TREE) write_file('D', path, contents);
        select_drives("D");  // C: holds the working files
        ASSERT_FALSE(scan_selected());
        dos_release_memory();  // no folder the scan read is still at hand
        scanned_root = drive_host('D');
        scanned_listings = 0;
        dos_set_listing_observer(count_listing);
    }
    void TearDown() override {
        dos_set_listing_observer(nullptr);
        screen_set_no_key_handler(nullptr);
        on_key_wait() = nullptr;
        viewer_reset();
        FileopsTest::TearDown();
    }
    // Folders of D: read since the scan (or the last call).
    static uint64_t listed_since() {
        const uint64_t n = scanned_listings;
        scanned_listings = 0;
        return n;
    }
    uint16_t entry_named(const std::string& host_relative) {
        const std::string wanted = host_path('D', host_relative);
        for (DupIndex k = 0; k < dup_entry_count; ++k) {
            if (duplist_entry(k) == 0) continue;
            const std::vector<std::string> lines = real_name_lines(k);
            if (!lines.empty() && lines[0] == wanted) return k;
        }
        ADD_FAILURE() << host_relative << " is not in the list";
        return 0;
    }
};

TEST_F(ListingsTest, ContentPassAndJsonListReadNoFolderAgain) {
    scan_mode = SCAN_ALIAS;
    duplist_clear();
    sort_index_by_length();
    group_by_contents();
    ASSERT_EQ(abort_requested, 0);
    EXPECT_EQ(dup_entry_count, 5);  // the photos, the notes: the reports differ
    EXPECT_EQ(duplist_unreadable(), 0u);
    EXPECT_EQ(listed_since(), 0u) << "the content pass";

    const std::string json = root_ + "/list.json";
    std::string error;
    ASSERT_EQ(json_list_write(json.c_str(), &error), 0) << error;
    EXPECT_EQ(listed_since(), 0u) << "the JSON list";
    std::stringstream text;
    text << std::ifstream(json).rdbuf();
    for (const char* kept :
         {"summer trip/day one/img_20190612_142233.jpg",
          "old disk/photos copy/2019/img_20190612_142233.jpg", "old notes/kept/readme.txt"}) {
        EXPECT_NE(text.str().find(kept), std::string::npos) << kept;
    }
}

TEST_F(ListingsTest, FileCommandsReadNoFolderAgain) {
    group_by_name();
    ASSERT_EQ(dup_entry_count, 8);
    const uint16_t photo = entry_named(TREE[0].first);
    const uint16_t copy = entry_named(TREE[1].first);
    const uint16_t report_a = entry_named(TREE[2].first);
    const uint16_t report_b = entry_named(TREE[3].first);
    EXPECT_EQ(listed_since(), 0u) << "the real-name window";

    EXPECT_EQ(binary_compare(photo, copy), BC_SAME);
    EXPECT_EQ(binary_compare(report_a, report_b), BC_NOT_EQUAL);
    EXPECT_EQ(listed_since(), 0u) << "the binary compare";

    std::string diff;
    ASSERT_EQ(dos_path_from_host("/usr/bin/diff", &diff), 0);
    std::strcpy(settings().compare_law.compare_program, diff.c_str());
    EXPECT_EQ(ascii_compare(report_a, report_b), AC_SHOWN);
    EXPECT_EQ(listed_since(), 0u) << "the compare program";

    view_command(photo);
    EXPECT_EQ(listed_since(), 0u) << "the viewer";

    push_key('y');
    EXPECT_EQ(delete_current_file(copy), 1);
    EXPECT_FALSE(fs::exists(host_path('D', TREE[1].first)));
    EXPECT_TRUE(fs::exists(host_path('D', TREE[0].first)));
    EXPECT_EQ(listed_since(), 0u) << "the delete";
}

// A file put in the place of the scan's file is still told apart: the kept name reaches
// another file, and the command falls back to looking for the scan's file.
TEST_F(ListingsTest, AFileInTheKeptNamesPlaceIsAnother) {
    group_by_name();
    const uint16_t photo = entry_named(TREE[0].first);
    const uint16_t copy = entry_named(TREE[1].first);
    const std::string other = write_file('D', "other.tmp", PHOTO);
    fs::rename(other, host_path('D', TREE[1].first));
    EXPECT_EQ(binary_compare(photo, copy), BC_OPEN_CURRENT);
    push_key('y');
    EXPECT_EQ(delete_current_file(copy), 0);
    EXPECT_TRUE(fs::exists(host_path('D', TREE[1].first)));
}

}  // namespace
