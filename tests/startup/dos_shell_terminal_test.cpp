// The DOS shell of the real program in a real terminal: damaged working files end ZEP
// with exit code 255 and no working file is left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "support/process.h"
#include "support/tmux.h"

namespace fs = std::filesystem;

namespace {

TEST(ZepDosShell, DamagedWorkingFilesEndWithExitCode255) {
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    char tmpl[] = "/tmp/zep-shell-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    fs::path root = tmpl;
    fs::create_directories(root / "c");
    fs::create_directories(root / "cfg");
    // The "interpreter": the user unprotects the capture file and deletes it.
    fs::path script = root / "interpreter";
    std::ofstream(script) << "#!/bin/sh\nchmod u+w REDIR0.ZEP && rm REDIR0.ZEP\n";
    chmod(script.c_str(), 0755);
    {
        TmuxSession tmux((root / "c").string());
        ASSERT_TRUE(tmux.ok());
        std::string cmd = "COMSPEC=" + script.string() + " ZEPDRIVES=C=" + (root / "c").string() +
                          "\\;D=" + (root / "cfg").string() + " ZEPCFG=D: " + zep_program() +
                          "; echo EXIT=\\$?";
        tmux.send("-l \"" + cmd + "\"");
        tmux.send("Enter");
        ASSERT_TRUE(tmux.wait_for("Full Help")) << tmux.capture();
        EXPECT_TRUE(fs::exists(root / "c" / "REDIR0.ZEP"));
        tmux.send("Escape");
        usleep(300000);
        tmux.send("s");
        ASSERT_TRUE(tmux.wait_for("ZEP temporary files have been damaged. Must exit."))
            << tmux.capture();
        tmux.send("x");
        ASSERT_TRUE(tmux.wait_for("EXIT=255")) << tmux.capture();
        for (auto& e : fs::directory_iterator(root / "c")) {
            EXPECT_EQ(e.path().filename().string().find(".ZEP"), std::string::npos) << e.path();
        }
    }
    fs::remove_all(root);
}

}  // namespace
