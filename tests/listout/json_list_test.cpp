// The JSON list: string escaping of host bytes, and /lj= runs checked against the schema.
#include "listout/json_list.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/bind_mount.h"
#include "support/process.h"

namespace fs = std::filesystem;

namespace {

// Checks the JSON output at two levels: the string helpers directly, then whole runs of the
// program in a temporary folder. A JsonRun test puts files under root, runs the program there and
// reads back what it wrote. check() passes the list to a schema checker and takes the host paths
// from its output as hex, so names with newlines or invalid UTF-8 can be compared byte for byte.
TEST(JsonEscape, HostBytesBecomeValidJsonStrings) {
    struct Case {
        std::string bytes;
        std::string json;
        bool exact;
    };
    const Case cases[] = {
        {"plain name.txt", "plain name.txt", true},
        {"quote\" back\\slash", "quote\\\" back\\\\slash", true},
        {"new\nline\ttab\rcr", "new\\nline\\ttab\\rcr", true},
        {std::string("nul\0bell\a", 9), "nul\\u0000bell\\u0007", true},
        {"\x7f", "\\u007f", true},
        {"\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
         "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", true},
        {"bad\xff", "bad\\ufffd", false},
        {"\xc3", "\\ufffd", false},                                   // cut short
        {"\xc0\xaf", "\\ufffd\\ufffd", false},                        // overlong '/'
        {"\xed\xa0\x80", "\\ufffd\\ufffd\\ufffd", false},             // a surrogate
        {"\xf4\x90\x80\x80", "\\ufffd\\ufffd\\ufffd\\ufffd", false},  // past U+10FFFF
    };
    for (const Case& c : cases) {
        // Starts true, so the inexact cases pass only if json_escape itself clears it.
        bool exact = true;
        EXPECT_EQ(json_escape(c.bytes, &exact), c.json) << c.json;
        EXPECT_EQ(exact, c.exact) << c.json;
    }
    EXPECT_EQ(base64_encode(""), "");
    EXPECT_EQ(base64_encode("f"), "Zg==");
    EXPECT_EQ(base64_encode("fo"), "Zm8=");
    // The first three bytes fill "Zm9v"; the left-over FF splits into 111111 and 110000, which are
    // 63 and 48, so '/' and 'w', then two pads.
    EXPECT_EQ(base64_encode("foo\xff"), "Zm9v/w==");
}

class JsonRun : public ::testing::Test {
   protected:
    fs::path root;
    void SetUp() override {
        // mkdtemp writes the final name into this array, so it cannot be a pointer to a literal.
        char tmpl[] = "/tmp/zep-json-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        fs::create_directories(root / "tmp");
    }
    void TearDown() override { fs::remove_all(root); }

    void put(const std::string& rel, const std::string& contents) {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel, std::ios::binary) << contents;
    }
    ProcessResult zep(std::vector<std::string> args) {
        args.insert(args.begin(), zep_program());
        return run_process(args,
                           {"ZEPDRIVES=", "ZEPDISK=", "ZEPCFG=", "XDG_RUNTIME_DIR=",
                            "TMPDIR=" + (root / "tmp").string()},
                           root.string());
    }
    // Validates the file against docs/zep-list.schema.json; the exact host paths of its
    // files (hex), or a failure.
    std::vector<std::string> check(const std::string& rel) {
        ProcessResult r = run_process(
            {"/usr/bin/env", "python3",
             std::string(ZEP_SOURCE_DIR) + "/tests/support/json_schema_check.py",
             std::string(ZEP_SOURCE_DIR) + "/docs/zep-list.schema.json", (root / rel).string()},
            {}, root.string());
        EXPECT_EQ(r.exit_code, 0) << r.err;
        std::vector<std::string> paths;
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);) paths.push_back(line);
        return paths;
    }
    static std::string hex(const std::string& bytes) {
        static const char digits[] = "0123456789abcdef";
        std::string out;
        for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
        return out;
    }
    std::string read(const std::string& rel) {
        std::ifstream in(root / rel, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Pairs of duplicates enough for a list of megabytes, which takes a while to write.
    void big_tree() {
        for (int i = 0; i < 8000; ++i) {
            const std::string name = "F" + std::to_string(i) + ".TXT";
            put("c/FIRST/" + name, std::to_string(i));
            put("c/SECOND/" + name, std::to_string(i));
        }
    }
    std::vector<std::string> zep_argv(std::vector<std::string> args) {
        args.insert(args.begin(), zep_program());
        return args;
    }
    std::vector<std::string> zep_env() {
        return {"ZEPDRIVES=", "ZEPDISK=", "ZEPCFG=", "XDG_RUNTIME_DIR=",
                "TMPDIR=" + (root / "tmp").string()};
    }
    // The hidden temporary files of out.json in the test's folder.
    std::vector<std::string> temporaries() {
        std::vector<std::string> found;
        for (const fs::directory_entry& e : fs::directory_iterator(root)) {
            const std::string name = e.path().filename().string();
            if (name.rfind(".out.json.", 0) == 0) found.push_back(name);
        }
        return found;
    }
    // Starts zep /lj=out.json on c and returns once its temporary file of out.json is
    // made: the list is being written then. pid -1 when no such file came.
    StartedProcess start_list_write() {
        const int watch = inotify_init1(IN_CLOEXEC);
        EXPECT_GE(inotify_add_watch(watch, root.c_str(), IN_CREATE), 0);
        StartedProcess child =
            start_process(zep_argv({"/lj=out.json", "c"}), zep_env(), root.string());
        alignas(inotify_event) char events[4096];
        for (pollfd p{watch, POLLIN, 0}; poll(&p, 1, 60000) == 1;) {
            const ssize_t got = ::read(watch, events, sizeof events);
            for (ssize_t at = 0; at < got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(events + at);
                at += ssize_t(sizeof *e + e->len);
                if (e->len > 0 && std::string(e->name).rfind(".out.json.", 0) == 0) {
                    close(watch);
                    return child;
                }
            }
        }
        close(watch);
        ADD_FAILURE() << "no temporary file of out.json was made";
        (void)finish_process(child, 1);
        return StartedProcess{};
    }
};

// Names with blanks, a newline and a byte that is no UTF-8: every host path comes back
// exactly, and the document holds to its schema.
TEST_F(JsonRun, HostPathsOfEveryKindComeBackExactly) {
    const std::string names[] = {"photos/Holiday photo.jpeg", "photos/new\nline.jpg",
                                 "photos/caf\xe9.jpg", "backup/old/quote\"d.jpg"};
    for (const std::string& n : names) put(n, "same picture");
    // This picture has contents of its own and is not in the expected paths, so it must stay out
    // of the list.
    put("photos/other.jpg", "another picture");
    ProcessResult r = zep({"/m=alias", "/lj=out.json", "photos", "backup"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> paths = check("out.json");
    std::vector<std::string> expected;
    for (const std::string& n : names) expected.push_back(hex((root / n).string()));
    // Sorting both sides checks which paths come back, not the order they come in.
    std::sort(paths.begin(), paths.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(paths, expected);
    const std::string text = read("out.json");
    EXPECT_NE(text.find("\"mode\": \"alias\""), std::string::npos);
    EXPECT_NE(text.find("\"drive\": \"C:\", \"host_path\": \"" + (root / "photos").string() +
                        "\", \"scanned\": true"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"entry_limit_reached\": false"), std::string::npos);
    // This is the run's TMPDIR, so the program must have removed its working files by the time it
    // exits.
    EXPECT_TRUE(fs::is_empty(root / "tmp"));
}

// With /lw= both lists are written; what the scan left out is in the JSON too.
TEST_F(JsonRun, WithTheTextListBothAreWrittenAndLeftOutIsCounted) {
    put("c/A/X.TXT", "1");
    put("c/B/X.TXT", "1");
    // The target is relative to the link's own folder, so the link does lead to a real file; it
    // must still be counted as left out rather than listed as a third X.TXT.
    fs::create_symlink("A/X.TXT", root / "c" / "LINK.TXT");
    ProcessResult r = zep({"/lw=list.txt", "/lj=out.json", "c"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(check("out.json").size(), 2u);
    EXPECT_NE(read("out.json").find("\"link_or_special\": 1"), std::string::npos);
    // The text list is named in lower case on the command line but is created in upper case, while
    // the JSON file keeps its name as typed.
    EXPECT_NE(read("LIST.TXT").find("X.TXT"), std::string::npos);
    EXPECT_EQ(r.err, "ZEP: Left out: 1 links or special.\n");
}

// A list longer than the blocks it is written in and than the blocks of host names read
// together (thousands of entries, long lower-case names in two trees): whole, valid, every
// file's host path exact.
TEST_F(JsonRun, LongListIsWrittenWholeWithEveryHostPath) {
    std::vector<std::string> expected;
    for (int i = 0; i < 1500; i++) {
        for (const char* tree : {"left/some folder/", "right/deeper/still/"}) {
            const std::string rel =
                tree + std::string("a long lower-case name ") + std::to_string(i) + ".txt";
            put(rel, std::to_string(i));
            expected.push_back(hex((root / rel).string()));
        }
    }
    ProcessResult r = zep({"/m=name", "/lj=out.json", "left", "right"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> paths = check("out.json");
    std::sort(paths.begin(), paths.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(paths, expected);
    const std::string text = read("out.json");
    EXPECT_GT(text.size(), size_t(512 * 1024));
    EXPECT_EQ(text.substr(text.size() - 6), "  ]\n}\n");
}

// A JSON list that cannot be written where /lj= names it ends the run before the scan,
// with the reason on standard error and code 2, as a failure at the end of the run does.
TEST_F(JsonRun, JsonListThatCannotBeWrittenEndsWithCodeTwo) {
    put("c/A/X.TXT", "1");
    fs::create_directories(root / "adir");
    std::ofstream(root / "outside.json") << "keep";
    fs::create_symlink(root / "outside.json", root / "link.json");
    struct Case {
        std::string arg;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {"/lj=", 1, "\nSyntax error in '/lj=' option.\n"},
        {"/lj=adir", 2, "ZEP: Can't write adir: Is a directory\n"},
        {"/lj=nodir/out.json", 2, "ZEP: Can't write nodir/out.json: No such file or directory\n"},
        {"/lj=link.json", 2, "ZEP: Can't write link.json: Is a symbolic link\n"},
    };
    for (const Case& c : cases) {
        ProcessResult r = zep({c.arg, "c"});
        EXPECT_EQ(r.exit_code, c.code) << c.arg;
        const std::string& shown = c.code == 1 ? r.out : r.err;
        EXPECT_NE(shown.find(c.message), std::string::npos) << c.arg << ": " << shown;
    }
    EXPECT_EQ(read("outside.json"), "keep");
    EXPECT_TRUE(fs::is_symlink(root / "link.json"));
    EXPECT_FALSE(fs::exists(root / "nodir"));
}

// A disk that fills up while the list is written: the old file stays byte for byte, no
// temporary file is left beside it, and the run ends with code 2.
TEST_F(JsonRun, JsonListOnAFullDiskLeavesTheOldFileWhole) {
    for (int i = 0; i < 60; ++i) {
        const std::string name = "DUPLICATE" + std::to_string(i) + ".TXT";
        put("c/FIRST/" + name, "same");
        put("c/SECOND/" + name, "same");
    }
    // The same list written where there is room is larger than the small disk.
    ProcessResult r = zep({"/lj=roomy.json", "c"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_GT(fs::file_size(root / "roomy.json"), 16384u);

    fs::create_directories(root / "small");
    const std::string reason = tmpfs_mount((root / "small").string(), 16384);
    if (!reason.empty()) GTEST_SKIP() << "a full disk needs a tmpfs mount: " << reason;
    const std::string old = "{\"format\": \"zep-duplicates\", \"groups\": []}\n";
    put("small/out.json", old);
    r = zep({"/lj=small/out.json", "c"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "ZEP: Can't write small/out.json: No space left on device\n");
    EXPECT_EQ(read("small/out.json"), old);
    std::vector<std::string> left;
    for (const fs::directory_entry& e : fs::directory_iterator(root / "small"))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"out.json"});
    bind_unmount((root / "small").string());
}

// A file, its hard link and a copy: every file carries its device, inode and link count,
// the two names share the pair, and cleaning the group up frees one file's size. With the
// copy's folder a keep drive (/k=d) it is marked, stays, and the two names free the size,
// unless the file has a name outside the group too.
TEST_F(JsonRun, HardLinksCarryTheirIdentityAndCountOnceInReclaimableBytes) {
    put("c/A/X.TXT", "same bytes");
    fs::create_directories(root / "c" / "B");
    fs::create_hard_link(root / "c" / "A" / "X.TXT", root / "c" / "B" / "X.TXT");
    put("d/X.TXT", "same bytes");
    struct stat linked {};
    struct stat copy {};
    ASSERT_EQ(::stat((root / "c" / "A" / "X.TXT").c_str(), &linked), 0);
    ASSERT_EQ(::stat((root / "d" / "X.TXT").c_str(), &copy), 0);
    auto identity = [](const struct stat& st, int links) {
        return "\"device\": " + std::to_string(st.st_dev) +
               ", \"inode\": " + std::to_string(st.st_ino) +
               ", \"links\": " + std::to_string(links);
    };
    auto count = [](const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    };
    const struct {
        std::vector<std::string> args;
        size_t keeps;
    } runs[] = {
        {{"/m=alias", "/lj=out.json", "c", "d"}, 0},
        {{"/m=alias", "/k=d", "/lj=out.json", "c", "d"}, 1},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.keeps);
        ProcessResult r = zep(run.args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(check("out.json").size(), 3u);
        const std::string text = read("out.json");
        EXPECT_EQ(count(text, identity(linked, 2)), 2u) << text;
        EXPECT_EQ(count(text, identity(copy, 1) + (run.keeps ? ", \"keep\": true}" : "}")), 1u)
            << text;
        EXPECT_EQ(count(text, "\"keep\": true"), run.keeps);
        EXPECT_EQ(count(text, "\"reclaimable_bytes\": 10}"), 1u) << text;
    }
    // A third name outside the scan keeps the file on disk when both names in the group go.
    fs::create_hard_link(root / "c" / "A" / "X.TXT", root / "OUTSIDE.TXT");
    ProcessResult r = zep({"/m=alias", "/k=d", "/lj=out.json", "c", "d"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string text = read("out.json");
    EXPECT_EQ(count(text, identity(linked, 3)), 2u) << text;
    EXPECT_EQ(count(text, "\"reclaimable_bytes\": 0}"), 1u) << text;
}

// A run killed outright (SIGKILL) while it writes the list leaves its hidden temporary
// file, named with its process id; the next run that writes the list there removes it.
TEST_F(JsonRun, KilledRunsLeaveNoStaleListsForTheNextRun) {
    big_tree();
    std::vector<std::string> left;
    // The kill lands within the write (megabytes long) as good as always; tried again
    // should the machine be so busy that the write ended first.
    for (int attempt = 0; attempt < 5 && left.empty(); ++attempt) {
        StartedProcess child = start_list_write();
        ASSERT_GT(child.pid, 0);
        kill(child.pid, SIGKILL);
        ProcessResult r = finish_process(child);
        EXPECT_EQ(r.signal, SIGKILL);
        left = temporaries();
        if (!left.empty()) {
            EXPECT_EQ(left, std::vector<std::string>{left[0]});
            EXPECT_EQ(left[0].rfind(".out.json." + std::to_string(child.pid) + ".", 0), 0u)
                << left[0];
        }
    }
    ASSERT_FALSE(left.empty()) << "no kill landed while the list was written";
    ProcessResult r = zep({"/lj=out.json", "c"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
    EXPECT_EQ(check("out.json").size(), 16000u);
}

// SIGTERM or SIGHUP while the list is written ends the run with the signal's code (128 +
// n), and leaves no temporary file: the old list stays as it was, or, when the signal came
// just after the file was in place, the new one is whole.
TEST_F(JsonRun, EndingSignalDuringTheListWriteEndsWithItsCode) {
    big_tree();
    const std::string old = "{\"format\": \"zep-duplicates\", \"groups\": []}\n";
    int abandoned = 0;
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        put("out.json", old);
        StartedProcess child = start_list_write();
        ASSERT_GT(child.pid, 0);
        kill(child.pid, sig);
        ProcessResult r = finish_process(child);
        EXPECT_EQ(r.exit_code, 128 + sig) << r.err;
        EXPECT_EQ(temporaries(), std::vector<std::string>{});
        if (read("out.json") == old) {
            ++abandoned;
        } else {
            EXPECT_EQ(check("out.json").size(), 16000u);
        }
    }
    std::printf("lists abandoned mid-write: %d of 2\n", abandoned);
}

// Four runs writing one list at once all succeed; the list is one run's, whole, and no
// temporary file is left.
TEST_F(JsonRun, ConcurrentRunsWritingOneListAllSucceed) {
    big_tree();
    std::vector<StartedProcess> runs;
    runs.reserve(4);
    for (int i = 0; i < 4; ++i)
        runs.push_back(start_process(zep_argv({"/lj=out.json", "c"}), zep_env(), root.string()));
    for (const StartedProcess& child : runs) {
        ProcessResult r = finish_process(child);
        EXPECT_EQ(r.exit_code, 0) << r.err;
    }
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
    EXPECT_EQ(check("out.json").size(), 16000u);
}

}  // namespace
