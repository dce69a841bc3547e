// A file replaced by a hard link or a clone of another, or moved to the trash, on real
// filesystems: the name is never missing, a file that changed or went is left alone, and
// what cannot be done across filesystems (or without shared extents) is refused as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "dos_fixture.h"
#include "support/bind_mount.h"

namespace {

class DosReplace : public DosTree {
   protected:
    DosFileId id_of(const std::string& rel) const {
        struct stat st {};
        EXPECT_EQ(lstat(host(rel).c_str(), &st), 0) << rel;
        return DosFileId{uint64_t(st.st_dev), uint64_t(st.st_ino),
                         int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
    }
    ino_t inode_of(const std::string& rel) const {
        struct stat st {};
        return lstat(host(rel).c_str(), &st) == 0 ? st.st_ino : 0;
    }
    // Two equal files, A/X.TXT and B/X.TXT, on C:.
    void two_copies(const std::string& bytes = "the same bytes") {
        make_dir("A");
        make_dir("B");
        make_file("A/X.TXT", bytes);
        make_file("B/X.TXT", bytes);
    }
};

TEST_F(DosReplace, LinkMakesTheFileAnotherNameOfTheKeptOne) {
    two_copies();
    map_c();
    const DosFileId file = id_of("B/X.TXT");
    const DosFileId kept = id_of("A/X.TXT");
    ASSERT_EQ(dos_link_same("C:\\B\\X.TXT", file, "C:\\A\\X.TXT", kept), 0);
    EXPECT_EQ(inode_of("B/X.TXT"), inode_of("A/X.TXT"));
    EXPECT_EQ(read_host(host("B/X.TXT")), "the same bytes");
    int names = 0;  // no temporary left beside it
    for (const auto& e : std::filesystem::directory_iterator(host("B"))) names += e.exists();
    EXPECT_EQ(names, 1);
}

// A file written since it was seen, or another put in its place, stays as it is.
TEST_F(DosReplace, AFileThatChangedIsNotReplaced) {
    for (const char* what : {"rewritten", "replaced"}) {
        SCOPED_TRACE(what);
        two_copies();
        map_c();
        const DosFileId file = id_of("B/X.TXT");
        const DosFileId kept = id_of("A/X.TXT");
        if (std::string(what) == "rewritten") {
            std::ofstream(host("B/X.TXT"), std::ios::in | std::ios::out) << "#";
        } else {
            ASSERT_EQ(unlink(host("B/X.TXT").c_str()), 0);
            make_file("B/X.TXT", "another file");
        }
        const std::string before = read_host(host("B/X.TXT"));
        EXPECT_EQ(dos_link_same("C:\\B\\X.TXT", file, "C:\\A\\X.TXT", kept), 1);
        EXPECT_EQ(dos_clone_same("C:\\B\\X.TXT", file, "C:\\A\\X.TXT", kept), 1);
        EXPECT_EQ(dos_trash("C:\\B\\X.TXT", file, nullptr), 1);
        EXPECT_EQ(read_host(host("B/X.TXT")), before);
        EXPECT_NE(inode_of("B/X.TXT"), inode_of("A/X.TXT"));
        dos_reset();
        nftw(root.c_str(), dos_fixture_unlink, 16, FTW_DEPTH | FTW_PHYS);
        ASSERT_EQ(mkdir(root.c_str(), 0700), 0);
    }
}

// On XFS with shared extents a clone gives the space back and stays a file of its own:
// writing one leaves the other as it was. It keeps the replaced file's mode and times.
TEST_F(DosReplace, CloneSharesExtentsOnXfsAndKeepsModeAndTimes) {
    make_dir("XFS");
    const std::string reason = xfs_reflink_mount(root + "/xfs.img", host("XFS"), 320ul << 20);
    if (!reason.empty()) GTEST_SKIP() << reason;
    const std::string big(32 << 20, 'c');
    make_dir("XFS/A");
    make_dir("XFS/B");
    make_file("XFS/A/BIG.BIN", big);
    make_file("XFS/B/BIG.BIN", big);
    ASSERT_EQ(chmod(host("XFS/B/BIG.BIN").c_str(), 0640), 0);
    const timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, host("XFS/B/BIG.BIN").c_str(), old_times, 0), 0);
    sync();
    struct statvfs before {};
    ASSERT_EQ(statvfs(host("XFS").c_str(), &before), 0);
    map_c();
    ASSERT_EQ(dos_clone_same("C:\\XFS\\B\\BIG.BIN", id_of("XFS/B/BIG.BIN"), "C:\\XFS\\A\\BIG.BIN",
                             id_of("XFS/A/BIG.BIN")),
              0)
        << dos_error_number();
    // The replaced file's blocks come back once the filesystem has let its inode go.
    struct statvfs after {};
    for (int k = 0; k < 100; ++k) {
        sync();
        ASSERT_EQ(statvfs(host("XFS").c_str(), &after), 0);
        if ((after.f_bfree - before.f_bfree) * after.f_frsize > (30ul << 20)) break;
        usleep(50000);
    }
    EXPECT_GT((after.f_bfree - before.f_bfree) * after.f_frsize, 30ul << 20) << "space back";
    struct stat st {};
    ASSERT_EQ(lstat(host("XFS/B/BIG.BIN").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
    EXPECT_NE(st.st_ino, inode_of("XFS/A/BIG.BIN"));
    std::ofstream(host("XFS/B/BIG.BIN"), std::ios::in | std::ios::out) << "written";
    EXPECT_EQ(read_host(host("XFS/A/BIG.BIN")), big);
    dos_reset();
    bind_unmount(host("XFS"));
}

// Where the filesystem cannot share extents, or the files lie on two filesystems, the
// clone and the link are refused and the file stays as it was.
TEST_F(DosReplace, CloneWithoutSharedExtentsAndLinkAcrossFilesystemsAreRefused) {
    two_copies();
    make_dir("OTHER");
    const std::string reason = tmpfs_mount(host("OTHER"), 1 << 20);
    if (!reason.empty()) GTEST_SKIP() << reason;
    make_file("OTHER/X.TXT", "the same bytes");
    map_c();
    const DosFileId file = id_of("B/X.TXT");
    const ino_t before = inode_of("B/X.TXT");
    // tmpfs and this test's /tmp (whatever it is) may or may not share extents; a tmpfs
    // never does.
    make_file("OTHER/Y.TXT", "the same bytes");
    EXPECT_EQ(dos_clone_same("C:\\OTHER\\Y.TXT", id_of("OTHER/Y.TXT"), "C:\\OTHER\\X.TXT",
                             id_of("OTHER/X.TXT")),
              -1);
    EXPECT_EQ(dos_error_number(), EOPNOTSUPP);
    EXPECT_EQ(dos_link_same("C:\\B\\X.TXT", file, "C:\\OTHER\\X.TXT", id_of("OTHER/X.TXT")), -1);
    EXPECT_EQ(dos_error_number(), EXDEV);
    EXPECT_EQ(dos_clone_same("C:\\B\\X.TXT", file, "C:\\OTHER\\X.TXT", id_of("OTHER/X.TXT")), -1);
    EXPECT_EQ(dos_error_number(), EXDEV);
    EXPECT_EQ(inode_of("B/X.TXT"), before);
    EXPECT_EQ(read_host(host("B/X.TXT")), "the same bytes");
    dos_reset();
    bind_unmount(host("OTHER"));
}

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The trash of the home's filesystem, with a .trashinfo that restores the file; on another
// filesystem the trash at its top (.Trash-<uid>), the path kept relative to that top.
TEST_F(DosReplace, TrashUsesTheDesktopsLayoutOnEachFilesystem) {
    make_dir("HOME");
    make_dir("D");
    make_file("D/My Photo.jpg", "photo");
    make_file("D/SECOND.JPG", "photo");
    map_c();
    setenv("XDG_DATA_HOME", host("HOME/.local/share").c_str(), 1);
    std::string trashed;
    ASSERT_EQ(dos_trash("C:\\D\\MY~*.JPG", id_of("D/My Photo.jpg"), &trashed), -1);  // no pattern
    const std::string alias = list("D\\MY*.JPG", 0).at(0);
    ASSERT_EQ(dos_trash(("C:\\D\\" + alias).c_str(), id_of("D/My Photo.jpg"), &trashed), 0);
    const std::string trash = host("HOME/.local/share/Trash");
    EXPECT_EQ(trashed, trash + "/files/My Photo.jpg");
    EXPECT_EQ(read_host(trashed), "photo");
    EXPECT_EQ(access(host("D/My Photo.jpg").c_str(), F_OK), -1);
    const std::string info = read_text(trash + "/info/My Photo.jpg.trashinfo");
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + root + "/D/My%20Photo.jpg\nDeletionDate=", 0), 0u)
        << info;
    // A second file of the name gets a name of its own in the trash.
    make_file("D/My Photo.jpg", "photo 2");
    ASSERT_EQ(dos_trash(("C:\\D\\" + list("D\\MY*.JPG", 0).at(0)).c_str(), id_of("D/My Photo.jpg"),
                        &trashed),
              0);
    EXPECT_EQ(trashed, trash + "/files/My Photo.jpg.2");

    make_dir("USB");
    const std::string reason = tmpfs_mount(host("USB"), 1 << 20);
    if (!reason.empty()) GTEST_SKIP() << reason;
    make_dir("USB/pics");
    make_file("USB/pics/a.jpg", "usb photo");
    dos_reset();
    map_c();
    ASSERT_EQ(dos_trash("C:\\USB\\PICS\\A.JPG", id_of("USB/pics/a.jpg"), &trashed), 0);
    const std::string top = host("USB/.Trash-" + std::to_string(getuid()));
    EXPECT_EQ(trashed, top + "/files/a.jpg");
    EXPECT_EQ(read_text(top + "/info/a.jpg.trashinfo").rfind("[Trash Info]\nPath=pics/a.jpg\n", 0),
              0u);
    struct stat st {};
    ASSERT_EQ(lstat(top.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    unsetenv("XDG_DATA_HOME");
    dos_reset();
    bind_unmount(host("USB"));
}

}  // namespace
