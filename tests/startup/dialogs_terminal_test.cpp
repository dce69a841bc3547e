// The whole program in a real terminal: context help, and drives chosen with Ctrl keys
// and with Disk Stats (a terminal sends Ctrl-H as Backspace, so H: needs Disk Stats).
#include <string>

#include "support/zep_terminal.h"

namespace {

class DialogsTerminal : public ZepTerminalFixture {
   protected:
    DialogsTerminal() : ZepTerminalFixture("zep-dlg", "H") {}
};

}  // namespace

TEST_F(DialogsTerminal, HelpPagesAndDiskStatsReachDriveH) {
    start();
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
