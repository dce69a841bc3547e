// The directory tree scan over fixture trees mapped as drives.
#include "scan/scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/laws.h"
#include "base/globals.h"
#include "base/report.h"
#include "base/settings.h"
#include "dos/threads.h"
#include "dos/tree_count.h"
#include "scan/drives.h"
#include "scan/mask.h"
#include "scan/records.h"
#include "shell/messages.h"
#include "startup/config.h"
#include "support/bind_mount.h"
#include "support/deep_tree.h"
#include "support/engine_fixture.h"
#include "support/reporter.h"
#include "support/waits.h"
#include "vm/vm.h"
#include "winlib/keyboard.h"

namespace {

using Paths = std::vector<std::string>;

bool contains(const Paths& paths, const std::string& path) {
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

void use_mask(const char* mask) {
    char n[9], e[4];
    int result = mask_parse(mask, n, e);
    ASSERT_NE(result, 0) << mask;
    mask_apply(mask, result);
}

FileRecord* record_at(uint32_t k) {
    VmHandle h = *static_cast<VmHandle*>(vm_fetch(file_index, 4 * k));
    return static_cast<FileRecord*>(vm_fetch(file_store, h));
}

class Scan : public EngineTest {};

TEST_F(Scan, DepthFirstPreOrderInDirectoryOrder) {
    write_file('C', "M.TXT", "m");
    write_file('C', "B/B2.TXT", "b2");
    write_file('C', "B/A/A1.TXT", "a1");
    write_file('C', "B/B1.TXT", "b1");
    write_file('C', "A.TXT", "a");
    write_file('C', "Z/Z1.TXT", "z");
    make_dir('C', "EMPTY");
    ASSERT_FALSE(scan_selected());

    // Entries come sorted by name; a subdirectory is walked where its entry stands.
    EXPECT_EQ(file_list_paths(), (Paths{"C:\\A.TXT", "C:\\B\\A\\A1.TXT", "C:\\B\\B1.TXT",
                                        "C:\\B\\B2.TXT", "C:\\M.TXT", "C:\\Z\\Z1.TXT"}));
    EXPECT_EQ(file_count, 6u);
    EXPECT_EQ(dir_count, 5u);                  // C:, B, A, EMPTY, Z
    EXPECT_EQ(progress_done, progress_total);  // the pre-count matches the walk
}

// With a terminal that shows the bar the count runs beside the walk; the scan does not wait
// for it, and a whole walk ends on the exact total all the same, drive after drive.
TEST_F(Scan, ShownBarCountsBesideTheWalkAndEndsOnTheExactTotal) {
    static const Console shown = {
        .lend = [](bool) { return 0; },
        .wait_key = [](const char*) {},
        .take_back = [](bool) {},
        .capture = [](bool) {},
        .keep = [] {},
        .put_back = [] {},
        .shown = [] { return true; },
    };
    for (int d = 0; d < 40; d++) {
        for (int f = 0; f < 30; f++)
            write_file('C', "D" + std::to_string(d) + "/F" + std::to_string(f) + ".DAT", "x");
    }
    write_file('D', "SUB/ONE.DAT", "1");
    select_drives("CD");
    console_install(&shown);
    const bool failed = scan_selected();
    console_install(nullptr);
    ASSERT_FALSE(failed);
    EXPECT_EQ(file_count, 40u * 30 + 1);
    EXPECT_EQ(progress_done, 3u);  // the last drive: D:, SUB and its file
    EXPECT_EQ(progress_total, progress_done);
}

TEST_F(Scan, TwoDrivesRecordTheirDriveNumbers) {
    write_file('C', "ONE.DAT", "1");
    write_file('D', "SUB/TWO.DAT", "2");
    select_drives("CD");
    ASSERT_FALSE(scan_selected());
    EXPECT_EQ(file_list_paths(), (Paths{"C:\\ONE.DAT", "D:\\SUB\\TWO.DAT"}));
    EXPECT_EQ(file_drive(record_at(0)), 2);
    EXPECT_EQ(file_drive(record_at(1)), 3);
    EXPECT_EQ(dir_count, 3u);
    EXPECT_EQ(active_drive, 3);  // the driver leaves the last scanned drive active
}

TEST_F(Scan, WorkingFilesSkippedInEveryRootButRecordedBelow) {
    // The real working files exist in C:\ (the working disk); copy their names to D:\ and
    // into subdirectories of both drives.
    std::vector<std::string> files = {base_name(capture_path)};
    for (int16_t store : {file_store, dir_store, file_index, duplist_store}) {
        files.push_back(base_name(vm_file_name(store)));
    }
    std::string dir1 = base_name(work_dir_1);
    std::string dir2 = base_name(work_dir_2);
    ASSERT_EQ(files[0], "REDIR0.ZEP");
    ASSERT_EQ(dir1, "1TMP0.ZEP");
    for (const std::string& name : files) {
        write_file('D', name, "x");
        write_file('C', "SUB/" + name, "x");
        write_file('D', "SUB/" + name, "x");
    }
    write_file('D', dir1 + "/INSIDE.TXT", "x");
    write_file('D', dir2 + "/INSIDE.TXT", "x");
    write_file('C', "SUB/" + dir1 + "/INSIDE.TXT", "x");
    write_file('C', "KEEP.TXT", "x");
    select_drives("CD");
    ASSERT_FALSE(scan_selected());

    Paths paths = file_list_paths();
    for (const std::string& name : files) {
        EXPECT_FALSE(contains(paths, "C:\\" + name)) << name;
        EXPECT_FALSE(contains(paths, "D:\\" + name)) << name;
        EXPECT_TRUE(contains(paths, "C:\\SUB\\" + name)) << name;
        EXPECT_TRUE(contains(paths, "D:\\SUB\\" + name)) << name;
    }
    EXPECT_FALSE(contains(paths, "D:\\" + dir1 + "\\INSIDE.TXT"));
    EXPECT_FALSE(contains(paths, "D:\\" + dir2 + "\\INSIDE.TXT"));
    EXPECT_TRUE(contains(paths, "C:\\SUB\\" + dir1 + "\\INSIDE.TXT"));
    EXPECT_TRUE(contains(paths, "C:\\KEEP.TXT"));
    EXPECT_EQ(file_count, 1u + 2 * files.size() + 1);
    EXPECT_EQ(dir_count, 2u + 2 + 1);          // C:, C:\SUB, D:, D:\SUB, C:\SUB\1TMP0.ZEP
    EXPECT_EQ(progress_done, progress_total);  // skipped names are not in the total either
}

TEST_F(Scan, MaskRecordsOnlyMatchingFilesButEveryFileCounts) {
    write_file('C', "A.EXE", "x");
    write_file('C', "B.TXT", "");
    write_file('C', "SUB/C.EXE", "xy");
    write_file('C', "SUB/D.COM", "z");
    use_mask("*.EXE");
    ASSERT_FALSE(scan_selected());
    EXPECT_EQ(file_list_paths(), (Paths{"C:\\A.EXE", "C:\\SUB\\C.EXE"}));
    // Entry counting: 2 directories and 4 files, recorded or not.
    EXPECT_EQ(progress_done, 6u);
    EXPECT_EQ(progress_total, 6u);
}

TEST_F(Scan, ClusterCountingZeroLengthAddsNothingOneByteOneCluster) {
    scan_set_progress_mode(SCAN_PROGRESS_CLUSTERS);
    ASSERT_TRUE(disk_stats().valid);
    uint64_t cluster = disk_stats().bytes_per_cluster;
    ASSERT_GT(cluster, 0u);
    write_file('C', "EMPTY.DAT", "");
    write_file('C', "ONE.DAT", "1");
    write_file('C', "SUB/FULL.DAT", std::string(cluster, 'f'));
    write_file('C', "SUB/OVER.DAT", std::string(cluster + 1, 'o'));
    use_mask("*.EXE");  // nothing recorded, everything counted
    ASSERT_FALSE(scan_selected());
    EXPECT_EQ(file_count, 0u);
    // 2 directories + 0 + 1 + 1 + 2 clusters.
    EXPECT_EQ(progress_done, 6u);
    const DosDiskFree& info = disk_stats().info;
    EXPECT_EQ(progress_total, uint32_t(std::min<uint64_t>(info.used_clusters, 0xFFFFFFFFu)));
}

// Folders are entered however deep their DOS path goes: seven levels of 8-letter folders
// and more below them. A folder whose host path the host refuses as too long is recorded,
// counted too deep and not entered; the count beside the walk agrees.
TEST_F(Scan, DeepPathsAreEnteredUpToWhatTheHostRefuses) {
    // C: + 7 levels of "\NNNNNNNN" = 65 characters.
    std::string base;
    for (int level = 0; level < 7; level++) base += std::string(8, char('A' + level)) + "/";
    write_file('C', base + "X/IN67.TXT", "entered");  // C:\...\X is 67 characters
    write_file('C', base + "XY/IN68.TXT", "entered");
    write_file('C', base + "XY/DEEP/IN.TXT", "entered");
    const std::string root = drive_host('C');
    const std::string name(250, 'l');
    const size_t levels = (PATH_MAX - 1 - root.size()) / (name.size() + 1);  // the host takes
    ASSERT_TRUE(make_deep_chain(root, name, int(levels) + 2, "BOTTOM.TXT", "never seen"));
    ASSERT_FALSE(scan_selected());

    Paths paths = file_list_paths();
    std::string dos_base = "C:\\";
    for (int level = 0; level < 7; level++) dos_base += std::string(8, char('A' + level)) + "\\";
    EXPECT_EQ(paths, (Paths{dos_base + "X\\IN67.TXT", dos_base + "XY\\DEEP\\IN.TXT",
                            dos_base + "XY\\IN68.TXT"}));
    // The root, seven levels, X, XY and DEEP; the chain's levels and the one refused.
    EXPECT_EQ(dir_count, 1u + 7 + 3 + levels + 1);
    EXPECT_EQ(progress_done, progress_total);
    EXPECT_EQ(scan_left_out().too_deep, 1u);
    EXPECT_STREQ(scan_left_out_text(), "Left out: 1 too deep.");
    EXPECT_TRUE(remove_deep_tree(root + "/" + name));
}

TEST_F(Scan, HiddenAndSystemFilesAreRecorded) {
    write_file('C', ".hidden", "h");
    write_file('C', "SYS.DAT", "s");
    write_file('C', "PLAIN.DAT", "p");
    ASSERT_EQ(dos_set_attr("C:\\SYS.DAT", DOS_ATTR_SYSTEM | DOS_ATTR_HIDDEN), 0);
    ASSERT_FALSE(scan_selected());
    ASSERT_EQ(file_count, 3u);
    int hidden = 0, system = 0;
    for (uint32_t k = 0; k < file_count; k++) {
        FileRecord* r = record_at(k);
        if (r->attribute & DOS_ATTR_HIDDEN) hidden++;
        if (r->attribute & DOS_ATTR_SYSTEM) system++;
    }
    EXPECT_EQ(hidden, 2);
    EXPECT_EQ(system, 1);
}

TEST_F(Scan, LinksAndSpecialFilesAreNotMet) {
    write_file('C', "REAL.TXT", "r");
    make_dir('C', "DIR");
    ASSERT_EQ(symlink("REAL.TXT", host_path('C', "LINK.TXT").c_str()), 0);
    ASSERT_EQ(symlink("DIR", host_path('C', "DIRLINK").c_str()), 0);
    ASSERT_EQ(mkfifo(host_path('C', "FIFO").c_str(), 0600), 0);
    ASSERT_FALSE(scan_selected());
    EXPECT_EQ(file_list_paths(), (Paths{"C:\\REAL.TXT"}));
    EXPECT_EQ(dir_count, 2u);
    EXPECT_EQ(progress_done, progress_total);
    EXPECT_EQ(scan_left_out().links, 3u);
}

TEST_F(Scan, FolderThatCannotBeEnteredIsCountedUnreadable) {
    write_file('C', "A/IN.TXT", "a");
    write_file('C', "B/IN.TXT", "b");
    file_list_clear();
    ASSERT_EQ(log_disk(), 1);
    dos_inject_fault("chdir", EACCES);  // the walk's first chdir is the one into C:\\A
    scan_drive(2);
    EXPECT_EQ(abort_requested, 0);
    EXPECT_EQ(file_list_paths(), (Paths{"C:\\B\\IN.TXT"}));
    EXPECT_EQ(scan_left_out().unreadable, 1u);
    EXPECT_STREQ(scan_left_out_text(), "Left out: 1 unreadable.");
    // A new file list starts counting afresh.
    file_list_clear();
    EXPECT_STREQ(scan_left_out_text(), "");
}

// One directory reached under a second name, by a bind mount inside the drive or as the
// root of another drive, is scanned once: otherwise each file would be listed as a
// duplicate of itself. Hard links stay two names of one file.
TEST_F(Scan, DirectoryScannedUnderAnotherNameIsLeftOut) {
    write_file('C', "A/F.TXT", "f");
    write_file('C', "A/SUB/G.TXT", "g");
    make_dir('C', "B");
    ASSERT_EQ(link(host_path('C', "A/F.TXT").c_str(), host_path('C', "H.TXT").c_str()), 0);
    std::string reason = bind_mount(host_path('C', "A"), host_path('C', "B"));
    if (!reason.empty()) GTEST_SKIP() << "bind mounts need a mount namespace: " << reason;
    reason = bind_mount(host_path('C', "A"), drive_host('D'));
    struct Unmount {
        std::vector<std::string> points;
        ~Unmount() {
            for (const std::string& p : points) bind_unmount(p);
        }
    } unmount{{host_path('C', "B"), drive_host('D')}};
    ASSERT_EQ(reason, "");

    select_drives("CD");
    ASSERT_FALSE(scan_selected());
    EXPECT_EQ(file_list_paths(), (Paths{"C:\\A\\F.TXT", "C:\\A\\SUB\\G.TXT", "C:\\H.TXT"}));
    EXPECT_EQ(scan_left_out().seen_before, 2u);  // C:\B and the root of D:
    EXPECT_EQ(dir_count, 3u);                    // C:, A, SUB

    // A new file list starts afresh.
    select_drives("C");
    ASSERT_FALSE(scan_selected());
    EXPECT_EQ(file_list_paths().size(), 3u);
    EXPECT_EQ(scan_left_out().seen_before, 1u);
}

// A keep drive's folders reached from another drive too (its root or a folder of it
// bind-mounted into the other drive, or the other drive's folder mounted into it) are listed
// under the keep drive, whichever drive comes first in letter order: their files are keep
// files, and the other drive leaves the folders out.
TEST_F(Scan, KeepDriveReachedThroughABindMountListsItsFilesAsKeep) {
    write_file('C', "PHOTO.JPG", "photo");
    write_file('C', "OWN/O.TXT", "own");
    make_dir('C', "SUB");
    make_dir('C', "SUB2");
    write_file('D', "PHOTO.JPG", "photo");
    write_file('D', "IN/X.TXT", "x");
    make_dir('D', "MIRROR");
    std::string reason = bind_mount(host_path('C', "OWN"), host_path('D', "MIRROR"));
    if (!reason.empty()) GTEST_SKIP() << "bind mounts need a mount namespace: " << reason;
    struct Unmount {
        std::vector<std::string> points;
        ~Unmount() {
            for (const std::string& p : points) bind_unmount(p);
        }
    } unmount{{host_path('D', "MIRROR")}};
    for (const auto& [from, onto] : {std::pair{drive_host('D'), host_path('C', "SUB")},
                                     std::pair{host_path('D', "IN"), host_path('C', "SUB2")}}) {
        ASSERT_EQ(bind_mount(from, onto), "");
        unmount.points.push_back(onto);
    }

    select_drives("CD");
    parse_keep_drive_list("D");
    ASSERT_FALSE(scan_selected());
    Paths paths = file_list_paths();
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths,
              (Paths{"C:\\PHOTO.JPG", "D:\\IN\\X.TXT", "D:\\MIRROR\\O.TXT", "D:\\PHOTO.JPG"}));
    EXPECT_EQ(scan_left_out().seen_before, 3u);  // C:\OWN, C:\SUB, C:\SUB2
    for (uint32_t k = 0; k < file_count; k++) {
        const FileRecord* r = record_at(k);
        const std::string path = record_full_path(r);
        EXPECT_EQ(drive_is_keep(file_drive(r)), path[0] == 'D') << path;
    }
}

TEST_F(Scan, LargeFilesKeepTheirExactLength) {
    std::string big = write_file('C', "BIG.IMG", "");
    ASSERT_EQ(truncate(big.c_str(), 5LL << 30), 0);
    std::string huge = write_file('C', "HUGE.IMG", "");  // beyond what a record can hold
    ASSERT_EQ(truncate(huge.c_str(), 64LL << 30), 0);
    write_file('C', "SMALL.IMG", "abc");
    ASSERT_FALSE(scan_selected());

    ASSERT_EQ(file_list_paths(), (Paths{"C:\\BIG.IMG", "C:\\SMALL.IMG"}));
    FileRecord* r = record_at(0);
    EXPECT_EQ(file_length(r), 5ull << 30);
    EXPECT_EQ(uint32_t(r->size), uint32_t((5ull << 30) & 0xFFFFFFFFu));
    EXPECT_EQ(r->flags >> FILE_SIZE_HIGH_SHIFT, 1);
    EXPECT_EQ(file_length(record_at(1)), 3u);
    EXPECT_EQ(progress_done, progress_total);  // the unrecorded file still counts
    EXPECT_EQ(scan_left_out().too_large, 1u);
}

TEST_F(Scan, EscAbortsAndStopsFurtherDrives) {
    for (int i = 0; i < 30; i++) write_file('C', "F" + std::to_string(i) + ".DAT", "x");
    write_file('D', "OTHER.DAT", "x");
    select_drives("CD");
    unattended_mode = 1;
    push_key(KEY_F9);          // a queued key of unattended mode, discarded by the abort
    keyboard_type(0x011B, 0);  // Esc typed at the keyboard
    EXPECT_TRUE(scan_selected());
    EXPECT_EQ(abort_requested, 0);  // cleared as the driver does
    EXPECT_EQ(unattended_mode, 0);
    EXPECT_EQ(key_queue_count(), 0);
    EXPECT_LE(file_count, 1u);  // the root's first entry at most
    for (const std::string& p : file_list_paths()) EXPECT_EQ(p.substr(0, 2), "C:");
}

TEST_F(Scan, CriticalErrorEndsTheScanOfAllDrives) {
    write_file('C', "SUB/A.DAT", "x");
    write_file('D', "B.DAT", "x");
    select_drives("CD");
    dos_inject_fault("find", EIO);
    EXPECT_TRUE(scan_selected());
    EXPECT_EQ(file_count, 0u);
    EXPECT_EQ(dir_count, 1u);  // C:'s root was recorded before its search failed
}

TEST_F(Scan, CriticalErrorInASubdirectoryKeepsWhatWasRecorded) {
    write_file('C', "A.DAT", "x");
    write_file('C', "B/IN.DAT", "x");
    write_file('C', "C.DAT", "x");
    file_list_clear();
    ASSERT_EQ(log_disk(), 1);
    dos_inject_fault("chdir", EIO);  // the walk's first chdir is the one into C:\B
    scan_drive(2);
    EXPECT_EQ(abort_requested, 1);
    EXPECT_EQ(file_list_paths(), (Paths{"C:\\A.DAT"}));
    EXPECT_EQ(dir_count, 2u);  // C: and B
}

TEST_F(Scan, ScanStatsShowDirectoriesAndEveryEighthFile) {
    for (int i = 0; i < 17; i++) write_file('C', "S/F" + std::to_string(i) + ".DAT", "x");
    make_dir('C', "T");
    ASSERT_FALSE(scan_selected());
    EXPECT_EQ(file_count, 17u);
    // Scan Stats sits at column 0, row 2; its fields at column 13 of rows 1 and 2.
    EXPECT_EQ(screen_text(13, 3, 6), "3     ");
    EXPECT_EQ(screen_text(13, 4, 13), "16           ");  // the 16th file was the last 8th
}

TEST_F(Scan, DirectoryCountIsShownUnwrapped) {
    VmHandle root = record_dir(0, "C:");
    dir_count = 65535;
    (void)record_dir(root, "MORE");
    EXPECT_EQ(dir_count, 65536u);
    EXPECT_EQ(screen_text(13, 3, 6), "65,536");
}

TEST_F(Scan, ArchiveMatchUsesEnabledLawsOnly) {
    ArchiveLaw saved[ARCHIVE_LAW_COUNT];
    std::memcpy(saved, settings().archive_laws, sizeof saved);
    for (ArchiveLaw& law : settings().archive_laws) law.enabled = 0;
    int index = -1;
    EXPECT_EQ(archive_match("PACK.ZIP", &index), 0);

    std::strcpy(settings().archive_laws[4].name_mask, "????????");
    std::strcpy(settings().archive_laws[4].ext_mask, "ZIP");
    EXPECT_EQ(archive_match("PACK.ZIP", &index), 0);  // not enabled
    settings().archive_laws[4].enabled = 1;
    std::memcpy(settings().archive_laws[6].name_mask, "?????????", 9);  // no zero: cut at the field
    std::memcpy(settings().archive_laws[6].ext_mask, "ZIPX", 4);
    settings().archive_laws[6].enabled = 1;
    EXPECT_EQ(archive_match("PACK.ZIP", &index), 1);
    EXPECT_EQ(index, 4);
    EXPECT_EQ(archive_match("PACK.ARC", &index), 0);
    settings().archive_laws[4].enabled = 0;  // law 6's masks are read as "????????" and "ZIP"
    EXPECT_EQ(archive_match("PACK.ZIP", &index), 1);
    EXPECT_EQ(index, 6);

    // With an enabled law the archive is still recorded as an ordinary file for now.
    write_file('C', "PACK.ZIP", "pk");
    ASSERT_FALSE(scan_selected());
    EXPECT_EQ(file_list_paths(), (Paths{"C:\\PACK.ZIP"}));
    std::memcpy(settings().archive_laws, saved, sizeof saved);
}

TEST(BaseName, LastComponent) {
    EXPECT_STREQ(base_name("C:\\DIR\\VIRT0.ZEP"), "VIRT0.ZEP");
    EXPECT_STREQ(base_name("dir/sub/file"), "file");
    EXPECT_STREQ(base_name("C:\\A/B\\C"), "C");  // the last backslash wins
    EXPECT_STREQ(base_name("NAME.EXT"), "NAME.EXT");
    EXPECT_STREQ(base_name(""), "");
}

}  // namespace

namespace {

// The progress total's choice of unit: only a drive that is a whole filesystem counts
// clusters; a directory inside a larger filesystem is pre-counted.
TEST(ProgressUnit, WholeFilesystemsOnlyCountClusters) {
    struct stat shm, dev;
    bool shm_is_mount = stat("/dev/shm", &shm) == 0 && stat("/dev", &dev) == 0 &&
                        S_ISDIR(shm.st_mode) && shm.st_dev != dev.st_dev;
    char tmpl[] = "/tmp/zfuXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string drive_map = std::string("C=") + tmpl;
    if (shm_is_mount) drive_map += ";D=/dev/shm";
    dos_reset();
    std::string error;
    ASSERT_EQ(dos_init(drive_map.c_str(), &error), 0) << error;
    EXPECT_EQ(dos_drive_is_fs_root(2), 0);
    EXPECT_EQ(dos_drive_is_fs_root(4), -1);  // E: is not mapped
    if (shm_is_mount) {
        EXPECT_EQ(dos_drive_is_fs_root(3), 1);
    }
    dos_reset();
    rmdir(tmpl);
}

}  // namespace

namespace {

// A worker that reads ahead of the walk and is stuck in the host (a network folder gone)
// gives way to Esc: the scan ends, and says what it went without.
class StuckWorkerScan : public EngineTest {
   protected:
    void TearDown() override {
        dos_release_stalls();
        EXPECT_TRUE(wait_until([] { return dos_pool_abandoned_out() == 0; }, 20000));
        report_install(nullptr);
        EngineTest::TearDown();
    }
};

TEST_F(StuckWorkerScan, EscEndsAScanWhoseReadAheadIsStuck) {
    select_drives("D");
    for (int d = 0; d < 40; d++)
        for (int f = 0; f < 3; f++)
            write_file('D', "DIR" + std::to_string(d) + "/SUB/F" + std::to_string(f), "x");
    // Esc once a worker has been stuck for half a second: by then the walk has done what it
    // could and waits for the stuck listing (a poll every 100 ms).
    static std::chrono::steady_clock::time_point stuck_since;
    stuck_since = {};
    static const Reporter esc_once_stuck = reporter_with({.progress_poll = [] {
        const auto now = std::chrono::steady_clock::now();
        if (dos_stalled_workers() == 0) return 0;
        if (stuck_since == std::chrono::steady_clock::time_point{}) stuck_since = now;
        if (now - stuck_since > std::chrono::milliseconds(500)) abort_requested = 1;
        return 0;
    }});
    report_install(&esc_once_stuck);
    dos_inject_stall("ahead", 8);
    EXPECT_TRUE(scan_selected());  // aborted, not hung
    EXPECT_GE(dos_stalled_workers(), 1);
    EXPECT_GE(scan_left_out().given_up, 1u);
}

}  // namespace
