// --help, -h and --version leave through the one way out: the exit routine runs first.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/exit.h"
#include "startup/cmdline.h"

namespace {

void routine() {
    std::fputs("exit routine ran\n", stderr);
}

void start_with(const char* flag) {
    exit_install(routine);
    std::string self = "zep", arg = flag;
    char* argv[] = {self.data(), arg.data(), nullptr};
    (void)split_arguments(2, argv);
}

TEST(CmdlineExit, HelpAndVersionRunTheExitRoutine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* flag : {"--help", "-h", "--version"}) {
        EXPECT_EXIT(start_with(flag), ::testing::ExitedWithCode(0), "exit routine ran") << flag;
    }
}

}  // namespace
