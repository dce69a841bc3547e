// A headless screen with every window of the interface built, for the shell tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/globals.h"
#include "dupes/duplist.h"
#include "scan/drives.h"
#include "scan/mask.h"
#include "scan/records.h"
#include "shell/messages.h"
#include "shell/screen.h"
#include "support/engine_fixture.h"
#include "winlib/keyboard.h"
#include "winlib/screen_backend.h"
#include "winlib/sound.h"
#include "winlib/video.h"
#include "winlib/window.h"

class ScreenFixture : public ::testing::Test {
   protected:
    // Every layer reset, top layer first, with the shell's reporter installed.
    void SetUp() override { engine_reset_modules(); }
    void TearDown() override { engine_reset_modules(); }

   public:
    // Builds the catalog (optionally on a monochrome display); true when it all opened.
    bool build(int16_t adapter_kind = 4) {
        video_set_adapter_kind(adapter_kind);
        return screen_build() == 0;
    }
    static std::string row(int r) { return video_screen().row_text(r); }
    // Characters [column, column + n) of a screen row.
    static std::string cells(int r, int column, int n) {
        std::string text = row(r);
        // row_text is UTF-8: walk code points to find the columns.
        size_t start = 0, pos = 0;
        int col = 0;
        while (pos < text.size() && col < column + n) {
            if (col == column) start = pos;
            unsigned char c = static_cast<unsigned char>(text[pos]);
            pos += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            ++col;
        }
        return text.substr(start, pos - start);
    }
    static uint8_t attr(int column, int r) { return uint8_t(video_screen().cell(column, r) >> 8); }
    static uint8_t chr(int column, int r) { return uint8_t(video_screen().cell(column, r)); }
};
