// Runs a program as a child process and collects what it printed.
#pragma once

#include <string>
#include <vector>

struct ProcessResult {
    int exit_code = -1;  // -1 when it did not exit normally
    std::string out;
    std::string err;
};

// argv[0] is the program path. env entries "NAME=value" are added to (or replace in) the
// test's environment; "NAME=" with nothing after '=' removes NAME. stdin is /dev/null.
ProcessResult run_process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                          const std::string& cwd, int timeout_s = 60);

// Path of the zep program of this build tree.
std::string zep_program();

// Removes a test's tree. A ZEP just ended (its terminal closed) may still be removing its
// run folder inside it, so entries vanishing underneath are waited out, for up to 5 s.
void remove_test_tree(const std::string& path);
