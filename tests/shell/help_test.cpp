// Help: the context map, the two duplicate-window pages, the topics list, the full-text
// viewer, and the help texts themselves (every line fits its window, every key of the
// duplicate window is described).
#include "shell/help.h"

#include <cctype>
#include <cstring>
#include <set>
#include <string>

#include "dupes/scan_modes.h"
#include "screen_fixture.h"
#include "support/dialog_script.h"

namespace {

// Window positions on the screen.
constexpr int PAGE_X = 9, PAGE_Y = 6, PAGE_WIDTH = 61;
// The topics window's corner; topics_view reads its list one row down and one column in, from row
// 4 and column 3.
constexpr int TOPICS_X = 2, TOPICS_Y = 3;

// Gives each test a built screen with the help and beep state reset. If build() fails, the ASSERT
// in SetUp ends the setup and GoogleTest skips the test body, but TearDown still runs.
class HelpTest : public ScreenFixture {
   protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        help_reset();
        // The tests compare beep_count() with absolute figures, so the count has to start from
        // zero for each of them.
        sound_reset();
        ASSERT_TRUE(build());
    }
    void TearDown() override {
        help_reset();
        ScreenFixture::TearDown();
    }
};

// HELP_PAGES is one flat array with HELP_PAGE_LINES entries per page. The first entry of a page is
// its title, brackets included, and the text lines follow from index 1.
std::string page_title(int page) {
    return HELP_PAGES[page * HELP_PAGE_LINES];
}

// The title in the top border of the context-help window, as shown.
std::string shown_title() {
    std::string border = ScreenFixture::cells(PAGE_Y, PAGE_X, PAGE_WIDTH);
    size_t open = border.find("[ "), close = border.find(" ]");
    // With no title in the border the result is an empty string, so the caller's comparison fails
    // instead of substr throwing on npos.
    if (open == std::string::npos || close == std::string::npos) return "";
    // The +2 takes in the closing " ]". For "[ Delete File ]", close lies 13 past open, which
    // gives all 15 characters.
    return border.substr(open, close + 2 - open);
}

// Shows the page of a context and reports the title and first text line it shows.
struct Shown {
    std::string title;
    std::string line1;
    uint8_t title_attr;
};
// The step writes into the local by reference while the dialog is open; by the time run_dialog
// returns, the window is expected to be hidden and its cells could no longer be read.
Shown show_context(int context) {
    Shown shown{};
    run_dialog([&] { help_context(context); }, {[&] {
                   shown.title = shown_title();
                   // The title is centred with integer division, so an odd blank goes to its
                   // right. The 16 characters of "[ Snow Removal ]" give 9 + 45 / 2 = 31, the
                   // column of the opening bracket.
                   const int column = PAGE_X + (PAGE_WIDTH - int(shown.title.size())) / 2;
                   // Mind the argument order: attr() takes the column first and then the row,
                   // while cells() takes the row first.
                   shown.title_attr = ScreenFixture::attr(column, PAGE_Y);
                   shown.line1 = ScreenFixture::cells(PAGE_Y + 1, PAGE_X + 1, HELP_PAGE_WIDTH);
               }});
    return shown;
}

// Cells read from the screen are padded with blanks to the requested width. Only the trailing ones
// are dropped, so a wrong indentation still shows up in a comparison.
std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

TEST_F(HelpTest, ContextMapChoosesThePageOfEveryContext) {
    for (int c = 0; c < HELP_CONTEXT_COUNT; ++c) {
        // 0..17 their own page, 18..35 the first page, 36..44 pages 18..26.
        const int page = c <= 17 ? c : c <= 35 ? 0 : c - 18;
        const Shown shown = show_context(c);
        EXPECT_EQ(shown.title, page_title(page)) << "context " << c;
        EXPECT_EQ(shown.title_attr, 0x74) << "context " << c;
        // Only the screen side is trimmed, so the first text line of a page must not end in blanks
        // in HELP_PAGES.
        EXPECT_EQ(trimmed(shown.line1), HELP_PAGES[page * HELP_PAGE_LINES + 1]) << c;
        EXPECT_FALSE(win_is_shown(screen_windows().context_help)) << "Esc hides the page";
    }
    // Two fixed titles check the map without going through HELP_PAGES: context 20 falls in 18..35
    // and gives page 0, and context 44 gives page 44 - 18 = 26.
    EXPECT_EQ(show_context(20).title, "[ Dupe Window 1 ]");
    EXPECT_EQ(show_context(44).title, "[ Snow Removal ]");
    EXPECT_EQ(beep_count(), 0);
}

// Each step sees the effect of the keys pushed by the step before it, so a beep or a new title is
// checked one step after its key.
TEST_F(HelpTest, PgDnAndPgUpStepBetweenTheTwoDuplicateWindowPagesOnly) {
    std::string second, back;
    // No real count is -1, so a failure showing this value means the step that reads the count
    // never ran.
    int beeps_on_first = -1;
    run_dialog([] { help_context(0); },
               {
                   [] { push_key(KEY_PGUP); },  // nothing before the first page
                   [&] {
                       beeps_on_first = beep_count();
                       push_key(KEY_PGDN);
                   },
                   [&] {
                       second = shown_title();
                       push_key(KEY_PGDN);  // nothing after the second
                   },
                   [&] {
                       // One beep came from PgUp on the first page and one from PgDn on the
                       // second. The PgDn that did change the page added none.
                       EXPECT_EQ(beep_count(), 2);
                       push_key(KEY_PGUP);
                   },
                   [&] { back = shown_title(); },
               });
    EXPECT_EQ(beeps_on_first, 1);
    EXPECT_EQ(second, "[ Dupe Window 2 ]");
    EXPECT_EQ(back, "[ Dupe Window 1 ]");

    // Without this the two beeps of the first dialog would stay in the count, and the check below
    // would see 5 instead of 3.
    sound_reset();
    run_dialog([] { help_context(1); }, {[] { push_key(KEY_PGDN); },
                                         [] {
                                             EXPECT_EQ(shown_title(), "[ Choose Disks ]");
                                             push_key(KEY_PGUP);
                                         },
                                         [] { push_key('x'); }});
    // PgDn, PgUp and the unknown key 'x' beep once each: a page outside the duplicate-window pair
    // has no neighbour to step to.
    EXPECT_EQ(beep_count(), 3);
}

TEST_F(HelpTest, F1OnAPageOpensTheFullTextAndEscComesBackToThePage) {
    run_dialog([] { help_context(7); },
               {
                   [] { push_key(KEY_F1); },
                   [] {
                       EXPECT_TRUE(win_is_shown(screen_windows().full_help));
                       push_key(KEY_ESC);
                   },
                   [] {
                       // Esc must close the full text alone. Reading the title again shows that
                       // the page beneath is back on the screen and not just still marked as
                       // shown.
                       EXPECT_FALSE(win_is_shown(screen_windows().full_help));
                       EXPECT_EQ(shown_title(), "[ Delete File ]");
                   },
               });
    EXPECT_FALSE(win_is_shown(screen_windows().context_help));
}

// The topics shown in the list, and the row of the bar (0-based, -1 none).
struct TopicsView {
    std::vector<std::string> rows;
    int bar;
};
// Reads the list back from the screen, so the tests see what is drawn and not the list's own
// variables. The bar is recognised by its attribute in the first text column of a row.
TopicsView topics_view() {
    TopicsView v{{}, -1};
    for (int r = 0; r < HELP_TOPIC_ROWS; ++r) {
        v.rows.push_back(trimmed(ScreenFixture::cells(TOPICS_Y + 1 + r, TOPICS_X + 1, 30)));
        if (ScreenFixture::attr(TOPICS_X + 1, TOPICS_Y + 1 + r) == 0x6E) v.bar = r;
    }
    return v;
}

// The bar moves inside the window first, and the list scrolls only when the bar would leave it.
// The views are collected during the dialog and compared after it has closed.
TEST_F(HelpTest, TopicsScrollWithinTheirSevenRows) {
    std::vector<TopicsView> seen;
    run_dialog(help_topics, {
                                [&] {
                                    seen.push_back(topics_view());
                                    push_key(KEY_UP);  // first topic: nothing moves
                                },
                                [&] {
                                    seen.push_back(topics_view());
                                    for (int i = 0; i < 6; ++i) push_key(KEY_DOWN);
                                },
                                [&] {
                                    seen.push_back(topics_view());  // bar on the last row
                                    // Far more presses than there are topics left, so the surplus
                                    // ones also check that the list stops at its end.
                                    for (int i = 0; i < 30; ++i) push_key(KEY_DOWN);
                                },
                                [&] {
                                    seen.push_back(topics_view());  // scrolled to the end
                                    push_key(KEY_UP);
                                },
                                [&] { seen.push_back(topics_view()); },
                            });
    // Fatal on purpose: the checks below index seen[0] to seen[4], which would be out of range if
    // a step had not run.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].rows[0], "Dupe Window 1");
    EXPECT_EQ(seen[0].rows[6], "Begin Scan");
    EXPECT_EQ(seen[0].bar, 0);
    EXPECT_EQ(seen[1].rows, seen[0].rows);
    EXPECT_EQ(seen[1].bar, 0);
    EXPECT_EQ(seen[2].rows, seen[0].rows);
    EXPECT_EQ(seen[2].bar, 6);
    // Seven rows from topic 21, counted from 0, end with topic 27, so the last topic sits on the
    // bottom row and no empty rows follow it.
    EXPECT_EQ(seen[3].rows[0], "Dupe Window 2");  // first visible topic 21
    EXPECT_EQ(seen[3].rows[6], "Link, Clone, Trash");
    EXPECT_EQ(seen[3].bar, 6);
    EXPECT_EQ(seen[4].rows, seen[3].rows);
    // Going up from the end moves only the bar, from row 6 to row 5; the visible topics stay the
    // same.
    EXPECT_EQ(seen[4].bar, 5);
    EXPECT_FALSE(win_is_shown(screen_windows().topics));
}

TEST_F(HelpTest, EnterOnATopicShowsItsPageAndF1TheTopicsPage) {
    std::string sound, second, topics;
    run_dialog(help_topics,
               {
                   [] {
                       // Topics count from 0, so 18 presses from the first one reach topic 18.
                       for (int i = 0; i < 18; ++i) push_key(KEY_DOWN);
                       push_key(KEY_ENTER);
                   },
                   [&] {
                       sound = shown_title();
                       push_key(KEY_ESC);
                       // The list keeps its bar while a page is open, so three more presses lead
                       // from topic 18 to topic 21, the second duplicate-window page.
                       for (int i = 0; i < 3; ++i) push_key(KEY_DOWN);
                       push_key(KEY_ENTER);
                   },
                   [&] {
                       second = shown_title();
                       push_key(KEY_PGUP);  // opened as context 39: PgUp leads to page one
                   },
                   [&] {
                       EXPECT_EQ(shown_title(), "[ Dupe Window 1 ]");
                       push_key(KEY_ESC);
                       // F1 depends on where it is pressed: here in the list it opens the page
                       // about choosing a topic, while on a page it opens the full text.
                       push_key(KEY_F1);
                   },
                   [&] {
                       topics = shown_title();
                       push_key(KEY_ESC);
                   },
                   [] {
                       EXPECT_TRUE(win_is_shown(screen_windows().topics));
                       EXPECT_FALSE(win_is_shown(screen_windows().context_help));
                   },
               });
    EXPECT_EQ(sound, "[ Turn Sound On/Off ]");
    EXPECT_EQ(second, "[ Dupe Window 2 ]");
    EXPECT_EQ(topics, "[ Choose Help Topic ]");
    EXPECT_EQ(beep_count(), 0);
}

// The full-text line shown on window row `row` (1..23).
std::string full_row(int row) {
    return trimmed(ScreenFixture::cells(row, 1, HELP_TEXT_WIDTH));
}

TEST_F(HelpTest, FullTextPagesScrollsAndReopensWhereItWasLeft) {
    const int count = help_text_line_count();
    // The script pages down twice from the start, to top 46. With more than 69 lines the last top
    // is above 46, so neither step is cut short by the end of the text.
    ASSERT_GT(count, 3 * HELP_TEXT_ROWS);
    // The highest top line, which puts the last line of the text on the bottom row; End must land
    // here and Down or PgDn must not pass it.
    const int last_top = count - HELP_TEXT_ROWS;
    run_dialog(help_full_view, {
                                   [] {
                                       EXPECT_EQ(full_row(1), trimmed(HELP_TEXT[0]));
                                       EXPECT_EQ(ScreenFixture::attr(1, 1), 0x70);
                                       push_key(KEY_UP);  // at the top: nothing
                                       push_key(KEY_PGDN);
                                   },
                                   [] {
                                       EXPECT_EQ(help_full_top(), HELP_TEXT_ROWS);
                                       EXPECT_EQ(full_row(1), trimmed(HELP_TEXT[23]));
                                       EXPECT_EQ(full_row(23), trimmed(HELP_TEXT[45]));
                                       push_key(KEY_DOWN);
                                   },
                                   [] {
                                       EXPECT_EQ(full_row(1), trimmed(HELP_TEXT[24]));
                                       EXPECT_EQ(full_row(23), trimmed(HELP_TEXT[46]));
                                       // Two single steps take the top from 24 to 22, past the
                                       // page boundary at 23, so line scrolling is shown not to
                                       // snap to whole pages.
                                       push_key(KEY_UP);
                                       push_key(KEY_UP);
                                   },
                                   [] {
                                       EXPECT_EQ(full_row(1), trimmed(HELP_TEXT[22]));
                                       EXPECT_EQ(full_row(23), trimmed(HELP_TEXT[44]));
                                       push_key(KEY_END);
                                   },
                                   [&] {
                                       EXPECT_EQ(help_full_top(), last_top);
                                       EXPECT_EQ(full_row(23), trimmed(HELP_TEXT[count - 1]));
                                       push_key(KEY_DOWN);  // the end: nothing
                                       push_key(KEY_PGDN);
                                       push_key('q');  // ignored, no beep
                                   },
                                   [&] {
                                       EXPECT_EQ(help_full_top(), last_top);
                                       EXPECT_EQ(full_row(23), trimmed(HELP_TEXT[count - 1]));
                                       push_key(KEY_HOME);
                                   },
                                   [] {
                                       EXPECT_EQ(help_full_top(), 0);
                                       // These keys take the top from 0 to 23, 46, 23 and then 24,
                                       // a place that is neither an end nor a page boundary.
                                       push_key(KEY_PGDN);
                                       push_key(KEY_PGDN);
                                       push_key(KEY_PGUP);
                                       push_key(KEY_DOWN);
                                       push_key(KEY_ESC);
                                   },
                               });
    EXPECT_FALSE(win_is_shown(screen_windows().full_help));
    EXPECT_EQ(beep_count(), 0);

    run_dialog(help_full_view, {[] {
                   EXPECT_EQ(help_full_top(), HELP_TEXT_ROWS + 1);
                   EXPECT_EQ(full_row(1), trimmed(HELP_TEXT[HELP_TEXT_ROWS + 1]));
               }});
}

TEST(HelpTexts, EveryLineFitsItsWindow) {
    std::set<std::string> titles;
    for (int p = 0; p < HELP_PAGE_COUNT; ++p) {
        const std::string title = page_title(p);
        EXPECT_EQ(title.substr(0, 2), "[ ") << p;
        EXPECT_EQ(title.substr(title.size() - 2), " ]") << p;
        // The brackets and their blanks take 4 characters, so a title of 32 leaves a topic name of
        // 28, within the 30 columns the list shows.
        EXPECT_LE(title.size(), 32u) << "topics show 30 characters of " << title;
        // Other tests tell pages apart by title alone, so two pages with the same title would let
        // a wrong page pass.
        EXPECT_TRUE(titles.insert(title).second) << title;
        for (int l = 1; l < HELP_PAGE_LINES; ++l) {
            const char* line = HELP_PAGES[p * HELP_PAGE_LINES + l];
            // Every page must fill all its entries, with empty strings for blank lines. The check
            // is fatal because strlen on a null pointer is undefined.
            ASSERT_NE(line, nullptr) << title << " line " << l;
            EXPECT_LE(std::strlen(line), size_t(HELP_PAGE_WIDTH)) << title << ": " << line;
        }
    }
    const int count = help_text_line_count();
    for (int i = 0; i < count; ++i) {
        EXPECT_LE(std::strlen(HELP_TEXT[i]), size_t(HELP_TEXT_WIDTH)) << HELP_TEXT[i];
        // strlen counts a tab as one character, so the width check above would say nothing about
        // the columns it takes if expanded.
        EXPECT_EQ(std::strchr(HELP_TEXT[i], '\t'), nullptr) << HELP_TEXT[i];
    }
}

// The line of the full text that holds a heading, or -1.
int heading_line(const std::string& name) {
    // HELP_TEXT ends with a null pointer, which stops the search without the line count.
    for (int i = 0; HELP_TEXT[i] != nullptr; ++i) {
        std::string line = trimmed(HELP_TEXT[i]);
        size_t at = line.find(name);
        if (at == std::string::npos) continue;
        size_t lead = line.find_first_not_of(' ');
        std::string body = line.substr(lead);
        // The name may also occur in running text, so a line counts as a heading only if it is the
        // bare name or the name set between dashes that also begin and end the line.
        bool dashed = body == name || (body.find("-- " + name + " --") != std::string::npos &&
                                       body.front() == '-' && body.back() == '-');
        if (!dashed) continue;
        // Centred in the 77 columns.
        const int left = int(lead), right = HELP_TEXT_WIDTH - int(line.size());
        // An odd number of spare columns cannot be split evenly: 18 characters in 77 leave 29 and
        // 30. A heading off centre fails the running test, but its line is still returned.
        EXPECT_LE(std::abs(left - right), 1) << line;
        return i;
    }
    return -1;
}

TEST(HelpTexts, FullTextHasItsSectionsInOrder) {
    const char* const SECTIONS[] = {
        "INTRODUCTION",          "ZEP ENVIRONMENT VARIABLES", "ZEP COMMAND-LINE OPTIONS",
        "ZEP ON-LINE FUNCTIONS", "THE INTERACTIVE INTERFACE", "THE STATUS WINDOWS",
    };
    EXPECT_EQ(heading_line("INTRODUCTION"), 0);
    int previous = -1;
    for (const char* name : SECTIONS) {
        const int at = heading_line(name);
        // A missing heading gives -1, which is never greater than previous, so this one check
        // catches both a missing section and one out of order.
        EXPECT_GT(at, previous) << name;
        previous = at;
    }
}

// The key names at the start of the lines of the on-line functions section: the text
// from column 2 up to two blanks, split at ", " and " .. ".
std::set<std::string> described_keys() {
    std::set<std::string> keys;
    // If the closing heading is missing, end is -1, the loop does not run and the empty set makes
    // the calling test fail.
    const int first = heading_line("ZEP ON-LINE FUNCTIONS");
    const int end = heading_line("THE INTERACTIVE INTERFACE");
    for (int i = first + 1; i < end; ++i) {
        const std::string line = HELP_TEXT[i];
        // A key line has exactly two leading blanks. Deeper indented lines continue a description,
        // and lines starting further left are no key entries.
        if (line.size() < 3 || line.compare(0, 2, "  ") != 0 || line[2] == ' ') continue;
        std::string column = line.substr(2, line.find("  ", 2) - 2);
        for (size_t start = 0; start <= column.size();) {
            size_t comma = column.find(", ", start), dots = column.find(" .. ", start);
            // The nearer separator ends the name. "PgUp, PgDn" stops at 4 and stores "PgUp", then
            // starts again at 6; with no separator left, stop is npos and substr takes the rest.
            size_t stop = std::min(comma, dots);
            keys.insert(column.substr(start, stop - start));
            if (stop == std::string::npos) break;
            start = stop + (stop == comma ? 2 : 4);
        }
    }
    return keys;
}

TEST(HelpTexts, EveryKeyOfTheDuplicateWindowIsDescribed) {
    // The key table of the duplicate window, by the names the help uses.
    const char* const KEYS[] = {
        "Esc",  "Alt-H", "Alt-S",  "Alt-R",    "Alt-A", "Alt-E", "F1",   "Shift-F1", "F2",
        "F3",   "F4",    "F5",     "Shift-F5", "F6",    "F7",    "F8",   "F9",       "F10",
        "T",    "G",     "U",      "F",        "R",     "S",     "A",    "C",        "N",
        "W",    "L",     "Alt-X",  "Up",       "Down",  "PgUp",  "PgDn", "Home",     "End",
        "Left", "Right", "Ctrl-C", "Ctrl-Z",   "Enter", "H",     "K",    "B",        "O",
    };
    const std::set<std::string> described = described_keys();
    for (const char* key : KEYS) EXPECT_EQ(described.count(key), 1u) << key;
    // With every key above found, equal sizes mean the help describes no further key. This holds
    // only while KEYS has no duplicates, since the set drops them.
    EXPECT_EQ(described.size(), std::size(KEYS)) << "a described key the window does not have";
}

std::string lower(std::string s) {
    // The cast matters because std::tolower is undefined for negative values, which a plain char
    // can hold.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The full text is prose, not made from the table of scan modes, so it must be kept in
// step with it: the number of modes in words, each mode before the letters modes by its
// /m= word and its status name, and the letters modes as a range from the first to the
// last.
TEST(HelpTexts, EveryScanModeOfTheTableIsNamed) {
    const char* const COUNT_WORDS[] = {"none",    "one",     "two",       "three",    "four",
                                       "five",    "six",     "seven",     "eight",    "nine",
                                       "ten",     "eleven",  "twelve",    "thirteen", "fourteen",
                                       "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
    std::string intro, option, status;
    for (int i = 0; HELP_TEXT[i] != nullptr; ++i) {
        const std::string line = HELP_TEXT[i];
        // Each of the three facts must stand on a single line of the text, and if several lines
        // match, the last one is used. Rewrapping the prose can therefore fail this test.
        if (line.find(" scan modes:") != std::string::npos) intro = line;
        if (line.find("/m=mode ") != std::string::npos) option = line;
        if (line.rfind("  Mode ", 0) == 0) status = line;
    }
    // Keeps the index into COUNT_WORDS in range; a table of 20 modes or more needs more words
    // there first.
    ASSERT_LT(size_t(SCAN_MODE_COUNT), std::size(COUNT_WORDS));
    // The leading blank makes the number a whole word, so "one" is not found at the end of
    // "twenty-one".
    EXPECT_NE(intro.find(std::string(" ") + COUNT_WORDS[SCAN_MODE_COUNT] + " scan modes:"),
              std::string::npos)
        << intro;
    // Accepts a word only after a blank and before a comma or " or", the forms it takes in a list,
    // so part of a longer word does not count.
    const auto named = [](const std::string& line, const std::string& word) {
        return line.find(" " + word + ",") != std::string::npos ||
               line.find(" " + word + " or") != std::string::npos;
    };
    // Modes from SCAN_FIRST_N on are not looked up one by one; the range checks below cover them
    // by their two ends.
    for (ScanMode k = 0; k < SCAN_FIRST_N; ++k) {
        EXPECT_TRUE(named(option, lower(SCAN_MODES[k].option_word))) << option;
        EXPECT_TRUE(named(status, SCAN_MODES[k].status_name)) << status;
    }
    const ScanModeRow& first = SCAN_MODES[SCAN_FIRST_N];
    const ScanModeRow& last = SCAN_MODES[SCAN_MODE_COUNT - 1];
    // The blank after the last word keeps it from matching the start of a longer one. Option words
    // are compared in lower case, status names exactly as the table has them.
    EXPECT_NE(option.find(lower(first.option_word) + " to " + lower(last.option_word) + " "),
              std::string::npos)
        << option;
    EXPECT_NE(status.find(std::string(first.status_name) + " .. " + last.status_name),
              std::string::npos)
        << status;
}

}  // namespace
