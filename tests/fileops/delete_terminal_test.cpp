// The whole program in a real terminal: scan, tag a file, delete it with F8 and y.
#include <string>

#include "support/zep_terminal.h"

namespace {

class DeleteTerminal : public ZepTerminalFixture {
   protected:
    DeleteTerminal() : ZepTerminalFixture("zep-del") {}
};

}  // namespace

TEST_F(DeleteTerminal, TagDeleteConfirmAndTheFileIsGone) {
    put("A/X.TXT", "same");
    put("B/X.TXT", "same");
    put("A/Y.TXT", "other");
    put("B/Y.TXT", "other");
    start();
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

// Both copies tagged: F8 and y bring the second question; n cancels the whole delete, and a
// second y after the first one deletes every copy.
TEST_F(DeleteTerminal, TaggingEveryCopyAsksASecondTime) {
    put("A/X.TXT", "same");
    put("B/X.TXT", "same");
    start();
    ASSERT_TRUE(tmux->wait_for("Full Help")) << tmux->capture();
    key("F5");
    ASSERT_TRUE(tmux->wait_for("X.TXT")) << tmux->capture();
    key("Escape");
    key("t");
    key("t");
    key("F8");
    ASSERT_TRUE(tmux->wait_for("Delete all tagged files ?")) << tmux->capture();
    key("y");
    ASSERT_TRUE(tmux->wait_for("Every copy of 1 group would go.  Delete them all ?"))
        << tmux->capture();
    key("n");
    ASSERT_TRUE(tmux->wait_for("Delete request cancelled")) << tmux->capture();
    EXPECT_TRUE(exists("A/X.TXT"));
    EXPECT_TRUE(exists("B/X.TXT"));
    key("F8");
    ASSERT_TRUE(tmux->wait_for("Delete all tagged files ?")) << tmux->capture();
    key("y");
    ASSERT_TRUE(tmux->wait_for("Every copy of 1 group would go.")) << tmux->capture();
    key("y");
    ASSERT_TRUE(tmux->wait_for("DupFiles : 0 ")) << tmux->capture();
    EXPECT_FALSE(exists("A/X.TXT"));
    EXPECT_FALSE(exists("B/X.TXT"));
    key("M-x");
    ASSERT_TRUE(tmux->wait_for("Are you sure you want to EXIT ZEP (y/N) ?")) << tmux->capture();
    tmux->send("y");
    ASSERT_TRUE(tmux->wait_for("EXIT=0")) << tmux->capture();
}

// G tags every file but the first of each group and says what it tagged; F8 shows the same
// totals under its question, and y leaves one file of each group.
TEST_F(DeleteTerminal, GTagsAllButOneAndF8DeletesThem) {
    for (const char* dir : {"A", "B", "C"}) put(std::string(dir) + "/X.TXT", "same");
    for (const char* dir : {"A", "B"}) put(std::string(dir) + "/Y.TXT", "other");
    start();
    ASSERT_TRUE(tmux->wait_for("Full Help")) << tmux->capture();
    key("F5");
    ASSERT_TRUE(tmux->wait_for("Y.TXT")) << tmux->capture();
    key("Escape");
    key("g");
    ASSERT_TRUE(tmux->wait_for("3 files tagged, 13 bytes")) << tmux->capture();
    EXPECT_TRUE(exists("A/X.TXT") && exists("B/X.TXT") && exists("C/X.TXT"));
    key("F8");
    ASSERT_TRUE(tmux->wait_for("Delete all tagged files ?")) << tmux->capture();
    EXPECT_TRUE(shows("3 files tagged, 13 bytes")) << tmux->capture();
    key("y");
    ASSERT_TRUE(tmux->wait_for("DupFiles : 0 ")) << tmux->capture();
    EXPECT_EQ(int(exists("A/X.TXT")) + int(exists("B/X.TXT")) + int(exists("C/X.TXT")), 1);
    EXPECT_NE(exists("A/Y.TXT"), exists("B/Y.TXT"));
    key("M-x");
    ASSERT_TRUE(tmux->wait_for("Are you sure you want to EXIT ZEP (y/N) ?")) << tmux->capture();
    tmux->send("y");
    ASSERT_TRUE(tmux->wait_for("EXIT=0")) << tmux->capture();
}
