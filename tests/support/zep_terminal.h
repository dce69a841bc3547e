// ZepTerminalFixture: the whole program in a real terminal (tmux at 80x25).
//
// SetUp makes a temporary root (/tmp/<prefix>-XXXXXX) with c/ (drive C:), cfg/ (drive D:,
// where ZEP.SAV lives), tmp/ (TMPDIR, for ZEP's run folder) and one folder per extra drive
// letter, and starts a shell in tmux inside c/. TearDown closes the terminal and removes
// the tree. Set the prefix and the extra drives in a derived fixture's constructor.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "support/tmux.h"

class ZepTerminalFixture : public ::testing::Test {
   protected:
    // extra_drives: letters beyond C: and D:, each mapped to a lower-case folder of root.
    explicit ZepTerminalFixture(std::string prefix, std::string extra_drives = "")
        : prefix_(std::move(prefix)), extra_drives_(std::move(extra_drives)) {}

    void SetUp() override;
    void TearDown() override;

    // Writes text (bytes as they are) to a file below c/, making its folders.
    void put(const std::string& rel, const std::string& text);
    bool exists(const std::string& rel) const;
    // The duplicate window drops type-ahead before each command: one key at a time, sent
    // once ZEP waits for it (TmuxSession::press); a failure when ZEP does not take it.
    void key(const std::string& k);
    bool shows(const std::string& text);
    // Types a command line at the shell prompt and Enter.
    void type_line(const std::string& cmd);
    // The ZEPDRIVES value of the fixture, with ';' escaped for the shell.
    std::string drives() const;
    // Types at the shell prompt: ZEP with its drives, then "echo EXIT=<code>".
    // prefix goes before the program (e.g. an exec wrapper), suffix after it.
    void start(const std::string& prefix = "", const std::string& suffix = "");
    // The whole file, empty when it cannot be read.
    static std::string read(const std::filesystem::path& p);
    // Working files in C: (there should never be any) or a run folder in TMPDIR.
    bool working_files_left() const;
    // The working files of the running ZEP, in its run folder.
    bool run_folder_holds_working_files() const;

    std::filesystem::path root;
    std::unique_ptr<TmuxSession> tmux;

   private:
    std::string prefix_;
    std::string extra_drives_;
};
