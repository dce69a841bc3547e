// cmake --install into a temporary prefix: the installed program finds the default ZEP.SAV
// beside it and its ready archive definitions list zip and compressed tar members.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/process.h"

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class Install : public ::testing::Test {
   protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zep-install-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        for (const char* d : {"c", "src", "home", "tmp"}) fs::create_directories(root / d);
    }
    void TearDown() override { remove_test_tree(root.string()); }

    // Runs a program in root/src; fails the test when it fails.
    void run_in_src(const std::vector<std::string>& argv) {
        ProcessResult r = run_process(argv, {}, (root / "src").string());
        ASSERT_EQ(r.exit_code, 0) << argv[0] << ": " << r.out << r.err;
    }

    fs::path root;
};

TEST_F(Install, InstalledDefaultLawsGroupArchiveMembersWithTheirPlainCopies) {
    const fs::path prefix = root / "prefix";
    ProcessResult installed =
        run_process({ZEP_CMAKE_COMMAND, "--install", ZEP_BINARY_DIR, "--prefix", prefix.string()},
                    {}, root.string());
    ASSERT_EQ(installed.exit_code, 0) << installed.out << installed.err;
    const fs::path settings = prefix / "share" / "zep" / "ZEP.SAV";
    ASSERT_EQ(fs::file_size(settings), 9130u);
    const std::string shipped = read_file(settings);

    // A photo, a note and a log, each with a copy inside an archive: a zip, a .tar.gz and
    // a .tgz.
    std::ofstream(root / "src" / "photo.jpg") << "photo bytes";
    std::ofstream(root / "src" / "notes.txt") << "note bytes";
    std::ofstream(root / "src" / "app.log") << "log bytes";
    for (const char* name : {"photo.jpg", "notes.txt", "app.log"})
        fs::copy_file(root / "src" / name, root / "c" / name);
    run_in_src({"/usr/bin/zip", "-q", (root / "c" / "old.zip").string(), "photo.jpg"});
    run_in_src({"/usr/bin/tar", "-czf", (root / "c" / "backup.tar.gz").string(), "notes.txt"});
    run_in_src({"/usr/bin/tar", "-czf", (root / "c" / "logs.tgz").string(), "app.log"});

    ProcessResult r = run_process(
        {(prefix / "bin" / "zep").string(), "/m=alias", "/lw=out.txt", (root / "c").string()},
        {"ZEPCFG=", "ZEPDRIVES=", "ZEPDISK=", "XDG_CONFIG_HOME=", "XDG_RUNTIME_DIR=",
         "HOME=" + (root / "home").string(), "TMPDIR=" + (root / "tmp").string(),
         "PATH=/usr/bin:/bin"},
        root.string());
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    std::string list = read_file(root / "OUT.TXT");
    // Each plain file and its member, the member marked in the Arc column.
    for (const char* pair : {"APP.LOG                9   1", "NOTES.TXT             10   1",
                             "PHOTO.JPG             11   1"}) {
        size_t first = list.find(pair);
        ASSERT_NE(first, std::string::npos) << pair << "\n" << list;
        EXPECT_NE(list.find(pair, first + 1), std::string::npos) << pair << "\n" << list;
    }
    for (const char* archive : {"*    C:\\OLD.ZIP\\", "*    C:\\BA~", "*    C:\\LOGS.TGZ\\"})
        EXPECT_NE(list.find(archive), std::string::npos) << archive << "\n" << list;
    // The shipped file is only read; nothing was saved.
    EXPECT_EQ(read_file(settings), shipped);
}

}  // namespace
