// The host view's lines: host names and folders below the drive, members as archive and
// member, the cut in the middle, the sideways offset and escaped bytes.
#include "shell/host_view.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "dupes/duplist.h"
#include "dupes/grouping.h"
#include "shell/dupwin.h"
#include "support/archive_laws.h"
#include "support/engine_fixture.h"

namespace {

std::string cells_text(const std::vector<TextCell>& cells) {
    return text_cell_bytes(cells);
}

TEST(HostViewCut, CutsInTheMiddleWithoutSplittingWideCharacters) {
    const std::vector<TextCell> name = text_cells("abcdefghijklmnop", BadBytes::escaped);
    std::vector<TextCell> cut = host_view_cut_middle(name, 12);
    ASSERT_EQ(cut.size(), 12u);
    EXPECT_EQ(cells_text(cut), "abcde~klmnop");
    EXPECT_EQ(cut[5].glyph, U'\u2026');
    EXPECT_EQ(host_view_cut_middle(name, 20), name);
    // Wide characters: a half next to the mark becomes a blank.
    std::vector<TextCell> wide = host_view_cut_middle(
        text_cells("\xe6\x97\xa5\xe6\x9c\xac\xe3\x81\xae\xe5\x86\x99\xe7\x9c\x9f.jpg",
                   BadBytes::escaped),
        12);
    ASSERT_EQ(wide.size(), 12u);
    EXPECT_EQ(wide[4], (TextCell{' ', 0}));
    EXPECT_NE(wide[6].glyph, GLYPH_CONTINUATION);
}

class HostViewLines : public EngineTest {};

TEST_F(HostViewLines, HostNamesFoldersAndMembers) {
    const std::string source = root_ + "/src";
    std::filesystem::create_directories(source + "/2019");
    std::ofstream(source + "/2019/Holiday photo.jpeg") << "same";
    make_archive(ArchiveKind::zip_l, host_path('D', "old.zip"), source,
                 {"2019/Holiday photo.jpeg"});
    set_archive_law(0, ArchiveKind::zip_l, "ZIP");
    write_file('D', "Documents/Holiday photo.jpeg", "same");
    write_file('D', "Deep/Folder with a long name/another long one/Holiday photo.jpeg", "same");
    write_file('D', "Documents/bad\xff.txt", "x");
    write_file('D', "Downloads/bad\xff.txt", "x");
    select_drives("D");
    scan_selected();
    group_by_name();

    std::set<std::string> lines;
    for (uint16_t k = 0; k < dup_entry_count; ++k) {
        uint16_t offset = 0;
        lines.insert(cells_text(host_view_cells(k, &offset)).substr(0, 51));
    }
    const std::set<std::string> expected = {
        std::string(51, ' '),  // the separator
        " Holid~o.jpeg   D:/Documents/                      ",
        " Holid~o.jpeg * D:/old.zip/2019/                   ",
        " Holid~o.jpeg   D:/Deep/Folder wi~another long one/",
        " bad\\xFF.txt    D:/Documents/                      ",
        " bad\\xFF.txt    D:/Downloads/                      ",
    };
    for (const std::string& e : expected)
        EXPECT_EQ(lines.count(e.substr(0, 51)), 1u) << "[" << e << "]" << [&] {
            std::string all;
            for (const std::string& l : lines) all += "\n[" + l + "]";
            return all;
        }();

    // Sideways: the deep path from a later cell on; an offset past a short path is lowered
    // to its last cell, as in the DOS view.
    for (uint16_t k = 0; k < dup_entry_count; ++k) {
        uint16_t offset = 0;
        const std::string plain = cells_text(host_view_cells(k, &offset));
        if (plain.find("D:/Deep/") != std::string::npos) {
            offset = 5;
            EXPECT_EQ(cells_text(host_view_cells(k, &offset)).substr(16, 12), "ep/Folder wi");
            EXPECT_EQ(offset, 5u);
        }
        if (plain.find("D:/Downloads/") != std::string::npos) {
            offset = 40;
            (void)host_view_cells(k, &offset);
            EXPECT_EQ(offset, 12u);
        }
    }
}

}  // namespace
