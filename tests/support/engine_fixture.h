// EngineTest: a fresh ZEP engine over fixture trees in a temporary directory.
//
// SetUp makes a temporary root with one folder per drive letter of drive_letters_ (set it
// in a derived fixture's constructor; default "CD"), maps them through the DOS layer with
// C: (the first letter) as start drive and working disk, resets every module, probes the
// drives, builds the windows and draws the main screen, logs the working disk, creates the
// four stores and runs config_load with ZEP.SAV in <root>/cfg (outside every drive), so
// the working files and directories exist in the working disk's root as at start-up. The
// start drive is logged again at the end, as start-up does.
//
// TearDown closes the stores, removes the working files, resets the modules it touched and
// deletes the temporary root.
//
// Failures inside SetUp are reported with gtest assertions (the test then stops).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Puts every module back to its start state (also undoes what a failed test left).
void engine_reset_modules();

class EngineTest : public ::testing::Test {
   protected:
    void SetUp() override;
    void TearDown() override;
    // Called once the drives' folders exist, before the DOS layer maps them (to mount a
    // filesystem onto one).
    virtual void before_mapping() {}

    // Host path of a drive's folder, and of a relative path ("DIR/SUB/NAME.EXT") in it.
    std::string drive_host(char drive_letter) const;
    std::string host_path(char drive_letter, const std::string& relative) const;
    // Writes a file (making its directories); returns its host path.
    std::string write_file(char drive_letter, const std::string& relative,
                           const std::string& contents);
    // Makes a directory and its parents; returns its host path.
    std::string make_dir(char drive_letter, const std::string& relative);

    // Selects exactly the given drive letters for scanning ("CD").
    void select_drives(const char* letters);

    // Scans every selected drive into the file list as the main driver does:
    // file_list_clear, then for each selected drive log_disk, scan_drive and hide the
    // progress window; an abort stops the drive loop. Returns true when the scan was
    // aborted (abort_requested is cleared again, as the driver does).
    bool scan_selected();

    // The files of the file list in file_index order, as "C:\DIR\NAME.EXT".
    std::vector<std::string> file_list_paths() const;
    // The duplicate list's groups, each a vector of "C:\DIR\NAME.EXT".
    std::vector<std::vector<std::string>> duplist_paths() const;

    // One row (0-based) of the screen as UTF-8 text (code page 437 decoded), blanks kept.
    std::string screen_row(int row) const;
    // width character bytes of the screen from (column, row), 0-based, as they are in the
    // cells (code page 437; plain ASCII stays ASCII).
    std::string screen_text(int column, int row, int width) const;

    std::string drive_letters_ = "CD";
    std::string root_;  // host path of the temporary root
};
