// A list of 70,000 files in 35,000 groups, on a tmpfs: every file in the JSON list of an
// unattended run, and in the duplicate window End reaches the last group and Home the first.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/bind_mount.h"
#include "support/process.h"
#include "support/zep_terminal.h"

namespace fs = std::filesystem;

namespace {

// Builds a tree of two halves, A and B, that hold the same names with the same bytes, so each
// number from 0 to 34999 makes one group of two files. The fixture writes the tree once to a
// mounted scratch folder and shows it as c/ under the test root. The test first runs the program
// to its end and searches its JSON text, then starts it in the terminal on the same files and
// drives it by keys.
constexpr int GROUPS = 35000;

class LargeList : public ZepTerminalFixture {
   protected:
    LargeList() : ZepTerminalFixture("zep-large") {}
    std::string scratch;
    // The tmpfs is mounted first, so that the terminal started next shares its mount
    // namespace, and then bound onto c/.
    void SetUp() override {
        char tmpl[] = "/tmp/zep-large-disk-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        // Stored before the first skip, because TearDown runs after a skipped SetUp too and
        // removes this folder.
        scratch = tmpl;
        if (geteuid() != 0) GTEST_SKIP() << "a tmpfs needs root";
        if (const std::string reason = tmpfs_mount(scratch, 1024ul << 20); !reason.empty())
            GTEST_SKIP() << reason;
        ZepTerminalFixture::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be checked here before root is used.
        if (HasFatalFailure() || IsSkipped()) return;
        if (const std::string reason = bind_mount(scratch, (root / "c").string()); !reason.empty())
            GTEST_SKIP() << reason;
        for (const char* half : {"A", "B"}) {
            for (int i = 0; i < GROUPS; i++) {
                char name[32];
                // For i = 34999 this gives A/34/F34999.TXT and B/34/F34999.TXT, both holding the
                // text 34999.
                std::snprintf(name, sizeof name, "%s/%02d/F%05d.TXT", half, i / 1000, i);
                const fs::path p = fs::path(scratch) / name;
                // The first file of each thousand makes the folder for the other 999.
                if (i % 1000 == 0) fs::create_directories(p.parent_path());
                std::ofstream(p, std::ios::binary) << i;
            }
        }
    }
    // The terminal session ends first so that it no longer holds the mounts; c/ is then released
    // before scratch, whose folder is removed last. An empty root means SetUp stopped before the
    // base fixture set it.
    void TearDown() override {
        tmux.reset();
        if (!root.empty()) bind_unmount((root / "c").string());
        bind_unmount(scratch);
        std::error_code ignored;
        fs::remove_all(scratch, ignored);
        ZepTerminalFixture::TearDown();
    }
};

TEST_F(LargeList, EveryFileIsListedAndEndReachesTheLastGroup) {
    ProcessResult r =
        run_process({zep_program(), "/lj=" + (root / "out.json").string(), (root / "c").string()},
                    {"ZEPDRIVES=", "ZEPDISK=", "ZEPCFG=" + (root / "cfg").string(),
                     "XDG_RUNTIME_DIR=", "TMPDIR=" + (root / "tmp").string()},
                    root.string(), 280);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");  // nothing left out
    std::ifstream in(root / "out.json");
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string json = ss.str();
    EXPECT_NE(json.find("\"entry_limit_reached\": false"), std::string::npos);
    EXPECT_NE(json.find("\"past_list_limit\": 0}"), std::string::npos);
    EXPECT_NE(json.find("\"file_count\": 70000,"), std::string::npos);
    size_t groups = 0;
    for (size_t at = json.find("{\"files\": ["); at != std::string::npos;
         at = json.find("{\"files\": [", at + 1))
        groups++;
    EXPECT_EQ(groups, size_t(GROUPS));
    // JSON doubles each backslash and the C++ literal doubles it again, hence four for one.
    EXPECT_NE(json.find("\\\\B\\\\34\\\\F34999.TXT\""), std::string::npos);

    start();
    ASSERT_TRUE(tmux->wait_for("Full Help")) << tmux->capture();
    tmux->send("F5");
    ASSERT_TRUE(tmux->wait_for("F00000.TXT", 240000)) << tmux->capture();
    EXPECT_TRUE(shows("70,000")) << tmux->capture();  // the Scan Stats' duplicate files
    usleep(300000);
    key("End");
    ASSERT_TRUE(tmux->wait_for("F34999.TXT")) << tmux->capture();
    // The first group must have left the screen, which proves that the list scrolled.
    EXPECT_FALSE(shows("F00000.TXT")) << tmux->capture();
    key("Home");
    ASSERT_TRUE(tmux->wait_for("F00000.TXT")) << tmux->capture();
    EXPECT_FALSE(shows("F34999.TXT")) << tmux->capture();
    key("M-x");
    ASSERT_TRUE(tmux->wait_for("Are you sure you want to EXIT ZEP (y/N) ?")) << tmux->capture();
    tmux->send("y");
    ASSERT_TRUE(tmux->wait_for("EXIT=0")) << tmux->capture();
}

}  // namespace
