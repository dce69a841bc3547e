// A temporary host tree mapped as drive C: for the DOS layer tests.
#pragma once

#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/names83.h"

// Gives a test a fresh directory under /tmp, mapped as drive C:, and deletes it afterwards. The
// usual order is to fill the tree with make_dir and make_file, call map_c, then use DOS paths,
// with host and read_host giving the host's view of the outcome. The search helpers collect
// results through a DTA of their own. Clean-up is two walks of the tree: one opens directories up,
// and the next deletes through dos_fixture_unlink, whose zero return keeps the walk going when a
// removal fails.
inline int dos_fixture_unlink(const char* path, const struct stat*, int type, struct FTW*) {
    if (type == FTW_DP || type == FTW_D || type == FTW_DNR) {
        rmdir(path);
    } else {
        unlink(path);
    }
    return 0;
}

class DosTree : public ::testing::Test {
   protected:
    std::string root;

    void SetUp() override {
        dos_reset();
        char tmpl[] = "/tmp/zepdos.XXXXXX";
        // mkdtemp writes the chosen name over the X's, so it needs a writable array, and root can
        // be taken only afterwards.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
    }

    void TearDown() override {
        dos_reset();
        // Directories made unreadable by a test must be opened up before removal.
        nftw(
            root.c_str(),
            [](const char* p, const struct stat* st, int type, struct FTW*) {
                if (type == FTW_D || type == FTW_DNR) chmod(p, 0700);
                (void)st;
                return 0;
            },
            16, FTW_PHYS);
        // FTW_DEPTH reports contents before their directory, because rmdir takes only empty ones.
        // FTW_PHYS keeps links from being followed, so a link's target outside the tree survives.
        nftw(root.c_str(), dos_fixture_unlink, 16, FTW_DEPTH | FTW_PHYS);
    }

    std::string host(const std::string& rel) const { return root + "/" + rel; }

    void make_dir(const std::string& rel) const {
        ASSERT_EQ(mkdir(host(rel).c_str(), 0755), 0) << rel;
    }

    void make_file(const std::string& rel, const std::string& content = "") const {
        int fd = open(host(rel).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << rel;
        ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        close(fd);
    }

    std::string read_host(const std::string& path) const {
        std::string out;
        int fd = open(path.c_str(), O_RDONLY);
        // Kept apart from "", which is what an empty file gives.
        if (fd < 0) return "<missing>";
        char buf[4096];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
        close(fd);
        return out;
    }

    // Maps the tree as C: (plus extra entries) and makes C:\ current.
    void map_c(const std::string& extra = "") {
        std::string err;
        // extra is joined on as it is, so it has to bring its own separator.
        std::string map_text = "C=" + root + extra;
        ASSERT_EQ(dos_init(map_text.c_str(), &err), 0) << err;
        // Drives count from A: as 0, so 2 is C:.
        dos_set_drive(2);
        ASSERT_EQ(dos_chdir("C:\\"), 0);
    }

    // Names found by a search, in order.
    static std::vector<std::string> list(const char* pattern, uint8_t mask) {
        std::vector<std::string> names;
        DosDta dta{};
        DosDta* saved = dos_get_dta();
        // Matches arrive in the current DTA, so the local one must be current during the search
        // and replaced before it goes out of scope.
        dos_set_dta(&dta);
        for (int rc = dos_find_first(pattern, mask); rc == 0; rc = dos_find_next()) {
            names.push_back(dta.name);
        }
        dos_set_dta(saved);
        return names;
    }

    // The found entry for a pattern (first match), or attribute 0xFF when none.
    static DosDta find_one(const char* pattern, uint8_t mask) {
        DosDta dta{};
        DosDta* saved = dos_get_dta();
        dos_set_dta(&dta);
        if (dos_find_first(pattern, mask) != 0) dta.attribute = 0xFF;
        dos_set_dta(saved);
        return dta;
    }
};

inline constexpr uint8_t DOS_MASK_ALL = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY;
