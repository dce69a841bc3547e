// The See Results window: its rows, long lines, empty lines and scrolling.
#include "shell/captured_output.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/shell_script.h"
#include "winlib/keyboard.h"
#include "winlib/screen_backend.h"

namespace {

std::function<void()>& on_key_wait() {
    static std::function<void()> f;
    return f;
}

class SeeResults : public ShellTest {
   protected:
    void SetUp() override {
        ShellTest::SetUp();
        screen_set_no_key_handler([] { on_key_wait()(); });
    }
    void TearDown() override {
        screen_set_no_key_handler(nullptr);
        on_key_wait() = nullptr;
        ShellTest::TearDown();
    }
};

TEST_F(SeeResults, RowsLongLinesAndScrolling) {
    std::string line(300, 'x');
    for (size_t k = 0; k < line.size(); ++k) line[k] = char('a' + k % 26);
    std::ofstream(host_path('C', "OUT.TXT"), std::ios::binary)
        << line << "\n\nthird\r\nfourth\nfifth\nsixth\n";
    std::vector<std::string> rows;
    int waits = 0;
    auto grab = [&rows] {
        std::string all;
        for (int r = 9; r <= 13; ++r) all += ::screen_text(11, r, 58) + "|";
        rows.push_back(all);
    };
    on_key_wait() = [&] {
        grab();
        switch (waits++) {
            case 0:
                for (int k = 0; k < 200; ++k) push_key(KEY_RIGHT);  // stops at 198
                break;
            case 1:
                push_key(KEY_DOWN);
                break;
            case 2:
                for (int k = 0; k < 198; ++k) push_key(KEY_LEFT);
                push_key(KEY_DOWN);  // five rows were filled: one more
                push_key(KEY_UP);
                push_key(KEY_UP);
                break;
            default:
                push_key(KEY_ESC);
        }
    };
    ASSERT_EQ(show_captured_output("C:\\OUT.TXT", "Title"), 0);
    ASSERT_EQ(rows.size(), 4u);
    std::string blank(58, ' ');
    // The first 256 characters on one row, the rest on the next, an empty line blank.
    EXPECT_EQ(rows[0], line.substr(0, 58) + "|" + line.substr(256, 44) + std::string(14, ' ') +
                           "|" + blank + "|third" + std::string(53, ' ') + "|fourth" +
                           std::string(52, ' ') + "|");
    EXPECT_EQ(rows[1].substr(0, 58), line.substr(198, 58));
    EXPECT_EQ(rows[2].substr(0, 59), std::string(58, ' ') + "|");  // row 2 at offset 198
    EXPECT_EQ(rows[3], rows[0]);  // Down then Up twice: the top again
}

}  // namespace
