// cmake --install into a temporary prefix: the installed program finds the default ZEP.SAV
// beside it; its ready archive definitions are the README's table, switched off until /a
// (or the Archive dialog) turns them on, and a user's first saved ZEP.SAV copies them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "archive/reader.h"
#include "base/settings.h"
#include "support/process.h"
#include "support/tmux.h"

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The ten archive definitions of a ZEP.SAV.
std::vector<ArchiveLaw> laws_of(const std::string& file) {
    std::vector<ArchiveLaw> laws(ARCHIVE_LAW_COUNT);
    if (file.size() == size_t(CONFIG_FILE_SIZE)) std::memcpy(laws.data(), file.data(), 8920);
    return laws;
}

// The README's table of the ready laws: for each column (zip, 7z, GNU tar) its rows by
// field name; the second and later rows of one name (Opts) are numbered "Opts2", ...
std::vector<std::map<std::string, std::string>> readme_law_table() {
    std::istringstream readme(read_file(ZEP_SOURCE_DIR "/README.md"));
    std::vector<std::map<std::string, std::string>> columns;
    bool in_table = false;
    std::map<std::string, int> seen;
    for (std::string line; std::getline(readme, line);) {
        if (line.rfind("| Field | zip | 7z | GNU tar |", 0) == 0) {
            in_table = true;
            columns.assign(3, {});
            continue;
        }
        if (!in_table) continue;
        if (line.empty() || line[0] != '|') break;
        std::vector<std::string> cells;
        for (size_t at = 1; at < line.size();) {
            size_t end = line.find(" |", at);
            if (end == std::string::npos) break;
            std::string cell = line.substr(at, end - at);
            cell.erase(0, cell.find_first_not_of(' '));
            std::string plain;  // without the backticks
            for (char c : cell)
                if (c != '`') plain += c;
            cells.push_back(plain);
            at = end + 2;
        }
        if (cells.size() != 4 || cells[0].rfind("---", 0) == 0) continue;
        int n = ++seen[cells[0]];
        std::string field = n == 1 ? cells[0] : cells[0] + std::to_string(n);
        for (int c = 0; c < 3; ++c) columns[size_t(c)][field] = cells[size_t(c) + 1];
    }
    return columns;
}

// Parameters as the command line gets them: %1 and %2 become %s.
std::string template_of(std::string params) {
    for (const char* mark : {"%1", "%2"}) {
        size_t at = params.find(mark);
        if (at != std::string::npos) params.replace(at, 2, "%s");
    }
    return params;
}

class Install : public ::testing::Test {
   protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zep-install-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        for (const char* d : {"c", "src", "home", "tmp"}) fs::create_directories(root / d);
        prefix = root / "prefix";
        ProcessResult installed = run_process(
            {ZEP_CMAKE_COMMAND, "--install", ZEP_BINARY_DIR, "--prefix", prefix.string()}, {},
            root.string());
        ASSERT_EQ(installed.exit_code, 0) << installed.out << installed.err;
        shipped_path = prefix / "share" / "zep" / "ZEP.SAV";
        ASSERT_EQ(fs::file_size(shipped_path), 9130u);
        shipped = read_file(shipped_path);
    }
    void TearDown() override { remove_test_tree(root.string()); }

    // Runs a program in root/src; fails the test when it fails.
    void run_in_src(const std::vector<std::string>& argv) {
        ProcessResult r = run_process(argv, {}, (root / "src").string());
        ASSERT_EQ(r.exit_code, 0) << argv[0] << ": " << r.out << r.err;
    }

    // The installed program, as a new user without settings of their own runs it.
    std::vector<std::string> user_env() const {
        return {"ZEPCFG=",
                "ZEPDRIVES=",
                "ZEPDISK=",
                "XDG_CONFIG_HOME=",
                "XDG_RUNTIME_DIR=",
                "HOME=" + (root / "home").string(),
                "TMPDIR=" + (root / "tmp").string(),
                "PATH=/usr/bin:/bin"};
    }

    fs::path root, prefix, shipped_path;
    std::string shipped;
};

// The installed laws are exactly the README's table (7z lists zip and 7z archives, so a
// name such as "[ab].zip" is never read as a pattern), TAR.GZ, TAR.BZ2 and TAR.XZ with the
// tar column, every one switched off as a fresh start has them; the rest are empty.
TEST_F(Install, InstalledLawsAreTheReadmeTableSwitchedOff) {
    const auto table = readme_law_table();
    ASSERT_EQ(table.size(), 3u);
    const std::vector<ArchiveLaw> laws = laws_of(shipped);
    struct Shipped {
        int law, column;
        const char *name, *ext;
    };
    const Shipped rows[] = {{0, 0, "ZIP", "ZIP"},     {1, 1, "7Z", "7Z"},
                            {2, 2, "TAR", "TAR"},     {3, 2, "TAR.GZ", "TGZ"},
                            {4, 2, "TAR.BZ2", "TBZ"}, {5, 2, "TAR.XZ", "TXZ"}};
    for (const Shipped& s : rows) {
        const ArchiveLaw& law = laws[size_t(s.law)];
        auto column = table[size_t(s.column)];
        SCOPED_TRACE(s.name);
        if (s.column != 2 || s.law == 2) {
            EXPECT_EQ(column["Name"], s.name);
            EXPECT_EQ(column["Mask / Ext"], std::string("* / ") + s.ext);
        }
        EXPECT_STREQ(law.type_name, s.name);
        EXPECT_STREQ(law.name_mask, "????????");  // the table's "*"
        EXPECT_STREQ(law.ext_mask, s.ext);
        ASSERT_EQ(column["Enabled"], "No");
        EXPECT_EQ(law.enabled, 0);
        struct Part {
            const char *program_row, *params_row;
            const char *program, *params, *templ;
        };
        const Part parts[] = {
            {"List", "Opts", law.list_program, law.list_params, law.list_template},
            {"Del", "Opts2", law.delete_program, law.delete_params, law.delete_template},
            {"Extr", "Opts3", law.extract_program, law.extract_params, law.extract_template},
            {"Add", "Opts4", law.add_program, law.add_params, law.add_template},
        };
        for (const Part& p : parts) {
            ASSERT_FALSE(column[p.program_row].empty()) << p.program_row;
            // ZEP's own reader is a name, no program under the programs' folder.
            const std::string program = column[p.program_row] == READER_NAME
                                            ? column[p.program_row]
                                            : "Z:\\USR\\BIN\\" + column[p.program_row];
            EXPECT_EQ(p.program, program) << p.program_row;
            EXPECT_EQ(p.params, column[p.params_row]) << p.program_row;
            EXPECT_EQ(p.templ, template_of(column[p.params_row])) << p.program_row;
        }
    }
    for (int i = 6; i < ARCHIVE_LAW_COUNT; ++i) {
        EXPECT_STREQ(laws[size_t(i)].type_name, "------------") << i;
        EXPECT_EQ(laws[size_t(i)].enabled, 0) << i;
    }
}

// A fresh start lists archives as the ordinary files they are; /a turns the installed laws
// on for the run, and their members group with their plain copies: a zip, a .tar.gz, a
// .tgz, and a zip and a 7z whose names are patterns ("[ab].zip" and "*.7z", beside the
// "a.zip" and "a.7z" the patterns would name as well).
TEST_F(Install, OptionASwitchesTheInstalledLawsOnForOneRun) {
    // A photo, a note, a log and a sketch, each with a copy inside an archive.
    std::ofstream(root / "src" / "photo.jpg") << "photo bytes";
    std::ofstream(root / "src" / "notes.txt") << "note bytes";
    std::ofstream(root / "src" / "app.log") << "log bytes";
    std::ofstream(root / "src" / "sketch.svg") << "sketch bytes!";
    std::ofstream(root / "src" / "other.txt") << "other bytes, longer";
    std::ofstream(root / "src" / "third.txt") << "third bytes, longer";
    for (const char* name : {"photo.jpg", "notes.txt", "app.log", "sketch.svg"})
        fs::copy_file(root / "src" / name, root / "c" / name);
    run_in_src({"/usr/bin/zip", "-q", (root / "c" / "old.zip").string(), "photo.jpg"});
    run_in_src({"/usr/bin/tar", "-czf", (root / "c" / "backup.tar.gz").string(), "notes.txt"});
    run_in_src({"/usr/bin/tar", "-czf", (root / "c" / "logs.tgz").string(), "app.log"});
    run_in_src({"/usr/bin/zip", "-q", (root / "c" / "[ab].zip").string(), "sketch.svg"});
    run_in_src({"/usr/bin/zip", "-q", (root / "c" / "a.zip").string(), "other.txt"});
    run_in_src({"/usr/bin/7z", "a", "-bd", "-spd", (root / "c" / "*.7z").string(), "app.log"});
    run_in_src({"/usr/bin/7z", "a", "-bd", "-spd", (root / "c" / "a.7z").string(), "third.txt"});

    auto run = [&](std::vector<std::string> options) {
        options.insert(options.begin(), (prefix / "bin" / "zep").string());
        options.push_back("/m=alias");
        options.push_back("/lw=out.txt");
        options.push_back((root / "c").string());
        ProcessResult r = run_process(options, user_env(), root.string());
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        return read_file(root / "OUT.TXT");
    };
    // Without /a: no archive is opened, no member listed.
    std::string list = run({});
    EXPECT_EQ(list.find("following archive formats were enabled"), std::string::npos) << list;
    EXPECT_EQ(list.find("*    C:\\"), std::string::npos) << list;

    list = run({"/a"});
    // Each plain file and its member, the member marked in the Arc column; the log has
    // two members (a .tgz and a 7z).
    const struct {
        const char* line;
        int count;
    } pairs[] = {{"APP.LOG                9   ", 3},
                 {"NOTES.TXT             10   ", 2},
                 {"PHOTO.JPG             11   ", 2},
                 {"SKETCH.SVG            13   ", 2}};
    for (const auto& pair : pairs) {
        int n = 0;
        for (size_t at = list.find(pair.line); at != std::string::npos;
             at = list.find(pair.line, at + 1))
            ++n;
        EXPECT_EQ(n, pair.count) << pair.line << "\n" << list;
    }
    for (const char* archive : {"*    C:\\OLD.ZIP\\", "*    C:\\BA~", "*    C:\\LOGS.TGZ\\"})
        EXPECT_NE(list.find(archive), std::string::npos) << archive << "\n" << list;
    // "a.zip" and "a.7z" were not listed again for "[ab].zip" and "*.7z": their members
    // have no copy.
    EXPECT_EQ(list.find("OTHER.TXT"), std::string::npos) << list;
    EXPECT_EQ(list.find("THIRD.TXT"), std::string::npos) << list;
    // The shipped file is only read; nothing was saved.
    EXPECT_EQ(read_file(shipped_path), shipped);
    EXPECT_FALSE(fs::exists(root / "home" / ".config" / "zep" / "ZEP.SAV"));
}

// A new user's first settings editor saves a ZEP.SAV of their own that holds the installed
// laws (so that reading it from then on hides none of them), still switched off though /a
// had them on for that run.
TEST_F(Install, FirstSavedZepSavCopiesTheInstalledLaws) {
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    TmuxSession tmux((root / "c").string());
    ASSERT_TRUE(tmux.ok());
    std::string command = "env";  // "NAME=" unsets NAME, as for run_process
    for (const std::string& e : user_env()) {
        const size_t eq = e.find('=');
        command += eq + 1 == e.size() ? " -u " + e.substr(0, eq) : " " + e;
    }
    command += " ";
    command +=
        (prefix / "bin" / "zep").string() + " /a " + (root / "c").string() + "; echo EXIT=$?";
    tmux.send("-l \"" + command + "\"");
    tmux.send("Enter");
    ASSERT_TRUE(tmux.wait_for("Full Help")) << tmux.capture();
    tmux.send("a");
    ASSERT_TRUE(tmux.wait_for("TAR.XZ")) << tmux.capture();
    const std::string chooser = tmux.capture();
    EXPECT_NE(chooser.find("1  ZIP           ????????.ZIP   Yes"), std::string::npos) << chooser;
    tmux.send("Enter");
    ASSERT_TRUE(tmux.wait_for("Archive Law 1")) << tmux.capture();
    ASSERT_TRUE(tmux.press("Escape")) << tmux.capture();  // ends the editor, which saves ZEP.SAV
    const fs::path saved = root / "home" / ".config" / "zep" / "ZEP.SAV";
    EXPECT_TRUE(fs::exists(saved));
    ASSERT_TRUE(tmux.press("Escape")) << tmux.capture();
    tmux.send("M-x");
    ASSERT_TRUE(tmux.wait_for("Are you sure you want to EXIT ZEP (y/N) ?")) << tmux.capture();
    tmux.send("y");
    ASSERT_TRUE(tmux.wait_for("EXIT=0")) << tmux.capture();

    ASSERT_TRUE(fs::exists(saved));
    const std::string mine = read_file(saved);
    ASSERT_EQ(mine.size(), 9130u);
    // The programs were looked up again along PATH, where they are, so every law is as
    // shipped, byte for byte, Enabled included.
    EXPECT_EQ(mine.substr(0, 8920), shipped.substr(0, 8920));
    for (const ArchiveLaw& law : laws_of(mine)) EXPECT_EQ(law.enabled, 0) << law.type_name;
    EXPECT_STREQ(laws_of(mine)[0].list_program, READER_NAME);  // no program to look up
    EXPECT_STREQ(laws_of(mine)[0].list_params, "%1");
    EXPECT_EQ(read_file(shipped_path), shipped);
}

// A small home as a new user has it, with the installed laws on (/a): loose files, the same
// files in a zip and a tar.gz backup, two empty __init__.py, two reports of one name and
// other bytes. In Name mode and in Alias mode G, F8 and y take no unique bytes, no empty
// file and no member, and leave every archive as it was.
TEST_F(Install, GF8AndYOnASmallHomeLoseNothingUnique) {
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    for (const char* mode : {"/m=name", "/m=alias"}) {
        SCOPED_TRACE(mode);
        const fs::path home = root / "c" / (mode + 3);
        for (const char* d : {"photos", "backup", "pkg1", "pkg2", "docs", "old"})
            fs::create_directories(home / d);
        std::ofstream(root / "src" / "a.jpg") << "photo A bytes";
        std::ofstream(root / "src" / "b.jpg") << "photo B bytes";
        for (const char* name : {"a.jpg", "b.jpg"})
            fs::copy_file(root / "src" / name, home / "photos" / name);
        fs::copy_file(root / "src" / "a.jpg", home / "backup" / "a.jpg");
        for (const char* pkg : {"pkg1", "pkg2"}) std::ofstream{home / pkg / "__init__.py"}.close();
        std::ofstream(home / "docs" / "report.txt") << "the first report";
        std::ofstream(home / "old" / "report.txt") << "the other report";
        run_in_src(
            {"/usr/bin/zip", "-q", (home / "photos-2020 (1).zip").string(), "a.jpg", "b.jpg"});
        run_in_src({"/usr/bin/tar", "-czf", (home / "backup.tar.gz").string(), "b.jpg"});
        const std::string zip = read_file(home / "photos-2020 (1).zip");
        const std::string tgz = read_file(home / "backup.tar.gz");

        TmuxSession tmux(home.string());
        ASSERT_TRUE(tmux.ok());
        std::string command = "env";
        for (const std::string& e : user_env()) {
            const size_t eq = e.find('=');
            command += eq + 1 == e.size() ? " -u " + e.substr(0, eq) : " " + e;
        }
        command += " " + (prefix / "bin" / "zep").string() + " /a " + mode + " " + home.string() +
                   "; echo EXIT=$?";
        tmux.send("-l \"" + command + "\"");
        tmux.send("Enter");
        ASSERT_TRUE(tmux.wait_for("Full Help")) << tmux.capture();
        tmux.send("F5");  // the duplicate window's keys work while the menu is down
        ASSERT_TRUE(tmux.wait_for("B.JPG", 60000)) << tmux.capture();
        ASSERT_TRUE(tmux.press("G", 60000)) << tmux.capture();
        ASSERT_TRUE(tmux.wait_for("1 file tagged, 13 bytes", 60000)) << tmux.capture();
        ASSERT_TRUE(tmux.press("F8")) << tmux.capture();
        ASSERT_TRUE(tmux.wait_for("Delete all tagged files ?", 60000)) << tmux.capture();
        ASSERT_TRUE(tmux.press("y", 60000))
            << tmux.capture();  // back in the list: the delete is done
        ASSERT_TRUE(tmux.press("M-x")) << tmux.capture();
        ASSERT_TRUE(tmux.wait_for("Are you sure you want to EXIT ZEP (y/N) ?")) << tmux.capture();
        tmux.send("y");
        ASSERT_TRUE(tmux.wait_for("EXIT=0")) << tmux.capture();

        // Only one loose copy of photo A went (the first in the list stays).
        EXPECT_NE(fs::exists(home / "backup" / "a.jpg"), fs::exists(home / "photos" / "a.jpg"));
        EXPECT_EQ(read_file(home / "backup" / "a.jpg") + read_file(home / "photos" / "a.jpg"),
                  "photo A bytes");
        EXPECT_EQ(read_file(home / "photos" / "b.jpg"), "photo B bytes");
        EXPECT_EQ(read_file(home / "docs" / "report.txt"), "the first report");
        EXPECT_EQ(read_file(home / "old" / "report.txt"), "the other report");
        EXPECT_TRUE(fs::exists(home / "pkg1" / "__init__.py"));
        EXPECT_TRUE(fs::exists(home / "pkg2" / "__init__.py"));
        EXPECT_EQ(read_file(home / "photos-2020 (1).zip"), zip);
        EXPECT_EQ(read_file(home / "backup.tar.gz"), tgz);
    }
}

}  // namespace
