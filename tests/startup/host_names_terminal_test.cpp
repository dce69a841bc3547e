// Host names on a real terminal (tmux at 80x25): the host view gives a name the room it
// needs, invisible characters are spelled out, windows leave the rows under them as they
// were, and a terminal in the C locale gets escaped bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/zep_terminal.h"

namespace fs = std::filesystem;

namespace {

const std::string ELLIPSIS = "\xe2\x80\xa6";
const std::string TAG = "\xe2\x96\xba";  // '►'

class HostNamesTerminal : public ZepTerminalFixture {
   protected:
    HostNamesTerminal() : ZepTerminalFixture("zep-names") {}

    // The next run starts in the host view, as if L had been chosen before.
    void choose_host_view() {
        fs::create_directories(root / "xdg" / "zep");
        std::ofstream(root / "xdg" / "zep" / "zep.conf") << "view=host\n";
    }
    // Starts ZEP, leaves the menu and scans; waits for the duplicate count.
    void scan(const std::string& prefix, const std::string& dup_files,
              const std::string& args = "") {
        start(prefix, args);
        ASSERT_TRUE(tmux->wait_for("Full Help")) << tmux->capture();
        key("Escape");
        tmux->send("F5");
        ASSERT_TRUE(tmux->wait_for("DupFiles : " + dup_files)) << tmux->capture();
        ASSERT_TRUE(tmux->wait_idle()) << tmux->capture();  // the list drawn, keys taken
    }
    void quit() {
        tmux->send("M-x");
        ASSERT_TRUE(tmux->wait_for("(y/N) ?")) << tmux->capture();
        tmux->send("y");
        ASSERT_TRUE(tmux->wait_for("EXIT=0")) << tmux->capture();
    }
    // The rows of the screen.
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        std::istringstream in(tmux->capture());
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    // The screen row that holds text, or "" when none does.
    std::string row_with(const std::string& text) {
        for (const std::string& r : rows())
            if (r.find(text) != std::string::npos) return r;
        return "";
    }
};

}  // namespace

// A name longer than the 12 cells of an 8.3 name shows whole, the folder beside it; a
// folder too long for the rest of the line gives way from the left (after its drive);
// length, date and time stay where the DOS view has them. Tags and the sideways scroll
// work as in the DOS view.
TEST_F(HostNamesTerminal, HostViewShowsTheWholeFileNameWithSizeDateAndTime) {
    for (const char* folder : {"Summer Trip", "Backup"})
        put(std::string(folder) + "/Holiday photo 2019.jpeg", "photo!");
    for (const char* n : {"0", "1"})
        put(std::string("Downloads/Deep folder with a long name/jaxp/") + n +
                "/JTreport/report-of-a-long-dir.dat",
            "rep");
    choose_host_view();
    scan("LC_ALL=C.UTF-8 ", "4");
    // Cells 1 to 41 the name and folder, blanks to the length's last digit in cell 61.
    static const std::regex whole(
        "^\xe2\x94[\x82\xbc] Holiday photo 2019\\.jpeg   C:/(Summer Trip|Backup)/ +6 "
        "\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d[ap]\xe2\x94\x82$");
    int photos = 0;
    for (const std::string& r : rows()) {
        if (r.find("Holiday") == std::string::npos) continue;
        ++photos;
        EXPECT_TRUE(std::regex_match(r, whole)) << r;
        EXPECT_EQ(r.find(" 6 "), std::string("│").size() + 60) << r;
    }
    EXPECT_EQ(photos, 2) << tmux->capture();
    const std::string deep = row_with("report-of-a-long-dir.dat   C:" + ELLIPSIS);
    EXPECT_NE(deep.find("/JTreport/"), std::string::npos) << tmux->capture();

    // The last line scrolled sideways shows name and folder uncut from its second cell, on
    // to the mark at the line's end; Left brings it back.
    key("End");
    key("Right");
    EXPECT_NE(row_with("eport-of-a-long-dir.dat   C:/Downloads/Deep folde" + ELLIPSIS), "")
        << tmux->capture();
    key("Left");
    EXPECT_EQ(row_with("eport-of-a-long-dir.dat   C:/Downloads/Deep folde" + ELLIPSIS), "")
        << tmux->capture();
    key("Home");
    key("t");
    EXPECT_NE(row_with(TAG + "Holiday photo 2019.jpeg   C:/"), "") << tmux->capture();
    quit();
}

// Five names that differ only by an invisible character, and a name with a C1 control:
// each shows its character as an escape, in the list and in the Enter window, so no two
// look alike and none looks like "report.txt".
TEST_F(HostNamesTerminal, LookalikeNamesShowTheirInvisibleCharacters) {
    struct Case {
        std::string name;
        std::string shown;
    };
    const Case cases[] = {
        {"report.txt", "report.txt"},
        {"report\xe2\x80\xae.txt", "report\\u202E.txt"},
        {"report\xe2\x80\x8b.txt", "report\\u200B.txt"},
        {"report\xe2\x80\xa8.txt", "report\\u2028.txt"},
        {"\xef\xbb\xbfreport.txt", "\\uFEFFreport.txt"},
        {"report\xc2\x85.txt", "report\\u0085.txt"},
    };
    for (const Case& c : cases) put("names/" + c.name, "12345");
    choose_host_view();
    scan("LC_ALL=C.UTF-8 ", "6", " /m=length");
    for (const Case& c : cases)
        EXPECT_NE(row_with(" " + c.shown + "   C:/names/"), "") << c.shown << tmux->capture();

    // Enter on each line: the Host name window spells the name out as the list does.
    std::vector<std::string> in_window;
    for (size_t k = 0; k < std::size(cases); ++k) {
        tmux->send("Enter");
        ASSERT_TRUE(tmux->wait_for("Host name")) << tmux->capture();
        for (const Case& c : cases)
            if (row_with("/names/" + c.shown) != "") in_window.push_back(c.shown);
        key("x");
        key("Down");
    }
    std::sort(in_window.begin(), in_window.end());
    EXPECT_EQ(std::unique(in_window.begin(), in_window.end()), in_window.end());
    EXPECT_EQ(in_window.size(), std::size(cases));
    quit();
}

// Rows partly under a window keep their glyphs (the cut mark, wide characters) beside it
// and under its shadow, and come back exactly when it goes: here the status line of what
// the scan left out, then a message box over other rows.
TEST_F(HostNamesTerminal, RowsUnderAPopupComeBackWithTheirGlyphs) {
    const std::string cjk = "\xe6\x97\xa5\xe6\x9c\xac\xe3\x81\xae\xe5\x86\x99\xe7\x9c\x9f";
    const std::string name = cjk + " and a name much longer than the room it may have.dat";
    for (int i = 1; i <= 12; ++i) put("\xe5\x86\x99 " + std::to_string(i + 9) + "/" + name, "x");
    fs::create_symlink("elsewhere", root / "c" / "LINK");
    choose_host_view();
    start("LC_ALL=C.UTF-8 ");
    ASSERT_TRUE(tmux->wait_for("Full Help")) << tmux->capture();
    key("Escape");
    tmux->send("F5");
    ASSERT_TRUE(tmux->wait_for("Left out: 1 links or special.")) << tmux->capture();
    ASSERT_TRUE(tmux->wait_idle()) << tmux->capture();
    // Every list row: the name cut in the middle at the mark, its folder with a wide
    // character; beside the status box (rows 8 to 12 of the list) the name's start.
    const std::string row_start = " " + cjk.substr(0, 9);  // " 日本の" after the border
    auto list_rows = [&] {
        std::vector<std::string> out;
        std::vector<std::string> all = rows();
        for (size_t r = 10; r < 22 && r < all.size(); ++r) out.push_back(all[r]);
        return out;
    };
    const std::string whole_row_end = ELLIPSIS + "oom it may have.dat   C:/\xe5\x86\x99 ";
    std::vector<std::string> shown = list_rows();
    ASSERT_EQ(shown.size(), 12u);
    for (size_t r = 0; r < 12; ++r) {
        EXPECT_EQ(shown[r].find(row_start), 3u) << r << "\n" << tmux->capture();
        if (r < 7) {
            EXPECT_NE(shown[r].find(whole_row_end), std::string::npos) << shown[r];
        }
    }

    // F7 hides the status box and shows "No file is marked." over the list's first rows.
    tmux->send("F7");
    ASSERT_TRUE(tmux->wait_for("No file is marked.")) << tmux->capture();
    shown = list_rows();
    for (size_t r = 0; r < 12; ++r) {
        EXPECT_EQ(shown[r].find(row_start), 3u) << r << "\n" << tmux->capture();
        // Below the box, and under its shadow (row 6), the rows are whole.
        if (r >= 5) {
            EXPECT_NE(shown[r].find(whole_row_end), std::string::npos) << shown[r];
        }
    }
    key("x");
    EXPECT_EQ(tmux->capture().find("No file is marked."), std::string::npos);
    shown = list_rows();
    for (const std::string& r : shown) {
        EXPECT_EQ(r.find('~'), std::string::npos) << r;
        EXPECT_EQ(r.find("??"), std::string::npos) << r;
        EXPECT_NE(r.find(whole_row_end), std::string::npos) << r;
    }
    quit();
}

// A terminal in the C locale shows no UTF-8: the Enter window and the list spell every byte
// beyond ASCII out as the list does a byte that is not UTF-8, instead of a '?' each.
TEST_F(HostNamesTerminal, EnterInTheCLocaleShowsTheEscapedBytes) {
    const std::string name = "\xe6\x97\xa5\xe6\x9c\xac caf\xc3\xa9.jpg";  // 日本 café
    const std::string escaped = "\\xE6\\x97\\xA5\\xE6\\x9C\\xAC caf\\xC3\\xA9.jpg";
    put("a/" + name, "same");
    put("b/" + name, "same");
    scan("LC_ALL=C ", "2");
    tmux->send("Enter");
    ASSERT_TRUE(tmux->wait_for("Host name")) << tmux->capture();
    std::string screen = tmux->capture();
    EXPECT_NE(screen.find("/a/" + escaped), std::string::npos) << screen;
    EXPECT_EQ(screen.find("??"), std::string::npos) << screen;
    key("x");
    key("l");
    ASSERT_TRUE(tmux->wait_for(escaped + "   C:/")) << tmux->capture();
    EXPECT_EQ(tmux->capture().find("??"), std::string::npos) << tmux->capture();
    quit();
}

// A message on standard error that names a host path spells its invisible characters out.
TEST(HostNamesOnStandardError, StandardErrorSpellsOutTheInvisibleCharactersOfAHostName) {
    char tmpl[] = "/tmp/zep-names-err-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path root = tmpl;
    fs::create_directories(root / "c" / "A");
    fs::create_directories(root / "tmp");
    std::ofstream(root / "c" / "A" / "X.TXT") << "1";
    ProcessResult r = run_process({zep_program(),
                                   "/lj=no\xe2\x80\xae"
                                   "dir/out.json",
                                   (root / "c").string()},
                                  {"ZEPDRIVES=", "ZEPDISK=", "ZEPCFG=", "XDG_RUNTIME_DIR=",
                                   "TMPDIR=" + (root / "tmp").string()},
                                  root.string());
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_NE(r.err.find("ZEP: Can't write no\\u202Edir/out.json: No such file or directory\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("\xe2\x80\xae"), std::string::npos) << r.err;
    remove_test_tree(root.string());
}
