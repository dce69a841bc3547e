/*
 * Runs ZEP inside a private tmux session whose drives, settings and temporary files all lie in one
 * throwaway tree. SetUp must succeed before the helpers are used, since they rely on root and
 * tmux. Command lines are typed without waiting, while single keys wait for the program to take
 * them.
 */
#include "support/zep_terminal.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "support/process.h"

namespace fs = std::filesystem;

void ZepTerminalFixture::SetUp() {
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    std::string tmpl = "/tmp/" + prefix_ + "-XXXXXX";
    // mkdtemp replaces the X's in tmpl itself; root is set only afterwards, so it stays empty
    // after a skip and TearDown removes nothing.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root = tmpl;
    for (const char* d : {"c", "cfg", "tmp"}) fs::create_directories(root / d);
    for (char l : extra_drives_)
        fs::create_directories(root / std::string(1, static_cast<char>(std::tolower(l))));
    tmux = std::make_unique<TmuxSession>((root / "c").string());
    ASSERT_TRUE(tmux->ok());
}

void ZepTerminalFixture::TearDown() {
    // Ends the tmux server first, as its shell was started inside the tree about to be removed.
    tmux.reset();
    if (!root.empty()) remove_test_tree(root.string());
}

void ZepTerminalFixture::put(const std::string& rel, const std::string& text) {
    fs::create_directories((root / "c" / rel).parent_path());
    std::ofstream(root / "c" / rel, std::ios::binary) << text;
}

bool ZepTerminalFixture::exists(const std::string& rel) const {
    return fs::exists(root / "c" / rel);
}

void ZepTerminalFixture::key(const std::string& k) {
    if (!tmux->press(k))
        ADD_FAILURE() << "ZEP did not take the key " << k << "\n" << tmux->capture();
}

bool ZepTerminalFixture::shows(const std::string& text) {
    return tmux->capture().find(text) != std::string::npos;
}

// The shell that runs tmux expands cmd inside double quotes before the pane's shell sees it, so a
// $ meant for the pane needs a backslash.
void ZepTerminalFixture::type_line(const std::string& cmd) {
    tmux->send("-l \"" + cmd + "\"");
    tmux->send("Enter");
}

// With extra drive E the value ends in "\;E=<root>/e": the letter stays as given, the folder is
// lower case.
std::string ZepTerminalFixture::drives() const {
    std::string d = "C=" + (root / "c").string() + "\\;D=" + (root / "cfg").string();
    for (char l : extra_drives_)
        d += "\\;" + std::string(1, l) + "=" +
             (root / std::string(1, static_cast<char>(std::tolower(l)))).string();
    return d;
}

// No blanks are added around the program, so prefix must end with one and suffix begin with one
// where needed.
void ZepTerminalFixture::start(const std::string& prefix, const std::string& suffix) {
    // The user's own settings (the view L chose) stay inside the test's tree.
    type_line("TMPDIR=" + (root / "tmp").string() + " XDG_CONFIG_HOME=" + (root / "xdg").string() +
              " XDG_RUNTIME_DIR= ZEPDRIVES=" + drives() + " ZEPCFG=D: " + prefix + zep_program() +
              suffix + "; echo EXIT=\\$?");
}

std::string ZepTerminalFixture::read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Looks only at the top level of c/, but anything at all in tmp/ counts.
bool ZepTerminalFixture::working_files_left() const {
    for (const auto& e : fs::directory_iterator(root / "c"))
        if (e.path().filename().string().find(".ZEP") != std::string::npos) return true;
    return !fs::is_empty(root / "tmp");
}

bool ZepTerminalFixture::run_folder_holds_working_files() const {
    for (const auto& e : fs::directory_iterator(root / "tmp"))
        if (fs::exists(e.path() / "VIRT0.ZEP") && fs::exists(e.path() / "LOCK")) return true;
    return false;
}
