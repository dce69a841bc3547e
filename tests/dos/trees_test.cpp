// Folder trees a child program left: listed, emptied and a file taken out, no link followed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos_fixture.h"

namespace {

class FolderTrees : public DosTree {
   protected:
    // C:\RUN holds what an extractor might leave: a member at its inner path, a folder it
    // left read-only, and links to OUTSIDE (a folder and a file there) on the way and at
    // the end.
    void SetUp() override {
        DosTree::SetUp();
        make_dir("outside");
        make_file("outside/secret", "SECRET");
        make_dir("outside/old");
        make_file("outside/old/notes.txt", "OUTSIDE NOTES");
        make_dir("c");
        make_dir("c/RUN");
        make_dir("c/RUN/old");
        make_file("c/RUN/old/notes.txt", "notes");
        make_dir("c/RUN/locked");
        make_file("c/RUN/locked/kept", "x");
        ASSERT_EQ(chmod(host("c/RUN/locked").c_str(), 0500), 0);
        ASSERT_EQ(symlink(host("outside").c_str(), host("c/RUN/via").c_str()), 0);
        ASSERT_EQ(symlink(host("outside/secret").c_str(), host("c/RUN/link").c_str()), 0);
        std::string err;
        ASSERT_EQ(dos_init(("C=" + root + "/c").c_str(), &err), 0) << err;
        dos_set_drive(2);
        ASSERT_EQ(dos_chdir("C:\\"), 0);
    }
    static std::vector<std::string> listed(const std::vector<DosTreeEntry>& tree) {
        std::vector<std::string> out;
        for (const DosTreeEntry& e : tree) {
            const char* kind = e.kind == DosTreeKind::file   ? "file"
                               : e.kind == DosTreeKind::dir  ? "dir"
                               : e.kind == DosTreeKind::link ? "link"
                                                             : "other";
            out.push_back(e.path + " " + kind);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(FolderTrees, ListMoveAndRemoveNeverFollowALink) {
    std::vector<DosTreeEntry> tree;
    ASSERT_EQ(dos_list_tree("C:\\RUN", 100, &tree), 0);
    EXPECT_EQ(listed(tree),
              (std::vector<std::string>{"link link", "locked dir", "locked/kept file", "old dir",
                                        "old/notes.txt file", "via link"}));
    EXPECT_EQ(dos_list_tree("C:\\RUN", 3, &tree), 1);  // more than asked for
    EXPECT_EQ(tree.size(), 3u);

    // Only a regular file, reached through real folders, is taken out.
    for (const char* refused :
         {"via/old/notes.txt", "link", "old", "old/../link", "/old/notes.txt"}) {
        EXPECT_EQ(dos_move_file_out("C:\\RUN", refused, "C:\\"), -1) << refused;
    }
    EXPECT_EQ(read_host(host("outside/old/notes.txt")), "OUTSIDE NOTES");
    ASSERT_EQ(chmod(host("c/RUN/old/notes.txt").c_str(), 0), 0);
    ASSERT_EQ(dos_move_file_out("C:\\RUN", "old/notes.txt", "C:\\"), 0);
    EXPECT_EQ(read_host(host("c/notes.txt")), "notes");
    EXPECT_EQ(dos_get_attr("C:\\NOTES.TXT"), DOS_ATTR_ARCHIVE);  // the DOS view sees it
    struct stat st;
    ASSERT_EQ(stat(host("c/notes.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0600, 0600u);  // readable and writable by its owner again
    make_file("c/RUN/old/notes.txt", "again");
    EXPECT_EQ(dos_move_file_out("C:\\RUN", "old/notes.txt", "C:\\"), -1);
    EXPECT_EQ(dos_error_number(), EEXIST);

    // The whole tree goes, the read-only folder too; what the links name stays.
    ASSERT_EQ(dos_chdir("C:\\RUN\\OLD"), 0);
    EXPECT_EQ(dos_remove_tree("C:\\RUN"), -1);  // it holds a current directory
    EXPECT_EQ(dos_error_number(), EBUSY);
    ASSERT_EQ(dos_chdir("C:\\"), 0);
    EXPECT_EQ(dos_remove_tree("C:\\"), -1);
    ASSERT_EQ(dos_remove_tree("C:\\RUN"), 0);
    EXPECT_EQ(access(host("c/RUN").c_str(), F_OK), -1);
    EXPECT_EQ(read_host(host("outside/secret")), "SECRET");
    EXPECT_EQ(read_host(host("outside/old/notes.txt")), "OUTSIDE NOTES");
    EXPECT_EQ(dos_get_attr("C:\\RUN"), -1);  // the DOS view knows it is gone

    // A link in place of the folder itself is refused, and not followed.
    ASSERT_EQ(symlink(host("outside").c_str(), host("c/RUN").c_str()), 0);
    EXPECT_EQ(dos_list_tree("C:\\RUN", 100, &tree), -1);
    EXPECT_EQ(dos_remove_tree("C:\\RUN"), -1);
    EXPECT_EQ(read_host(host("outside/secret")), "SECRET");
}

}  // namespace
