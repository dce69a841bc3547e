// What a running job writes reaches a real terminal between key waits.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/tmux.h"

namespace {

TEST(ProgressTerminal, MessageOfAJobThatDoesNotPollIsShownWhileItWorks) {
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    const std::string dir = std::filesystem::temp_directory_path().string();
    TmuxSession tmux(dir);
    ASSERT_TRUE(tmux.ok());
    tmux.send("-l '" + std::string(ZEP_BINARY_DIR) + "/tests/progress_flush_prog'");
    tmux.send("Enter");
    // The job sleeps 3 s after writing the message; it must be on the screen before then.
    EXPECT_TRUE(tmux.wait_for("Comparing 65,536 byte files...", 2500)) << tmux.capture();
    EXPECT_TRUE(tmux.wait_for("Done. Hit a key.", 5000)) << tmux.capture();
    tmux.send("q");
    EXPECT_TRUE(tmux.wait_for("PROMPT$", 5000));
}

}  // namespace
