// The whole program in a real terminal (tmux at 80x25): scan, list file, exit.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/process.h"
#include "support/tmux.h"

namespace fs = std::filesystem;

TEST(ZepTerminal, ScanWriteListAndExit) {
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    char tmpl[] = "/tmp/zep-term-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    fs::path root = tmpl;
    fs::create_directories(root / "c" / "A");
    fs::create_directories(root / "c" / "B");
    fs::create_directories(root / "cfg");
    std::ofstream(root / "c" / "A" / "README.TXT") << "hello";
    std::ofstream(root / "c" / "B" / "README.TXT") << "hello";

    TmuxSession tmux((root / "c").string());
    ASSERT_TRUE(tmux.ok());
    std::string cmd = "ZEPDRIVES=C=" + (root / "c").string() + "\\;D=" + (root / "cfg").string() +
                      " ZEPCFG=D: " + zep_program() + "; echo EXIT=\\$?";
    tmux.send("-l \"" + cmd + "\"");
    tmux.send("Enter");
    ASSERT_TRUE(tmux.wait_for("Full Help")) << tmux.capture();
    std::string screen = tmux.capture();
    EXPECT_NE(screen.find("Help"), std::string::npos);
    EXPECT_NE(screen.find("Analyze"), std::string::npos);
    EXPECT_NE(screen.find("Selected Disk"), std::string::npos);

    tmux.send("F5");
    ASSERT_TRUE(tmux.wait_for("README.TXT")) << tmux.capture();
    EXPECT_NE(tmux.capture().find("C:\\A\\"), std::string::npos);
    // The duplicate window drops type-ahead before each command, as a person's held-down
    // key must not run on: give each key its own moment.
    tmux.send("Down");
    usleep(300000);
    tmux.send("F9");
    ASSERT_TRUE(tmux.wait_for("Enter drive, path and list file name")) << tmux.capture();
    tmux.send("-l OUT.TXT");
    tmux.send("Enter");
    ASSERT_TRUE(tmux.wait_for("README.TXT")) << tmux.capture();
    tmux.send("M-x");
    ASSERT_TRUE(tmux.wait_for("Are you sure you want to EXIT ZEP (y/N) ?")) << tmux.capture();
    tmux.send("y");
    ASSERT_TRUE(tmux.wait_for("EXIT=0")) << tmux.capture();
    EXPECT_NE(tmux.capture().find("PROMPT$"), std::string::npos);

    std::ifstream list(root / "c" / "OUT.TXT");
    std::string text((std::istreambuf_iterator<char>(list)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("README.TXT"), std::string::npos);
    for (auto& e : fs::directory_iterator(root / "c"))
        EXPECT_EQ(e.path().filename().string().find(".ZEP"), std::string::npos);
    fs::remove_all(root);
}

TEST(ZepTerminal, TerminateSignalRemovesWorkingFilesAndRestoresTheTerminal) {
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    char tmpl[] = "/tmp/zep-term-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    fs::path root = tmpl;
    fs::create_directories(root / "c");
    fs::create_directories(root / "cfg");
    TmuxSession tmux((root / "c").string());
    ASSERT_TRUE(tmux.ok());
    std::string pidfile = (root / "pid").string();
    std::string cmd = "ZEPDRIVES=C=" + (root / "c").string() + "\\;D=" + (root / "cfg").string() +
                      " ZEPCFG=D: sh -c 'echo \\$\\$ > " + pidfile + "; exec " + zep_program() +
                      "'; echo EXIT=\\$?";
    tmux.send("-l \"" + cmd + "\"");
    tmux.send("Enter");
    ASSERT_TRUE(tmux.wait_for("Full Help")) << tmux.capture();
    bool working_files = false;
    for (auto& e : fs::directory_iterator(root / "c"))
        working_files |= e.path().filename().string().find(".ZEP") != std::string::npos;
    EXPECT_TRUE(working_files);
    std::ifstream in(pidfile);
    int pid = 0;
    in >> pid;
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    ASSERT_TRUE(tmux.wait_for("EXIT=")) << tmux.capture();
    EXPECT_NE(tmux.capture().find("PROMPT$"), std::string::npos);
    EXPECT_EQ(tmux.capture().find("Full Help"), std::string::npos);
    for (auto& e : fs::directory_iterator(root / "c"))
        EXPECT_EQ(e.path().filename().string().find(".ZEP"), std::string::npos);
    fs::remove_all(root);
}

TEST(ZepTerminal, UnattendedMessageFromATerminalReachesStandardError) {
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    char tmpl[] = "/tmp/zep-term-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    fs::path root = tmpl;
    fs::create_directories(root / "c");
    fs::create_directories(root / "cfg");
    TmuxSession tmux((root / "c").string());
    ASSERT_TRUE(tmux.ok());
    std::string err = (root / "err.txt").string();
    std::string cmd = "ZEPDRIVES=C=" + (root / "c").string() + "\\;D=" + (root / "cfg").string() +
                      " ZEPCFG=D: " + zep_program() + " /d=x /lw=x.txt 2>" + err +
                      "; echo EXIT=\\$?";
    tmux.send("-l \"" + cmd + "\"");
    tmux.send("Enter");
    ASSERT_TRUE(tmux.wait_for("EXIT=2")) << tmux.capture();
    std::ifstream in(err);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("A disk drive must be selected to begin processing"), std::string::npos)
        << text;
    fs::remove_all(root);
}
