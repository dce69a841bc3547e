// Other programs of the real program in a real terminal: a test run's usage text stays up
// until a key; damaged working files after the DOS shell end ZEP with exit code 255 and
// no working file is left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/process.h"
#include "support/zep_terminal.h"

namespace fs = std::filesystem;

namespace {

class ZepPrograms : public ZepTerminalFixture {
   protected:
    ZepPrograms() : ZepTerminalFixture("zep-prog") {}
};

TEST_F(ZepPrograms, DamagedWorkingFilesEndWithExitCode255) {
    // The "interpreter" (tmp/ holds the run folder): the user unprotects the capture file and
    // deletes it.
    fs::path script = root / "interpreter";
    std::ofstream(script) << "#!/bin/sh\nfor f in '" << (root / "tmp").string()
                          << "'/zep-run.*/REDIR0.ZEP; do chmod u+w \"$f\" && rm \"$f\"; done\n";
    chmod(script.c_str(), 0755);
    auto working_files = [this] {
        int n = 0;
        for (auto& e : fs::recursive_directory_iterator(root / "tmp")) {
            if (e.path().filename().string().find(".ZEP") != std::string::npos) ++n;
        }
        return n;
    };
    start("COMSPEC=" + script.string() + " ");
    ASSERT_TRUE(tmux->wait_for("Full Help")) << tmux->capture();
    EXPECT_GT(working_files(), 0);
    key("Escape");
    tmux->send("s");
    ASSERT_TRUE(tmux->wait_for("ZEP temporary files have been damaged. Must exit."))
        << tmux->capture();
    tmux->send("x");
    ASSERT_TRUE(tmux->wait_for("EXIT=255")) << tmux->capture();
    EXPECT_EQ(working_files(), 0);
}

TEST_F(ZepPrograms, TestRunShowsTheProgramsTextUntilAKey) {
    fs::path bin = root / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "usage") << "#!/bin/sh\necho 'usage: usage FILE1 FILE2'\n";
    chmod((bin / "usage").c_str(), 0755);
    start("PATH=" + bin.string() + ":\\$PATH ");
    ASSERT_TRUE(tmux->wait_for("Full Help")) << tmux->capture();
    key("Escape");
    tmux->send("c");
    ASSERT_TRUE(tmux->wait_for("Ascii Comparison Program")) << tmux->capture();
    tmux->send("-l USAGE");
    key("Enter");      // found along PATH and stored
    tmux->send("F2");  // runs the stored program
    ASSERT_TRUE(tmux->wait_for("Hit any key to return to ZEP...")) << tmux->capture();
    EXPECT_NE(tmux->capture().find("usage: usage FILE1 FILE2"), std::string::npos);
    tmux->send("x");
    ASSERT_TRUE(tmux->wait_for("Ascii Comparison Program")) << tmux->capture();
    key("Escape");
    tmux->send("M-x");
    ASSERT_TRUE(tmux->wait_for("Are you sure")) << tmux->capture();
    tmux->send("y");
    ASSERT_TRUE(tmux->wait_for("EXIT=0")) << tmux->capture();
    // The stored program is in ZEP.SAV for the next run.
    std::ifstream saved(root / "cfg" / "ZEP.SAV", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.size(), 9130u);
    EXPECT_NE(bytes.find("\\USAGE"), std::string::npos);
}

// The compare program runs with its output captured and without the terminal: it cannot
// open /dev/tty (a password prompt there would take ZEP's keys), and its report is shown.
TEST_F(ZepPrograms, CapturedCompareProgramHasNoTerminal) {
    for (const char* d : {"c/a", "c/b", "bin"}) fs::create_directories(root / d);
    std::ofstream(root / "c" / "a" / "same.txt") << "one\n";
    std::ofstream(root / "c" / "b" / "same.txt") << "two\n";
    fs::path probe = root / "bin" / "ttyprobe";
    std::ofstream(probe) << "#!/bin/sh\nif (exec 3</dev/tty) 2>/dev/null; then echo tty; else "
                            "echo none; fi > '"
                         << (root / "seen").string() << "'\necho probe report line\n";
    chmod(probe.c_str(), 0755);
    start("PATH=" + (root / "bin").string() + ":\\$PATH ");
    ASSERT_TRUE(tmux->wait_for("Full Help")) << tmux->capture();
    key("Escape");
    tmux->send("c");
    ASSERT_TRUE(tmux->wait_for("Ascii Comparison Program")) << tmux->capture();
    tmux->send("-l TTYPROBE");
    key("Enter");
    key("Escape");
    tmux->send("F5");
    ASSERT_TRUE(tmux->wait_for("SAME.TXT")) << tmux->capture();
    key("F6");  // mark the first, compare it with the second
    key("Down");
    tmux->send("f");
    ASSERT_TRUE(tmux->wait_for("probe report line")) << tmux->capture();
    key("Escape");
    tmux->send("M-x");
    ASSERT_TRUE(tmux->wait_for("Are you sure")) << tmux->capture();
    tmux->send("y");
    ASSERT_TRUE(tmux->wait_for("EXIT=0")) << tmux->capture();
    std::ifstream seen(root / "seen");
    std::string word;
    seen >> word;
    EXPECT_EQ(word, "none");
}

}  // namespace
