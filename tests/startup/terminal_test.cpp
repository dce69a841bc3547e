// The whole program in a real terminal (tmux at 80x25): scan, list file, exit, signals.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "support/bind_mount.h"
#include "support/process.h"
#include "support/tmux.h"
#include "support/waits.h"
#include "support/zep_terminal.h"

namespace fs = std::filesystem;

namespace {

class ZepTerminal : public ZepTerminalFixture {
   protected:
    ZepTerminal() : ZepTerminalFixture("zep-term") {}

    // Starts ZEP through sh, which writes its process id (kept by exec) to <root>/pid.
    // env goes before sh (variable assignments).
    void start_recording_pid(const std::string& env = "") {
        start(env + "sh -c 'echo \\$\\$ > " + (root / "pid").string() + "; exec ", "'");
    }
    int recorded_pid() { return std::stoi(read(root / "pid")); }
};

}  // namespace

TEST_F(ZepTerminal, ScanWriteListAndExit) {
    put("A/README.TXT", "hello");
    put("B/README.TXT", "hello");
    start();
    ASSERT_TRUE(tmux->wait_for("Full Help")) << tmux->capture();
    std::string screen = tmux->capture();
    EXPECT_NE(screen.find("Help"), std::string::npos);
    EXPECT_NE(screen.find("Analyze"), std::string::npos);
    EXPECT_NE(screen.find("Selected Disk"), std::string::npos);

    tmux->send("F5");
    ASSERT_TRUE(tmux->wait_for("README.TXT")) << tmux->capture();
    EXPECT_NE(tmux->capture().find("C:\\A\\"), std::string::npos);
    // The duplicate window drops type-ahead before each command, as a person's held-down
    // key must not run on: each key goes once the window waits for it.
    key("Down");
    tmux->send("F9");
    ASSERT_TRUE(tmux->wait_for("Enter drive, path and list file name")) << tmux->capture();
    tmux->send("-l OUT.TXT");
    tmux->send("Enter");
    ASSERT_TRUE(tmux->wait_for("List written to C:\\OUT.TXT")) << tmux->capture();
    EXPECT_NE(tmux->capture().find((root / "c" / "OUT.TXT").string()), std::string::npos);
    tmux->send("M-x");
    ASSERT_TRUE(tmux->wait_for("Are you sure you want to EXIT ZEP (y/N) ?")) << tmux->capture();
    tmux->send("y");
    ASSERT_TRUE(tmux->wait_for("EXIT=0")) << tmux->capture();
    EXPECT_NE(tmux->capture().find("PROMPT$"), std::string::npos);

    EXPECT_NE(read(root / "c" / "OUT.TXT").find("README.TXT"), std::string::npos);
    EXPECT_FALSE(working_files_left());
}

// zep /m=alias /k=d D K with D/sub a bind mount of K: the keep drive's photo is reached
// through C: too, but it stays a keep file. G tags only the loose copy on C:, and F8 and y
// delete that one; the photo in K stays.
TEST_F(ZepTerminal, KeepDriveReachedThroughABindMountSurvivesGAndF8) {
    const fs::path d = root / "d", k = root / "k";
    fs::create_directories(d / "sub");
    fs::create_directories(k);
    std::ofstream(d / "photo.jpg") << "the same photo";
    std::ofstream(k / "photo.jpg") << "the same photo";
    std::string reason = bind_mount(k.string(), (d / "sub").string());
    if (!reason.empty()) GTEST_SKIP() << "bind mounts need a mount namespace: " << reason;
    struct Unmount {
        std::string point;
        ~Unmount() { bind_unmount(point); }
    } unmount{(d / "sub").string()};
    // A terminal of its own, started after the mount, so that ZEP sees it.
    TmuxSession term((root / "c").string());
    ASSERT_TRUE(term.ok());
    term.send("-l \"TMPDIR=" + (root / "tmp").string() + " XDG_CONFIG_HOME=" +
              (root / "xdg").string() + " XDG_RUNTIME_DIR= ZEPDRIVES= ZEPCFG= " + zep_program() +
              " /m=alias /k=d " + d.string() + " " + k.string() + "; echo EXIT=\\$?\"");
    term.send("Enter");
    auto press = [&term](const char* name) {
        EXPECT_TRUE(term.press(name)) << name << "\n" << term.capture();
    };
    ASSERT_TRUE(term.wait_for("Full Help")) << term.capture();
    press("F5");
    ASSERT_TRUE(term.wait_for("PHOTO.JPG")) << term.capture();
    const std::string list = term.capture();
    EXPECT_NE(list.find("D:\\"), std::string::npos) << list;  // listed under the keep drive
    EXPECT_EQ(list.find("C:\\SUB\\"), std::string::npos) << list;
    press("Escape");
    press("g");
    ASSERT_TRUE(term.wait_for("1 file tagged, 14 bytes")) << term.capture();
    press("F8");
    ASSERT_TRUE(term.wait_for("Delete all tagged files ?")) << term.capture();
    press("y");
    ASSERT_TRUE(term.wait_for("DupFiles : 0 ")) << term.capture();
    EXPECT_TRUE(fs::exists(k / "photo.jpg"));
    EXPECT_FALSE(fs::exists(d / "photo.jpg"));
    press("M-x");
    ASSERT_TRUE(term.wait_for("Are you sure you want to EXIT ZEP (y/N) ?")) << term.capture();
    term.send("y");
    ASSERT_TRUE(term.wait_for("EXIT=0")) << term.capture();
}

TEST_F(ZepTerminal, TerminateSignalRemovesWorkingFilesAndRestoresTheTerminal) {
    start_recording_pid();
    ASSERT_TRUE(tmux->wait_for("Full Help")) << tmux->capture();
    EXPECT_TRUE(run_folder_holds_working_files());
    int pid = recorded_pid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    ASSERT_TRUE(tmux->wait_for("EXIT=")) << tmux->capture();
    EXPECT_NE(tmux->capture().find("PROMPT$"), std::string::npos);
    EXPECT_EQ(tmux->capture().find("Full Help"), std::string::npos);
    EXPECT_FALSE(working_files_left());
}

// Every signal that would end the process ends ZEP as SIGTERM does: its exit routine
// removes the working files and gives the terminal back; the code is 128 + the signal.
TEST_F(ZepTerminal, EveryTerminatingSignalEndsAsTerminateDoes) {
    for (int sig : {SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGRTMIN + 2}) {
        tmux->send("-l clear");
        tmux->send("Enter");
        ASSERT_TRUE(tmux->wait_for("PROMPT$")) << tmux->capture();
        start_recording_pid();
        ASSERT_TRUE(tmux->wait_for("Full Help")) << sig << tmux->capture();
        ASSERT_TRUE(working_files_left());
        int pid = recorded_pid();
        ASSERT_GT(pid, 0);
        ASSERT_EQ(kill(pid, sig), 0);
        ASSERT_TRUE(tmux->wait_for("EXIT=" + std::to_string(128 + sig))) << sig << tmux->capture();
        EXPECT_EQ(tmux->capture().find("Full Help"), std::string::npos) << sig;
        EXPECT_FALSE(working_files_left()) << sig;
    }
}

TEST_F(ZepTerminal, UnattendedMessageFromATerminalReachesStandardError) {
    std::string err = (root / "err.txt").string();
    start("", " /d=x /lw=x.txt 2>" + err);
    ASSERT_TRUE(tmux->wait_for("EXIT=2")) << tmux->capture();
    EXPECT_NE(read(err).find("A disk drive must be selected to begin processing"),
              std::string::npos);
    EXPECT_FALSE(working_files_left());
}

// The terminal's modes (stty -g) are the same before ZEP starts and after it ended, for a
// normal exit, SIGTERM, and a fatal error after the terminal was taken (an unattended run
// whose ZEP.SAV cannot be created: here a directory stands in its place).
TEST_F(ZepTerminal, TtyModesComeBackAfterEveryWayOut) {
    enum Way { NORMAL, TERMINATED, FATAL };
    struct Case {
        const char* name;
        Way way;
        int exit_code;
    };
    const fs::path before = root / "before", after = root / "after", code = root / "code";
    const fs::path pid = root / "pid";
    for (Case c : {Case{"normal exit", NORMAL, 0}, Case{"SIGTERM", TERMINATED, 128 + SIGTERM},
                   Case{"fatal error", FATAL, 2}}) {
        SCOPED_TRACE(c.name);
        for (const fs::path& p : {before, after, code, pid}) fs::remove(p);
        std::string args;
        if (c.way == FATAL) {
            fs::remove(root / "cfg" / "ZEP.SAV");  // made by the runs before
            fs::create_directories(root / "cfg" / "ZEP.SAV");
            args = " /d=c /lw=OUT.TXT";
        }
        type_line("stty -g > " + before.string() + "; ZEPDRIVES=" + drives() +
                  " ZEPCFG=D: sh -c 'echo \\$\\$ > " + pid.string() + "; exec " + zep_program() +
                  args + "'; echo \\$? > " + code.string() + "; stty -g > " + after.string());
        if (c.way != FATAL) {
            ASSERT_TRUE(tmux->wait_for("Full Help")) << tmux->capture();
        }
        if (c.way == NORMAL) {
            tmux->send("M-x");
            ASSERT_TRUE(tmux->wait_for("EXIT ZEP (y/N)")) << tmux->capture();
            tmux->send("y");
        } else if (c.way == TERMINATED) {
            ASSERT_EQ(kill(std::stoi(read(pid)), SIGTERM), 0);
        }
        (void)wait_until([&] { return !read(after).empty(); });
        ASSERT_FALSE(read(after).empty()) << tmux->capture();
        EXPECT_EQ(std::stoi(read(code)), c.exit_code);
        EXPECT_FALSE(read(before).empty());
        EXPECT_EQ(read(after), read(before));
        EXPECT_FALSE(working_files_left());
    }
}

TEST_F(ZepTerminal, CrashSignalUnlinksTheWorkingFiles) {
    put("A/X.TXT", "1");
    start_recording_pid();
    ASSERT_TRUE(tmux->wait_for("Full Help")) << tmux->capture();
    EXPECT_TRUE(run_folder_holds_working_files());
    int pid = recorded_pid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGSEGV), 0);
    ASSERT_TRUE(tmux->wait_for("EXIT=139")) << tmux->capture();
    EXPECT_FALSE(working_files_left());
}

// Enter shows the host name of the file under the cursor in full, wrapped; any key closes
// it. After the scan the status line says what was left out.
TEST_F(ZepTerminal, EnterShowsTheLongHostName) {
    const std::string name = "A long photo name from the summer holiday, day 12 of 14.jpeg";
    put("2019/" + name, "same");
    put("backup/" + name, "same");
    fs::create_symlink("backup", root / "c" / "LINK");
    start();
    ASSERT_TRUE(tmux->wait_for("Full Help")) << tmux->capture();
    key("Escape");
    tmux->send("F5");
    ASSERT_TRUE(tmux->wait_for("Left out: 1 links or special.")) << tmux->capture();
    tmux->send("Enter");
    ASSERT_TRUE(tmux->wait_for("Host name")) << tmux->capture();
    // The whole path, wrapped after a '/': the folder on one row, the name on the next.
    std::string screen = tmux->capture();
    EXPECT_NE(screen.find((root / "c" / "2019").string() + "/"), std::string::npos) << screen;
    EXPECT_NE(screen.find(name), std::string::npos) << screen;
    key("x");
    EXPECT_EQ(tmux->capture().find("Host name"), std::string::npos);
}

// In a UTF-8 locale the host name window draws wide (CJK) characters in two cells each.
TEST_F(ZepTerminal, EnterShowsWideCharactersOfTheHostName) {
    const std::string name =
        "\xe6\x97\xa5\xe6\x9c\xac\xe3\x81\xae\xe5\x86\x99\xe7\x9c\x9f.jpg";  // 日本の写真
    put("a/" + name, "same");
    put("b/" + name, "same");
    start("LC_ALL=C.UTF-8 ");
    ASSERT_TRUE(tmux->wait_for("Full Help")) << tmux->capture();
    key("Escape");
    tmux->send("F5");
    ASSERT_TRUE(tmux->wait_for("DupFiles : 2")) << tmux->capture();
    tmux->send("Enter");
    ASSERT_TRUE(tmux->wait_for("Host name")) << tmux->capture();
    std::string screen = tmux->capture();
    EXPECT_NE(screen.find((root / "c" / "a").string() + "/" + name), std::string::npos) << screen;
    EXPECT_EQ(screen.find("?????"), std::string::npos) << screen;
    key("x");
    EXPECT_EQ(tmux->capture().find("Host name"), std::string::npos);
    EXPECT_EQ(tmux->capture().find("\xe6\x97\xa5"), std::string::npos) << tmux->capture();
}

// L switches the list to host names and back: the folders relative to the drive, wide
// characters in two cells, bad bytes escaped. Tags and the
// sideways scroll work in the host view, and the choice holds for the next run.
TEST_F(ZepTerminal, LSwitchesTheListToHostNamesAndBack) {
    const std::string cjk = "\xe6\x97\xa5\xe6\x9c\xac\xe3\x81\xae\xe5\x86\x99\xe7\x9c\x9f.jpg";
    for (const char* folder : {"Documents", "Downloads"}) {
        put(std::string(folder) + "/" + cjk, "photo");
        put(std::string(folder) + "/bad\xff.txt", "bad");
        put(std::string(folder) + "/A very long name of a holiday photo.jpeg", "long");
    }
    start("LC_ALL=C.UTF-8 ");
    ASSERT_TRUE(tmux->wait_for("Full Help")) << tmux->capture();
    key("Escape");
    tmux->send("F5");
    ASSERT_TRUE(tmux->wait_for("DupFiles : 6")) << tmux->capture();
    EXPECT_NE(tmux->capture().find("C:\\DO~"), std::string::npos) << tmux->capture();

    key("l");
    ASSERT_TRUE(tmux->wait_for("C:/Documents/")) << tmux->capture();
    std::string screen = tmux->capture();
    EXPECT_NE(screen.find("C:/Downloads/"), std::string::npos) << screen;
    // The names take the room they need, wide characters two cells each.
    const std::string cut_cjk = cjk + "   C:/Do";
    EXPECT_NE(screen.find(cut_cjk), std::string::npos) << screen;
    EXPECT_NE(screen.find("bad\\xFF.txt"), std::string::npos) << screen;
    // A name too long for the line is cut in the middle once the folder has given way.
    EXPECT_NE(screen.find("A very long name"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\xe2\x80\xa6"
                          "oliday photo.jpeg   C:\xe2\x80\xa6"
                          "ocuments/"),
              std::string::npos)
        << screen;
    EXPECT_EQ(screen.find("C:\\DO~"), std::string::npos) << screen;
    // The frame's right border stays in column 80 on a line with wide characters.
    const size_t at = screen.find(cut_cjk);
    ASSERT_NE(at, std::string::npos);
    const std::string line = screen.substr(at, screen.find('\n', at) - at);
    EXPECT_EQ(line.substr(line.size() - 3), "\xe2\x94\x82") << line;  // '│'

    // T tags the line under the cursor and moves on, as in the DOS view.
    key("t");
    ASSERT_TRUE(tmux->wait_for("\xe2\x96\xba")) << tmux->capture();  // '►'
    key("Home");
    key("l");
    ASSERT_TRUE(tmux->wait_for("C:\\DO~")) << tmux->capture();
    EXPECT_NE(tmux->capture().find("\xe2\x96\xba"), std::string::npos) << tmux->capture();
    key("l");
    ASSERT_TRUE(tmux->wait_for("C:/Documents/")) << tmux->capture();
    tmux->send("M-x");
    ASSERT_TRUE(tmux->wait_for("(y/N) ?")) << tmux->capture();
    tmux->send("y");
    ASSERT_TRUE(tmux->wait_for("EXIT=0")) << tmux->capture();
    EXPECT_EQ(read(root / "xdg" / "zep" / "zep.conf"), "view=host\n");

    // The next run starts in the host view.
    type_line("clear");
    start("LC_ALL=C.UTF-8 ");
    ASSERT_TRUE(tmux->wait_for("Full Help")) << tmux->capture();
    key("Escape");
    tmux->send("F5");
    ASSERT_TRUE(tmux->wait_for("C:/Documents/")) << tmux->capture();
    tmux->send("M-x");
    ASSERT_TRUE(tmux->wait_for("(y/N) ?")) << tmux->capture();
    tmux->send("y");
    ASSERT_TRUE(tmux->wait_for("EXIT=0")) << tmux->capture();
}

// The F9 prompt takes a host path typed with '/' (written exactly so, lower case kept) as
// well as a DOS name (typed letters made upper case, as before).
TEST_F(ZepTerminal, ListPromptTakesAHostPathAndADosName) {
    put("A/README.TXT", "hello");
    put("B/README.TXT", "hello");
    fs::create_directories(root / "Lists");
    const std::string host = (root / "Lists" / "My-dupes.txt").string();
    ASSERT_LE(host.size(), 56u);
    start();
    ASSERT_TRUE(tmux->wait_for("Full Help")) << tmux->capture();
    tmux->send("F5");
    ASSERT_TRUE(tmux->wait_for("README.TXT")) << tmux->capture();
    for (const std::string& name : {host, std::string("out.txt")}) {
        key("F9");
        ASSERT_TRUE(tmux->wait_for("Enter drive, path and list file name")) << tmux->capture();
        tmux->send("-l " + name);
        if (name[0] != '/') {
            ASSERT_TRUE(tmux->wait_for("OUT.TXT")) << tmux->capture();
        }
        tmux->send("Enter");
        ASSERT_TRUE(tmux->wait_for("List written to")) << tmux->capture();
    }
    tmux->send("M-x");
    ASSERT_TRUE(tmux->wait_for("Are you sure you want to EXIT ZEP (y/N) ?")) << tmux->capture();
    tmux->send("y");
    ASSERT_TRUE(tmux->wait_for("EXIT=0")) << tmux->capture();
    EXPECT_NE(read(host).find("README.TXT"), std::string::npos);
    EXPECT_NE(read(root / "c" / "OUT.TXT").find("README.TXT"), std::string::npos);
    EXPECT_FALSE(fs::exists(root / "Lists" / "MY-DUPES.TXT"));
}

TEST_F(ZepTerminal, ListPromptRefusesLinksAndPipesWithoutHanging) {
    put("A/README.TXT", "hello");
    put("B/README.TXT", "hello");
    std::ofstream(root / "outside.txt") << "keep";
    ASSERT_EQ(symlink((root / "outside.txt").c_str(), (root / "c" / "ZEPLIST.LOG").c_str()), 0);
    ASSERT_EQ(mkfifo((root / "c" / "PIPE.LOG").c_str(), 0644), 0);
    start();
    ASSERT_TRUE(tmux->wait_for("Full Help")) << tmux->capture();
    tmux->send("F5");
    ASSERT_TRUE(tmux->wait_for("README.TXT")) << tmux->capture();
    // The default name is the link, then the pipe: each is refused at once.
    struct Case {
        const char* name;
        const char* message;
    };
    for (Case c : {Case{"", "That is a LINK. Hit a key..."},
                   Case{"PIPE.LOG", "Unable to open the file. Hit a key..."}}) {
        key("F9");
        ASSERT_TRUE(tmux->wait_for("Enter drive, path and list file name")) << tmux->capture();
        if (*c.name) tmux->send(std::string("-l ") + c.name);
        tmux->send("Enter");
        ASSERT_TRUE(tmux->wait_for(c.message)) << tmux->capture();
        tmux->send("Space");
        ASSERT_TRUE(tmux->wait_for("Enter drive, path and list file name")) << tmux->capture();
        key("Escape");
    }
    tmux->send("M-x");
    ASSERT_TRUE(tmux->wait_for("Are you sure you want to EXIT ZEP (y/N) ?")) << tmux->capture();
    tmux->send("y");
    ASSERT_TRUE(tmux->wait_for("EXIT=0")) << tmux->capture();
    EXPECT_EQ(read(root / "outside.txt"), "keep");
    EXPECT_TRUE(fs::is_symlink(root / "c" / "ZEPLIST.LOG"));
    EXPECT_FALSE(working_files_left());
}

// A run killed outright on an explicit working disk leaves its working files there; the
// next start removes them (and the dead run's folder).
TEST_F(ZepTerminal, KilledRunsWorkingFilesOnAnExplicitDiskGoAtTheNextStart) {
    put("A/X.TXT", "1");
    start_recording_pid("ZEPDISK=D ");
    ASSERT_TRUE(tmux->wait_for("Full Help")) << tmux->capture();
    ASSERT_TRUE(fs::exists(root / "cfg" / "VIRT0.ZEP"));
    ASSERT_TRUE(fs::exists(root / "cfg" / "1TMP0.ZEP"));
    int pid = recorded_pid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    ASSERT_TRUE(tmux->wait_for("EXIT=137")) << tmux->capture();
    ASSERT_TRUE(fs::exists(root / "cfg" / "VIRT0.ZEP"));

    std::string drives = "C=" + (root / "c").string() + ";D=" + (root / "cfg").string();
    ProcessResult r =
        run_process({zep_program(), "/lw=out.txt"},
                    {"ZEPDRIVES=" + drives, "ZEPCFG=D:\\",
                     "ZEPDISK=", "XDG_RUNTIME_DIR=", "TMPDIR=" + (root / "tmp").string()},
                    (root / "c").string());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (auto& e : fs::directory_iterator(root / "cfg"))
        EXPECT_EQ(e.path().filename().string().find(".ZEP"), std::string::npos) << e.path();
    EXPECT_TRUE(fs::is_empty(root / "tmp"));
}

// A terminal ZEP cannot drive ends an interactive run at once with code 2 and names the
// cause, instead of a blank screen that still takes keys.
TEST_F(ZepTerminal, TerminalsZepCannotDriveAreRefusedByName) {
    std::string err = (root / "err.txt").string();
    struct Case {
        const char* prefix;
        const char* message;
    } cases[] = {
        {"TERM=dumb ", "ZEP: the terminal type \"dumb\" (TERM) cannot move the cursor"},
        {"env -u TERM ", "ZEP: TERM is not set"},
        {"TERM=no-such-terminal ", "\"no-such-terminal\" (TERM) is not known here"},
    };
    for (const Case& c : cases) {
        tmux->send("-l clear");
        tmux->send("Enter");
        ASSERT_TRUE(tmux->wait_for("PROMPT$")) << tmux->capture();
        start(c.prefix, " 2>" + err);
        ASSERT_TRUE(tmux->wait_for("EXIT=2")) << c.prefix << tmux->capture();
        std::string text = read(err);
        EXPECT_NE(text.find(c.message), std::string::npos) << c.prefix << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        EXPECT_FALSE(working_files_left());
    }
}

// Without an alternate screen the terminal is left clear with the cursor at the top left,
// so the shell's prompt comes back there.
TEST_F(ZepTerminal, TerminalWithoutAlternateScreenIsLeftClearAtExit) {
    start("TERM=vt100 ");
    ASSERT_TRUE(tmux->wait_for("Full Help")) << tmux->capture();
    tmux->send("M-x");
    ASSERT_TRUE(tmux->wait_for("Are you sure you want to EXIT ZEP (y/N) ?")) << tmux->capture();
    tmux->send("y");
    ASSERT_TRUE(tmux->wait_for("EXIT=0")) << tmux->capture();
    std::string screen = tmux->capture();
    EXPECT_EQ(screen.rfind("EXIT=0\nPROMPT$", 0), 0u) << screen;
}

// NO_COLOR, whatever its value, draws with the monochrome attributes: no colour at all.
TEST_F(ZepTerminal, NoColorDrawsInMonochrome) {
    for (const char* prefix : {"", "NO_COLOR= "}) {
        start(prefix);
        ASSERT_TRUE(tmux->wait_for("Full Help")) << tmux->capture();
        std::string screen = tmux->capture_escapes();
        // A colour reaches tmux as an SGR parameter 30-38, 40-48 or 90-107 (39 and 49 are the
        // default colours).
        static const std::regex colour("\x1b\\[([0-9]*;)*(3[0-8]|4[0-8]|9[0-7]|10[0-7])[;m]");
        const bool coloured = std::regex_search(screen, colour);
        EXPECT_EQ(coloured, prefix[0] == '\0') << prefix << screen;
        tmux->send("M-x");
        ASSERT_TRUE(tmux->wait_for("(y/N) ?")) << tmux->capture();
        tmux->send("y");
        ASSERT_TRUE(tmux->wait_for("EXIT=0")) << tmux->capture();
        type_line("clear");
    }
}
