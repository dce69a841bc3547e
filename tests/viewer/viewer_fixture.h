// The file viewer on real files: a temporary folder as drive C:, the viewer's windows on
// the headless screen, and keys typed as BIOS words whenever the viewer waits for one.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "support/engine_fixture.h"
#include "viewer/viewer.h"
#include "winlib/keyboard.h"
#include "winlib/screen_backend.h"
#include "winlib/sound.h"
#include "winlib/video.h"
#include "winlib/window.h"

// BIOS words (scan code high, ASCII low) of the viewer's keys.
inline constexpr uint16_t V_ESC = 0x011B, V_F1 = 0x3B00, V_HOME = 0x4700, V_END = 0x4F00,
                          V_UP = 0x4800, V_DOWN = 0x5000, V_PGUP = 0x4900, V_PGDN = 0x5100,
                          V_LEFT = 0x4B00, V_RIGHT = 0x4D00, V_CTRL_HOME = 0x7700,
                          V_CTRL_LEFT = 0x7300, V_CTRL_RIGHT = 0x7400, V_CTRL_PGUP = 0x8400,
                          V_CTRL_PGDN = 0x7600, V_T = 0x1454, V_LOWER_T = 0x1474, V_W = 0x1157,
                          V_LOWER_W = 0x1177, V_X = 0x2D78, V_ENTER = 0x1C0D;

inline std::function<void()>& viewer_key_source() {
    static std::function<void()> source;
    return source;
}

class ViewerTest : public ::testing::Test {
   protected:
    std::string root;

    void SetUp() override {
        engine_reset_modules();
        char tmpl[] = "/tmp/zepview.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        const auto previous = std::filesystem::current_path();
        std::filesystem::current_path(root);
        std::string error;
        const int rc = dos_init(("C=" + root).c_str(), &error);
        std::filesystem::current_path(previous);
        ASSERT_EQ(rc, 0) << error;
        ASSERT_EQ(viewer_init(), 0);
    }
    void TearDown() override {
        engine_reset_modules();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    // Writes a file under the drive's root; returns its DOS path.
    std::string put(const std::string& relative, const std::string& contents) {
        const std::filesystem::path p = root + "/" + relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(contents.data(), std::streamsize(contents.size()));
        std::string dos = "C:\\" + relative;
        for (char& c : dos) {
            if (c == '/') c = '\\';
        }
        return dos;
    }

    // Runs view_file; on_key types the next keys whenever the viewer waits for one. When it
    // types none, the viewer gets Esc.
    static int16_t view(const std::string& path, std::function<void()> on_key) {
        viewer_key_source() = std::move(on_key);
        screen_set_no_key_handler([] { viewer_key_source()(); });
        const int16_t result = view_file(path.c_str());
        screen_set_no_key_handler(nullptr);
        return result;
    }
    // The steps run one per key wait, in order; then Esc.
    static int16_t view_steps(const std::string& path, std::vector<std::function<void()>> steps) {
        size_t next = 0;
        return view(path, [&] {
            if (next < steps.size()) steps[next++]();
        });
    }

    static void type(uint16_t word, int times = 1) {
        for (int i = 0; i < times; ++i) keyboard_type(word, 0);
    }

    // Character bytes of a screen row as they are in the cells.
    static std::string row(int r) {
        std::string out;
        for (int c = 0; c < SCREEN_COLUMNS; ++c) out += char(video_screen().cell(c, r) & 0xFF);
        return out;
    }
    // Text row 1..23 without its trailing blanks.
    static std::string text(int r) {
        std::string s = row(r);
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    }
    static std::string field(int column, int r, int width) { return row(r).substr(column, width); }
    static unsigned long line_number() { return std::stoul(field(9, 0, 8)); }
    static unsigned column_shown() { return unsigned(std::stoul(field(24, 0, 5))); }
    static std::string high_field() { return field(1, 24, 6); }
    static std::string tab_field() { return field(8, 24, 6); }

    // How the file divides into lines: CR, LF or CR LF end a line; a line grows to at most
    // 256 bytes and is cut at the file offset that is the last multiple of 256 before its
    // 257th byte; the rest after the last line end is the last line.
    static std::vector<std::string> lines_of(const std::string& f) {
        std::vector<std::string> out;
        size_t s = 0;
        for (size_t i = 0; i < f.size(); ++i) {
            const char c = f[i];
            if (c == '\r' || c == '\n') {
                out.push_back(f.substr(s, i - s));
                if (c == '\r' && i + 1 < f.size() && f[i + 1] == '\n') ++i;
                s = i + 1;
                continue;
            }
            if (i - s == 256) {
                const size_t cut = i / 256 * 256;
                out.push_back(f.substr(s, cut - s));
                s = cut;
            }
        }
        out.push_back(f.substr(s));
        return out;
    }
    // A line as the 80 cells of a text row show it from column 0 (no tabs, no high bytes).
    static std::string as_row(const std::string& line) {
        std::string s = line.substr(0, SCREEN_COLUMNS);
        s.resize(SCREEN_COLUMNS, ' ');
        return s;
    }
    // True when the 23 text rows show the lines from index top (blank past the end).
    static bool rows_show(const std::vector<std::string>& lines, size_t top, std::string* why) {
        for (int r = 0; r < 23; ++r) {
            const size_t k = top + size_t(r);
            const std::string want = k < lines.size() ? as_row(lines[k]) : std::string(80, ' ');
            if (row(r + 1) != want) {
                *why = "line " + std::to_string(k + 1) + " on row " + std::to_string(r + 1) +
                       ": [" + row(r + 1) + "] want [" + want + "]";
                return false;
            }
        }
        return true;
    }
};
