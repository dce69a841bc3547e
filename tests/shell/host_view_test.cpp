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
    const std::vector<TextCell> name = text_cells("abcdefghijklmnop", TextForm::unicode);
    std::vector<TextCell> cut = host_view_cut_middle(name, 12);
    ASSERT_EQ(cut.size(), 12u);
    EXPECT_EQ(cells_text(cut), "abcde~klmnop");
    EXPECT_EQ(cut[5].glyph, U'\u2026');
    EXPECT_EQ(host_view_cut_middle(name, 20), name);
    // Wide characters: a half next to the mark becomes a blank.
    std::vector<TextCell> wide = host_view_cut_middle(
        text_cells("\xe6\x97\xa5\xe6\x9c\xac\xe3\x81\xae\xe5\x86\x99\xe7\x9c\x9f.jpg",
                   TextForm::unicode),
        12);
    ASSERT_EQ(wide.size(), 12u);
    EXPECT_EQ(wide[4], (TextCell{' ', 0}));
    EXPECT_NE(wide[6].glyph, GLYPH_CONTINUATION);
}

// The 50 cells of name, mark and folder: the name whole while the folder can give way (cut
// from the left after its drive), the name cut only when the folder is down to its least;
// sideways, the whole text from the offset on, the offset lowered as in the DOS view.
TEST(HostViewLayout, TheNameTakesTheRoomTheFolderGivesWayFirst) {
    const std::string photo = "Holiday photo 2019.jpeg";
    const std::string very_long =
        "A very long name of a holiday photo taken in the summer of 2019.jpeg";
    const std::string deep = "C:/Downloads/Deep folder/jaxp/0/JTreport/";
    struct Case {
        std::string name;
        char mark;
        std::string path;
        uint16_t offset;
        std::string cells;  // trailing blanks left out
        uint16_t offset_after;
    };
    const Case cases[] = {
        {photo, ' ', "C:/Summer Trip/", 0, "Holiday photo 2019.jpeg   C:/Summer Trip/", 0},
        {photo, ' ', deep, 0, "Holiday photo 2019.jpeg   C:~lder/jaxp/0/JTreport/", 0},
        {very_long, '=', deep, 0, "A very long name ~mmer of 2019.jpeg = C:~JTreport/", 0},
        {very_long, ' ', "C:/a/", 0, "A very long name of ~e summer of 2019.jpeg   C:/a/", 0},
        {"report-of-a-long-dir.dat", '*', deep, 5,
         "t-of-a-long-dir.dat * C:/Downloads/Deep folder/ja~", 5},
        {"report-of-a-long-dir.dat", '*', deep, 200, "/", 67},
        {"a.txt", ' ', "C:/x/", 9, "a.txt   C:/x/", 9},
        {"a.txt", ' ', "C:/x/", 40, "a.txt   C:/x/", 12},
    };
    for (const Case& c : cases) {
        uint16_t offset = c.offset;
        const std::vector<TextCell> cells =
            host_view_name_and_path(text_cells(c.name, TextForm::unicode), c.mark,
                                    text_cells(c.path, TextForm::unicode), &offset);
        ASSERT_EQ(cells.size(), HOST_TEXT_CELLS);
        std::string text = cells_text(cells);
        text.erase(text.find_last_not_of(' ') + 1);
        EXPECT_EQ(text, c.cells) << c.name << " " << c.offset;
        EXPECT_EQ(offset, c.offset_after) << c.name << " " << c.offset;
    }
    // A wide character where the folder is cut shows whole or as a blank, never half.
    for (const char* end : {"/abcde/", "/abcdef/"}) {
        uint16_t offset = 0;
        const std::vector<TextCell> cut = host_view_name_and_path(
            text_cells(very_long, TextForm::unicode), ' ',
            text_cells(std::string("C:/x/\xe6\x97\xa5\xe6\x9c\xac\xe5\x86\x99") + end,
                       TextForm::unicode),
            &offset);
        EXPECT_EQ(cells_text(cut).substr(38, 3), "C:~");
        if (std::string(end).size() == 7) {
            EXPECT_EQ(cut[41].glyph, U'\u5199');
            EXPECT_EQ(cut[42].glyph, GLYPH_CONTINUATION);
        } else {
            EXPECT_EQ(cut[41], (TextCell{' ', 0}));
            EXPECT_EQ(cut[42].byte, '/');
        }
    }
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
    for (DupIndex k = 0; k < dup_entry_count; ++k) {
        uint16_t offset = 0;
        lines.insert(cells_text(host_view_cells(k, &offset)));
    }
    auto line = [](const std::string& text) {
        return text + std::string(51 - text.size(), ' ') + "          4";
    };
    const std::set<std::string> expected = {
        line(" Holiday photo.jpeg   D:/Documents/"),
        line(" Holiday photo.jpeg * D:/old.zip/2019/"),
        line(" Holiday photo.jpeg   D:~ong name/another long one/"),
    };
    std::set<std::string> found;
    for (const std::string& l : lines) {
        if (l.find(" bad\\xFF.txt   D:/Do") == 0) found.insert("bad");
        if (l.size() > 62 && expected.count(l.substr(0, 62)) == 1) found.insert(l.substr(0, 62));
    }
    EXPECT_EQ(found.size(), expected.size() + 1) << [&] {
        std::string all;
        for (const std::string& l : lines) all += "\n[" + l + "]";
        return all;
    }();

    // Sideways: the deep line from a later cell on; an offset past a short line is lowered
    // to its last cell, as in the DOS view.
    for (DupIndex k = 0; k < dup_entry_count; ++k) {
        uint16_t offset = 0;
        const std::string plain = cells_text(host_view_cells(k, &offset));
        if (plain.find("long one/") != std::string::npos) {
            offset = 5;
            EXPECT_EQ(cells_text(host_view_cells(k, &offset)).substr(1, 50),
                      "ay photo.jpeg   D:/Deep/Folder with a long name/a~");
            EXPECT_EQ(offset, 5u);
        }
        if (plain.find("D:/Downloads/") != std::string::npos) {
            offset = 40;
            (void)host_view_cells(k, &offset);
            EXPECT_EQ(offset, 26u);
        }
    }
}

}  // namespace
