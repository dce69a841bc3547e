// The zep program run as a child process, headless: options, unattended runs, exit codes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dupes/scan_modes.h"
#include "support/bind_mount.h"
#include "support/deep_tree.h"
#include "support/process.h"

namespace fs = std::filesystem;

namespace {

class ZepRun : public ::testing::Test {
   protected:
    fs::path root;

    void SetUp() override {
        char tmpl[] = "/tmp/zep-run-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        fs::create_directories(root / "c");
        fs::create_directories(root / "cfg");
        fs::create_directories(root / "tmp");
    }
    void TearDown() override { fs::remove_all(root); }

    // The environment of every run: the run folders go to root/tmp.
    std::vector<std::string> env(std::vector<std::string> more = {}) {
        more.push_back("TMPDIR=" + (root / "tmp").string());
        more.push_back("XDG_RUNTIME_DIR=");
        return more;
    }

    // A file under drive C:, with a fixed local modification time of 2024-06-15 15:04.
    void put(const std::string& rel, const std::string& contents, int hour = 15, int minute = 4) {
        fs::path p = root / "c" / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << contents;
        std::tm tm{};
        tm.tm_year = 2024 - 1900;
        tm.tm_mon = 5;
        tm.tm_mday = 15;
        tm.tm_hour = hour;
        tm.tm_min = minute;
        tm.tm_isdst = -1;
        utimbuf times{};
        times.actime = times.modtime = std::mktime(&tm);
        utime(p.c_str(), &times);
    }

    // ZEP with C: and D: mapped, started in cwd (default: the folder of C:).
    ProcessResult zep(std::vector<std::string> args, const std::string& zepcfg = "D:\\",
                      const fs::path& cwd = {}) {
        args.insert(args.begin(), zep_program());
        std::string drives = "C=" + (root / "c").string() + ";D=" + (root / "cfg").string();
        return run_process(args, env({"ZEPDRIVES=" + drives, "ZEPCFG=" + zepcfg, "ZEPDISK="}),
                           (cwd.empty() ? root / "c" : cwd).string());
    }

    std::string read(const std::string& rel) {
        std::ifstream in(root / "c" / rel, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // Working files left in the roots of C: and D:, and run folders, after ZEP ended.
    std::vector<std::string> leftovers() {
        std::vector<std::string> left;
        for (const char* d : {"c", "cfg"})
            for (auto& e : fs::directory_iterator(root / d)) {
                std::string n = e.path().filename().string();
                if (n.find(".ZEP") != std::string::npos) left.push_back(n);
            }
        for (auto& e : fs::directory_iterator(root / "tmp"))
            left.push_back(e.path().filename().string());
        return left;
    }
};

// The body of a list file: its groups, each with its lines sorted (the order of equal
// names inside a group is not defined), after the heading rule.
std::vector<std::vector<std::string>> body_groups(const std::string& text) {
    std::vector<std::vector<std::string>> groups;
    size_t rule = text.find(std::string(74, '-') + "\n");
    if (rule == std::string::npos) return groups;
    std::istringstream in(text.substr(rule + 75));
    std::vector<std::string> cur;
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) {
            if (!cur.empty()) groups.push_back(cur), cur.clear();
        } else {
            cur.push_back(line);
        }
    }
    if (!cur.empty()) groups.push_back(cur);
    for (auto& g : groups) std::sort(g.begin(), g.end());
    return groups;
}

}  // namespace

TEST_F(ZepRun, OptionErrorsPrintUsageAndExitOne) {
    struct Case {
        std::vector<std::string> args;
        std::string message;  // "" = the usage text without a message
    };
    const Case cases[] = {
        {{"/M=N0"}, "Syntax error in '/m=' option."},
        {{"/M=N13"}, "Syntax error in '/m=' option."},
        {{"/M=NAMES"}, "Syntax error in '/m=' option."},
        {{"/M=LEN"}, "Syntax error in '/m=' option."},
        {{"/m="}, "Syntax error in '/m=' option."},
        {{"/W="}, "Syntax error in '/w=' option."},
        {{"/W=1"}, "Syntax error in '/w=' option."},
        {{"/W=A"}, "Disk specified by '/w=' unavailable."},
        {{"/D"}, "Syntax error in '/d=' option."},
        {{"/F="}, "Bad filename mask in '/f=' option."},
        {{"/F=A.B.C"}, "Bad filename mask in '/f=' option."},
        {{"/LX=LIST"}, "Syntax error in '/l(a/w)=' option."},
        {{"/LW"}, "Syntax error in '/l(a/w)=' option."},
        {{"/LW=A:"}, "Bad output filename."},
        {{"/LW=*.TXT"}, "Bad output filename."},
        {{"/LW=MY LIST"}, "Bad output filename."},
        {{"/m=name", "/m=bad"}, "Syntax error in '/m=' option."},
        {{"/m=bad", "/lw=out.txt"}, "Syntax error in '/m=' option."},
        {{"/lj=out.json", "/Z"}, "Unknown argument '/Z': no such option or folder."},
        {{"X"}, "Unknown argument 'X': no such option or folder."},
        {{"/Z"}, "Unknown argument '/Z': no such option or folder."},
        {{"/x=move"}, "Syntax error in '/x=' option."},
        {{"/X"}, "Syntax error in '/x=' option."},
        {{"/y=1"}, "Syntax error in '/y' option."},
        {{"/o=random"}, "Syntax error in '/o=' option."},
        {{"NOPE"}, "Unknown argument 'NOPE': no such option or folder."},
        {{"/nope/dir"}, "Unknown argument '/nope/dir': no such option or folder."},
        {{"/bad\x01"}, "Unknown argument '/bad\\x01': no such option or folder."},
        {{"a/x.txt"}, "a/x.txt is not a folder."},
    };
    put("a/x.txt", "x");
    for (const Case& c : cases) {
        ProcessResult r = zep(c.args);
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out.rfind("ZEP - V3.02", 0), 0u) << r.out;
        EXPECT_NE(r.out.find(" Usage: ZEP [options] [folder ...]\n"), std::string::npos);
        EXPECT_NE(r.out.find("EXAMPLE : ZEP /d=cd /w=e /m=n4 /f=*.exe /lw=list.zep\n"),
                  std::string::npos);
        if (c.message.empty())
            EXPECT_EQ(r.out.substr(r.out.size() - 10), "ost file.\n");
        else
            EXPECT_EQ(r.out.substr(r.out.size() - c.message.size() - 2), "\n" + c.message + "\n");
        // A command line asking for an unattended run has its error line on standard error
        // too, for the script that started it.
        bool unattended = false;
        for (const std::string& a : c.args)
            unattended |= a.size() > 3 && a[0] == '/' && (a[1] | 0x20) == 'l' && a[3] == '=';
        EXPECT_EQ(r.err, unattended ? "ZEP: " + c.message + "\n" : "");
        EXPECT_TRUE(leftovers().empty());
    }
}

// A keep promise ZEP cannot keep is refused before anything runs: a /k= that names no
// drive, a drive that is not scanned, or a folder that is not one of the drives. The
// reason goes to standard error too, where a script sees it.
TEST_F(ZepRun, KeepOptionThatNamesNoScannedDriveIsRefused) {
    fs::create_directories(root / "elsewhere");
    const std::string elsewhere = (root / "elsewhere").string();
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"/K"}, "Syntax error in '/k=' option."},
        {{"/k="}, "Syntax error in '/k=' option."},
        {{"/k=!"}, "Syntax error in '/k=' option."},
        {{"/k=x"}, "Disk X: specified by '/k=' is not scanned."},
        {{"/k=cx"}, "Disk X: specified by '/k=' is not scanned."},
        {{"/k=d"}, "Disk D: specified by '/k=' is not scanned."},  // D: is not selected
        {{"/k=d", "/d=c"}, "Disk D: specified by '/k=' is not scanned."},
        {{"/k=" + elsewhere},
         "Folder " + elsewhere + " specified by '/k=' is not a scanned drive."},
        {{"/k=" + (root / "cfg").string(), "/d=c"},
         "Folder " + (root / "cfg").string() + " specified by '/k=' is not a scanned drive."},
        {{"/k=/"}, "Folder / specified by '/k=' is not a scanned drive."},  // Z:, never scanned
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        ProcessResult r = zep(c.args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.out.find(" Usage: ZEP [options] [folder ...]\n"), std::string::npos);
        EXPECT_EQ(r.out.substr(r.out.size() - c.message.size() - 2), "\n" + c.message + "\n");
        EXPECT_EQ(r.err, "ZEP: " + c.message + "\n");
        EXPECT_TRUE(leftovers().empty());
    }
}

// /k= takes a drive that /d= selects after it, and a host folder that is one of the folder
// arguments, given after it (by any name of the folder: relative, ~/, with a slash): that
// drive's files are marked keep.
TEST_F(ZepRun, KeepOptionTakesAFolderArgumentAsItsDrive) {
    put("photos/IMG.JPG", "same");
    put("backup/IMG.JPG", "same");
    const std::string photos = (root / "c" / "photos").string();
    const struct {
        std::vector<std::string> args;
        std::string keep_path;  // the file marked keep
    } runs[] = {
        {{"/k=" + photos, "photos", "backup"}, "C:\\\\IMG.JPG"},
        {{"/k=photos/", "photos", "backup"}, "C:\\\\IMG.JPG"},
        {{"/k=~/c/backup", "photos", "backup"}, "D:\\\\IMG.JPG"},
        {{"/k=d", "/d=cd"}, ""},  // ZEPDRIVES: C: and D:, D: selected after /k=
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.args.front());
        std::vector<std::string> argv = run.args;
        argv.insert(argv.begin(), {zep_program(), "/m=alias", "/lj=out.json"});
        const bool folders = run.args.size() == 3;
        std::string drives = "C=" + (root / "c").string() + ";D=" + (root / "cfg").string();
        ProcessResult r = run_process(
            argv,
            env({"ZEPDRIVES=" + (folders ? std::string() : drives), "ZEPDISK=", "ZEPCFG=",
                 "XDG_CONFIG_HOME=" + (root / "xdg").string(), "HOME=" + root.string()}),
            (root / "c").string());
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
        const std::string json = read("out.json");
        const size_t keep = json.find("\"keep\": true");
        if (!folders) {
            EXPECT_EQ(keep, std::string::npos) << json;  // no duplicate lies on D:
            continue;
        }
        ASSERT_NE(keep, std::string::npos) << json;
        EXPECT_EQ(json.find("\"keep\": true", keep + 1), std::string::npos) << json;
        const size_t line = json.rfind('\n', keep);
        EXPECT_NE(json.substr(line, keep - line).find(run.keep_path), std::string::npos) << json;
    }
}

TEST_F(ZepRun, ProtectedListFileIsNamed) {
    put("OUT.TXT", "old");
    chmod((root / "c" / "OUT.TXT").c_str(), 0444);
    ProcessResult r = zep({"/lw=out.txt"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("\nOUT.TXT is a Read-only File.\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "ZEP: OUT.TXT is a Read-only File.\n");
    fs::create_directories(root / "c" / "LISTDIR");
    r = zep({"/lw=listdir"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("\nLISTDIR is a Directory.\n"), std::string::npos) << r.out;
}

// A list file that cannot be written is named with the reason, not as a bad name.
TEST_F(ZepRun, UnwritableListFileNamesTheReason) {
    ProcessResult r = zep({"/lw=nodir\\out.txt"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("\nCan't write NODIR\\OUT.TXT: No such file or directory\n"),
              std::string::npos)
        << r.out;

    // A folder the user may not write (read-only, so that it holds for root too).
    fs::create_directories(root / "c" / "RO");
    std::string reason =
        bind_mount((root / "c" / "RO").string(), (root / "c" / "RO").string(), true);
    if (!reason.empty()) GTEST_SKIP() << "a read-only folder needs a mount namespace: " << reason;
    r = zep({"/lw=ro\\out.txt"});
    bind_unmount((root / "c" / "RO").string());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("\nCan't write RO\\OUT.TXT: Read-only file system\n"), std::string::npos)
        << r.out;
}

// A link in the list file's place (to a file, or dangling) is refused as a link, for
// appending and for writing over alike, and nothing is written through it.
TEST_F(ZepRun, ListFileThatIsALinkIsRefusedAsALink) {
    put("TARGET.TXT", "keep");
    ASSERT_EQ(symlink("TARGET.TXT", (root / "c" / "LINK.TXT").c_str()), 0);
    ASSERT_EQ(symlink((root / "elsewhere.txt").c_str(), (root / "c" / "DANGLE.TXT").c_str()), 0);
    struct Case {
        std::string arg, name;
    } cases[] = {{"/lw=link.txt", "LINK.TXT"},
                 {"/la=link.txt", "LINK.TXT"},
                 {"/lw=dangle.txt", "DANGLE.TXT"}};
    for (const Case& c : cases) {
        ProcessResult r = zep({c.arg});
        EXPECT_EQ(r.exit_code, 1) << c.arg;
        EXPECT_NE(r.out.find("\nCan't write " + c.name + ": Is a symbolic link\n"),
                  std::string::npos)
            << r.out;
    }
    EXPECT_EQ(read("TARGET.TXT"), "keep");
    EXPECT_FALSE(fs::exists(root / "elsewhere.txt"));
}

TEST_F(ZepRun, UnattendedNameModeWritesTheList) {
    put("A/README.TXT", "hello");
    put("B/README.TXT", "hello", 0, 5);
    put("B/OTHER.DOC", "x");
    put("C/README.DOC", "hello!", 23, 59);
    ProcessResult r = zep({"/lw=dupes.txt"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string text = read("DUPES.TXT");
    EXPECT_NE(text.find(" ZEP - V3.02L"), std::string::npos);
    EXPECT_NE(text.find("Duplicate file list DUPES.TXT created on "), std::string::npos);
    EXPECT_NE(text.find("\n\nDuplicates found by comparison of file NAMES.\n\n"),
              std::string::npos);
    EXPECT_NE(text.find("  Filename    Filelength    Date     Time   Arc   Pathname ('->' Arc "
                        "Path)\n"),
              std::string::npos);
    auto groups = body_groups(text);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0], (std::vector<std::string>{
                             "README.TXT             5   6-15-24   3:04p        C:\\A\\",
                             "README.TXT             5   6-15-24  12:05a        C:\\B\\",
                         }));
    EXPECT_EQ(text.find('\r'), std::string::npos);  // host text mode: LF line ends
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(ZepRun, UnattendedModesGroupAsTheFixtureImplies) {
    put("A/README.TXT", "hello");
    put("B/README.DOC", "hello");
    put("B/READY.TXT", "12345");
    put("C/UNIQUE.BIN", "a longer file");
    struct Case {
        const char* mode;
        const char* sentence;
        size_t groups;
        size_t first_group_size;
    };
    const Case cases[] = {
        {"/m=length", "Duplicates found by comparison of file LENGTHS.", 1, 3},
        {"/m=alias", "Duplicates found by comparison of contents using ALIAS mode.", 1, 2},
        {"/m=n4", "Duplicates found by comparison of first 4 letter(s) in the NAME.", 1, 3},
        {"/m=n6", "Duplicates found by comparison of first 6 letter(s) in the NAME.", 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ProcessResult r = zep({c.mode, "/lw=list.txt"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        std::string text = read("LIST.TXT");
        EXPECT_NE(text.find(c.sentence), std::string::npos);
        auto groups = body_groups(text);
        ASSERT_EQ(groups.size(), c.groups);
        EXPECT_EQ(groups[0].size(), c.first_group_size);
    }
    // Alias: the two files holding "hello", whatever their names.
    ProcessResult r = zep({"/m=alias", "/lw=list.txt"});
    ASSERT_EQ(r.exit_code, 0);
    auto groups = body_groups(read("LIST.TXT"));
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0][0].substr(0, 10), "README.DOC");
    EXPECT_EQ(groups[0][1].substr(0, 10), "README.TXT");
}

TEST_F(ZepRun, AppendAddsFormFeedAndHeaderWriteOverReplaces) {
    put("A/X.TXT", "1");
    put("B/X.TXT", "2");
    ASSERT_EQ(zep({"/lw=l.txt"}).exit_code, 0);
    std::string first = read("L.TXT");
    ASSERT_EQ(zep({"/la=l.txt"}).exit_code, 0);
    std::string appended = read("L.TXT");
    ASSERT_GT(appended.size(), first.size());
    EXPECT_EQ(appended.substr(0, first.size()), first);
    EXPECT_EQ(appended[first.size()], '\f');
    EXPECT_EQ(body_groups(appended.substr(first.size())).size(), 1u);
    ASSERT_EQ(zep({"/lw=l.txt"}).exit_code, 0);
    EXPECT_EQ(read("L.TXT").find('\f'), std::string::npos);
}

TEST_F(ZepRun, UnattendedWithoutDuplicatesStillWritesTheHeader) {
    // The list name holds an 'S' (the DOS shell key) and other command letters: none of
    // them may reach the command keys.
    put("A/ONE.TXT", "1");
    put("B/TWO.TXT", "22");
    ProcessResult r = zep({"/lw=dupes.txt"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string text = read("DUPES.TXT");
    EXPECT_NE(text.find(std::string(74, '-') + "\n"), std::string::npos);
    EXPECT_TRUE(body_groups(text).empty());
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(ZepRun, UnattendedMessageEndsTheRunWithCodeTwo) {
    // X: is not available, so nothing is selected: Begin Scan would ask a person.
    put("A/ONE.TXT", "1");
    ProcessResult r = zep({"/d=x", "/lw=dupes.txt"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("A disk drive must be selected to begin processing"), std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(root / "c" / "DUPES.TXT"));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(ZepRun, FatalStartUpErrorsStillRemoveTheWorkingFiles) {
    // The configuration directory does not exist: an unattended run cannot create ZEP.SAV.
    ProcessResult r = zep({"/lw=out.txt"}, "D:\\NOPE");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.out.find("Can't access D:\\NOPE\\ZEP.SAV\n"), std::string::npos) << r.out;
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(ZepRun, ListNeverWritesOverAWorkingFile) {
    put("A/X.TXT", "1");
    put("B/X.TXT", "1");
    ProcessResult r = zep({"/w=c", "/lw=virt0.zep"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("That is a ZEP working file."), std::string::npos) << r.err;
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(ZepRun, StartedOutsideTheDrivesKeepsWorkingFilesOnAMappedDrive) {
    // The start directory lies on Z: (the host root), which never holds working files.
    put("A/X.TXT", "1");
    put("B/X.TXT", "1");
    fs::create_directories(root / "elsewhere");
    ProcessResult r = zep({"/d=c", "/lw=C:\\OUT.TXT"}, "D:\\", root / "elsewhere");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(body_groups(read("OUT.TXT")).size(), 1u);
    EXPECT_TRUE(fs::is_empty(root / "elsewhere"));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(ZepRun, HeadlessInteractiveRunEndsInsteadOfWaiting) {
    ProcessResult r = zep({});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_FALSE(r.err.empty());
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(ZepRun, BadDriveMapEndsWithCodeTwo) {
    ProcessResult r = run_process({zep_program()}, {"ZEPDRIVES=A=/tmp"}, root.string());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST_F(ZepRun, HelpAndVersionEndWithCodeZero) {
    for (const char* flag : {"--help", "-h"}) {
        ProcessResult r = zep({"/m=alias", flag});
        EXPECT_EQ(r.exit_code, 0) << flag;
        EXPECT_EQ(r.out.rfind("ZEP - V3.02L", 0), 0u) << r.out;
        EXPECT_NE(r.out.find(" Usage: ZEP [options] [folder ...]\n"), std::string::npos);
        EXPECT_NE(r.out.find("/lj=file"), std::string::npos);
        EXPECT_TRUE(r.err.empty());
    }
    ProcessResult r = zep({"--version"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "ZEP - V3.02L  Duplicate File Finder\n");
}

// Folders named as arguments become C:, D:, ... and are all scanned.
TEST_F(ZepRun, FoldersAsArgumentsAreTheDrives) {
    put("photos/IMG.JPG", "same");
    put("backup/old/IMG.JPG", "same");
    put("other/IMG.JPG", "same");
    ProcessResult r =
        run_process({zep_program(), "/m=alias", "/lw=out.txt", "photos", "backup"},
                    env({"ZEPDRIVES=", "ZEPDISK=", "ZEPCFG="}), (root / "c").string());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto groups = body_groups(read("OUT.TXT"));
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups[0].size(), 2u);
    EXPECT_NE(groups[0][0].find("C:\\"), std::string::npos) << groups[0][0];
    EXPECT_NE(groups[0][1].find("D:\\OLD\\"), std::string::npos) << groups[0][1];
}

TEST_F(ZepRun, FolderArgumentErrorsEndWithCodeTwo) {
    fs::create_directories(root / "c" / "a" / "b");
    struct Case {
        std::vector<std::string> args;
        std::string drives;
        std::string message;
    };
    const Case cases[] = {
        {{"a", "a/b"}, "", "overlap: one drive may not hold another"},
        {{"a", "./a/"}, "", "overlap"},
        {{"a"}, "C=/tmp", "ZEP: folders given and ZEPDRIVES set: use one or the other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        std::vector<std::string> argv = c.args;
        argv.insert(argv.begin(), zep_program());
        ProcessResult r =
            run_process(argv, {"ZEPDRIVES=" + c.drives, "ZEPDISK="}, (root / "c").string());
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// Without /w= or ZEPDISK nothing is written into the scanned tree, read-only or not.
TEST_F(ZepRun, ReadOnlyTreeIsScannedWithoutWorkingDiskOption) {
    put("tree/A/SAME.TXT", "1");
    put("tree/B/SAME.TXT", "1");
    auto listing = [&] {
        std::vector<std::string> names;
        for (auto& e : fs::recursive_directory_iterator(root / "c" / "tree"))
            names.push_back(e.path().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto before = listing();
    for (auto& e : fs::recursive_directory_iterator(root / "c" / "tree"))
        if (e.is_directory()) fs::permissions(e.path(), fs::perms(0555));
    fs::permissions(root / "c" / "tree", fs::perms(0555));
    ProcessResult r =
        run_process({zep_program(), "/lw=out.txt", "tree"},
                    env({"ZEPDRIVES=", "ZEPDISK=", "ZEPCFG="}), (root / "c").string());
    fs::permissions(root / "c" / "tree", fs::perms(0755));
    for (auto& e : fs::recursive_directory_iterator(root / "c" / "tree"))
        if (e.is_directory()) fs::permissions(e.path(), fs::perms(0755));
    ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
    EXPECT_EQ(body_groups(read("OUT.TXT")).size(), 1u);
    EXPECT_EQ(listing(), before);
    EXPECT_TRUE(leftovers().empty());
}

// A run folder whose LOCK nobody holds is removed at the next start, with the working
// files its list names elsewhere; one whose LOCK is held stays.
TEST_F(ZepRun, DeadRunsLeftoversGoLiveRunsStay) {
    put("A/X.TXT", "1");
    auto make_run = [&](const std::string& name) {
        fs::path dir = root / "tmp" / name;
        fs::create_directories(dir);
        fs::permissions(dir, fs::perms(0700));
        std::ofstream(dir / "LOCK") << "ZEP run\n";
        std::ofstream(dir / "VIRT0.ZEP") << "pages";
        fs::create_directories(dir / "1TMP0.ZEP");
        std::ofstream(dir / "1TMP0.ZEP" / "MEMBER.TXT") << "extracted";
        return dir;
    };
    fs::path dead = make_run("zep-run.11.AAAAAA");
    fs::path live = make_run("zep-run.12.BBBBBB");
    // The dead run had its working files on D: (an explicit working disk).
    fs::path on_disk = root / "cfg" / "VIRT7.ZEP";
    std::ofstream(on_disk) << "pages";
    fs::path changed = root / "cfg" / "REDIR7.ZEP";  // since replaced by another file
    std::ofstream(changed) << "new";
    struct stat st {};
    ASSERT_EQ(stat(on_disk.c_str(), &st), 0);
    std::ofstream(dead / "FILES") << st.st_dev << " " << st.st_ino << " " << on_disk.string()
                                  << "\n"
                                  << st.st_dev << " " << st.st_ino + 999999 << " "
                                  << changed.string() << "\n";
    int fd = open((live / "LOCK").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);

    ProcessResult r = zep({"/lw=out.txt"});
    close(fd);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_FALSE(fs::exists(on_disk));
    EXPECT_TRUE(fs::exists(changed));
    EXPECT_TRUE(fs::exists(live / "VIRT0.ZEP"));
    EXPECT_TRUE(fs::exists(live / "1TMP0.ZEP" / "MEMBER.TXT"));
    fs::remove_all(live);
    fs::remove(changed);
    EXPECT_TRUE(leftovers().empty());
}

// Scanning the folder that holds the run folder does not list the working files.
TEST_F(ZepRun, RunFolderIsHiddenFromTheScan) {
    fs::create_directories(root / "tmp" / "sub");
    std::ofstream(root / "tmp" / "sub" / "VIRT0.ZEP") << "user file";
    ProcessResult r =
        run_process({zep_program(), "/lw=out.txt", (root / "tmp").string()},
                    env({"ZEPDRIVES=", "ZEPDISK=", "ZEPCFG="}), (root / "c").string());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(body_groups(read("OUT.TXT")).empty()) << read("OUT.TXT");
    fs::remove_all(root / "tmp" / "sub");
    EXPECT_TRUE(leftovers().empty());
}

// An unattended run says on one line of standard error what the scan left out, by
// reason; the exit code stays 0. A run that left nothing out says nothing.
TEST_F(ZepRun, UnattendedRunNamesWhatWasLeftOut) {
    put("A/X.TXT", "1");
    put("B/X.TXT", "1");
    ProcessResult clean = zep({"/lw=out.txt"});
    ASSERT_EQ(clean.exit_code, 0);
    EXPECT_EQ(clean.err, "");

    // Folders deeper than the host's own path limit take: the first it refuses is too deep.
    const std::string chain(250, 'd');
    ASSERT_TRUE(make_deep_chain((root / "c").string(), chain, PATH_MAX / int(chain.size()) + 1,
                                "IN.TXT", "never seen"));
    put("HUGE.IMG", "");
    ASSERT_EQ(truncate((root / "c" / "HUGE.IMG").c_str(), 64LL << 30), 0);
    fs::create_symlink("A/X.TXT", root / "c" / "LINK.TXT");
    ASSERT_EQ(mkfifo((root / "c" / "FIFO").c_str(), 0600), 0);
    ProcessResult r = zep({"/lw=out.txt"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "ZEP: Left out: 1 too deep, 1 too large, 2 links or special.\n");
    EXPECT_EQ(body_groups(read("OUT.TXT")).size(), 1u);
    EXPECT_TRUE(remove_deep_tree((root / "c" / chain).string()));
}

// The "dos_path" values of a JSON list, unescaped, in order.
std::vector<std::string> json_dos_paths(const std::string& json) {
    std::vector<std::string> paths;
    const std::string key = "{\"dos_path\": \"";
    for (size_t at = json.find(key); at != std::string::npos; at = json.find(key, at)) {
        std::string path;
        for (at += key.size(); at < json.size() && json[at] != '"'; ++at) {
            if (json[at] == '\\') ++at;
            path += json[at];
        }
        paths.push_back(path);
    }
    return paths;
}

// Copies far below the old 67-character limit of a DOS path: 30 levels of 20-character
// names, and seven levels of 8-letter folders with folders below them. Every mode finds
// them, and both lists give their paths whole.
TEST_F(ZepRun, CopiesAtAnyDepthAreFoundAndListedWhole) {
    std::string thirty;
    for (int level = 1; level <= 30; ++level)
        thirty += "deep folder level " + std::to_string(10 + level) + "/";
    put(thirty + "left copies folder 1/same name copy.txt", "copy at the bottom");
    put(thirty + "right copies folder2/same name copy.txt", "copy at the bottom");
    std::string seven;
    for (int level = 0; level < 7; ++level) seven += std::string(8, char('A' + level)) + "/";
    for (int k = 0; k < 6; ++k) {  // six pairs: 12 duplicates
        const std::string name = "FILE" + std::to_string(k) + ".TXT";
        const std::string contents = "pair " + std::to_string(k);
        for (const char* folder : {"HHHHHHHH/", "IIIIIIII/JJJJJJJJ/"})
            put(std::string(seven).append(folder).append(name), contents);
    }
    for (const char* mode : {"/m=alias", "/m=name"}) {
        SCOPED_TRACE(mode);
        ProcessResult r = zep({mode, "/lw=out.txt", "/lj=out.json"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, "");  // nothing left out
        const auto groups = body_groups(read("OUT.TXT"));
        ASSERT_EQ(groups.size(), 7u) << read("OUT.TXT");
        size_t files = 0;
        for (const auto& g : groups) files += g.size();
        EXPECT_EQ(files, 14u);

        const std::string json = read("out.json");
        const std::vector<std::string> dos = json_dos_paths(json);
        ASSERT_EQ(dos.size(), 14u) << json;
        int bottom = 0;
        for (const std::string& path : dos) {
            // Each text line ends with the folder of its file, whole.
            const std::string folder = path.substr(0, path.rfind('\\') + 1);
            bool listed = false;
            for (const auto& g : groups)
                for (const std::string& line : g) listed = listed || line.ends_with("  " + folder);
            EXPECT_TRUE(listed) << folder;
            if (std::count(path.begin(), path.end(), '\\') == 32) {
                ++bottom;
                EXPECT_GT(path.size(), 280u) << path;
            }
        }
        EXPECT_EQ(bottom, 2);
        for (const char* side : {"left copies folder 1", "right copies folder2"}) {
            const std::string host =
                (root / "c").string() + "/" + thirty + side + "/same name copy.txt";
            EXPECT_NE(json.find("\"" + host + "\""), std::string::npos) << host;
        }
    }
    // fdupes, where installed, finds the same duplicates.
    if (access("/usr/bin/fdupes", X_OK) != 0) {
        std::printf("fdupes is not installed: its count is not compared\n");
        return;
    }
    ProcessResult peer =
        run_process({"/usr/bin/fdupes", "-r", (root / "c").string()}, env(), root.string());
    ASSERT_EQ(peer.exit_code, 0) << peer.err;
    size_t peer_files = 0;
    std::istringstream in(peer.out);
    for (std::string line; std::getline(in, line);) peer_files += line.empty() ? 0 : 1;
    EXPECT_EQ(peer_files, 14u) << peer.out;
}

// Filters from the user's settings file and the command line, which wins; what they leave
// out is counted in the JSON list. A settings value ZEP cannot read ends the run.
TEST_F(ZepRun, FiltersComeFromTheSettingsFileAndTheCommandLine) {
    put("A/X.TXT", "same");
    put("B/X.TXT", "same");
    put("A/Y.TMP", "same");
    put("B/Y.TMP", "same");
    put("A/BIG.DAT", std::string(2000, 'b'));
    put("B/BIG.DAT", std::string(2000, 'b'));
    const fs::path config = root / "xdg" / "zep";
    fs::create_directories(config);
    std::ofstream(config / "zep.conf") << "view=dos\nexclude=*.TMP\nmax_size=1K\n";
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), zep_program());
        const std::string drives = "C=" + (root / "c").string() + ";D=" + (root / "cfg").string();
        return run_process(args,
                           env({"ZEPDRIVES=" + drives, "ZEPCFG=D:\\",
                                "ZEPDISK=", "XDG_CONFIG_HOME=" + (root / "xdg").string()}),
                           (root / "c").string());
    };
    ProcessResult r = run({"/m=alias", "/lj=out.json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string json = read("out.json");
    EXPECT_NE(json.find("\"excluded\": 2"), std::string::npos) << json;
    EXPECT_NE(json.find("\"outside_size_range\": 2"), std::string::npos) << json;
    EXPECT_EQ(json.find("Y.TMP"), std::string::npos);
    EXPECT_EQ(json.find("BIG.DAT"), std::string::npos);
    // The command line's size limit comes after the file's.
    r = run({"/m=alias", "/max=1M", "/lj=out.json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    json = read("out.json");
    EXPECT_NE(json.find("BIG.DAT"), std::string::npos) << json;
    EXPECT_NE(json.find("\"outside_size_range\": 0"), std::string::npos) << json;

    std::ofstream(config / "zep.conf") << "min_size=lots\n";
    r = run({"/lj=out.json"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "ZEP: zep.conf: bad value for min_size\n");
    for (const char* bad : {"/min=", "/max=2X", "/hidden=maybe", "/e="}) {
        std::ofstream(config / "zep.conf") << "";
        r = run({bad});
        EXPECT_EQ(r.exit_code, 1) << bad;
    }
}

// /x= cleans up from a script: tagged as G tags, acted on with every check. Without /y
// it only says what it would do; the JSON list records what was done; the exit code says
// whether everything was.
TEST_F(ZepRun, ScriptActionIsADryRunUntilYesAndReportsEachFile) {
    put("A/X.TXT", "same bytes");
    put("B/X.TXT", "same bytes");
    put("C/R.TXT", "one report");
    put("D/R.TXT", "two report");
    auto inode = [&](const char* rel) {
        struct stat st {};
        (void)lstat((root / "c" / rel).c_str(), &st);
        return st.st_ino;
    };
    ProcessResult dry = zep({"/x=link"});
    EXPECT_EQ(dry.exit_code, 0) << dry.err;
    EXPECT_NE(dry.out.find("link " + (root / "c" / "B" / "X.TXT").string() + ": would be done"),
              std::string::npos)
        << dry.out;
    EXPECT_EQ(dry.out.find("R.TXT"), std::string::npos) << "different bytes are never tagged";
    EXPECT_NE(inode("A/X.TXT"), inode("B/X.TXT"));

    ProcessResult done = zep({"/x=link", "/y", "/lj=out.json"});
    EXPECT_EQ(done.exit_code, 0) << done.err;
    EXPECT_EQ(inode("A/X.TXT"), inode("B/X.TXT"));
    const std::string json = read("out.json");
    EXPECT_NE(json.find("\"action\": \"link\", \"result\": \"done\""), std::string::npos) << json;

    // The newest copy stays; the older one is deleted. A read-only copy is refused: 5.
    put("E/N.TXT", "new or old", 9);
    put("F/N.TXT", "new or old", 10);
    ProcessResult newest = zep({"/x=delete", "/y", "/o=newest", "/f=N.TXT"});
    EXPECT_EQ(newest.exit_code, 0) << newest.out << newest.err;
    EXPECT_FALSE(fs::exists(root / "c" / "E" / "N.TXT"));
    EXPECT_TRUE(fs::exists(root / "c" / "F" / "N.TXT"));
    put("G/N.TXT", "new or old", 9);
    fs::permissions(root / "c" / "G" / "N.TXT", fs::perms::owner_read);
    ProcessResult refused = zep({"/x=delete", "/y", "/o=newest", "/f=N.TXT"});
    EXPECT_EQ(refused.exit_code, 5) << refused.out;
    EXPECT_NE(refused.out.find("refused"), std::string::npos) << refused.out;
    EXPECT_TRUE(fs::exists(root / "c" / "G" / "N.TXT"));
}

// /q keeps standard error for errors (a nightly cron job mails nothing for a symlink); the
// JSON list still counts everything left out.
TEST_F(ZepRun, QuietRunKeepsStandardErrorForErrors) {
    put("A/X.TXT", "1");
    put("B/X.TXT", "1");
    fs::create_symlink("A/X.TXT", root / "c" / "LINK.TXT");
    ProcessResult r = zep({"/q", "/lj=out.json"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(read("out.json").find("\"link_or_special\": 1"), std::string::npos);
    // Errors still reach it.
    ProcessResult bad = zep({"/q", "/lj=/no/such/folder/out.json"});
    EXPECT_EQ(bad.exit_code, 2);
    EXPECT_NE(bad.err.find("ZEP: Can't write"), std::string::npos) << bad.err;
}

// The manual page and the README name every option of the usage text.
TEST_F(ZepRun, ManualPageAndReadmeNameEveryOption) {
    ProcessResult r = zep({"--help"});
    ASSERT_EQ(r.exit_code, 0);
    std::vector<std::string> options = {"--help", "-h", "--version"};
    // The option lines begin "   /x=" (the mode table's "/m=name" lines do not).
    for (size_t at = r.out.find("\n   /"); at != std::string::npos;
         at = r.out.find("\n   /", at + 1)) {
        // Up to its '=' ("/d="), or its name alone ("/a").
        const size_t end = r.out.find_first_of("= ", at + 4);
        std::string option = r.out.substr(at + 4, end - at - 4 + (r.out[end] == '=' ? 1 : 0));
        if (option == "/l(a/w)=") {
            options.push_back("/la=");
            options.push_back("/lw=");
        } else {
            options.push_back(option);
        }
    }
    ASSERT_GE(options.size(), 10u);
    auto slurp = [](const std::string& path) {
        std::ifstream in(path);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    std::string man = slurp(ZEP_SOURCE_DIR "/docs/zep.1");
    std::string readme = slurp(ZEP_SOURCE_DIR "/README.md");
    for (const std::string& option : options) {
        std::string roff;  // roff writes a minus as "\-"
        for (char c : option) roff += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(man.find(roff), std::string::npos) << option;
        EXPECT_NE(readme.find(option), std::string::npos) << option;
    }
}

// The usage text's mode table is prose: it names each mode before the letters modes by its
// /m= word, and the letters modes as a range from the first to the last.
TEST_F(ZepRun, UsageNamesEveryScanModeOfTheTable) {
    ProcessResult r = zep({"--help"});
    ASSERT_EQ(r.exit_code, 0);
    const auto lower = [](std::string s) {
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    for (ScanMode k = 0; k < SCAN_FIRST_N; ++k)
        EXPECT_NE(r.out.find("/m=" + lower(SCAN_MODES[k].option_word) + " "), std::string::npos)
            << SCAN_MODES[k].option_word;
    const std::string range = "/m=" + lower(SCAN_MODES[SCAN_FIRST_N].option_word) + " ... " +
                              lower(SCAN_MODES[SCAN_MODE_COUNT - 1].option_word) + " ";
    EXPECT_NE(r.out.find(range), std::string::npos) << range;
}

// A folder the user may not read is named on the left-out line (as root the run drops to
// an unprivileged user, for whom permissions count).
TEST_F(ZepRun, UnreadableFolderIsNamedAsLeftOut) {
    put("A/X.TXT", "1");
    put("B/X.TXT", "1");
    put("LOCKED/SECRET.TXT", "1");
    fs::permissions(root / "c" / "LOCKED", fs::perms::none);
    std::vector<std::string> args = {zep_program(), "/lw=out.txt"};
    std::vector<std::string> more;
    if (geteuid() == 0) {
        for (const fs::path& p : {root, root / "c", root / "c" / "A", root / "c" / "B"})
            fs::permissions(p, fs::perms(0755));
        for (const fs::path& p : {root / "c", root / "cfg", root / "tmp"})
            fs::permissions(p, fs::perms(0777));
        // The build tree may lie where that user may not go (a clone in /root).
        fs::create_directories(root / "bin");
        fs::permissions(root / "bin", fs::perms(0755));
        OtherUserZep other = zep_for_other_user((root / "bin").string());
        args[0] = other.program;
        more = other.env;
        args.insert(args.begin(),
                    {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    std::string drives = "C=" + (root / "c").string() + ";D=" + (root / "cfg").string();
    more.insert(more.end(), {"ZEPDRIVES=" + drives, "ZEPCFG=D:\\", "ZEPDISK="});
    ProcessResult r = run_process(args, env(more), (root / "c").string());
    fs::permissions(root / "c" / "LOCKED", fs::perms(0755));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "ZEP: Left out: 1 unreadable.\n");
    EXPECT_EQ(body_groups(read("OUT.TXT")).size(), 1u);
}

// A clone only root may enter (a folder of mode 0700, as /root): the unprivileged user of
// the run above may not read the sanitizer's suppressions file there (nor, on most
// systems, run the program). The copies made for that user serve, the test's other
// options kept.
TEST_F(ZepRun, RunAsAnotherUserWorksFromAPrivateClone) {
    if (geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
    const fs::path clone = root / "clone";
    const fs::path suppressions = clone / "scripts" / "tsan.supp";
    fs::create_directories(clone / "scripts");
    fs::copy_file(zep_program(), clone / "zep");
    fs::copy_file(ZEP_SOURCE_DIR "/scripts/tsan.supp", suppressions);
    fs::permissions(clone, fs::perms(0700));
    fs::permissions(root, fs::perms(0755));
    const std::vector<std::string> as_nobody = {"/usr/bin/setpriv", "--reuid=65534",
                                                "--regid=65534", "--clear-groups"};
    auto run_as_nobody = [&](const std::vector<std::string>& command,
                             const std::vector<std::string>& env) {
        std::vector<std::string> args = as_nobody;
        args.insert(args.end(), command.begin(), command.end());
        return run_process(args, env, root.string());
    };
    EXPECT_NE(run_as_nobody({"/bin/cat", suppressions.string()}, {}).exit_code, 0)
        << "the clone is not private";

    fs::create_directories(root / "bin");
    fs::permissions(root / "bin", fs::perms(0755));
    const std::string options = "halt_on_error=1 exitcode=66:suppressions=" + suppressions.string();
    OtherUserZep other =
        zep_for_other_user((root / "bin").string(), (clone / "zep").string(), options);
    const fs::path copy = root / "bin" / "tsan.supp";
    EXPECT_EQ(other.env, std::vector<std::string>{"TSAN_OPTIONS=halt_on_error=1 exitcode=66 "
                                                  "suppressions=" +
                                                  copy.string()});
    ProcessResult r = run_as_nobody({"/bin/cat", copy.string()}, {});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::ifstream original(ZEP_SOURCE_DIR "/scripts/tsan.supp", std::ios::binary);
    EXPECT_EQ(r.out, std::string(std::istreambuf_iterator<char>(original), {}));
    r = run_as_nobody({other.program, "--version"}, other.env);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("ZEP"), std::string::npos) << r.out;
}

// With no writable place for ZEP.SAV (the program inside the scanned folder, a home that
// is no folder) the run goes on with the defaults and says so; nothing lands in C:.
TEST_F(ZepRun, NoPlaceForTheConfigurationFileKeepsItOutOfTheScannedFolder) {
    put("A/X.TXT", "1");
    put("B/X.TXT", "1");
    fs::create_directories(root / "c" / "bin");
    fs::copy_file(zep_program(), root / "c" / "bin" / "zep");
    fs::permissions(root / "c" / "bin" / "zep", fs::perms(0755));
    std::ofstream(root / "home") << "not a folder";
    ProcessResult r = run_process(
        {(root / "c" / "bin" / "zep").string(), "/lw=out.txt"},
        env({"ZEPDRIVES=C=" + (root / "c").string(),
             "ZEPCFG=", "ZEPDISK=", "XDG_CONFIG_HOME=", "HOME=" + (root / "home").string()}),
        (root / "c").string());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("No writable place for ZEP.SAV: defaults in memory."), std::string::npos)
        << r.err;
    EXPECT_EQ(body_groups(read("OUT.TXT")).size(), 1u);
    for (auto& e : fs::recursive_directory_iterator(root))
        EXPECT_NE(e.path().filename(), "ZEP.SAV") << e.path();
}

// A program in a folder it may write (outside the drives) still writes its settings to the
// user's configuration directory, and finds them there on the next run.
TEST_F(ZepRun, SettingsOfAProgramInAWritableFolderGoToTheUserDirectory) {
    put("A/X.TXT", "1");
    put("B/X.TXT", "1");
    fs::create_directories(root / "bin");
    fs::copy_file(zep_program(), root / "bin" / "zep");
    fs::permissions(root / "bin" / "zep", fs::perms(0755));
    for (int run = 0; run < 2; ++run) {
        ProcessResult r =
            run_process({(root / "bin" / "zep").string(), "/lw=out.txt"},
                        env({"ZEPDRIVES=C=" + (root / "c").string(), "ZEPCFG=", "ZEPDISK=",
                             "XDG_CONFIG_HOME=" + (root / "xdg").string(), "PATH=/usr/bin:/bin"}),
                        (root / "c").string());
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(body_groups(read("OUT.TXT")).size(), 1u);
        EXPECT_EQ(fs::file_size(root / "xdg" / "zep" / "ZEP.SAV"), 9130u);
        EXPECT_FALSE(fs::exists(root / "bin" / "ZEP.SAV"));
        EXPECT_FALSE(fs::exists(root / "c" / "ZEP.SAV"));
    }
}

// /lw= and /la= with a host path write exactly that file, its case kept, also when the
// folders are given as arguments (and the path lies outside every drive).
TEST_F(ZepRun, HostPathListIsWrittenExactlyAsNamed) {
    fs::create_directories(root / "Photos" / "old");
    fs::create_directories(root / "Lists");
    std::ofstream(root / "Photos" / "a.jpg") << "same";
    std::ofstream(root / "Photos" / "old" / "a.jpg") << "same";
    const fs::path list = root / "Lists" / "Dupes-2024.txt";
    auto run = [&](const std::string& option) {
        return run_process(
            {zep_program(), "/m=alias", option + list.string(), (root / "Photos").string()},
            env({"ZEPCFG=", "ZEPDRIVES=", "ZEPDISK=",
                 "XDG_CONFIG_HOME=" + (root / "xdg").string()}),
            (root / "c").string());
    };
    ProcessResult r = run("/lw=");
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    std::ifstream in(list, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("A.JPG"), std::string::npos) << text.str();
    EXPECT_EQ(body_groups(text.str()).size(), 1u);
    // Nothing but that file: no 8.3 name, no copy in the start folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "Lists"), fs::directory_iterator{}), 1);
    EXPECT_TRUE(fs::is_empty(root / "c"));

    // Appended to (with a form feed), and written over.
    r = run("/la=");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(fs::file_size(list), 2 * text.str().size() + 1);
    r = run("/lw=");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(fs::file_size(list), text.str().size());

    // Refused as for a DOS name: a folder, a missing folder, a link.
    fs::create_symlink(root / "elsewhere.txt", root / "Lists" / "link.txt");
    struct Case {
        std::string path, message;
    } cases[] = {
        {(root / "Lists").string(), (root / "Lists").string() + " is a Directory."},
        {(root / "nope" / "x.txt").string(),
         "Can't write " + (root / "nope" / "x.txt").string() + ": No such file or directory"},
        {(root / "Lists" / "link.txt").string(),
         "Can't write " + (root / "Lists" / "link.txt").string() + ": Is a symbolic link"},
    };
    for (const Case& c : cases) {
        r = run_process(
            {zep_program(), "/lw=" + c.path, (root / "Photos").string()},
            env({"ZEPCFG=", "ZEPDRIVES=", "XDG_CONFIG_HOME=" + (root / "xdg").string()}),
            (root / "c").string());
        EXPECT_EQ(r.exit_code, 1) << c.path;
        EXPECT_NE(r.out.find("\n" + c.message + "\n"), std::string::npos) << r.out;
    }
    EXPECT_FALSE(fs::exists(root / "elsewhere.txt"));
}

TEST_F(ZepRun, BindMountOfADriveIsRefusedAsAnOverlap) {
    put("A/X.TXT", "1");
    fs::create_directories(root / "d");
    std::string reason = bind_mount((root / "c").string(), (root / "d").string());
    if (!reason.empty()) GTEST_SKIP() << "bind mounts need a mount namespace: " << reason;
    std::string drives = "C=" + (root / "c").string() + ";D=" + (root / "d").string();
    ProcessResult r = run_process({zep_program(), "/d=cd", "/m=alias", "/lw=out.txt"},
                                  {"ZEPDRIVES=" + drives, "ZEPCFG=C:\\"}, (root / "c").string());
    bind_unmount((root / "d").string());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("overlap: one drive may not hold another"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(root / "c" / "OUT.TXT"));
}

TEST_F(ZepRun, WorkingFileNamesTakenOnTheHostDoNotStopStartUp) {
    put("A/X.TXT", "1");
    put("B/X.TXT", "1");
    ASSERT_EQ(symlink("/nowhere", (root / "c" / "VIRT0.ZEP").c_str()), 0);
    ASSERT_EQ(mkfifo((root / "c" / "1TMP0.ZEP").c_str(), 0600), 0);
    ProcessResult r = zep({"/w=c", "/lw=out.txt"});  // the working files on C: itself
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(body_groups(read("OUT.TXT")).size(), 1u);
    std::vector<std::string> left = leftovers();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"1TMP0.ZEP", "VIRT0.ZEP"}));
}

// Under every limit on its address space ZEP either finishes or ends with "Need more
// memory." and code 3, its working files removed: at start-up (the lower limits) and
// while it scans and compares (the higher ones). Below the lowest the loader itself fails.
TEST_F(ZepRun, OutOfMemoryEndsWithCodeThreeAndRemovesTheWorkingFiles) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limits allow";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limits allow";
#endif
#endif
    // Files long enough for Alias mode to read them (on its reader threads), 13 contents of
    // each length.
    for (int d = 0; d < 100; d++) {
        fs::path dir = root / "c" / ("dir" + std::to_string(d));
        fs::create_directories(dir);
        for (int f = 0; f < 100; f++)
            std::ofstream(dir / ("a file with a long name " + std::to_string(f) + ".txt"))
                << std::string(size_t(20 + f % 7), char('a' + d % 13));
    }
    std::string drives = "C=" + (root / "c").string() + ";D=" + (root / "cfg").string();
    // The sweeps are set above what the program needs to be loaded at all (its shared
    // libraries, libarchive's among them, take address space before main runs), found by
    // trying: the limits below are what ZEP itself needs on top of about 5 MB of loading.
    int load_kb = 4 * 1024;
    for (; load_kb < 256 * 1024; load_kb += 1024) {
        ProcessResult r = run_process(
            {"/bin/sh", "-c", "ulimit -v " + std::to_string(load_kb) + " && exec \"$0\" /?",
             zep_program()},
            {}, (root / "c").string());
        if (r.exit_code != 127) break;
    }
    const int above = load_kb > 5 * 1024 ? load_kb - 5 * 1024 : 0;
    int ended_for_memory = 0, finished = 0;
    struct Sweep {
        const char* mode;
        int from_kb, to_kb, step_kb;
    };
    for (const Sweep& s :
         {Sweep{"/m=name", 6 * 1024, 16 * 1024, 256}, Sweep{"/m=alias", 8 * 1024, 20 * 1024, 512}})
        for (int kb = s.from_kb + above; kb <= s.to_kb + above; kb += s.step_kb) {
            SCOPED_TRACE(s.mode);
            fs::remove(root / "c" / "OUT.TXT");
            ProcessResult r = run_process(
                {"/bin/sh", "-c",
                 "ulimit -v " + std::to_string(kb) + " && exec \"$0\" \"$1\" /lw=out.txt",
                 zep_program(), s.mode},
                {"ZEPDRIVES=" + drives, "ZEPCFG=D:\\", "ZEPDISK="}, (root / "c").string());
            bool loader =
                r.exit_code == 127 &&
                (r.err.find("error while loading shared libraries") != std::string::npos ||
                 r.err.find("out of memory") != std::string::npos);
            if (r.exit_code == 3) {
                // Any allocation, or the sort's workspace (its own message box).
                EXPECT_TRUE(r.out == "Need more memory.\n" || r.err == "ZEP: Out of memory\n")
                    << kb << " KB: " << r.out << r.err;
                ended_for_memory++;
            } else if (r.exit_code == 0) {
                finished++;
            } else {
                EXPECT_TRUE(loader) << kb << " KB: exit " << r.exit_code << " " << r.err;
            }
            EXPECT_TRUE(leftovers().empty()) << kb << " KB";
        }
    EXPECT_GT(ended_for_memory, 0);
    EXPECT_GT(finished, 0);
}

// ZEP with its standard output on a pipe nobody reads any more; the exit code, or -1.
static int run_into_closed_pipe(const std::vector<std::string>& argv,
                                const std::vector<std::string>& env, const std::string& cwd) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    close(fds[0]);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, 0);
        dup2(null_fd, 2);
        setsid();
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        if (chdir(cwd.c_str()) != 0) _exit(126);
        std::vector<char*> args;
        args.reserve(argv.size() + 1);
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A closed output pipe and a file-size limit make writes fail instead of killing ZEP: the
// failure's own way out runs and the working files go.
TEST_F(ZepRun, ClosedPipeAndFileSizeLimitDoNotKillZep) {
    std::string drives = "C=" + (root / "c").string() + ";D=" + (root / "cfg").string();
    // "Can't access ..." goes to the closed pipe after the working files were made.
    int code =
        run_into_closed_pipe({zep_program(), "/lw=out.txt"},
                             {"ZEPDRIVES=" + drives, "ZEPCFG=D:\\NOPE"}, (root / "c").string());
    EXPECT_EQ(code, 2);
    EXPECT_TRUE(leftovers().empty());

    // The file list outgrows the page cache and the limit: the store's write fails with
    // "File too large".
    for (int f = 0; f < 12000; f++)
        put("D" + std::to_string(f / 200) + "/F" + std::to_string(f) + ".TXT", "x");
    ProcessResult r =
        run_process({"/bin/sh", "-c", "ulimit -f 64 && exec \"$0\" /lw=out.txt", zep_program()},
                    {"ZEPDRIVES=" + drives, "ZEPCFG=D:\\", "ZEPDISK="}, (root / "c").string());
    EXPECT_EQ(r.exit_code, EFBIG) << r.err;
    EXPECT_NE(r.err.find("Virtual memory file WRITE error"), std::string::npos) << r.err;
    EXPECT_TRUE(leftovers().empty());
}

// Messages about what ZEP was given carry one "ZEP: " and show control characters
// escaped, so a hostile value cannot drive the terminal.
TEST_F(ZepRun, MessagesEscapeControlCharactersAndCarryOnePrefix) {
    ProcessResult r =
        run_process({zep_program()}, {"ZEPDRIVES=C=/nope\x1b[2J\n;D=/x"}, root.string());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "ZEP: ZEPDRIVES: C=/nope\\x1B[2J\\x0A: No such file or directory\n");

    r = zep({"/lw=out.txt"}, "D:\\NO\x1b]0;X\x07");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.out.find("Can't access D:\\NO\\x1B]0;X\\x07\\ZEP.SAV\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);

    // Started in a directory that was deleted.
    fs::create_directories(root / "gone");
    r = run_process({"/bin/sh", "-c", "rmdir \"$PWD\" && exec \"$0\"", zep_program()}, {},
                    (root / "gone").string());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err.rfind("ZEP: cannot read the current directory: ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find("ZEP: ZEP:"), std::string::npos) << r.err;
}
