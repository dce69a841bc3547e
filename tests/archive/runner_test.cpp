// The program runner with real child programs: its four modes and its failures.
#include "archive/runner.h"

#include <fstream>
#include <sstream>

#include "base/globals.h"
#include "base/report.h"
#include "base/settings.h"
#include "shell/messages.h"
#include "startup/config.h"
#include "support/engine_fixture.h"
#include "support/reporter.h"
#include "winlib/keyboard.h"
#include "winlib/video.h"

namespace {

class Runner : public EngineTest {
   protected:
    std::string capture_text() {
        std::string host;
        EXPECT_EQ(dos_host_path(capture_path, &host), 0);
        std::ifstream in(host, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string screen_image() { return video_screen().to_string(); }
};

TEST_F(Runner, CapturedOutputIsExactlyTheLastRunsOutputOneArgumentPerString) {
    // Blanks, quotes, a leading '-' and a text that looks like a DOS path each stay one
    // argument, as given.
    const char* args[] = {"-c",
                          "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; echo err >&2",
                          "sh",
                          "two words",
                          "it's \"quoted\"",
                          "-rf",
                          "C:\\X.TXT",
                          nullptr};
    std::string before = screen_image();
    ASSERT_EQ(run_program(RUN_CAPTURED, "sh", args), 0);
    EXPECT_EQ(capture_text(), "[two words]\n[it's \"quoted\"]\n[-rf]\n[C:\\X.TXT]\nerr\n");
    EXPECT_EQ(dos_seek(settings().capture_handle, 0, DOS_SEEK_CUR), 0);
    EXPECT_EQ(screen_image(), before);
    EXPECT_EQ(scroll_guard, 0);

    // A shorter report replaces the longer one entirely; a question gets no answer.
    const char* short_args[] = {"-c", "read answer; echo \"hi$answer\"", nullptr};
    ASSERT_EQ(run_program(RUN_CAPTURED, "sh", short_args), 0);
    EXPECT_EQ(capture_text(), "hi\n");
    EXPECT_EQ(dos_file_length(settings().capture_handle), 3);
}

TEST_F(Runner, ScreenModesGiveTheScreenBackAsItWas) {
    status_line("A line on the screen");
    std::string before = screen_image();
    const char* args[] = {"-c", "exit 4", nullptr};  // an exit code is no failure
    for (RunMode mode : {RUN_PLAIN, RUN_SHELL}) {
        EXPECT_EQ(run_program(mode, "sh", args), 0) << mode;
        EXPECT_EQ(screen_image(), before) << mode;
    }
    // Show and wait: the text goes to standard output, one key is taken.
    DosHandle out = dos_create("C:\\OUT.TXT", DOS_ATTR_NORMAL);
    ASSERT_GE(out, 0);
    DosHandle kept = dos_dup(DOS_STDOUT);
    ASSERT_EQ(dos_dup2(out, DOS_STDOUT), 0);
    push_key('x');
    push_key('y');
    const char* echo[] = {"-c", "echo usage", nullptr};
    int rc = run_program(RUN_SHOW_WAIT, "sh", echo);
    ASSERT_EQ(dos_dup2(kept, DOS_STDOUT), 0);
    (void)dos_close(kept);
    (void)dos_close(out);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(key_queue_count(), 1);
    std::ifstream in(host_path('C', "OUT.TXT"));
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), std::string("usage\n") + RUN_WAIT_TEXT);
    EXPECT_EQ(screen_image(), before);
}

TEST_F(Runner, FailuresToStart) {
    // A report from an earlier run is not left behind by a failed one.
    const char* args[] = {"-c", "echo old", nullptr};
    ASSERT_EQ(run_program(RUN_CAPTURED, "sh", args), 0);
    for (RunMode mode : {RUN_PLAIN, RUN_CAPTURED, RUN_SHOW_WAIT, RUN_SHELL}) {
        EXPECT_EQ(run_program(mode, "NOSUCH.EXE", nullptr), 2) << mode;
    }
    EXPECT_EQ(capture_text(), "");
    write_file('C', "DATA.TXT", "not a program");  // not executable
    EXPECT_EQ(run_program(RUN_PLAIN, "C:\\DATA.TXT", nullptr), 2);
    // Without a capture file nothing can be captured.
    DosHandle kept = settings().capture_handle;
    settings().capture_handle = -1;
    EXPECT_EQ(run_program(RUN_CAPTURED, "sh", args), 2);
    settings().capture_handle = kept;
}

// Esc during the job stops a stoppable captured program (a lister that hangs), but not
// one that is not stoppable, and not for an abort asked for before it started.
TEST_F(Runner, EscDuringTheJobEndsAStoppableCapturedProgram) {
    static int polls = 0;
    static const Reporter esc_at_third_poll = reporter_with({
        .progress_poll =
            [] {
                if (++polls == 3) abort_requested = 1;
                return 0;
            },
    });
    report_install(&esc_at_third_poll);
    const char* sleep_long[] = {"30", nullptr};
    polls = 0;
    abort_requested = 0;
    ASSERT_EQ(run_program(RUN_CAPTURED, "sleep", sleep_long, true), 0);
    EXPECT_EQ(run_exit_code(), 128 + 15);  // ended by SIGTERM
    EXPECT_EQ(polls, 3);

    const char* sleep_short[] = {"0.3", nullptr};
    polls = 0;
    abort_requested = 0;
    ASSERT_EQ(run_program(RUN_CAPTURED, "sleep", sleep_short, false), 0);
    EXPECT_EQ(run_exit_code(), 0);
    EXPECT_EQ(polls, 0);
    polls = 0;
    abort_requested = 1;  // an abort of the job before the program started
    ASSERT_EQ(run_program(RUN_CAPTURED, "sleep", sleep_short, true), 0);
    EXPECT_EQ(run_exit_code(), 0);
    abort_requested = 0;
    report_install(nullptr);
}

}  // namespace
