// The terminal backend in a real terminal: the demo program under tmux at 80x25.
#include "winlib/terminal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

#include "support/waits.h"

namespace {

std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

class Terminal : public ::testing::Test {
   protected:
    void SetUp() override {
        if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
        socket_ = "zep-winlib-test-" + std::to_string(getpid());
    }
    void TearDown() override {
        if (socket_.empty()) return;
        run(tmux_command("kill-server") + " 2>/dev/null");
        // The server leaves its socket file behind.
        const char* dir = std::getenv("TMUX_TMPDIR");
        std::string path = std::string(dir != nullptr && *dir ? dir : "/tmp") + "/tmux-" +
                           std::to_string(getuid()) + "/" + socket_;
        unlink(path.c_str());
    }

    std::string tmux_command(const std::string& args) const {
        return "LC_ALL=C.UTF-8 tmux -L " + socket_ + " -f /dev/null " + args;
    }
    std::string tmux(const std::string& args) const { return run(tmux_command(args) + " 2>&1"); }
    std::string screen() const { return tmux("capture-pane -p -t demo"); }

    // Polls the pane until the condition holds (or 10 s passed); returns the last capture.
    bool wait_for(const std::function<bool(const std::string&)>& ok, std::string* last) {
        return wait_until(
            [&] {
                *last = screen();
                return ok(*last);
            },
            10000, 20);
    }
    bool wait_for_text(const std::string& text, std::string* last) {
        return wait_for([&](const std::string& s) { return s.find(text) != std::string::npos; },
                        last);
    }

    std::string socket_;
};

bool has(const std::string& s, const std::string& text) {
    return s.find(text) != std::string::npos;
}

TEST_F(Terminal, DemoDrawsAFrameAndDecodesKeys) {
    const std::string prog = std::string(ZEP_BINARY_DIR) + "/tests/winlib_demo_prog";
    ASSERT_EQ(access(prog.c_str(), X_OK), 0) << prog;
    std::string out =
        tmux("new-session -d -s demo -x 80 -y 25 \"" + prog + "; echo demo-exit=\\$?; sleep 60\"");
    ASSERT_EQ(out, "");
    std::string s;
    ASSERT_TRUE(wait_for_text("ZEP key echo", &s)) << s;
    EXPECT_TRUE(has(s, "╔")) << s;
    EXPECT_TRUE(has(s, "║ ") && has(s, "╝")) << s;
    EXPECT_TRUE(has(s, "Press keys; q quits")) << s;
    EXPECT_TRUE(has(s, "▒▒▒")) << s;                        // the shaded background
    EXPECT_FALSE(has(s, "stdout-is-not-the-screen")) << s;  // handle 1 is not the screen

    struct Step {
        const char* keys;  // tmux key names
        const char* code;  // what the demo echoes
    };
    const Step steps[] = {{"F1", "3B00"},   {"M-x", "2D00"},     {"C-c", "8003"},
                          {"Left", "4B00"}, {"C-Right", "8000"}, {"Escape", "001B"},
                          {"a", "0061"}};
    // Each key goes once the one before is echoed, so decoded to its end: keys sent too close
    // together could join into one sequence (Esc + letter = Alt).
    std::string expected;
    for (const Step& step : steps) {
        expected += std::string(step.code) + " ";
        EXPECT_EQ(tmux(std::string("send-keys -t demo ") + step.keys), "");
        EXPECT_TRUE(wait_for_text(expected, &s)) << step.keys << "\n" << s;
    }

    // A terminal smaller than 80x25 shows what fits and asks to be enlarged; back to
    // 80x25 the whole screen returns.
    tmux("resize-window -t demo -x 60 -y 20");
    EXPECT_TRUE(wait_for_text("enlarge the terminal to 80x25", &s)) << s;
    tmux("resize-window -t demo -x 80 -y 25");
    EXPECT_TRUE(wait_for(
        [&](const std::string& t) {
            return !has(t, "enlarge") && has(t, "ZEP key echo") && has(t, expected);
        },
        &s))
        << s;

    // A child program gets the normal terminal (it reads a line there); the screen comes
    // back after it.
    tmux("send-keys -t demo r");
    EXPECT_TRUE(wait_for(
        [](const std::string& t) { return has(t, "child-was-here") && !has(t, "ZEP key echo"); },
        &s))
        << s;
    tmux("send-keys -t demo Enter");
    EXPECT_TRUE(wait_for(
        [](const std::string& t) {
            return has(t, "child exit 0") && has(t, "ZEP key echo") && !has(t, "child-was-here");
        },
        &s))
        << s;

    // q ends the program with exit code 0 and the terminal is the shell's again.
    tmux("send-keys -t demo q");
    EXPECT_TRUE(wait_for_text("demo-exit=0", &s)) << s;
    EXPECT_FALSE(has(s, "ZEP key echo")) << s;
    EXPECT_FALSE(has(s, "╔")) << s;
}

TEST(TerminalLookalike, EveryByteHasAPrintableAsciiLookalike) {
    for (int b = 0; b < 256; ++b) {
        char c = terminal_ascii_lookalike(static_cast<uint8_t>(b));
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << b;
    }
    for (int b = 0x20; b < 0x7F; ++b) EXPECT_EQ(terminal_ascii_lookalike(b), b);
    // Frames stay frames: single and double lines, corners and joints.
    const std::pair<uint8_t, char> boxes[] = {{0xB3, '|'}, {0xBA, '|'}, {0xC4, '-'}, {0xCD, '='},
                                              {0xDA, '+'}, {0xC9, '+'}, {0xBC, '+'}, {0xC5, '+'},
                                              {0xCE, '+'}, {0xDB, '#'}, {0x00, ' '}, {0x82, 'e'}};
    for (auto [byte, look] : boxes) EXPECT_EQ(terminal_ascii_lookalike(byte), look) << int(byte);
}

}  // namespace
