// The view command in the whole program on a real terminal (tmux at 80x25): scan, F10 on
// the first duplicate, a line of the file on the screen, Esc back to the list.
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

class ViewTerminal : public ::testing::Test {
   protected:
    fs::path root;
    std::unique_ptr<TmuxSession> tmux;

    void SetUp() override {
        if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
        char tmpl[] = "/tmp/zep-view-XXXXXX";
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
        std::ofstream(root / "c" / rel, std::ios::binary) << text;
    }

    void start() {
        const std::string cmd = "ZEPDRIVES=C=" + (root / "c").string() +
                                "\\;D=" + (root / "cfg").string() + " ZEPCFG=D: " + zep_program() +
                                "; echo EXIT=\\$?";
        tmux->send("-l \"" + cmd + "\"");
        tmux->send("Enter");
    }
};

}  // namespace

TEST_F(ViewTerminal, F10ShowsTheFileAndEscReturnsToTheList) {
    const std::string notes = "first line\r\nThe quick brown fox\r\n\tjumps\r\n";
    put("A/NOTES.TXT", notes);
    put("B/NOTES.TXT", notes);
    start();
    ASSERT_TRUE(tmux->wait_for("Full Help")) << tmux->capture();
    tmux->send("F5");
    ASSERT_TRUE(tmux->wait_for("NOTES.TXT")) << tmux->capture();
    usleep(300000);  // the list drops type-ahead: give the key its own moment
    tmux->send("F10");
    ASSERT_TRUE(tmux->wait_for("The quick brown fox")) << tmux->capture();
    const std::string screen = tmux->capture();
    EXPECT_NE(screen.find("Line : 1"), std::string::npos) << screen;
    EXPECT_NE(screen.find("File : C:\\"), std::string::npos) << screen;
    EXPECT_NE(screen.find("        jumps"), std::string::npos) << screen;  // Tab 8
    EXPECT_NE(screen.find("Tab 8"), std::string::npos) << screen;
    tmux->send("Down");
    ASSERT_TRUE(tmux->wait_for("Line : 2")) << tmux->capture();
    tmux->send("Escape");
    ASSERT_TRUE(tmux->wait_for("Selected Disk")) << tmux->capture();
    EXPECT_EQ(tmux->capture().find("The quick brown fox"), std::string::npos);
    usleep(300000);
    tmux->send("M-x");
    ASSERT_TRUE(tmux->wait_for("Are you sure you want to EXIT ZEP (y/N) ?")) << tmux->capture();
    tmux->send("y");
    ASSERT_TRUE(tmux->wait_for("EXIT=0")) << tmux->capture();
}
