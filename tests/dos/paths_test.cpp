// The drive map, DOS paths to host paths and back, current directories, free space.
#include <sys/statvfs.h>

#include <cerrno>
#include <climits>

#include "dos/dos_internal.h"
#include "dos_fixture.h"
#include "support/deep_tree.h"

namespace {

// Gives the DOS form of one host name, so the tests need not spell out shortened names by hand. It
// passes the name alone, with no folder, so it suits names that have no clashing neighbour.
std::string alias(const char* host) {
    char out[DOS_NAME_SIZE];
    dos_plain_name(host, out);
    return out;
}

// Tests here move the host process's own current directory, because dos_init picks the starting
// drive from it. That directory belongs to the whole process and would carry over into later
// tests, so it is saved before each test and restored after it.
class DosPaths : public DosTree {
   protected:
    std::string saved_cwd;
    void SetUp() override {
        DosTree::SetUp();
        char buf[PATH_MAX];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        saved_cwd = buf;
    }
    void TearDown() override {
        // Goes back first, so the process no longer stands inside the test's folder when the base
        // class tears down.
        ASSERT_EQ(chdir(saved_cwd.c_str()), 0);
        DosTree::TearDown();
    }
    // Drives are numbered from 0 for A:, so 2 is C: and 3 is D:. On failure the text returned can
    // equal no DOS path, so a comparison fails and shows why.
    std::string cwd(int drive) {
        char buf[PATH_BUF];
        if (dos_get_cwd(drive, buf) != 0) return "<fail>";
        return buf;
    }
};

TEST_F(DosPaths, BadDriveMapsAreRefusedWithOneLine) {
    make_dir("a");
    make_dir("a/inner");
    make_dir("b");
    make_file("file");
    // Each message is only a part of the expected error, looked for anywhere in the text. Overlap
    // is tried with the outer folder given first and with it given last, and a trailing slash must
    // not make one folder look like two.
    struct Case {
        std::string map_text, message;
    } cases[] = {
        {"C", "bad entry \"C\""},
        {"C=", "bad entry \"C=\""},
        {"CD=" + root, "bad entry"},
        {"1=" + root, "bad entry"},
        {"A=" + host("a"), "drive A: cannot be mapped"},
        {"b=" + host("b"), "drive B: cannot be mapped"},
        {"C=" + host("missing"), "No such file or directory"},
        {"C=" + host("file"), "Not a directory"},
        {"C=" + host("a") + ";C=" + host("b"), "drive C: is mapped twice"},
        {"C=" + host("a") + ";D=" + host("a/inner"), "overlap"},
        {"D=" + host("a/inner") + ";C=" + host("a"), "overlap"},
        {"C=" + host("a") + ";E=" + host("a") + "/", "overlap"},
    };
    for (const Case& c : cases) {
        // A fresh string for each map, so text from an earlier refusal cannot satisfy a later
        // check.
        std::string err;
        EXPECT_EQ(dos_init(c.map_text.c_str(), &err), -1) << c.map_text;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.map_text << ": " << err;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(err.rfind("ZEPDRIVES: ", 0), 0u) << err;
        EXPECT_EQ(err.find('\n'), std::string::npos);
    }
    // Z: may hold the others; neighbours that only share a prefix do not overlap.
    make_dir("ab");
    std::string err;
    // Also covers the accepted spellings: a lower-case letter, spaces around an entry and an empty
    // entry after the last semicolon.
    std::string ok = " c=" + host("a") + " ; D=" + host("ab") + ";Z=" + root + ";";
    EXPECT_EQ(dos_init(ok.c_str(), &err), 0) << err;
    EXPECT_STREQ(dos_drive_host_root(2), host("a").c_str());
    EXPECT_STREQ(dos_drive_host_root(3), host("ab").c_str());
    EXPECT_STREQ(dos_drive_host_root(DOS_DRIVE_Z), root.c_str());
    EXPECT_EQ(dos_drive_host_root(0), nullptr);
    EXPECT_EQ(dos_drive_host_root(4), nullptr);
}

// Drive roots are compared by device and inode: a bind mount reaches a directory under
// a name the path texts do not show.
TEST(DriveOverlap, ComparedByDeviceAndInode) {
    using Chain = std::vector<DosDirId>;
    // Each id is a device and an inode; a chain lists a directory first and then its parents up to
    // the root. Chains overlap when the first id of one occurs in the other. Sharing only parents
    // is not enough: me and photos both under home give false, but photos under me gives true.
    const DosDirId root{1, 2}, home{1, 10}, me{1, 11}, photos{1, 12}, usb{2, 2}, mnt{1, 20};
    struct Case {
        Chain a, b;
        bool overlap;
    } cases[] = {
        {{me, home, root}, {me, mnt, root}, true},                // one directory, two names
        {{me, home, root}, {photos, me, home, root}, true},       // one inside the other
        {{photos, me, home, root}, {me, mnt, root}, true},        // and the other way round
        {{me, home, root}, {photos, home, root}, false},          // neighbours
        {{usb, mnt, root}, {me, home, root}, false},              // another device
        {{DosDirId{2, 11}, mnt, root}, {me, home, root}, false},  // same inode, other device
        {{}, {me, home, root}, false},                            // not examinable
    };
    for (const Case& c : cases) {
        // Checked both ways round, since the answer must not depend on which drive is named first.
        EXPECT_EQ(dos_id_chains_overlap(c.a, c.b), c.overlap) << c.a.size() << " " << c.b.size();
        EXPECT_EQ(dos_id_chains_overlap(c.b, c.a), c.overlap);
    }
}

TEST_F(DosPaths, StartDriveAndDirectoryFollowTheHostDirectory) {
    make_dir("c");
    make_dir("d");
    make_dir("d/Work Files");
    ASSERT_EQ(chdir(host("d/Work Files").c_str()), 0);
    std::string err;
    std::string map_text = "C=" + host("c") + ";D=" + host("d");
    ASSERT_EQ(dos_init(map_text.c_str(), &err), 0) << err;
    EXPECT_EQ(dos_get_drive(), 3);
    EXPECT_EQ(cwd(3), "D:\\" + alias("Work Files"));
    EXPECT_EQ(cwd(2), "C:\\");
    // The map gives no Z: entry, so Z: stands for the host's root directory.
    EXPECT_STREQ(dos_drive_host_root(DOS_DRIVE_Z), "/");

    // Outside every mapped drive: Z: and the full path.
    ASSERT_EQ(chdir(root.c_str()), 0);
    // Initialising again reads the host directory afresh; the drive and directory found by the
    // first call must not remain.
    ASSERT_EQ(dos_init(map_text.c_str(), &err), 0) << err;
    EXPECT_EQ(dos_get_drive(), DOS_DRIVE_Z);
    std::string z;
    // Where the test's folder lies differs between machines, so the expected text is worked out
    // rather than written down.
    ASSERT_EQ(dos_path_from_host(root.c_str(), &z), 0);
    EXPECT_EQ(cwd(DOS_DRIVE_Z), z);

    // No map: C: is the directory ZEP starts in.
    ASSERT_EQ(chdir(host("d").c_str()), 0);
    ASSERT_EQ(dos_init(nullptr, &err), 0) << err;
    EXPECT_EQ(dos_get_drive(), 2);
    EXPECT_EQ(cwd(2), "C:\\");
    EXPECT_STREQ(dos_drive_host_root(2), host("d").c_str());
}

TEST_F(DosPaths, DosPathsToHostPathsAndBack) {
    make_dir("Projects 2024");
    make_file("Projects 2024/Budget.xlsx", "x");
    make_file("Projects 2024/plan.txt", "y");
    map_c();
    // These two names do not fit the 8.3 form, so DOS paths must use their short names. plan.txt
    // fits, and is matched without regard to case.
    std::string dir = alias("Projects 2024"), budget = alias("Budget.xlsx");
    struct Case {
        std::string dos, host;
    } cases[] = {
        {"C:\\", root},
        {"C:\\" + dir, host("Projects 2024")},
        {"c:\\" + dir + "\\PLAN.TXT", host("Projects 2024/plan.txt")},
        {"C:/" + dir + "/plan.txt", host("Projects 2024/plan.txt")},
        {"C:\\" + dir + "\\" + budget, host("Projects 2024/Budget.xlsx")},
        {"C:\\" + dir + "\\..\\" + dir + "\\.\\plan.txt", host("Projects 2024/plan.txt")},
        {"C:\\" + dir + "\\New.Txt", host("Projects 2024/New.Txt")},  // missing: as given
        {dir + "\\plan.txt", host("Projects 2024/plan.txt")},         // relative to C:\ .
    };
    for (const Case& c : cases) {
        std::string h;
        ASSERT_EQ(dos_host_path(c.dos.c_str(), &h), 0) << c.dos;
        EXPECT_EQ(h, c.host) << c.dos;
    }
    std::string h;
    // Only the last part of a path may be missing, as with New.Txt above; a missing directory on
    // the way is an error.
    EXPECT_EQ(dos_host_path("C:\\NOSUCH\\plan.txt", &h), -1);
    EXPECT_EQ(dos_error_number(), ENOENT);
    // The root has no parent, so a path cannot climb out of its drive.
    EXPECT_EQ(dos_host_path("C:\\..", &h), -1);
    EXPECT_EQ(dos_host_path("Q:\\X", &h), -1);

    std::string d;
    ASSERT_EQ(dos_path_from_host(host("Projects 2024/Budget.xlsx").c_str(), &d), 0);
    EXPECT_EQ(d, "C:\\" + dir + "\\" + budget);
    ASSERT_EQ(dos_path_from_host((root + "/./Projects 2024/../Projects 2024").c_str(), &d), 0);
    EXPECT_EQ(d, "C:\\" + dir);
    ASSERT_EQ(dos_path_from_host((root + "/not yet.here").c_str(), &d), 0);
    EXPECT_EQ(d, "C:\\" + alias("not yet.here"));
    ASSERT_EQ(dos_path_from_host(root.c_str(), &d), 0);
    EXPECT_EQ(d, "C:\\");
    EXPECT_EQ(dos_path_from_host("relative/path", &d), -1);
    // Outside the drives through Z:, with links in directory parts resolved.
    std::string link = root + "-link";
    ASSERT_EQ(symlink(host("Projects 2024").c_str(), link.c_str()), 0);
    // The result is kept and checked only after the link is removed, so a failed assertion does
    // not leave the link behind. The link lies beside the mapped folder but leads into it, which
    // is why the answer is on C: and not Z:.
    int rc = dos_path_from_host((link + "/plan.txt").c_str(), &d);
    unlink(link.c_str());
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(d, "C:\\" + dir + "\\PLAN.TXT");
    ASSERT_EQ(dos_path_from_host("/usr", &d), 0);
    EXPECT_EQ(d, "Z:\\USR");
    ASSERT_EQ(dos_host_path("Z:\\USR", &h), 0);
    EXPECT_EQ(h, "/usr");
}

TEST_F(DosPaths, CurrentDirectoryPerDrive) {
    make_dir("c");
    make_dir("c/One");
    make_dir("d");
    make_dir("d/Two");
    make_file("d/Two/f.txt", "2");
    make_file("c/f.txt", "1");
    std::string err;
    std::string map_text = "C=" + host("c") + ";D=" + host("d");
    ASSERT_EQ(dos_init(map_text.c_str(), &err), 0) << err;
    // Set outright, because the drive chosen at the start depends on where the test program was
    // run.
    dos_set_drive(2);
    ASSERT_EQ(dos_chdir("D:\\TWO"), 0);  // D:'s directory changes, the drive does not
    EXPECT_EQ(dos_get_drive(), 2);
    EXPECT_EQ(cwd(3), "D:\\TWO");
    EXPECT_EQ(cwd(2), "C:\\");
    std::string h;
    // With no backslash after the colon, the path starts from D:'s own current directory, D:\TWO.
    // The plain F.TXT below starts from C:'s, so the two names reach different files.
    ASSERT_EQ(dos_host_path("D:F.TXT", &h), 0);  // drive-relative path
    EXPECT_EQ(h, host("d/Two/f.txt"));
    ASSERT_EQ(dos_host_path("F.TXT", &h), 0);
    EXPECT_EQ(h, host("c/f.txt"));
    ASSERT_EQ(dos_chdir("one"), 0);
    EXPECT_EQ(cwd(2), "C:\\ONE");
    ASSERT_EQ(dos_chdir(".."), 0);
    EXPECT_EQ(cwd(2), "C:\\");
    ASSERT_EQ(dos_chdir("C:"), 0);  // the drive alone changes nothing
    EXPECT_EQ(cwd(2), "C:\\");

    // The call returns the number of drives, not success or failure, so whether a switch took
    // place is seen only by asking for the drive afterwards.
    EXPECT_EQ(dos_set_drive(3), DOS_DRIVE_COUNT);
    EXPECT_EQ(dos_get_drive(), 3);
    dos_set_drive(0);  // A: is never there
    EXPECT_EQ(dos_get_drive(), 3);
    dos_set_drive(7);
    EXPECT_EQ(dos_get_drive(), 3);
    char buf[PATH_BUF];
    EXPECT_EQ(dos_get_cwd(0, buf), -1);

    EXPECT_EQ(dos_chdir("C:\\NOSUCH"), -1);
    EXPECT_EQ(dos_error_number(), ENOENT);
    EXPECT_EQ(dos_chdir("C:\\F.TXT"), -1);
    EXPECT_EQ(dos_error_number(), ENOTDIR);
    // C:\ONE exists, so the failure can come only from the injected fault, which counts as a
    // hardware error and sets the flag.
    dos_inject_fault("chdir", EIO);
    EXPECT_EQ(dos_chdir("C:\\ONE"), -1);
    EXPECT_EQ(critical_error_flag, 1);
}

// A current directory goes as deep as the host reaches, far past 67 characters; the first
// folder whose host path the host refuses as too long is refused, the current directory
// staying where it was.
TEST_F(DosPaths, CurrentDirectoryGoesAsDeepAsTheHostTakes) {
    map_c();
    const std::string name(250, 'l');
    // PATH_MAX counts the ending null, and each level adds a slash and 250 letters. With a
    // PATH_MAX of 4096 and a root of 20 characters, (4096 - 1 - 20) / 251 gives 16 levels: 4036
    // characters fit, and a 17th level would need 4287.
    const size_t levels = (PATH_MAX - 1 - root.size()) / (name.size() + 1);  // host takes these
    // Two levels more than fit, so the loop ends at a folder that is refused and not at the bottom
    // of the chain.
    ASSERT_TRUE(make_deep_chain(root, name, int(levels) + 2, "F.TXT", "f"));
    std::string dos = "C:";
    size_t entered = 0;
    for (;;) {
        std::vector<std::string> found = list("*.*", DOS_ATTR_DIRECTORY);
        // Below the root the listing also holds "." and "..", which must go before the single real
        // folder can be picked.
        std::erase_if(found, [](const std::string& n) { return n[0] == '.'; });
        ASSERT_EQ(found.size(), 1u) << entered;
        // Goes down one short name at a time, while dos collects the full path that the current
        // directory should then report.
        if (dos_chdir(found[0].c_str()) != 0) break;
        dos += "\\" + found[0];
        ++entered;
    }
    EXPECT_EQ(dos_error_number(), ENAMETOOLONG);
    EXPECT_EQ(entered, levels);
    EXPECT_GT(dos.size(), 67u);
    EXPECT_EQ(cwd(2), dos);
    ASSERT_EQ(dos_chdir("C:\\"), 0);
    // The lowest folders have host paths longer than PATH_MAX, so they cannot be removed by their
    // full names.
    EXPECT_TRUE(remove_deep_tree(host(name)));
}

TEST_F(DosPaths, MakeAndRemoveDirectories) {
    map_c();
    ASSERT_EQ(dos_mkdir("C:\\newdir"), 0);
    struct stat st;
    EXPECT_EQ(stat(host("NEWDIR").c_str(), &st), 0);  // as DOS writes it
    EXPECT_EQ(list("*.*", DOS_ATTR_DIRECTORY), std::vector<std::string>{"NEWDIR"});
    EXPECT_EQ(dos_mkdir("newdir"), -1);
    EXPECT_EQ(dos_error_number(), EEXIST);
    ASSERT_EQ(dos_chdir("NEWDIR"), 0);
    // The directory is still empty here, so being the current one is the only reason for refusal.
    // Later, with INNER in it and the current directory moved away, the reason becomes ENOTEMPTY.
    EXPECT_EQ(dos_rmdir("C:\\NEWDIR"), -1);  // the current directory
    EXPECT_EQ(dos_error_number(), EBUSY);
    ASSERT_EQ(dos_chdir("\\"), 0);
    ASSERT_EQ(dos_mkdir("NEWDIR\\INNER"), 0);
    EXPECT_EQ(dos_rmdir("NEWDIR"), -1);
    EXPECT_EQ(dos_error_number(), ENOTEMPTY);
    ASSERT_EQ(dos_rmdir("NEWDIR\\INNER"), 0);
    ASSERT_EQ(dos_rmdir("NEWDIR"), 0);
    EXPECT_EQ(list("*.*", DOS_ATTR_DIRECTORY), std::vector<std::string>{});
    EXPECT_EQ(dos_rmdir("C:\\"), -1);
    // A full disk is an ordinary failure: the call reports it, but the critical-error flag stays
    // clear.
    dos_inject_fault("mkdir", ENOSPC);
    EXPECT_EQ(dos_mkdir("X"), -1);
    EXPECT_EQ(dos_error_number(), ENOSPC);
    EXPECT_EQ(critical_error_flag, 0);
}

TEST_F(DosPaths, FreeSpaceOfDrives) {
    map_c();
    DosDiskFree f{};
    ASSERT_EQ(dos_get_free_space(2, &f), 0);
    struct statvfs vf;
    ASSERT_EQ(statvfs(root.c_str(), &vf), 0);
    // Widened before multiplying, so the product is not cut to a narrower type.
    uint64_t cluster = uint64_t{f.bytes_per_sector} * f.sectors_per_cluster;
    EXPECT_EQ(f.bytes_per_sector, 512u);
    // A cluster is the host's block size rounded down to whole 512-byte sectors, and at least one
    // sector. A block of 4096 gives 8 sectors; one of 6000 would give 11, or 5632 bytes. The total
    // is then counted in these clusters, not in host blocks.
    EXPECT_EQ(cluster, vf.f_frsize < 512 ? 512 : vf.f_frsize / 512 * 512);
    EXPECT_EQ(f.total_clusters, uint64_t{vf.f_blocks} * vf.f_frsize / cluster);
    // Free space can change between the two calls, so it is held only to its upper limit.
    EXPECT_LE(f.avail_clusters, f.total_clusters);
    EXPECT_GT(f.total_clusters, 0u);
    for (int drive : {0, 1, 5, DOS_DRIVE_Z}) {  // A:, B:, absent, Z:
        // Filled with ones beforehand, so the 0xFFFF checked below must have been written by the
        // call.
        DosDiskFree z{1, 1, 1, 1};
        EXPECT_EQ(dos_get_free_space(drive, &z), -1) << drive;
        EXPECT_EQ(z.sectors_per_cluster, 0xFFFFu);
        // A drive without an answer is not a hardware failure, unlike the injected EIO below.
        EXPECT_EQ(critical_error_flag, 0);
    }
    dos_inject_fault("free", EIO);
    EXPECT_EQ(dos_get_free_space(2, &f), -1);
    EXPECT_EQ(critical_error_flag, 1);
}

}  // namespace
