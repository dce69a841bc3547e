// Runs a program as a child process and collects what it printed.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct ProcessResult {
    int exit_code = -1;  // -1 when it did not exit normally
    int signal = 0;      // the signal that ended it, when one did
    std::string out;
    std::string err;
};

// argv[0] is the program path. env entries "NAME=value" are added to (or replace in) the
// test's environment; "NAME=" with nothing after '=' removes NAME. stdin is /dev/null.
ProcessResult run_process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                          const std::string& cwd, int timeout_s = 60);

// The same in two steps, for a test that acts on the child while it runs (signals it, say):
// start_process returns at once; finish_process waits for the end (killing the child after
// timeout_s) and collects what it printed.
struct StartedProcess {
    pid_t pid = -1;
    int out_fd = -1;
    int err_fd = -1;
};
StartedProcess start_process(const std::vector<std::string>& argv,
                             const std::vector<std::string>& env, const std::string& cwd);
ProcessResult finish_process(const StartedProcess& child, int timeout_s = 60);

// Path of the zep program of this build tree.
std::string zep_program();

// For a zep run as another user (an unprivileged one, through setpriv): that user may not
// enter the folder of a clone that only root may enter, nor read the sanitizer's
// suppressions file there. A copy of program in dir (which that user may enter), readable
// and runnable by all, and the environment entries the run needs: tsan_options (the
// TSAN_OPTIONS of the test, "" when none) with its suppressions file replaced by a copy in
// dir that all may read.
struct OtherUserZep {
    std::string program;
    std::vector<std::string> env;
};
OtherUserZep zep_for_other_user(const std::string& dir, const std::string& program,
                                const std::string& tsan_options);
// The same for this tree's zep and the test's own TSAN_OPTIONS.
OtherUserZep zep_for_other_user(const std::string& dir);

// Removes a test's tree. A ZEP just ended (its terminal closed) may still be removing its
// run folder inside it, so entries vanishing underneath are waited out, for up to 5 s.
void remove_test_tree(const std::string& path);
