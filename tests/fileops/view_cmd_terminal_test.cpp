// The view command in the whole program on a real terminal (tmux at 80x25): scan, F10 on
// the first duplicate, a line of the file on the screen, Esc back to the list.
#include <string>

#include "support/zep_terminal.h"

namespace {

class ViewTerminal : public ZepTerminalFixture {
   protected:
    ViewTerminal() : ZepTerminalFixture("zep-view") {}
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
    key("F10");  // the list drops type-ahead: the key once the list waits for it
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
    key("M-x");
    ASSERT_TRUE(tmux->wait_for("Are you sure you want to EXIT ZEP (y/N) ?")) << tmux->capture();
    tmux->send("y");
    ASSERT_TRUE(tmux->wait_for("EXIT=0")) << tmux->capture();
}
