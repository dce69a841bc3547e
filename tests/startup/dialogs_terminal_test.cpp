// The whole program in a real terminal: context help, and drives chosen with Ctrl keys
// and with Disk Stats (a terminal sends Ctrl-H as Backspace, so H: needs Disk Stats).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/process.h"
#include "support/tmux.h"

namespace fs = std::filesystem;

namespace {

class DialogsTerminal : public ::testing::Test {
   protected:
    fs::path root;
    std::unique_ptr<TmuxSession> tmux;

    void SetUp() override {
        if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
        char tmpl[] = "/tmp/zep-dlg-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        for (const char* d : {"c", "d", "h"}) fs::create_directories(root / d);
        tmux = std::make_unique<TmuxSession>((root / "c").string());
        ASSERT_TRUE(tmux->ok());
    }
    void TearDown() override {
        tmux.reset();
        if (!root.empty()) remove_test_tree(root.string());
    }
    // The duplicate window drops type-ahead before each command: one key at a time.
    void key(const std::string& k) {
        tmux->send(k);
        usleep(300000);
    }
    bool shows(const std::string& text) { return tmux->capture().find(text) != std::string::npos; }
};

}  // namespace

TEST_F(DialogsTerminal, HelpPagesAndDiskStatsReachDriveH) {
    const std::string cmd = "ZEPDRIVES=C=" + (root / "c").string() +
                            "\\;D=" + (root / "d").string() + "\\;H=" + (root / "h").string() +
                            " ZEPCFG=D: " + zep_program() + "; echo EXIT=\\$?";
    tmux->send("-l \"" + cmd + "\"");
    tmux->send("Enter");
    ASSERT_TRUE(tmux->wait_for("Full Help")) << tmux->capture();
    key("Escape");  // to the duplicate window

    key("F1");
    ASSERT_TRUE(tmux->wait_for("[ Dupe Window 1 ]")) << tmux->capture();
    key("PageDown");
    ASSERT_TRUE(tmux->wait_for("[ Dupe Window 2 ]")) << tmux->capture();
    EXPECT_TRUE(shows("Disk Stats for drives H:, I:, J: and M:")) << tmux->capture();
    key("Escape");

    key("C-d");
    ASSERT_TRUE(tmux->wait_for("Disk : D")) << tmux->capture();
    key("C-h");  // arrives as Backspace: refused, the drive stays
    EXPECT_TRUE(shows("Disk : D")) << tmux->capture();

    key("M-a");  // Analyze, on its first entry
    ASSERT_TRUE(tmux->wait_for("Disk Stats")) << tmux->capture();
    for (int i = 0; i < 8; ++i) key("Down");
    key("Enter");
    ASSERT_TRUE(tmux->wait_for("Select disk to display")) << tmux->capture();
    EXPECT_TRUE(shows("       H:   ")) << tmux->capture();
    key("Down");
    key("Down");
    key("Enter");
    ASSERT_TRUE(tmux->wait_for("Disk : H")) << tmux->capture();
    EXPECT_FALSE(shows("Select disk to display")) << tmux->capture();

    key("M-x");
    ASSERT_TRUE(tmux->wait_for("Are you sure you want to EXIT ZEP (y/N) ?")) << tmux->capture();
    key("y");
    ASSERT_TRUE(tmux->wait_for("EXIT=0")) << tmux->capture();
}
