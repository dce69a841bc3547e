// The DOS shell through scripted interpreters: the prompt texts, the protected working
// files, back at the same list, and damaged working files.
#include "fileops/dos_shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/settings.h"
#include "startup/config.h"
#include "support/shell_script.h"
#include "winlib/keyboard.h"

namespace {

namespace fs = std::filesystem;

// Lives outside the fixture because the exit hook is a lambda without captures. -1 means the hook
// has not been called; SetUp puts it back before each test.
int exit_code_seen = -1;

class DosShell : public ShellTest {
   protected:
    void SetUp() override {
        ShellTest::SetUp();
        exit_code_seen = -1;
        // Records the code instead of leaving the process, so a test can check the exit and still
        // run to its end.
        dos_shell_set_exit([](int code) { exit_code_seen = code; });
        // Same name in two directories with different contents: grouping by name lists both, which
        // gives dup_rows() something to show.
        write_file('C', "A/SAME.TXT", "x");
        write_file('C', "B/SAME.TXT", "y");
        seen_ = root_ + "/seen";
    }
    void TearDown() override {
        dos_shell_reset();
        ShellTest::TearDown();
        // These are variables of the test process itself, so a value left here would reach the
        // interpreters of later tests.
        for (const char* name : {"PROMPT", "PROMPT_COMMAND", "PS1"}) unsetenv(name);
    }
    // An interpreter named name (bash, zsh, sh) that reports what it was given.
    void interpreter(const std::string& name, const std::string& extra = "") {
        // The file name is exactly the given name, each in its own directory, since the expected
        // variables differ between sh, bash and zsh.
        std::string path = root_ + "/bin-" + name + "/" + name;
        fs::create_directories(fs::path(path).parent_path());
        // The report is one name=value line per variable, then the working directory, then the
        // mode of REDIR0.ZEP. An unset variable prints like an empty one. The extra commands come
        // after the report, so seen() shows the state before they change anything.
        std::ofstream(path) << "#!/bin/sh\n"
                            << "{ for v in PROMPT PROMPT_COMMAND PS1; do"
                            << " printf '%s=%s\\n' $v \"$(printenv $v)\"; done; pwd; stat -c %A '"
                            << host_path('C', "REDIR0.ZEP") << "'; } > '" << seen_ << "'\n"
                            << extra << "\n";
        chmod(path.c_str(), 0755);
        std::string dos;
        // COMSPEC takes a DOS path, so the host path is converted first.
        ASSERT_EQ(dos_path_from_host(path.c_str(), &dos), 0);
        ASSERT_EQ(dos_setenv("COMSPEC", dos.c_str()), 0);
    }
    // Gives an empty string when no interpreter has written its report. Each run overwrites the
    // report of the one before.
    std::string seen() {
        std::ifstream in(seen_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string dup_rows() {
        std::string rows;
        for (int r = 9; r < 16; ++r) rows += screen_text(0, r, 80) + "\n";
        return rows;
    }
    std::string seen_;
};

TEST_F(DosShell, PromptTextsProtectedFilesAndBackAtTheSameList) {
    scan_and_group();
    ASSERT_EQ(dos_setenv("PROMPT", "$p$g"), 0);
    struct Case {
        const char* name;
        const char* expected;  // in what the interpreter saw
    } cases[] = {
        {"sh", "PROMPT=Type EXIT to return to ZEP.$_$p$g\nPROMPT_COMMAND=\nPS1=\n"},
        {"bash",
         "PROMPT=Type EXIT to return to ZEP.$_$p$g\n"
         "PROMPT_COMMAND=printf '%s\\n' 'Type EXIT to return to ZEP.'\nPS1=\n"},
        {"zsh",
         "PROMPT=Type EXIT to return to ZEP.$_$p$g\nPROMPT_COMMAND=\n"
         "PS1=Type EXIT to return to ZEP.\n%m%# \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        interpreter(c.name);
        // A directory other than the root, so that the interpreter's start in the root and the
        // later return to C:\A can be told apart.
        ASSERT_EQ(dos_chdir("C:\\A"), 0);
        std::string before, after, welcome;
        // Each step reads the screen before it pushes its key: the first sees the list before the
        // shell starts, the second after it has returned.
        run_shell_script({
            [&] {
                before = dup_rows();
                push_key('S');
            },
            [&] {
                welcome = screen_text(10, 19, 60);
                after = dup_rows();
                push_key('x');
            },
        });
        EXPECT_NE(welcome.find("Welcome back."), std::string::npos) << welcome;
        EXPECT_EQ(after, before);
        // Two blank screens would also compare equal, so the list must really have been there.
        EXPECT_NE(before.find("SAME.TXT"), std::string::npos);
        // It started in the start directory of the current drive, the files protected.
        EXPECT_EQ(seen(), std::string(c.expected) + drive_host('C') + "\n-r--r--r--\n");
        // The added text is for the interpreter only. If it stayed in PROMPT, the next case would
        // see it twice.
        EXPECT_STREQ(dos_getenv("PROMPT"), "$p$g");
        EXPECT_EQ(dos_getenv("PROMPT_COMMAND"), nullptr);
        EXPECT_EQ(dos_getenv("PS1"), nullptr);
        // Everything is open and writable again; the DOS current directory is back.
        EXPECT_EQ(dos_access_write(capture_path), 0);
        EXPECT_GE(settings().capture_handle, 0);
        char cwd[PATH_BUF];
        ASSERT_EQ(dos_get_cwd(2, cwd), 0);
        EXPECT_STREQ(cwd, "C:\\A");
        EXPECT_EQ(exit_code_seen, -1);
    }
}

TEST_F(DosShell, WithoutPromptNothingIsAddedAndAFailedStartIsReported) {
    interpreter("sh");
    std::string message;
    run_shell_script({
        [] { push_key('S'); },
        [] { push_key('x'); },
    });
    // "PROMPT=\n" is 8 characters, so the newline right after the equals sign proves the value is
    // empty.
    EXPECT_EQ(seen().substr(0, 8), "PROMPT=\n");
    ASSERT_EQ(dos_setenv("COMSPEC", "Z:\\NO\\SUCH\\SHELL"), 0);
    run_shell_script({
        [] { push_key('S'); },
        [&] {
            message = screen_text(11, 12, 58);
            push_key('x');
        },
    });
    EXPECT_NE(message.find("Can't run Z:\\NO\\SUCH\\SHELL"), std::string::npos) << message;
    EXPECT_EQ(dos_access_write(capture_path), 0);
}

// The interpreter needs chmod first because the file is read-only while it runs, as the -r--r--r--
// in the first test shows.
TEST_F(DosShell, DamagedWorkingFilesEndTheProgram) {
    // The user makes the capture file writable again and empties it.
    interpreter("sh", "chmod u+w '" + host_path('C', "REDIR0.ZEP") + "'; echo x > '" +
                          host_path('C', "REDIR0.ZEP") + "'");
    std::string message;
    run_shell_script({
        [] { push_key('S'); },
        [&] {
            message = screen_text(11, 12, 58);
            push_key('x');
        },
    });
    EXPECT_NE(message.find("ZEP temporary files have been damaged. Must exit."), std::string::npos)
        << message;
    EXPECT_EQ(exit_code_seen, 255);
}

}  // namespace
