// The table of scan modes: its rows, the /m= values that pick them, the guard on scan_mode
// and the passes the rows name.
#include "dupes/scan_modes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "dupes_fixture.h"

namespace {

// The texts of the first-N-letters rows are written out in the table; they must be what
// the status window, the option, the list file and the JSON list have always said.
TEST(ScanModes, RowsAreNumberedInOrderAndTheirTextsAreDistinct) {
    std::set<std::string> status, chooser, word, sentence, json;
    for (ScanMode k = 0; k < SCAN_MODE_COUNT; ++k) {
        const ScanModeRow& row = SCAN_MODES[k];
        SCOPED_TRACE(row.status_name);
        EXPECT_EQ(row.mode, k);
        EXPECT_EQ(scan_mode_find(k), &row);
        EXPECT_NE(row.group, nullptr);
        EXPECT_LE(std::string(row.status_name).size(), 6u);    // the Mode field's cells
        EXPECT_LE(std::string(row.chooser_line).size(), 19u);  // the chooser's bar, less margins
        status.insert(row.status_name);
        chooser.insert(row.chooser_line);
        word.insert(row.option_word);
        sentence.insert(row.list_sentence);
        json.insert(row.json_word);
    }
    for (const auto* texts : {&status, &chooser, &word, &sentence, &json})
        EXPECT_EQ(texts->size(), size_t(SCAN_MODE_COUNT));

    EXPECT_STREQ(SCAN_MODES[SCAN_NAME].list_sentence,
                 "Duplicates found by comparison of file NAMES.");
    EXPECT_STREQ(SCAN_MODES[SCAN_LENGTH].list_sentence,
                 "Duplicates found by comparison of file LENGTHS.");
    EXPECT_STREQ(SCAN_MODES[SCAN_ALIAS].list_sentence,
                 "Duplicates found by comparison of contents using ALIAS mode.");
    for (int n = 1; n <= 11; ++n) {
        const ScanModeRow& row = SCAN_MODES[SCAN_FIRST_N + n - 1];
        char text[80];
        std::snprintf(text, sizeof text, "NAME%2d", n);
        EXPECT_STREQ(row.status_name, text);
        std::snprintf(text, sizeof text, "First %d Letter%s", n, n == 1 ? "" : "s");
        EXPECT_STREQ(row.chooser_line, text);
        EXPECT_EQ(row.option_word, "N" + std::to_string(n));
        std::snprintf(text, sizeof text,
                      "Duplicates found by comparison of first %d letter(s) in the NAME.", n);
        EXPECT_STREQ(row.list_sentence, text);
        EXPECT_EQ(row.json_word, "n" + std::to_string(n));
        EXPECT_EQ(row.name_letters, n);
        EXPECT_EQ(row.group, &group_by_name);
    }
    EXPECT_EQ(SCAN_MODES[SCAN_NAME].name_letters, 12);
    EXPECT_EQ(SCAN_MODES[SCAN_LENGTH].group, &group_by_length);
    EXPECT_EQ(SCAN_MODES[SCAN_ALIAS].group, &group_by_alias);
    // Only groups made by contents spare G and delete their own compare.
    for (const ScanModeRow& row : SCAN_MODES)
        EXPECT_EQ(row.groups_by_contents, row.mode == SCAN_ALIAS) << row.status_name;
}

TEST(ScanModes, OptionValuesPickTheirRowOrNone) {
    struct Case {
        const char* text;  // in capitals, as the command line hands it over
        int mode;          // -1: no mode
    };
    const Case cases[] = {
        {"NAME", SCAN_NAME},
        {"LENGTH", SCAN_LENGTH},
        {"ALIAS", SCAN_ALIAS},
        {"N1", SCAN_FIRST_N},
        {"N11", 13},
        {"N12", SCAN_NAME},
        {"N04", 6},
        {"N4X", 6},
        {"N65548", SCAN_NAME},  // 16-bit wrap
        {"N0", -1},
        {"N13", -1},
        {"N", -1},
        {"NX", -1},
        {"NAMES", -1},
        {"LEN", -1},
        {"", -1},
        {"name", -1},
        {"1", -1},
    };
    for (const Case& c : cases) {
        const ScanModeRow* row = scan_mode_from_option(c.text);
        EXPECT_EQ(row == nullptr ? -1 : row->mode, c.mode) << c.text;
    }
    for (const ScanModeRow& row : SCAN_MODES)
        EXPECT_EQ(scan_mode_from_option(row.option_word), &row) << row.option_word;
}

TEST(ScanModes, AModeOutsideTheTableIsRefused) {
    const ScanMode before = scan_mode;
    for (const ScanMode bad : {ScanMode(-1), SCAN_MODE_COUNT, ScanMode(0x7FFF)}) {
        ASSERT_TRUE(scan_mode_set(SCAN_LENGTH));
        EXPECT_EQ(scan_mode_find(bad), nullptr) << bad;
        EXPECT_FALSE(scan_mode_set(bad)) << bad;
        EXPECT_EQ(scan_mode, SCAN_LENGTH) << bad;
        EXPECT_EQ(&scan_mode_current(), &SCAN_MODES[SCAN_LENGTH]);
    }
    for (const ScanModeRow& row : SCAN_MODES) {
        EXPECT_TRUE(scan_mode_set(row.mode));
        EXPECT_EQ(&scan_mode_current(), &row);
    }
    scan_mode = before;
}

// Each row's pass, run as the driver runs it, makes the groups its mode promises.
class ScanModePasses : public DupesTest {};

TEST_F(ScanModePasses, EveryRowGroupsByWhatItNames) {
    write_file('C', "A/README.TXT", "hello");
    write_file('C', "B/README.TXT", "other");  // same name and length, other bytes
    write_file('C', "B/READY.DOC", "hello");   // same bytes as A/README.TXT
    write_file('C', "C/ZEBRA.BIN", "a longer file");
    const std::string a = "C:\\A\\README.TXT", b = "C:\\B\\README.TXT", y = "C:\\B\\READY.DOC";
    struct Case {
        ScanMode mode;
        Groups groups;
    };
    const Case cases[] = {
        {SCAN_NAME, {{a, b}}},        {SCAN_LENGTH, {{a, b, y}}},
        {SCAN_ALIAS, {{a, y}}},       {SCAN_FIRST_N + 3, {{a, b, y}}},  // READ
        {SCAN_FIRST_N + 5, {{a, b}}},                                   // README / READY.
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SCAN_MODES[c.mode].status_name);
        scan();
        group(c.mode);
        EXPECT_EQ(normalised(duplist_paths(), true), normalised(c.groups, true));
    }
}

}  // namespace
