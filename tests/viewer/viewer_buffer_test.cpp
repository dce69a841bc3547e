// How the viewer divides a file into lines, seen on the screen: line ends, cuts of long
// lines on file offsets, and scrolling through files of many buffers line by line.
#include <cstdio>
#include <string>
#include <vector>

#include "viewer_fixture.h"

namespace {

// Random letters: every stretch of the text is told apart from every other.
std::string letters(size_t n, uint32_t seed) {
    std::string s(n, ' ');
    for (auto& c : s) {
        seed = seed * 1103515245u + 12345u;
        c = char('a' + (seed >> 16) % 26);
    }
    return s;
}

class ViewerLines : public ViewerTest {
   protected:
    // Presses Down until the Line field stops; returns the top row of every position.
    std::vector<std::string> tops_going_down(const std::string& path) {
        std::vector<std::string> tops;
        unsigned long last = 0;
        view(path, [&] {
            const unsigned long n = line_number();
            if (n == last) return;
            EXPECT_EQ(n, last + 1);
            last = n;
            tops.push_back(text(1));
            type(V_DOWN);
        });
        return tops;
    }

    // End, then walks down to the last line and back to the first, by single lines, by pages and by
    // animated pages; at every stop the 23 rows and the Line field must show the model's
    // lines from the expected one. Going down line by line sees every line once.
    void walk_all(const std::string& path, const std::vector<std::string>& lines) {
        // End puts the last line on the bottom row.
        const size_t bottom_top = lines.size() < 23 ? 0 : lines.size() - 23;
        view_steps(path, {[] { type(V_END); },
                          [&] {
                              std::string why;
                              EXPECT_EQ(line_number(), bottom_top + 1);
                              EXPECT_TRUE(rows_show(lines, bottom_top, &why)) << why;
                          }});
        struct Walk {
            const char* name;
            uint16_t down, up;
            size_t step;  // lines per key
        };
        for (const Walk& w : {Walk{"line", V_DOWN, V_UP, 1}, Walk{"page", V_PGDN, V_PGUP, 23},
                              Walk{"animated", V_CTRL_PGDN, V_CTRL_PGUP, 22}}) {
            SCOPED_TRACE(w.name);
            size_t top = 0;
            bool going_down = true, failed = false;
            std::vector<int> seen(lines.size(), 0);
            view(path, [&] {
                if (failed) return;
                std::string why;
                if (line_number() != top + 1 || !rows_show(lines, top, &why)) {
                    ADD_FAILURE() << "at line " << top + 1 << " shown " << line_number() << " "
                                  << why;
                    failed = true;
                    return;
                }
                if (going_down) ++seen[top];
                const size_t last = lines.size() - 1;
                if (going_down && top == last) going_down = false;
                if (!going_down && top == 0) return;  // back at the start: Esc
                if (going_down) {
                    top = std::min(last, top + w.step);
                    type(w.down);
                } else {
                    top = top < w.step ? 0 : top - w.step;
                    type(w.up);
                }
            });
            EXPECT_FALSE(failed);
            if (w.step == 1) {
                EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), long(lines.size()));
            }
        }
    }
};

TEST_F(ViewerLines, LineEndsAndLinesWithoutThem) {
    const std::string a600 = letters(600, 1);
    struct Case {
        const char* name;
        std::string contents;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"crlf", "one\r\ntwo", {"one", "two"}},
        {"lfcr", "one\n\rtwo", {"one", "", "two"}},
        {"lonecr", "one\rtwo\r", {"one", "two", ""}},
        {"lf_at_end", "one\n", {"one", ""}},
        {"no_ends", a600, {a600.substr(0, 80), a600.substr(256, 80), a600.substr(512, 80)}},
        {"exactly_256", std::string(256, 'q') + "\nz", {std::string(80, 'q'), "z"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = put(std::string(c.name) + ".TXT", c.contents);
        EXPECT_EQ(tops_going_down(path), c.lines);
    }
}

// A 600-byte line from file offset 100 shows as pieces of 156, 256 and 188 bytes: the cuts
// lie at file offsets 256 and 512.
TEST_F(ViewerLines, LongLineIsCutOnFileOffsetsOf256) {
    const std::string head = letters(99, 2) + "\n";
    const std::string line = letters(600, 3);
    const std::string f = head + line + "\nend";
    const std::string path = put("LONG.TXT", f);
    view_steps(path, {
                         [&] {
                             EXPECT_EQ(row(2), f.substr(100, 80));
                             EXPECT_EQ(row(3), f.substr(256, 80));
                             EXPECT_EQ(row(4), f.substr(512, 80));
                             EXPECT_EQ(text(5), "end");
                             type(V_CTRL_RIGHT, 3);  // column 120
                             type(V_RIGHT, 30);      // column 150
                         },
                         [&] {
                             // From column 150: the pieces end at 156, 256 and 188 bytes.
                             ASSERT_EQ(column_shown(), 151u);
                             EXPECT_EQ(text(2), f.substr(250, 6));
                             EXPECT_EQ(text(3), f.substr(256 + 150, 80));
                             EXPECT_EQ(text(4), f.substr(512 + 150, 38));
                         },
                     });
}

// A file of many buffers, with windows of thousands of line ends, long lines cut into
// pieces and every kind of line end: going down line by line, page by page and animated,
// and back up, every line is shown once, in order, with its number.
TEST_F(ViewerLines, EveryLineOnceThroughManyBuffersDownAndUp) {
    std::string f;
    int n = 0;
    auto numbered = [&](const std::string& body, const char* end) {
        char tag[16];
        std::snprintf(tag, sizeof tag, "%06d:", n++);
        f += tag + body + end;
    };
    for (int i = 0; i < 4000; ++i) numbered("", "\n");  // 8 bytes a line
    for (int i = 0; i < 300; ++i) {
        const char* ends[] = {"\r\n", "\n", "\r", "\n\r"};
        numbered(letters(size_t((i * 37) % 700), uint32_t(i)), ends[i % 4]);
    }
    for (int i = 0; i < 3000; ++i) f += (i % 2) ? "\n" : "\r\n";  // empty lines
    numbered(letters(20000, 99), "\n");                           // 79 pieces
    for (int i = 0; i < 2000; ++i) numbered("", "\r\n");
    ASSERT_GT(f.size(), size_t(8 * 12288));
    const std::vector<std::string> lines = lines_of(f);
    const std::string path = put("MANY.TXT", f);

    walk_all(path, lines);
}

// Line ends and cuts where a buffer ends: a CR LF split by the buffer's end at 12,288 (and
// by the windows after it), and a 256-byte line whose LF is the first byte after it.
TEST_F(ViewerLines, LineEndsOnTheBufferEdge) {
    struct Case {
        const char* name;
        std::string last_line, end;
        size_t end_offset;  // file offset of the line end
    };
    for (const Case& c : {Case{"crlf", std::string(255, 'b'), "\r\n", 12287},
                          Case{"cr", std::string(255, 'b'), "\r", 12287},
                          Case{"line_of_256", std::string(256, 'c'), "\n", 12288}}) {
        SCOPED_TRACE(c.name);
        std::string f;
        for (int i = 0; i < 47; ++i) f += letters(255, uint32_t(i)) + "\n";
        f += c.last_line;
        ASSERT_EQ(f.size(), c.end_offset);
        f += c.end;
        for (int i = 0; i < 200; ++i)
            f += letters(size_t(50) + size_t(i), uint32_t(1000 + i)) + "\r\n";
        walk_all(put("EDGE.TXT", f), lines_of(f));
    }
}

// 20,000 empty lines: thousands of line ends in every buffer window.
TEST_F(ViewerLines, TwentyThousandEmptyLines) {
    for (const char* end : {"\n", "\r\n"}) {
        SCOPED_TRACE(end[0] == '\r' ? "crlf" : "lf");
        std::string f;
        for (int i = 0; i < 20000; ++i) f += end;
        const std::string path = put("EMPTY.TXT", f);
        unsigned long at_end = 0, downs = 0, ups = 0;
        bool at_bottom = false;
        view_steps(path, {
                             [] { type(V_END); },
                             [&] {
                                 at_end = line_number();
                                 type(V_HOME);
                             },
                             [] { type(V_PGDN); },
                             [] {
                                 EXPECT_EQ(line_number(), 24u);
                                 type(V_HOME);
                             },
                         });
        EXPECT_EQ(at_end, 20001u - 22u);  // the empty last line on the bottom row
        // Line by line to the last line and back.
        view(path, [&] {
            if (!at_bottom) {
                if (line_number() == 20001u) {
                    at_bottom = true;
                } else {
                    ++downs;
                    type(V_DOWN);
                    return;
                }
            }
            if (line_number() == 1u) return;
            ++ups;
            type(V_UP);
        });
        EXPECT_EQ(downs, 20000u);
        EXPECT_EQ(ups, 20000u);
    }
}

}  // namespace
