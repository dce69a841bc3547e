// The CSV list: /lc= runs read back by Python's csv module and matched with the JSON list.
#include "listout/csv_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace fs = std::filesystem;

namespace {

class CsvRun : public ::testing::Test {
   protected:
    fs::path root;
    void SetUp() override {
        char tmpl[] = "/tmp/zep-csv-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        fs::create_directories(root / "tmp");
        fs::create_directories(root / "cfg");
        // The archive laws a build ships, for /a.
        fs::copy_file(fs::path(ZEP_BINARY_DIR) / "default/ZEP.SAV", root / "cfg/ZEP.SAV");
    }
    void TearDown() override { remove_test_tree(root.string()); }

    void put(const std::string& rel, const std::string& contents) {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel, std::ios::binary) << contents;
    }
    std::string read(const std::string& rel) {
        std::ifstream in(root / rel, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    ProcessResult zep(std::vector<std::string> args) {
        args.insert(args.begin(), zep_program());
        return run_process(args,
                           {"ZEPDRIVES=", "ZEPDISK=", "ZEPCFG=" + (root / "cfg").string(),
                            "XDG_RUNTIME_DIR=", "TMPDIR=" + (root / "tmp").string()},
                           root.string(), 240);
    }
    // Rows of the CSV list that match the JSON list, or -1 (with the differences reported).
    int match(const std::string& csv, const std::string& json) {
        ProcessResult r =
            run_process({"/usr/bin/env", "python3",
                         std::string(ZEP_SOURCE_DIR) + "/tests/support/csv_json_match.py",
                         (root / csv).string(), (root / json).string()},
                        {}, root.string());
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return r.exit_code == 0 ? std::stoi(r.out) : -1;
    }
};

// Names with commas, quotes, a newline and a byte that is no UTF-8, hard links, archive
// members, a keep drive: every field comes back as the JSON list has it.
TEST_F(CsvRun, EveryRowReadsBackAsTheJsonListHasIt) {
    const std::string names[] = {"c/photos/Holiday, photo.jpeg", "c/photos/new\nline.jpg",
                                 "c/photos/caf\xe9.jpg", "d/old/quote\"d \"twice\".jpg",
                                 "d/old/plain.jpg"};
    for (const std::string& n : names) put(n, "same picture");
    put("c/docs/a.txt", "other text");
    fs::create_hard_link(root / "c/docs/a.txt", root / "c/docs/b.txt");
    put("src/a, \"member\".txt", "other text");
    ProcessResult made =
        run_process({"/usr/bin/zip", "-q", (root / "d/arc.zip").string(), "a, \"member\".txt"}, {},
                    (root / "src").string());
    ASSERT_EQ(made.exit_code, 0) << made.err;
    ProcessResult r = zep({"/m=alias", "/a", "/k=d", "/lj=out.json", "/lc=out.csv", "c", "d"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(match("out.csv", "out.json"), 8);
    const std::string csv = read("out.csv");
    EXPECT_NE(csv.find(",\"" + (root / "c/photos/new\nline.jpg").string() + "\","),
              std::string::npos)
        << csv;
    EXPECT_NE(csv.find("\"" + (root / "d/old/quote\"\"d \"\"twice\"\".jpg").string() + "\""),
              std::string::npos)
        << csv;
    EXPECT_NE(csv.find(",\"a, \"\"member\"\".txt\","), std::string::npos) << csv;
    EXPECT_TRUE(fs::is_empty(root / "tmp"));
}

// The CSV list alone makes the run unattended; an empty list is the header row alone; a
// file it cannot be written to ends the run with code 2 before the scan, as for /lj=.
TEST_F(CsvRun, AloneEmptyAndUnwritable) {
    put("c/one.txt", "1");
    ProcessResult r = zep({"/lc=empty.csv", "c"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read("empty.csv"),
              "group,size,host_path,dos_path,archive,member,device,inode,"
              "links,keep\n");
    fs::create_directories(root / "adir");
    const struct {
        const char* option;
        int code;
        const char* err;
    } cases[] = {
        {"/lc=", 1, "Syntax error in '/lc=' option.\n"},
        {"/lc=adir", 2, "ZEP: Can't write adir: Is a directory\n"},
        {"/lc=nodir/out.csv", 2, "ZEP: Can't write nodir/out.csv: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        ProcessResult bad = zep({c.option, "c"});
        EXPECT_EQ(bad.exit_code, c.code) << c.option;
        EXPECT_NE(bad.err.find(c.err), std::string::npos) << c.option << ": " << bad.err;
    }
}

}  // namespace
