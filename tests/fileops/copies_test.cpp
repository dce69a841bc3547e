// Copies proven at the moment a file goes: a partner written while it is compared, or just
// before the unlink, keeps the file; a file bound onto another name by a mount is not its
// own copy.
#include "fileops/copies.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/globals.h"
#include "dupes/hard_links.h"
#include "fileops/delete.h"
#include "fileops/fileops_fixture.h"
#include "fileops/tags.h"
#include "support/bind_mount.h"

namespace fs = std::filesystem;

namespace {

using Paths = std::vector<std::string>;

class CopiesTest : public FileopsTest {
   protected:
    static CopiesTest* self;
    void SetUp() override {
        FileopsTest::SetUp();
        self = this;
    }
    static ResolvedFile resolved(uint16_t entry) {
        ResolvedFile f;
        EXPECT_TRUE(dup_resolve(entry, &f));
        return f;
    }
    // Flips the first byte of the partner in place, keeping its length and time.
    static void flip_partner(uint16_t partner) {
        const fs::path p = self->host_path('C', self->relative_of(partner));
        const auto written = fs::last_write_time(p);
        std::fstream(p, std::ios::binary | std::ios::in | std::ios::out) << "#";
        fs::last_write_time(p, written);
    }
};
CopiesTest* CopiesTest::self = nullptr;

struct RaceCase {
    const char* what;
    bool tagged;
    CopyProbeStage stage;  // when the partner is written
};

class PartnerRewritten : public CopiesTest, public ::testing::WithParamInterface<RaceCase> {};

// Two equal files; the partner's first byte is flipped after ZEP has read past it (or just
// before the unlink): the file stays, and says why.
TEST_P(PartnerRewritten, WhileItIsComparedKeepsTheFile) {
    const RaceCase& c = GetParam();
    const std::string bytes(200000, 'p');
    make_list({{"A/P.BIN", bytes}, {"B/P.BIN", bytes}});
    ASSERT_EQ(dup_entry_count, 2);
    // The last look before the question passes; the one as the file goes is the race.
    static int looks;
    static CopyProbeStage when;
    looks = 0;
    when = c.stage;
    copy_set_probe([](DupIndex partner, CopyProbeStage stage) {
        if (stage == CopyProbeStage::compared) looks++;
        if (stage == when && looks == 2) flip_partner(partner);
    });
    if (c.tagged) {
        ASSERT_EQ(toggle_tag(0), 1);
    }
    run_shell_script({
        [] {
            push_keys({KEY_F8, 'y'});
        },
        [&] {
            EXPECT_TRUE(row_shows(STATUS_ROW, c.tagged ? "Kept 1 file: no other copy holds"
                                                       : "Kept: no other copy holds the same"));
        },
    });
    EXPECT_EQ(files_on_disk(), (Paths{"A/P.BIN", "B/P.BIN"}));
    EXPECT_EQ(rescan_needed, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PartnerRewritten,
    ::testing::Values(RaceCase{"SingleDuringTheCompare", false, CopyProbeStage::compared},
                      RaceCase{"TaggedDuringTheCompare", true, CopyProbeStage::compared},
                      RaceCase{"SingleBeforeTheUnlink", false, CopyProbeStage::looking_again},
                      RaceCase{"TaggedBeforeTheUnlink", true, CopyProbeStage::looking_again}),
    [](const auto& case_info) { return std::string(case_info.param.what); });

// mount --bind p/only.txt q/mirror.txt: two entries of one device and inode, one link. F8
// on either asks the last-copy question (the other is no copy), and the list marks the
// second as another name of the first.
TEST_F(CopiesTest, AFileBoundOntoAnotherNameIsNotItsOwnPartner) {
    write_file('C', "P/ONLY.TXT", "the only copy");
    write_file('C', "Q/ONLY.TXT", "");
    const std::string reason =
        bind_mount(host_path('C', "P/ONLY.TXT"), host_path('C', "Q/ONLY.TXT"));
    if (!reason.empty()) GTEST_SKIP() << reason;
    scan_and_group();
    ASSERT_EQ(dup_entry_count, 2);
    EXPECT_EQ(dup_link_of(1), 0);
    EXPECT_FALSE(copy_find(resolved(0), CopyRule::any_other, nullptr));
    EXPECT_FALSE(copy_find(resolved(1), CopyRule::any_other, nullptr));
    run_shell_script({
        [] {
            push_keys({KEY_F8, 'y'});
        },
        [] {
            EXPECT_TRUE(row_shows(STATUS_ROW, "1 file would lose its last copy."));
            push_key('n');
        },
    });
    bind_unmount(host_path('C', "Q/ONLY.TXT"));
    EXPECT_TRUE(fs::exists(host_path('C', "P/ONLY.TXT")));
}

// A hard link's other name survives the unlink: it is a copy.
TEST_F(CopiesTest, AHardLinkIsACopyWhileItsOtherNameStays) {
    write_file('C', "A/X.TXT", "xx");
    make_dir('C', "B");
    fs::create_hard_link(host_path('C', "A/X.TXT"), host_path('C', "B/X.TXT"));
    scan_and_group();
    ASSERT_EQ(dup_entry_count, 2);
    EXPECT_TRUE(copy_find(resolved(1), CopyRule::any_other, nullptr));
}

}  // namespace
