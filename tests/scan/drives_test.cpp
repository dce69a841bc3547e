// The drive table: probing, selection, logging and the selection iterator.
#include "scan/drives.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/globals.h"
#include "dos/run_folder.h"
#include "support/engine_fixture.h"

namespace {

// Checks the drive table, whose state is global and indexed by drive number, A: being 0. Probing
// sets the available flag and the start directory, and a drive list sets the selected flag. The
// iterator wants both flags, while the list of available drives ignores selection. Logging is
// separate: log_disk takes its drive from active_drive and changes current directories, so the
// tests set that variable first and then look at the directories of both drives.
constexpr int C = 2, D = 3, E = 4, Z = 25;

// Returns the full path with its drive letter. The call is checked with EXPECT, since an ASSERT
// cannot stand in a function that returns a value.
std::string cwd_of(int drive) {
    char buffer[PATH_BUF] = {};
    EXPECT_EQ(dos_get_cwd(drive, buffer), 0);
    return buffer;
}

class Drives : public EngineTest {};

TEST_F(Drives, ProbeFindsMappedDrivesAndSelectsTheStartDrive) {
    EXPECT_EQ(drive_flags[C], DRIVE_AVAILABLE | DRIVE_SELECTED);
    EXPECT_EQ(drive_flags[D], DRIVE_AVAILABLE);
    for (int d : {0, 1, E, Z}) EXPECT_EQ(drive_flags[d], 0) << char('A' + d);
    EXPECT_STREQ(drive_start_dir[C], "C:\\");
    EXPECT_STREQ(drive_start_dir[D], "D:\\");
    for (int d : {C, D}) {
        DosDiskFree info{};
        ASSERT_EQ(dos_get_free_space(d, &info), 0);
        EXPECT_EQ(drive_total_bytes[d],
                  info.total_clusters * info.sectors_per_cluster * uint64_t(info.bytes_per_sector));
        EXPECT_GT(drive_total_bytes[d], 0u);
    }
}

// The run folder's drive holds the working files but is never scanned nor offered.
TEST_F(Drives, PrivateDriveIsNeverSelectedScannedOrOffered) {
    const char* saved = std::getenv("TMPDIR");
    // Copied at once, because the text getenv points to may change once the environment is
    // modified.
    std::string saved_tmpdir = saved ? saved : "";
    const char* saved_xdg = std::getenv("XDG_RUNTIME_DIR");
    std::string saved_runtime = saved_xdg ? saved_xdg : "";
    setenv("TMPDIR", drive_host('D').c_str(), 1);
    // With this variable gone, TMPDIR decides where the run folder goes, which the check of its
    // path on D: relies on.
    unsetenv("XDG_RUNTIME_DIR");
    ASSERT_EQ(dos_run_folder_open(), 0);
    const int y = dos_private_drive_map();
    ASSERT_EQ(y, 24);  // the highest free letter below Z:
    EXPECT_TRUE(dos_drive_is_private(y));
    EXPECT_FALSE(dos_drive_is_private(C));
    ASSERT_EQ(drive_probe_one(y), 1);
    parse_drive_list("CY");
    EXPECT_EQ(drive_flags[y], DRIVE_AVAILABLE);
    drive_flags[y] |= DRIVE_SELECTED;  // even when selected by hand
    drive_iter_reset();
    EXPECT_EQ(drive_iter_next(), C);
    // D: was not in the list and Y: is private, so C: is the only drive to scan.
    EXPECT_EQ(drive_iter_next(), 0);
    avail_drive_list_build();
    EXPECT_EQ(avail_drive_list[0], C);
    EXPECT_EQ(avail_drive_list[1], D);
    EXPECT_EQ(avail_drive_list[2], -1);
    const std::string& folder = dos_run_folder();
    EXPECT_EQ(folder.rfind(drive_host('D') + "/zep-run.", 0), 0u) << folder;
    dos_run_folder_close();
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_FALSE(dos_drive_is_private(y));
    if (saved) {
        setenv("TMPDIR", saved_tmpdir.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
    // No else branch is needed: if the variable was not set before, the test has already left it
    // unset.
    if (saved_xdg) setenv("XDG_RUNTIME_DIR", saved_runtime.c_str(), 1);
}

TEST_F(Drives, ProbeRecordsEachDrivesCurrentDirectoryAndKeepsTheCurrentDrive) {
    make_dir('D', "WORK/HERE");
    ASSERT_EQ(dos_chdir("D:\\WORK\\HERE"), 0);
    // The fixture has already probed with D: at its root, so the table is cleared for the new
    // directory to be recorded.
    drives_reset();
    drive_probe();
    EXPECT_STREQ(drive_start_dir[D], "D:\\WORK\\HERE");
    EXPECT_EQ(dos_get_drive(), C);
}

TEST_F(Drives, DriveListSelectsLettersAndIgnoresTheRest) {
    parse_drive_list("x-D!e");  // lower case and punctuation are not drive letters
    // A list with at least one capital letter replaces the selection, so C: loses its flag
    // although nothing named it.
    EXPECT_EQ(drive_flags[C], DRIVE_AVAILABLE);
    EXPECT_EQ(drive_flags[D], DRIVE_AVAILABLE | DRIVE_SELECTED);
    EXPECT_EQ(drive_flags[E], 0);

    parse_drive_list("CE");  // E: is not available: selected, but never scanned
    EXPECT_EQ(drive_flags[D], DRIVE_AVAILABLE);
    EXPECT_EQ(drive_flags[E], DRIVE_SELECTED);

    parse_drive_list("123");  // no letter: the selection stays
    EXPECT_EQ(drive_flags[C], DRIVE_AVAILABLE | DRIVE_SELECTED);
}

TEST_F(Drives, IteratorReturnsScannableDrivesThenZeroUntilReset) {
    parse_drive_list("CDE");
    drive_iter_reset();
    EXPECT_EQ(drive_iter_next(), C);
    EXPECT_EQ(drive_iter_next(), D);
    EXPECT_EQ(drive_iter_next(), 0);  // E: is selected but not available
    // The end is lasting: further calls keep giving 0 until the iterator is reset.
    EXPECT_EQ(drive_iter_next(), 0);
    EXPECT_EQ(drive_iter_next(), 0);
    drive_iter_reset();
    EXPECT_EQ(drive_iter_next(), C);
}

TEST_F(Drives, LoggingPutsTheLeftDrivesDirectoryBack) {
    make_dir('C', "CSUB");
    make_dir('D', "DSUB");
    active_drive = D;
    ASSERT_EQ(log_disk(), 1);
    // C: was left when D: was logged, so its directory can be changed now without being put back
    // by that step.
    ASSERT_EQ(dos_chdir("C:\\CSUB"), 0);
    active_drive = C;  // C: is logged while its directory is CSUB
    ASSERT_EQ(log_disk(), 1);
    EXPECT_EQ(cwd_of(C), "C:\\");
    // Set only after C: was logged, because leaving D: put its old directory back and would have
    // undone an earlier change.
    ASSERT_EQ(dos_chdir("D:\\DSUB"), 0);

    active_drive = D;  // logging D: after C: puts C:'s directory back
    ASSERT_EQ(log_disk(), 1);
    EXPECT_EQ(dos_get_drive(), D);
    EXPECT_EQ(cwd_of(C), "C:\\CSUB");
    EXPECT_EQ(cwd_of(D), "D:\\");

    ASSERT_EQ(log_disk(), 1);  // D: again: its own saved DSUB is restored, then its root
    EXPECT_EQ(cwd_of(D), "D:\\");
    active_drive = C;
    ASSERT_EQ(log_disk(), 1);
    EXPECT_EQ(cwd_of(D), "D:\\DSUB");
    EXPECT_EQ(cwd_of(C), "C:\\");
}

TEST_F(Drives, FailedLogKeepsThePreviousDriveAndLogsNothing) {
    make_dir('C', "CSUB");
    ASSERT_EQ(dos_chdir("C:\\CSUB"), 0);
    active_drive = E;  // not mapped
    EXPECT_EQ(log_disk(), 0);
    EXPECT_EQ(dos_get_drive(), C);
    // The failed attempt must not leave its critical error pending for later code.
    EXPECT_EQ(critical_error_flag, 0);
    // C: was logged at its root and is put back there before E: is tried.
    EXPECT_EQ(cwd_of(C), "C:\\");
    ASSERT_EQ(dos_chdir("C:\\CSUB"), 0);
    active_drive = D;  // nothing is logged now: C: keeps CSUB
    ASSERT_EQ(log_disk(), 1);
    EXPECT_EQ(cwd_of(C), "C:\\CSUB");
}

TEST_F(Drives, LogReadsTheDiskStatistics) {
    active_drive = D;
    ASSERT_EQ(log_disk(), 1);
    DosDiskFree info{};
    ASSERT_EQ(dos_get_free_space(D, &info), 0);
    ASSERT_TRUE(disk_stats().valid);
    uint64_t cluster = uint64_t(info.bytes_per_sector) * info.sectors_per_cluster;
    EXPECT_EQ(disk_stats().bytes_per_cluster, cluster);
    EXPECT_EQ(disk_stats().total_bytes, info.total_clusters * cluster);
    EXPECT_EQ(disk_stats().info.total_clusters, info.total_clusters);
}

TEST_F(Drives, RestoreDirsGivesEveryDriveItsStartDirectory) {
    make_dir('C', "CSUB");
    make_dir('D', "DSUB");
    ASSERT_EQ(dos_chdir("C:\\CSUB"), 0);
    ASSERT_EQ(dos_chdir("D:\\DSUB"), 0);
    dos_set_drive(D);
    drive_restore_dirs();
    EXPECT_EQ(cwd_of(C), "C:\\");
    EXPECT_EQ(cwd_of(D), "D:\\");
    // Directories of both drives are restored, but the current drive stays the one set above.
    EXPECT_EQ(dos_get_drive(), D);
}

// The keep drives are walked first, so a folder they share with another drive (a bind
// mount) is listed under the keep drive; unscanned keep drives are not walked.
TEST_F(Drives, IteratorWalksKeepDrivesFirst) {
    parse_drive_list("CD");
    parse_keep_drive_list("DE");
    EXPECT_TRUE(drive_is_scanned(D));
    EXPECT_FALSE(drive_is_scanned(E));  // a keep drive, but not available
    drive_iter_reset();
    EXPECT_EQ(drive_iter_next(), D);
    EXPECT_EQ(drive_iter_next(), C);
    EXPECT_EQ(drive_iter_next(), 0);
    EXPECT_EQ(drive_iter_next(), 0);
}

TEST_F(Drives, AvailableListHoldsTheAvailableDrivesInOrder) {
    EXPECT_EQ(avail_drive_list_build(), 2);
    EXPECT_EQ(avail_drive_list[0], C);
    EXPECT_EQ(avail_drive_list[1], D);
    // Unused places hold -1, since 0 would be drive A:.
    for (int i = 2; i < DOS_DRIVE_COUNT; i++) EXPECT_EQ(avail_drive_list[i], -1);
}

class DrivesOutsideStart : public EngineTest {
   protected:
    // gtest runs the constructor before SetUp, so the letters are in place when the fixture maps
    // its drives.
    DrivesOutsideStart() { drive_letters_ = "DF"; }
};

TEST_F(DrivesOutsideStart, StartDriveOtherThanCIsSelected) {
    EXPECT_EQ(drive_flags[C], 0);
    EXPECT_EQ(drive_flags[D], DRIVE_AVAILABLE | DRIVE_SELECTED);
    // Number 5 is F:, available but not selected, which is why the iterator stops after D:.
    EXPECT_EQ(drive_flags[5], DRIVE_AVAILABLE);
    drive_iter_reset();
    EXPECT_EQ(drive_iter_next(), D);
    EXPECT_EQ(drive_iter_next(), 0);
}

}  // namespace
