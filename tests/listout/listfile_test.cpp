// The list prompt (F9): refusals, the exists question, write errors and Esc while writing,
// driven through the shell with real files and faults injected into the DOS streams.
#include "listout/listfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "base/globals.h"
#include "dos/dos.h"
#include "dupes/scan_modes.h"
#include "listout/json_list.h"
#include "shell/screen.h"
#include "support/shell_script.h"
#include "winlib/keyboard.h"
#include "winlib/window.h"

namespace {

constexpr const char* LIST_NAME = "C:\\OUT.LOG";

// Text of the message box (screen row 12) and of the status box (row 19), trimmed.
std::string trimmed(const std::string& s) {
    size_t a = s.find_first_not_of(' ');
    size_t b = s.find_last_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}
std::string message_text() {
    return win_is_shown(screen_windows().msg_box) ? trimmed(screen_text(10, 12, 60)) : "";
}
std::string status_text() {
    return win_is_shown(screen_windows().status_box) ? trimmed(screen_text(10, 19, 60)) : "";
}

// F9, then the name typed into the field (its first key replaces the proposal), Enter.
void ask_for_list(const std::string& name) {
    push_key(KEY_F9);
    for (char c : name) push_key(KeyCode(static_cast<unsigned char>(c)));
    push_key(KEY_ENTER);
}

std::string read_host(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ListPromptTest : public ShellTest {
   protected:
    void SetUp() override {
        ShellTest::SetUp();
        make_pairs(1);
    }
    // Pairs of files with one name each in C:\A and C:\B, scanned and grouped by name.
    void make_pairs(int pairs) {
        for (int i = 0; i < pairs; ++i) {
            std::string name = "DUP" + std::to_string(i) + ".TXT";
            write_file('C', "A/" + name, "x");
            write_file('C', "B/" + name, "y");
        }
        scan_and_group();
    }
    std::string list_host() const {
        std::string host;
        EXPECT_EQ(dos_host_path(LIST_NAME, &host), 0);
        return host;
    }
};

// Each refused name shows its message, then the prompt comes back (left with Esc) and
// nothing is written.
TEST_F(ListPromptTest, RefusedNamesShowTheirMessageAndAskAgain) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        const char* message;
    };
    const Case cases[] = {
        {"C:\\SUBDIR", [this] { make_dir('C', "SUBDIR"); }, "That is a DIRECTORY. Hit a key..."},
        {"C:\\LOCKED.LOG",
         [this] {
             write_file('C', "LOCKED.LOG", "keep");
             ASSERT_EQ(dos_set_attr("C:\\LOCKED.LOG", DOS_ATTR_READONLY), 0);
         },
         "That is a READ ONLY file. Hit a key..."},
        {"", nullptr, "That is a ZEP working file. Hit a key..."},  // the capture file
        {"C:\\NEW.LOG", [] { dos_inject_fault("fopen", EACCES); },
         "Unable to open the file. Hit a key..."},
        {"C:\\LINK.LOG",  // a link outside the DOS view, to the file it would write through
         [this] {
             write_file('C', "KEEP.LOG", "keep");
             ASSERT_EQ(symlink("KEEP.LOG", host_path('C', "LINK.LOG").c_str()), 0);
         },
         "That is a LINK. Hit a key..."},
    };
    for (const Case& c : cases) {
        const std::string name = *c.name ? c.name : capture_path;
        SCOPED_TRACE(name);
        if (c.prepare) c.prepare();
        std::string seen;
        run_shell_script({
            [&] { ask_for_list(name); },
            [&] {
                seen = message_text();
                push_key(KEY_ENTER);  // dismisses the box
            },
            [&] {
                EXPECT_TRUE(win_is_shown(list_dialog_window())) << "the prompt asks again";
                push_key(KEY_ESC);
            },
        });
        EXPECT_EQ(seen, c.message);
        EXPECT_FALSE(win_is_shown(list_dialog_window()));
    }
    std::string host;
    ASSERT_EQ(dos_host_path("C:\\NEW.LOG", &host), 0);
    EXPECT_FALSE(std::ifstream(host).good());
    EXPECT_EQ(read_host(host_path('C', "LOCKED.LOG")), "keep");
    EXPECT_EQ(read_host(host_path('C', "KEEP.LOG")), "keep");
}

// An existing file: (A)ppend adds a form feed and the list, (W)rite over replaces it,
// (R)e-enter asks for a name again and leaves the file alone.
TEST_F(ListPromptTest, ExistingFileAppendWriteOverOrReEnter) {
    struct Case {
        KeyCode answer;
        bool kept_old;
        bool has_list;
    };
    for (Case c : {Case{'a', true, true}, Case{'W', false, true}, Case{'r', true, false}}) {
        SCOPED_TRACE(char(c.answer));
        write_file('C', "OUT.LOG", "old\n");
        std::string question;
        run_shell_script({
            [&] { ask_for_list(LIST_NAME); },
            [&] {
                question = status_text();
                push_key(c.answer);
                if (c.answer == 'r') push_key(KEY_ESC);  // the prompt again: leave it
            },
        });
        EXPECT_EQ(question, "File exists. (A)ppend, (W)rite over or (R)e-enter ?");
        const std::string text = read_host(list_host());
        EXPECT_EQ(text.rfind("old\n\f", 0) == 0, c.kept_old && c.has_list) << text;
        EXPECT_EQ(text == "old\n", !c.has_list);
        EXPECT_EQ(text.find("DUP0.TXT") != std::string::npos, c.has_list);
    }
}

// A write error is reported once, whether the body or only the final flush fails.
TEST_F(ListPromptTest, WriteErrorIsReportedOnce) {
    // One pair: only the flush at the close fails; forty pairs overflow the stream's
    // buffer, so a line of the body fails first.
    for (int pairs : {1, 40}) {
        SCOPED_TRACE(pairs);
        if (pairs > 1) make_pairs(pairs);
        std::string first;
        bool second_box = true;
        bool during_body = false;
        run_shell_script({
            [&] {
                dos_inject_fault("fwrite", ENOSPC);
                ask_for_list(LIST_NAME);
            },
            [&] {
                first = message_text();
                during_body = win_is_shown(screen_windows().progress);
                push_key(KEY_ENTER);
            },
            [&] { second_box = win_is_shown(screen_windows().msg_box); },
        });
        EXPECT_EQ(first, std::string("Problem writing ") + LIST_NAME);
        EXPECT_EQ(during_body, pairs > 1);
        EXPECT_FALSE(second_box);
        EXPECT_FALSE(win_is_shown(screen_windows().progress));
    }
}

// Esc struck while the list is written ends the file with the abort line.
TEST_F(ListPromptTest, EscWhileWritingEndsTheFileWithAbortedByUser) {
    run_shell_script({
        [&] {
            ask_for_list(LIST_NAME);
            keyboard_type(KEY_ESC, 0);  // typed: the progress poll sees it, the queue does not
        },
    });
    const std::string text = read_host(list_host());
    EXPECT_NE(text.find("Filename    Filelength"), std::string::npos);
    const std::string tail = "\n\nAborted by user.\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_EQ(abort_requested, 0);
    EXPECT_FALSE(win_is_shown(screen_windows().progress));
}

// Both writers take the current mode's row: its sentence under the list header, its word
// as the JSON list's "mode".
TEST_F(ListPromptTest, EveryScanModeWritesItsRowsTexts) {
    for (const ScanModeRow& row : SCAN_MODES) {
        SCOPED_TRACE(row.status_name);
        ASSERT_TRUE(scan_mode_set(row.mode));
        FILE* stream = std::tmpfile();
        ASSERT_NE(stream, nullptr);
        write_list_header(stream);
        std::rewind(stream);
        std::string header;
        for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream)) header += char(c);
        std::fclose(stream);
        EXPECT_NE(header.find("\n\n" + std::string(row.list_sentence) + "\n\n"), std::string::npos);
        EXPECT_NE(json_list_text().find("\n  \"mode\": \"" + std::string(row.json_word) + "\",\n"),
                  std::string::npos);
    }
}

}  // namespace
