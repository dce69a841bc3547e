// The rows of the real-name window: wrapping and the code page 437 form of host bytes.
#include "shell/name_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dupes/duplist.h"
#include "dupes/grouping.h"
#include "shell/dupwin.h"
#include "shell/host_view.h"
#include "support/archive_laws.h"
#include "support/engine_fixture.h"

using Rows = std::vector<std::string>;

TEST(RealNameRows, WrapsAfterSlashesThenBlanksAndShowsEveryByte) {
    constexpr TextForm U = TextForm::unicode;
    struct Case {
        std::string host;
        int width;
        TextForm form;
        Rows rows;
    };
    const Case cases[] = {
        {"/home/me/a.txt", 20, U, {"/home/me/a.txt"}},
        {"/home/me/photos/summer.jpeg", 20, U, {"/home/me/photos/", "summer.jpeg"}},
        {"/x/a name with many blanks.txt", 16, U, {"/x/", "a name with ", "many blanks.txt"}},
        {"/abcdefghijklmnopqrstuvwxyz", 10, U, {"/abcdefghi", "jklmnopqrs", "tuvwxyz"}},
        {"/a/new\nline\x01.txt", 30, U, {"/a/new\\x0Aline\\x01.txt"}},
        {"/a/bad\xff.txt", 20, U, {"/a/bad\\xFF.txt"}},
        {"/a/caf\xc3\xa9", 20, U, {"/a/caf\x82"}},  // é is 82h in code page 437
        {"/a/\xe2\x82\xac", 20, U, {"/a/?"}},       // the euro sign has no byte there
        // Invisible characters are spelled out, as in the host view.
        {"/a/report\xe2\x80\xae.txt", 30, U, {"/a/report\\u202E.txt"}},
        {"/a/\xef\xbb\xbfreport.txt", 30, U, {"/a/\\uFEFFreport.txt"}},
        // A terminal that shows no UTF-8 gets the bytes beyond ASCII escaped.
        {"/a/caf\xc3\xa9", 30, TextForm::ascii, {"/a/caf\\xC3\\xA9"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(real_name_rows(c.host, c.width, c.form), c.rows) << c.host;
}

namespace {

class RealNameLines : public EngineTest {};

// The member line names the member as its archive knows it, inner directory included, so
// the user sees what the archive programs are given, not the 8.3 name of the list.
TEST_F(RealNameLines, FileByHostPathMemberByItsNameInTheArchive) {
    const std::string source = root_ + "/src";
    const std::vector<std::string> members = {"a b.txt", "dir/-x.txt"};
    for (const std::string& m : members) {
        const std::filesystem::path file = std::filesystem::path(source) / m;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "same";
    }
    make_archive(ArchiveKind::zip_l, host_path('D', "old.zip"), source, members);
    set_archive_law(0, ArchiveKind::zip_l, "ZIP");
    write_file('D', "a b.txt", "same");
    write_file('D', "sub/-x.txt", "same");
    select_drives("D");
    scan_selected();
    group_by_name();

    std::vector<Rows> seen;
    for (DupIndex k = 0; k < dup_entry_count; ++k) seen.push_back(real_name_lines(k));
    const std::string zip = host_path('D', "old.zip");
    const std::vector<Rows> expected = {
        {"Archive:", zip, "Member:", "dir/-x.txt"},
        {host_path('D', "sub/-x.txt")},
        {},  // the separator
        {"Archive:", zip, "Member:", "a b.txt"},
        {host_path('D', "a b.txt")},
    };
    for (const Rows& e : expected) {
        EXPECT_NE(std::find(seen.begin(), seen.end(), e), seen.end()) << e.back();
    }
    EXPECT_EQ(seen.size(), expected.size());
    EXPECT_TRUE(real_name_lines(dup_entry_count).empty());
}

// Of a file, its two hard links and a copy, the names listed after the first name of the
// file show '=' where members show '*', and Enter names the file they are another name of.
TEST_F(RealNameLines, HardLinkIsMarkedAndNamesItsFirstName) {
    write_file('D', "a/x.txt", "same");
    for (const char* link : {"b/x.txt", "c/x.txt"}) {
        make_dir('D', std::string(1, link[0]));
        std::filesystem::create_hard_link(host_path('D', "a/x.txt"), host_path('D', link));
    }
    write_file('D', "d/x.txt", "same");
    select_drives("D");
    scan_selected();
    group_by_name();
    ASSERT_EQ(dup_entry_count, 4);
    int first_name = -1;
    int marked = 0;
    for (DupIndex k = 0; k < dup_entry_count; ++k) {
        const Rows lines = real_name_lines(k);
        const char mark = dup_format_line(k)[14];
        uint16_t offset = 0;  // the host view marks the line alike, after "x.txt "
        EXPECT_EQ(host_view_line(k, &offset)[7], mark) << k;
        if (lines.front() == host_path('D', "d/x.txt")) {
            EXPECT_EQ(mark, ' ');
            continue;
        }
        if (first_name < 0) {
            first_name = k;
            EXPECT_EQ(mark, ' ');
            EXPECT_EQ(lines.size(), 1u);
            continue;
        }
        ++marked;
        EXPECT_EQ(mark, '=') << k;
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0], "File:");
        EXPECT_EQ(lines[2], LINK_LABEL);
        EXPECT_EQ(lines[3], real_name_lines(uint16_t(first_name)).front());
    }
    EXPECT_EQ(marked, 2);
}

}  // namespace
