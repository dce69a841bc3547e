// The whole program in a real terminal: scan, tag a file, delete it with F8 and y.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "support/process.h"
#include "support/tmux.h"

namespace fs = std::filesystem;

namespace {

class DeleteTerminal : public ::testing::Test {
   protected:
    fs::path root;
    std::unique_ptr<TmuxSession> tmux;

    void SetUp() override {
        if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
        char tmpl[] = "/tmp/zep-del-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        fs::create_directories(root / "c");
        fs::create_directories(root / "cfg");
        tmux = std::make_unique<TmuxSession>((root / "c").string());
        ASSERT_TRUE(tmux->ok());
    }
    void TearDown() override {
        tmux.reset();
        if (!root.empty()) remove_test_tree(root.string());
    }
    void put(const std::string& rel, const std::string& text) {
        fs::create_directories((root / "c" / rel).parent_path());
        std::ofstream(root / "c" / rel) << text;
    }
    bool exists(const std::string& rel) { return fs::exists(root / "c" / rel); }
    // The duplicate window drops type-ahead before each command: one key at a time.
    void key(const std::string& k) {
        tmux->send(k);
        usleep(300000);
    }
};

}  // namespace

TEST_F(DeleteTerminal, TagDeleteConfirmAndTheFileIsGone) {
    put("A/X.TXT", "same");
    put("B/X.TXT", "same");
    put("A/Y.TXT", "other");
    put("B/Y.TXT", "other");
    const std::string cmd = "ZEPDRIVES=C=" + (root / "c").string() +
                            "\\;D=" + (root / "cfg").string() + " ZEPCFG=D: " + zep_program() +
                            "; echo EXIT=\\$?";
    tmux->send("-l \"" + cmd + "\"");
    tmux->send("Enter");
    ASSERT_TRUE(tmux->wait_for("Full Help")) << tmux->capture();
    key("F5");
    ASSERT_TRUE(tmux->wait_for("Y.TXT")) << tmux->capture();
    key("Escape");  // the menus close; the keys go to the list
    key("t");       // the first X.TXT, and the cursor moves on
    key("F8");
    ASSERT_TRUE(tmux->wait_for("Delete all tagged files ?")) << tmux->capture();
    key("y");
    ASSERT_TRUE(tmux->wait_for("DupFiles : 2 ")) << tmux->capture();
    EXPECT_EQ(tmux->capture().find("X.TXT"), std::string::npos);  // its survivor left too
    EXPECT_NE(exists("A/X.TXT"), exists("B/X.TXT"));              // exactly one was deleted
    EXPECT_TRUE(exists("A/Y.TXT"));
    EXPECT_TRUE(exists("B/Y.TXT"));
    key("M-x");
    ASSERT_TRUE(tmux->wait_for("Are you sure you want to EXIT ZEP (y/N) ?")) << tmux->capture();
    tmux->send("y");
    ASSERT_TRUE(tmux->wait_for("EXIT=0")) << tmux->capture();
}
