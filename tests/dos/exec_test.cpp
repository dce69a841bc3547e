// Running real programs, the environment, PATH, signals and the machine values.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "dos_fixture.h"
#include "support/waits.h"

namespace {

namespace fs = std::filesystem;

// Worked out from the host name alone, without the folder's other names, so it suits tests whose
// files do not clash.
std::string alias(const char* host) {
    char out[DOS_NAME_SIZE];
    dos_plain_name(host, out);
    return out;
}

// Tests call map_c() before run_captured, because the capture file lies on C: and is read back
// through the host tree behind it.
class DosExec : public DosTree {
   protected:
    // Runs a program with handle 1 forced onto a capture file; returns what it wrote.
    std::string run_captured(const char* program, std::vector<const char*> argv, int* rc) {
        // One test may run several programs and compare each output whole, so this must start from
        // an empty file, not add to the last run's text.
        DosHandle cap = dos_create("C:\\CAPTURE.TXT", 0);
        EXPECT_GE(cap, 0);
        // The second handle keeps the real standard output reachable while handle 1 points at the
        // capture file; without it there would be nothing to restore.
        DosHandle saved = dos_dup(DOS_STDOUT);
        EXPECT_EQ(dos_dup2(cap, DOS_STDOUT), 0);
        // argv is this function's own copy, so the closing null does not touch the caller's list.
        // The strings are only pointed to: the caller's must live until the program has ended.
        argv.push_back(nullptr);
        *rc = dos_exec(program, argv.data());
        // Handle 1 goes back first, then both spare handles are closed, so later output of the
        // test cannot land in the capture file.
        EXPECT_EQ(dos_dup2(saved, DOS_STDOUT), 0);
        EXPECT_EQ(dos_close(saved), 0);
        EXPECT_EQ(dos_close(cap), 0);
        return read_host(host("CAPTURE.TXT"));
    }

    void make_script(const std::string& rel, const std::string& body, mode_t mode = 0755) {
        make_file(rel, "#!/bin/sh\n" + body + "\n");
        // An explicit chmod is not cut down by the umask, so the script gets exactly the mode
        // asked for.
        chmod(host(rel).c_str(), mode);
    }
};

// Four kinds of argument are told apart: an alias of an existing file, a new file in an aliased
// folder, a path whose folder does not exist, and a drive with no backslash after it. The first
// three reach the program as host paths, the last one unchanged.
TEST_F(DosExec, ArgumentsTranslatedOutputAndErrorsCaptured) {
    make_dir("Work Dir");
    make_file("Work Dir/input file.txt", "line1\nline2\n");
    map_c();
    std::string dir = "C:\\" + alias("Work Dir");
    std::string input = dir + "\\" + alias("input file.txt");
    std::string fresh = dir + "\\Out.Txt";
    // The DOS current directory must become the child's own: the script's pwd prints it as the
    // first line.
    ASSERT_EQ(dos_chdir(dir.c_str()), 0);
    int rc = -2;
    std::string out = run_captured(
        "sh",
        {"sh", "-c", "pwd; cat \"$1\"; echo \"$2\"; echo \"$3\" \"$4\"; echo oops >&2; exit 3",
         "sh", input.c_str(), fresh.c_str(), "C:\\NEW DIR\\X.TXT", "C:relative"},
        &rc);
    EXPECT_EQ(rc, 3);
    // Out.Txt keeps its mixed case as it names no existing file, and "oops" shows that standard
    // error went to the capture file too.
    EXPECT_EQ(out, host("Work Dir") + "\nline1\nline2\n" + host("Work Dir/Out.Txt") + "\n" +
                       host("NEW DIR/X.TXT") + " C:relative\noops\n");
}

TEST_F(DosExec, CatOfAnAliasedFile) {
    make_file("Quarterly Figures.csv", "a;b;c\n1;2;3\n");
    map_c();
    std::string path = "C:\\" + alias("Quarterly Figures.csv");
    int rc = -2;
    EXPECT_EQ(run_captured("cat", {"cat", path.c_str()}, &rc), "a;b;c\n1;2;3\n");
    EXPECT_EQ(rc, 0);
    std::string missing = "C:\\NOSUCH.TXT";
    std::string out = run_captured("cat", {"cat", missing.c_str()}, &rc);
    EXPECT_NE(rc, 0);
    // The missing file's path is translated as well, so the program complains about a host path,
    // not about C:\NOSUCH.TXT.
    EXPECT_NE(out.find(host("NOSUCH.TXT")), std::string::npos) << out;  // cat's message
}

TEST_F(DosExec, StandardErrorFollowsHandleTwoWhenOutputIsNotCaptured) {
    map_c();
    // Only handle 2 is moved here and handle 1 stays as it was, so the text can reach the file
    // only through standard error.
    DosHandle err = dos_create("ERRORS.TXT", 0);
    ASSERT_GE(err, 0);
    DosHandle saved = dos_dup(DOS_STDERR);
    ASSERT_EQ(dos_dup2(err, DOS_STDERR), 0);
    const char* argv[] = {"sh", "-c", "echo to-error >&2", nullptr};
    EXPECT_EQ(dos_exec("sh", argv), 0);
    ASSERT_EQ(dos_dup2(saved, DOS_STDERR), 0);
    EXPECT_EQ(dos_close(saved), 0);
    EXPECT_EQ(dos_close(err), 0);
    EXPECT_EQ(read_host(host("ERRORS.TXT")), "to-error\n");
}

// File-wide so that the hook lambdas, which capture nothing, can reach them; they count up for the
// whole process.
int g_before = 0, g_after = 0;

TEST_F(DosExec, ProgramLookUpFollowsDosThenTheHost) {
    make_dir("BIN");
    make_script("HELLO.COM", "echo hello from HELLO.COM");
    make_script("my-long-tool", "echo long tool");
    make_script("BIN/greet", "echo greetings");
    // The name would match "data" with .EXE added; only the missing execute permission keeps it
    // from being run.
    make_file("DATA.EXE", "not a program");
    chmod(host("DATA.EXE").c_str(), 0644);
    map_c();
    int rc = -2;
    EXPECT_EQ(run_captured("hello", {"hello"}, &rc), "hello from HELLO.COM\n");     // NAME.COM
    EXPECT_EQ(run_captured("my-long-tool", {"my-long-tool"}, &rc), "long tool\n");  // bare name
    EXPECT_EQ(run_captured("C:\\BIN\\GREET", {"greet"}, &rc), "greetings\n");  // with a directory

    // Along PATH, which DOS sees translated.
    std::string bin = host("BIN");
    setenv("PATH", (bin + ":" + getenv("PATH")).c_str(), 1);
    // The reset comes after setenv so that the layer takes up the new PATH. It also drops the
    // drive mapping, hence map_c() again before BIN can show as C:\BIN.
    dos_reset();
    map_c();
    std::string path = dos_getenv("PATH");
    EXPECT_EQ(path.rfind("C:\\BIN;", 0), 0u) << path;
    EXPECT_EQ(run_captured("GREET", {"GREET"}, &rc), "greetings\n");

    // Set only now, so the runs above are not counted: three look-ups that fail must leave both
    // counts at 0, and one real run brings each to 1.
    dos_set_exec_hooks([] { ++g_before; }, [] { ++g_after; });
    EXPECT_EQ(dos_exec("data", nullptr), -1);  // not executable: looked past, then not found
    EXPECT_EQ(dos_error_number(), ENOENT);
    EXPECT_EQ(dos_exec("C:\\DATA.EXE", nullptr), -1);
    EXPECT_EQ(dos_exec("no-such-program-here", nullptr), -1);
    EXPECT_EQ(g_before, 0);
    const char* argv[] = {"true", nullptr};
    EXPECT_EQ(dos_exec("true", argv), 0);
    EXPECT_EQ(g_before, 1);
    EXPECT_EQ(g_after, 1);
    dos_inject_fault("exec", ENOMEM);
    EXPECT_EQ(dos_exec("true", argv), -1);
    EXPECT_EQ(dos_error_number(), ENOMEM);
}

TEST_F(DosExec, ChildEndsBySignalOrRunsInAVanishedDirectory) {
    make_dir("GONE");
    map_c();
    const char* kill_self[] = {"sh", "-c", "kill -TERM $$", nullptr};
    // A program ended by a signal reports 128 plus its number, as a shell does: SIGTERM is 15, so
    // 143.
    EXPECT_EQ(dos_exec("sh", kill_self), 128 + SIGTERM);
    ASSERT_EQ(dos_chdir("GONE"), 0);
    // Removed behind the layer's back: DOS still has GONE as its current directory, so the child
    // has nowhere to start and the call fails with ENOENT.
    ASSERT_EQ(rmdir(host("GONE").c_str()), 0);
    const char* argv[] = {"true", nullptr};
    EXPECT_EQ(dos_exec("true", argv), -1);
    EXPECT_EQ(dos_error_number(), ENOENT);
}

// A signal that ends ZEP while it waits for a program ends the program too, or ZEP (and
// with it the exit routine that removes its working files) would wait as long as the
// program runs: a captured program cannot be reached from the terminal at all.
// Exit code 0 when both programs were ended in time.
[[noreturn]] void end_signal_while_waiting(bool detached) {
    // Runs in the child process of EXPECT_EXIT, so the handlers, the alarm and the noted end
    // request never reach the other tests.
    dos_install_signal_handlers();
    alarm(1);  // SIGALRM: an end signal, noted while the program runs
    const auto start = std::chrono::steady_clock::now();
    const char* stubborn[] = {"STUBBORN", nullptr};  // ignores SIGTERM: killed
    const int rc = dos_exec_raw("C:\\STUBBORN", stubborn, detached);
    const char* argv[] = {"sleep", "30", nullptr};  // started with the end already asked for
    const int rc2 = dos_exec_raw("sleep", argv, detached);
    const auto took = std::chrono::steady_clock::now() - start;
    // 137 shows that the first program had to be killed, 143 that the second went at the polite
    // request. Exit code 1 means a wrong ending, 2 a late one: either sleep alone would last 30
    // seconds, well past the limit of 10.
    if (rc != 128 + SIGKILL || rc2 != 128 + SIGTERM) _exit(1);
    _exit(took < std::chrono::seconds(10) ? 0 : 2);
}

TEST_F(DosExec, AnEndSignalWhileWaitingEndsTheProgram) {
    map_c();
    // An ignored signal stays ignored across exec, so the sleep that replaces the shell is deaf to
    // SIGTERM too.
    make_script("STUBBORN", "trap '' TERM\nexec sleep 30");
    EXPECT_EXIT(end_signal_while_waiting(true), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(end_signal_while_waiting(false), ::testing::ExitedWithCode(0), "");
}

// A program that dies of the end request while its children ignore it: the children are
// killed with the rest of its session, on both ways a program is waited for.
const char* const STUBBORN_CHILDREN =
    "sh -c \"trap '' TERM; exec sleep 30\" & echo $! >\"$1\"\n"
    "sh -c \"trap '' TERM; exec sleep 30\" & echo $! >>\"$1\"\n"
    "wait";

// How many process numbers the file holds.
int pids_in(const std::string& pid_file) {
    // A file not yet written counts as 0, so this can be polled while the script is still
    // starting.
    std::ifstream in(pid_file);
    int n = 0;
    for (int pid = 0; in >> pid;) n++;
    return n;
}

// True when none of the processes whose numbers the file holds runs (a zombie has ended).
bool all_ended(const std::string& pid_file) {
    std::ifstream in(pid_file);
    int pid = 0;
    int seen = 0;
    while (in >> pid) {
        seen++;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        // No readable stat entry means the process is gone, which counts as ended.
        if (!std::getline(stat, line)) continue;
        // The command name stands in parentheses and may itself hold spaces or a ")", so the last
        // one is looked for. In "123 (sleep) S" it is at index 10 and the state letter at 12.
        const size_t paren = line.rfind(')');
        if (paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] != 'Z')
            return false;
    }
    // A missing or half-filled file must not pass for success: the script notes exactly two
    // children.
    return seen == 2;
}

[[noreturn]] void end_signal_with_children(const std::string& pid_file) {
    dos_install_signal_handlers();
    alarm(1);
    const char* argv[] = {"PARENT", pid_file.c_str(), nullptr};
    (void)dos_exec_raw("C:\\PARENT", argv, true);
    // Looked at straight after the call returns, with no grace time: the children must be gone by
    // then. How PARENT itself ended does not matter here.
    _exit(all_ended(pid_file) ? 0 : 1);
}

TEST_F(DosExec, AnEndRequestLeavesNoChildOfTheProgramRunning) {
    map_c();
    make_script("PARENT", STUBBORN_CHILDREN);
    const std::string waited = host("waited.pids");
    EXPECT_EXIT(end_signal_with_children(waited), ::testing::ExitedWithCode(0), "");

    // A program started beside ZEP and stopped.
    const std::string stopped = host("stopped.pids");
    const DosHandle out = dos_create("C:\\OUT.TXT", 0);
    ASSERT_GE(out, 0);
    const char* argv[] = {"PARENT", stopped.c_str(), nullptr};
    DosChild child = 0;
    ASSERT_EQ(dos_child_start("C:\\PARENT", argv, out, &child), 0);
    // Stopping earlier could hit the script before it has started its children, and all_ended
    // would then find fewer than two numbers.
    ASSERT_TRUE(wait_until([&] { return pids_in(stopped) == 2; }));  // both children noted
    dos_child_stop(child);
    EXPECT_TRUE(all_ended(stopped));
    (void)dos_close(out);
}

TEST_F(DosExec, EnvironmentAsDosSeesIt) {
    // With COMSPEC gone, the layer has to derive it from SHELL, as a DOS path.
    unsetenv("COMSPEC");
    setenv("SHELL", "/bin/sh", 1);
    map_c();
    std::string want;
    ASSERT_EQ(dos_path_from_host("/bin/sh", &want), 0);
    ASSERT_NE(dos_getenv("COMSPEC"), nullptr);
    EXPECT_EQ(std::string(dos_getenv("COMSPEC")), want);
    // /bin/sh lies outside the tree mapped as C:, so it is reached through Z:.
    EXPECT_EQ(want.rfind("Z:\\", 0), 0u);
    std::string h;
    ASSERT_EQ(dos_host_path(want.c_str(), &h), 0);
    EXPECT_EQ(access(h.c_str(), X_OK), 0) << h;
    const char* argv[] = {"sh", "-c", "exit 7", nullptr};
    EXPECT_EQ(dos_exec(want.c_str(), argv), 7);  // COMSPEC runs as it is

    unsetenv("SHELL");
    dos_reset();
    map_c();
    EXPECT_EQ(std::string(dos_getenv("comspec")), want);  // /bin/sh, any case of the name
    bool listed = false;
    for (const std::string& e : dos_environment()) listed |= e == "COMSPEC=" + want;
    EXPECT_TRUE(listed);
    std::string path = dos_getenv("PATH");
    // Cuts PATH at each semicolon and asks for a drive, a colon and a backslash in every piece;
    // the last piece has no semicolon and ends the loop.
    for (size_t i = 0; i < path.size();) {
        size_t j = path.find(';', i);
        std::string entry = path.substr(i, j == std::string::npos ? std::string::npos : j - i);
        EXPECT_TRUE(entry.size() >= 3 && entry[1] == ':' && entry[2] == '\\') << entry;
        i = j == std::string::npos ? path.size() : j + 1;
    }
    char found[PATH_BUF];
    ASSERT_EQ(dos_search_path("sh", found), 0);
    EXPECT_EQ(std::string(found).rfind("Z:\\", 0), 0u) << found;
    EXPECT_EQ(dos_search_path("no-such-file.xyz", found), -1);
    make_file("ZEP.SAV", "cfg");
    ASSERT_EQ(dos_search_path("zep.sav", found), 0);
    EXPECT_STREQ(found, "C:\\ZEP.SAV");

    // A variable set through the layer reaches the child.
    ASSERT_EQ(dos_setenv("PROMPT", "Type EXIT to return to ZEP.$_$p$g"), 0);
    EXPECT_STREQ(dos_getenv("PROMPT"), "Type EXIT to return to ZEP.$_$p$g");
    int rc = -2;
    EXPECT_EQ(run_captured("sh", {"sh", "-c", "echo \"$PROMPT\""}, &rc),
              "Type EXIT to return to ZEP.$_$p$g\n");
    ASSERT_EQ(dos_setenv("PROMPT", nullptr), 0);
    EXPECT_EQ(dos_getenv("PROMPT"), nullptr);
    // The shell's ${PROMPT-unset} gives "unset" only for a variable that does not exist, not for
    // an empty one, so a null value must remove it from the child's environment.
    EXPECT_EQ(run_captured("sh", {"sh", "-c", "echo \"${PROMPT-unset}\""}, &rc), "unset\n");
}

TEST(DosMachine, SignalsNeverStopZepButEndItThroughExit) {
    // The exit code tells which step went wrong: 1 if one of the first three signals counted as an
    // end request, 2 if SIGTERM did not, 3 if dos_check_signals returned instead of exiting. The
    // right result is 143.
    EXPECT_EXIT(
        {
            dos_install_signal_handlers();
            raise(SIGINT);
            raise(SIGTSTP);
            raise(SIGQUIT);
            if (dos_end_requested()) _exit(1);
            raise(SIGTERM);
            if (!dos_end_requested()) _exit(2);
            dos_check_signals();
            _exit(3);
        },
        ::testing::ExitedWithCode(128 + SIGTERM), "");
    EXPECT_EXIT(
        {
            dos_install_signal_handlers();
            raise(SIGHUP);
            dos_check_signals();
            _exit(3);
        },
        ::testing::ExitedWithCode(128 + SIGHUP), "");
}

TEST(DosMachine, TicksVersionAndBiosValues) {
    dos_reset();
    EXPECT_EQ(ticks_keep_pace(dos_ticks, 10), "");  // 18.2 per second
    int major, minor;
    dos_version(&major, &minor);
    EXPECT_EQ(major, 6);
    EXPECT_EQ(minor, 22);
    uint16_t eq = dos_equipment_word();
    EXPECT_EQ(eq & 1, 1);         // floppy drives present
    // Bits 6 and 7 hold the number of floppy drives less one, so 0 means one drive, given that bit
    // 0 is set.
    EXPECT_EQ((eq >> 6) & 3, 0);  // one of them
    EXPECT_EQ((eq >> 4) & 3, 2);  // 80x25 colour
    EXPECT_EQ(dos_get_single_floppy_byte(), 0);
    dos_set_single_floppy_byte(1);
    EXPECT_EQ(dos_get_single_floppy_byte(), 1);
    DosVector v = [] {};
    EXPECT_EQ(dos_get_vector(0x1C), nullptr);
    dos_set_vector(0x1C, v);
    EXPECT_EQ(dos_get_vector(0x1C), v);
    // A reset must clear both the vector and the floppy byte, or values set by one test would show
    // up in the next.
    dos_reset();
    EXPECT_EQ(dos_get_vector(0x1C), nullptr);
    EXPECT_EQ(dos_get_single_floppy_byte(), 0);
    int month, day, year;
    dos_get_date(&month, &day, &year);
    EXPECT_GE(year, 2024);
    EXPECT_TRUE(month >= 1 && month <= 12 && day >= 1 && day <= 31);
}

}  // namespace
