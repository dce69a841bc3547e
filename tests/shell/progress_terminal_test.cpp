// What a running job writes reaches a real terminal between key waits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/tmux.h"
#include "support/waits.h"

namespace {

TEST(ProgressTerminal, MessageOfAJobThatDoesNotPollIsShownWhileItWorks) {
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    std::string dir = "/tmp/zep-progress-XXXXXX";
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    const std::string go = dir + "/go";
    ASSERT_EQ(mkfifo(go.c_str(), 0600), 0);
    TmuxSession tmux(dir);
    ASSERT_TRUE(tmux.ok());
    tmux.send("-l '" + std::string(ZEP_BINARY_DIR) + "/tests/progress_flush_prog " + go + "'");
    tmux.send("Enter");
    // The job works until it reads the pipe; the message must be on the screen before then.
    EXPECT_TRUE(tmux.wait_for("Comparing 65,536 byte files...")) << tmux.capture();
    // Lets the job go on once it has the pipe open (writing to it before fails).
    int fd = -1;
    ASSERT_TRUE(wait_until([&] { return (fd = open(go.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }))
        << tmux.capture();
    EXPECT_EQ(write(fd, "go\n", 3), 3);
    close(fd);
    EXPECT_TRUE(tmux.wait_for("Done. Hit a key.")) << tmux.capture();
    tmux.send("q");
    EXPECT_TRUE(tmux.wait_for("PROMPT$", 5000));
    std::filesystem::remove_all(dir);
}

}  // namespace
