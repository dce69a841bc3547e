// view_file: results, the screen it shows and gives back, tabs and the high bit, the column
// limits, Home, End and its bookmark, the help box and refused keys.
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "viewer_fixture.h"
#include "winlib/cp437.h"

namespace {

std::string numbered_lines(int count, bool final_end) {
    std::string f;
    for (int i = 1; i <= count; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "LINE %06d", i);
        f += line;
        if (i < count || final_end) f += "\n";
    }
    return f;
}

std::string line_text(int i) {
    char line[32];
    std::snprintf(line, sizeof line, "LINE %06d", i);
    return line;
}

TEST_F(ViewerTest, ResultsOfFilesThatCannotBeShown) {
    EXPECT_EQ(view_file("C:\\MISSING.TXT"), VIEW_CANT_OPEN);
    EXPECT_EQ(view_file(put("EMPTY.TXT", "").c_str()), VIEW_EMPTY);
    viewer_fail_next_allocation();
    EXPECT_EQ(view_file(put("A.TXT", "a").c_str()), VIEW_NO_MEMORY);
    EXPECT_FALSE(win_is_shown(viewer_windows().screen));
    // The failed allocation was for that view only.
    EXPECT_EQ(view(put("A.TXT", "a"), [] {}), VIEW_OK);
}

TEST_F(ViewerTest, ShowsTheFileFullScreenAndGivesTheScreenBack) {
    const TextScreen before = video_screen();
    const std::string path = put("README.TXT", "hello\r\nworld\r\n");
    const int tones = beep_count();
    EXPECT_EQ(
        view_steps(path, {[&] {
                              EXPECT_EQ(beep_count(), tones + 1);  // the view starts with a tone
                              EXPECT_EQ(field(0, 0, 51),
                                        "  Line : 1        Col : 1      File : C:\\README.TXT");
                              EXPECT_EQ(text(1), "hello");
                              EXPECT_EQ(text(2), "world");
                              EXPECT_EQ(text(3), "");
                              EXPECT_EQ(video_screen().cell(0, 1) >> 8, 0x1E);
                              EXPECT_EQ(high_field(), "      ");
                              EXPECT_EQ(tab_field(), "NoTabs");
                              type(V_F1);
                          },
                          [] {
                              EXPECT_NE(cp437_to_utf8(row(3)).find(" Help "), std::string::npos);
                              EXPECT_NE(row(6).find("Exit Viewer"), std::string::npos);
                              type(V_ENTER);  // any key closes the help box
                          },
                          [] {
                              EXPECT_EQ(row(3).find(" Help "), std::string::npos);
                              EXPECT_EQ(text(2), "world");
                              type(V_ESC);
                          }}),
        VIEW_OK);
    EXPECT_EQ(std::vector<uint16_t>(video_screen().cells, video_screen().cells + 2000),
              std::vector<uint16_t>(before.cells, before.cells + 2000));
}

TEST_F(ViewerTest, LongPathShowsItsLast38Characters) {
    const std::string path = put("AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/FILE.TXT", "x");
    ASSERT_EQ(path.size(), 47u);
    const std::string path41 = put("AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDD/F.T", "x");
    ASSERT_EQ(path41.size(), 41u);
    view(path, [&] { EXPECT_EQ(field(38, 0, 41), "..." + path.substr(47 - 38)); });
    view(path41, [&] { EXPECT_EQ(field(38, 0, 41), path41); });
}

// Tab 8 or NoTabs and NoHigh or not are chosen from the first 1,000 bytes; T and W change
// them. Under NoHigh 0x89 is stripped to a tab before expansion.
TEST_F(ViewerTest, TabsAndTheHighBit) {
    struct Case {
        const char* name;
        std::string contents;
        std::string tabs, high;  // key line fields at the start
        std::string shown;       // first text row at the start
    };
    const std::string late = std::string(1000, 'x') + "\t\xE9";
    const std::vector<Case> cases = {
        {"tab", "a\tbc\td", "Tab 8 ", "      ", "a       bc      d"},
        {"late_tab_and_high", late, "NoTabs", "      ", std::string(80, 'x')},
        {"high", "caf\xE9", "NoTabs", "NoHigh", "cafi"},
        {"stripped_tab", "\tA\x89Z", "Tab 8 ", "NoHigh", "        A       Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view(put("T.TXT", c.contents), [&] {
            EXPECT_EQ(tab_field(), c.tabs);
            EXPECT_EQ(high_field(), c.high);
            EXPECT_EQ(text(1), c.shown);
        });
    }

    std::vector<std::string> tabs, shown;
    const std::string path = put("T.TXT", "a\tb\xE9");
    view_steps(path, {[] { type(V_T); },
                      [&] {
                          tabs.push_back(tab_field());
                          shown.push_back(text(1));
                          type(V_LOWER_T);
                      },
                      [&] {
                          tabs.push_back(tab_field());
                          shown.push_back(text(1));
                          type(V_T);
                      },
                      [&] {
                          tabs.push_back(tab_field());
                          shown.push_back(text(1));
                          type(V_W);
                      },
                      [&] {
                          EXPECT_EQ(high_field(), "      ");
                          EXPECT_EQ(text(1), "a       b\xE9");
                          type(V_LOWER_W);  // its ASCII byte is Ctrl+Home's scan code
                      },
                      [&] { EXPECT_EQ(high_field(), "NoHigh"); }});
    EXPECT_EQ(tabs, (std::vector<std::string>{"NoTabs", "Tab 4 ", "Tab 8 "}));
    EXPECT_EQ(shown, (std::vector<std::string>{"a\tbi", "a   bi", "a       bi"}));
}

// Right stops at Col 1968, Left at Col 1, Ctrl+Home goes to Col 1, Home keeps the column.
// None of the limits beeps; a key outside the table does.
TEST_F(ViewerTest, ColumnLimits) {
    // 250 tabs put "ABCDEF" at display column 2000.
    const std::string f = std::string(250, '\t') + "ABCDEF\nxyz";
    const std::string path = put("COLS.TXT", f);
    int tones = 0;
    view_steps(path, {[&] {
                          tones = beep_count();
                          type(V_LEFT);
                          type(V_CTRL_RIGHT, 50);  // 2,000 steps right
                      },
                      [&] {
                          EXPECT_EQ(column_shown(), 1968u);
                          EXPECT_EQ(text(1), std::string(33, ' ') + "ABCDEF");
                          EXPECT_EQ(text(2), "");
                          EXPECT_EQ(beep_count(), tones);
                          type(V_RIGHT);
                          type(V_DOWN);
                          type(V_HOME);
                      },
                      [&] {
                          EXPECT_EQ(column_shown(), 1968u);
                          EXPECT_EQ(line_number(), 1u);
                          type(V_CTRL_HOME);
                      },
                      [&] {
                          EXPECT_EQ(column_shown(), 1u);
                          EXPECT_EQ(text(2), "xyz");
                          EXPECT_EQ(beep_count(), tones);
                          type(V_X);
                      },
                      [&] { EXPECT_EQ(beep_count(), tones + 1); }});
}

TEST_F(ViewerTest, EndOnAShortAndOnALongFile) {
    // Fewer lines than rows: from the first line.
    view_steps(put("SHORT.TXT", numbered_lines(5, false)), {[] { type(V_END); },
                                                            [] {
                                                                EXPECT_EQ(line_number(), 1u);
                                                                EXPECT_EQ(text(1), line_text(1));
                                                                EXPECT_EQ(text(5), line_text(5));
                                                            }});
    // The last line on the bottom row; Down goes on until it is on the first row.
    view_steps(put("LONG.TXT", numbered_lines(100, false)), {[] { type(V_END); },
                                                             [] {
                                                                 EXPECT_EQ(line_number(), 78u);
                                                                 EXPECT_EQ(text(1), line_text(78));
                                                                 EXPECT_EQ(text(23),
                                                                           line_text(100));
                                                                 type(V_DOWN, 30);
                                                             },
                                                             [] {
                                                                 EXPECT_EQ(line_number(), 100u);
                                                                 EXPECT_EQ(text(1), line_text(100));
                                                                 EXPECT_EQ(text(2), "");
                                                             }});
}

// A line number of eight digits fills the Line field up to the blank before "Col"; the
// shorter number drawn after it leaves none of its digits behind.
TEST_F(ViewerTest, LongLineNumbersLeaveNoDigitsBehind) {
    const int count = 10000030;  // empty lines: End stops at line 10,000,009
    view_steps(put("EMPTY.TXT", std::string(size_t(count), '\n')),
               {[] { type(V_END); },
                [] {
                    EXPECT_EQ(field(0, 0, 26), "  Line : 10000009 Col : 1 ");
                    type(V_HOME);
                },
                [] { EXPECT_EQ(field(0, 0, 26), "  Line : 1        Col : 1 "); }});
}

// End through many buffers, Home, End again: the second End goes straight to the
// bookmark. The file grows between the two; a walk through the file would find the new
// lines, the bookmark does not.
TEST_F(ViewerTest, SecondEndJumpsToTheBookmark) {
    const int count = 60000;  // 660,000 bytes: many buffers, more than End reads at once
    const std::string path = put("BIG.TXT", numbered_lines(count, false));
    view_steps(path, {[] { type(V_END); },
                      [&] {
                          EXPECT_EQ(line_number(), unsigned(count - 22));
                          EXPECT_EQ(text(23), line_text(count));
                          std::ofstream(root + "/BIG.TXT", std::ios::app) << "\nMORE\nMORE\n";
                          type(V_HOME);
                      },
                      [] {
                          EXPECT_EQ(line_number(), 1u);
                          EXPECT_EQ(text(1), line_text(1));
                          type(V_END);
                      },
                      [&] {
                          EXPECT_EQ(line_number(), unsigned(count - 22));
                          EXPECT_EQ(text(23), line_text(count));
                          type(V_UP);
                      },
                      [&] {
                          EXPECT_EQ(line_number(), unsigned(count - 23));
                          EXPECT_EQ(text(1), line_text(count - 23));
                      }});
    // A new view walks the file again and finds the lines added.
    view_steps(path, {[] { type(V_END); }, [&] { EXPECT_EQ(text(23), ""); }});
}

// A read that fails sounds the tone and ends the file there: Down stops, nothing else
// is shown in its place.
TEST_F(ViewerTest, FailedReadEndsTheView) {
    const std::string path = put("BIG.TXT", numbered_lines(3000, false));  // 33,000 bytes
    int tones = 0;
    view_steps(path, {[&] {
                          tones = beep_count();
                          dos_inject_fault("read", EINVAL);
                          type(V_PGDN);  // the first buffer holds lines 1-1117
                          type(V_END);
                      },
                      [&] {
                          EXPECT_EQ(beep_count(), tones + 1);
                          EXPECT_EQ(text(1), "");
                          type(V_HOME);
                      },
                      [] {
                          EXPECT_EQ(text(1), line_text(1));
                          type(V_PGDN);
                      },
                      [] {
                          EXPECT_EQ(text(1), line_text(24));
                          type(V_END);  // the failed walk left no bookmark behind
                      },
                      [] {
                          EXPECT_EQ(line_number(), 3000u - 22u);
                          EXPECT_EQ(text(23), line_text(3000));
                      }});
}

}  // namespace
