// The text and JSON lists of fixed trees against the lists an earlier writer made of them
// (tests/listout/data/lists): byte for byte, once the parts that differ from run to run
// are put in a fixed form (the test's folder, the date and time of the run, device and
// inode numbers, which are numbered in order of first appearance instead).
//
// ZEP_LIST_EXPECTED_OUT=folder writes the lists of this build there instead of comparing:
// only for a deliberate change of a list's format.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void replace_all(std::string* text, const std::string& from, const std::string& to) {
    for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at)) {
        text->replace(at, from.size(), to);
        at += to.size();
    }
}

const char BASE64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64_decode(const std::string& text) {
    std::string out;
    uint32_t bits = 0;
    int held = 0;
    for (char c : text) {
        const char* at = std::strchr(BASE64, c);
        if (c == '=' || c == '\0' || at == nullptr) break;
        bits = (bits << 6) | uint32_t(at - BASE64);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out += char((bits >> held) & 0xFF);
        }
    }
    return out;
}

std::string base64_encode(const std::string& bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t v = uint32_t(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size()) v |= uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) v |= uint32_t(static_cast<unsigned char>(bytes[i + 2]));
        out += BASE64[(v >> 18) & 63];
        out += BASE64[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? BASE64[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? BASE64[v & 63] : '=';
    }
    return out;
}

// A list with the parts of one run in a fixed form.
std::string normalise(std::string text, const std::string& root) {
    // The exact bytes of a path that is no UTF-8 hold the test's folder too.
    const std::regex exact("_base64\": \"([A-Za-z0-9+/=]*)\"");
    std::string decoded;
    auto rest = text.cbegin();
    for (std::sregex_iterator it(text.begin(), text.end(), exact), end; it != end; ++it) {
        decoded.append(rest, (*it)[1].first);
        std::string bytes = base64_decode((*it)[1].str());
        replace_all(&bytes, root, "@ROOT@");
        decoded += base64_encode(bytes);
        rest = (*it)[1].second;
    }
    decoded.append(rest, text.cend());
    text = decoded;
    replace_all(&text, root, "@ROOT@");
    // The private run folder is named by the process and a random part.
    text = std::regex_replace(text, std::regex("zep-run\\.[0-9]+\\.[A-Za-z0-9]+"), "zep-run.@");
    // The text list's header line: "Duplicate file list NAME created on M/D/Y at H:M:S".
    text = std::regex_replace(text, std::regex(" created on [0-9/]+ at [0-9:]+"),
                              " created on @DATE@");
    text = std::regex_replace(text, std::regex("\"created\": \"[^\"]*\""), "\"created\": \"@\"");
    // Device and inode numbers, numbered in order of first appearance.
    std::map<std::string, int> devices, inodes;
    std::string out;
    const std::regex id("\"device\": ([0-9]+), \"inode\": ([0-9]+)");
    auto from = text.cbegin();
    for (std::sregex_iterator it(text.begin(), text.end(), id), end; it != end; ++it) {
        out.append(from, (*it)[0].first);
        const int d = devices.emplace((*it)[1].str(), int(devices.size())).first->second;
        const int i =
            inodes.emplace((*it)[1].str() + ":" + (*it)[2].str(), int(inodes.size())).first->second;
        out += "\"device\": @D" + std::to_string(d) + ", \"inode\": @I" + std::to_string(i);
        from = (*it)[0].second;
    }
    out.append(from, text.cend());
    return out;
}

class ListDifferential : public ::testing::Test {
   protected:
    fs::path root;
    void SetUp() override {
        char tmpl[] = "/tmp/zep-lists-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        fs::create_directories(root / "tmp");
        // The archive laws a build ships (in ZEP.SAV), so that /a has laws to turn on.
        fs::create_directories(root / "cfg");
        fs::copy_file(fs::path(ZEP_BINARY_DIR) / "default/ZEP.SAV", root / "cfg/ZEP.SAV");
    }
    void TearDown() override { remove_test_tree(root.string()); }

    // Files get fixed times: a day and a time of day of their own, on both sides of noon.
    int stamp = 0;
    void put(const std::string& rel, const std::string& contents) {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel, std::ios::binary) << contents;
        set_time(rel);
    }
    void set_time(const std::string& rel) {
        std::tm t{};
        t.tm_year = 2019 - 1900 + stamp % 5;
        t.tm_mon = stamp % 12;
        t.tm_mday = 1 + stamp * 7 % 28;
        t.tm_hour = stamp * 5 % 24;
        t.tm_min = stamp * 13 % 60;
        t.tm_sec = stamp * 17 % 60;
        stamp++;
        const time_t when = timegm(&t);
        const timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (root / rel).c_str(), times, 0), 0) << rel;
    }
    void link(const std::string& existing, const std::string& rel) {
        fs::create_directories((root / rel).parent_path());
        fs::create_hard_link(root / existing, root / rel);
    }
    void run_in(const std::string& rel, std::vector<std::string> argv) {
        ProcessResult r = run_process(argv, {"TZ=UTC"}, (root / rel).string());
        ASSERT_EQ(r.exit_code, 0) << argv[0] << r.err;
    }

    // Two drives with copies, names that only a host can hold (blanks, lower case, a byte
    // that is no UTF-8, a newline), empty files, hard links, folders a few levels down,
    // and two archives holding copies.
    void mixed_tree() {
        const char* pictures[] = {"sunset", "harbour", "market", "mountain"};
        for (int i = 0; i < 4; i++) {
            const std::string name = "holiday photo " + std::to_string(i) + ".jpeg";
            put("c/Photos/2019/" + name, std::string(pictures[i]) + " pixels");
            put("d/Backup/Photos/" + name, std::string(pictures[i]) + " pixels");
        }
        put("c/Photos/caf\xe9.jpg", "market pixels");
        put("c/Photos/new\nline.jpg", "harbour pixels");
        put("c/Photos/quote\"d, comma.jpg", "sunset pixels");
        put("c/DOCS/README.TXT", "read me first");
        put("c/DOCS/OLD/README.TXT", "an older read-me");
        put("d/README.TXT", "read me first");
        put("c/DOCS/REPORT.DOC", std::string(3000, 'r'));
        put("d/Backup/REPORT.DOC", std::string(3000, 'r'));
        put("d/Backup/REPORT2.DOC", std::string(2999, 'r') + "s");
        put("c/DOCS/DATA.BIN", std::string(700, '\x01'));
        link("c/DOCS/DATA.BIN", "c/LINKS/DATA.BIN");
        link("c/DOCS/DATA.BIN", "c/LINKS/AGAIN.BIN");
        put("d/DATA.BIN", std::string(700, '\x01'));
        for (const char* e : {"c/EMPTY1.DAT", "c/DOCS/EMPTY2.DAT", "d/EMPTY3.DAT"}) put(e, "");
        put("c/A1/BB2/CCC3/DDDD4/EEEEE5/SAME.TXT", "deep copy");
        put("d/A1/BB2/CCC3/DDDD4/SAME.TXT", "deep copy");
        put("src/REPORT.DOC", std::string(3000, 'r'));
        put("src/notes.txt", "read me first");
        put("src/inner/SAME.TXT", "deep copy");
        for (const char* f : {"src/REPORT.DOC", "src/notes.txt", "src/inner/SAME.TXT", "src/inner"})
            set_time(f);
        fs::create_directories(root / "c/ARC");
        run_in("src", {"/usr/bin/zip", "-q", "-X", (root / "c/ARC/OLD.ZIP").string(), "REPORT.DOC",
                       "notes.txt", "inner", "inner/SAME.TXT"});
        set_time("c/ARC/OLD.ZIP");
    }

    // Many pairs: more entries than the writers' blocks of names read together.
    void many_tree() {
        for (int i = 0; i < 1400; i++) {
            const std::string name = "file number " + std::to_string(i) + ".txt";
            put("left/some folder/" + name, "copy " + std::to_string(i));
            put("right/" + name, "copy " + std::to_string(i));
        }
    }

    // Runs zep with both lists and compares them (or writes them) as case.txt, case.json.
    void check_lists(const std::string& name, std::vector<std::string> args) {
        std::vector<std::string> argv = {zep_program(), "/lw=" + (root / "list.txt").string(),
                                         "/lj=" + (root / "list.json").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        fs::remove(root / "list.txt");
        fs::remove(root / "list.json");
        ProcessResult r =
            run_process(argv,
                        {"TZ=UTC", "ZEPDRIVES=", "ZEPDISK=", "ZEPCFG=" + (root / "cfg").string(),
                         "XDG_RUNTIME_DIR=", "TMPDIR=" + (root / "tmp").string()},
                        root.string(), 240);
        ASSERT_EQ(r.exit_code, 0) << name << ": " << r.err;
        const fs::path data = fs::path(ZEP_SOURCE_DIR) / "tests/listout/data/lists";
        for (const char* kind : {".txt", ".json"}) {
            const std::string got =
                normalise(read_file(root / ("list" + std::string(kind))), root.string());
            if (const char* out = std::getenv("ZEP_LIST_EXPECTED_OUT"); out != nullptr) {
                std::ofstream(fs::path(out) / (name + kind), std::ios::binary) << got;
                continue;
            }
            const fs::path expected = data / (name + kind);
            ASSERT_TRUE(fs::exists(expected)) << expected;
            const std::string want = read_file(expected);
            EXPECT_TRUE(got == want) << name << kind << " differs from " << expected << ":\n"
                                     << got;
        }
    }
};

// Every mode on a tree of two drives, with a keep drive and with the archive laws on.
TEST_F(ListDifferential, MixedTreeInEveryModeAsBefore) {
    mixed_tree();
    const struct {
        const char* name;
        std::vector<std::string> args;
    } cases[] = {
        {"mixed-name", {"/m=name", "c", "d"}},
        {"mixed-length", {"/m=length", "c", "d"}},
        {"mixed-alias", {"/m=alias", "c", "d"}},
        {"mixed-n4", {"/m=n4", "c", "d"}},
        {"mixed-alias-keep", {"/m=alias", "/k=d", "c", "d"}},
        {"mixed-alias-archives", {"/m=alias", "/a", "c", "d"}},
    };
    for (const auto& c : cases) check_lists(c.name, c.args);
}

// Thousands of groups: the lists stream through their blocks as before.
TEST_F(ListDifferential, ManyGroupsAsBefore) {
    many_tree();
    check_lists("many-alias", {"/m=alias", "left", "right"});
}

}  // namespace
