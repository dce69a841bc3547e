// Shared helpers of the duplicate-detection tests: an engine over fixture drives, the
// passes run as the main driver runs them, and Esc typed at a chosen poll.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "base/globals.h"
#include "dupes/duplist.h"
#include "dupes/grouping.h"
#include "dupes/scan_modes.h"
#include "dupes/sort.h"
#include "scan/records.h"
#include "support/engine_fixture.h"
#include "winlib/keyboard.h"
#include "winlib/video.h"

using Groups = std::vector<std::vector<std::string>>;

// Esc is typed (as a user would) at the n-th poll of the given phase (1 = first).
struct EscAt {
    DupesPhase phase = DupesPhase::MERGE;
    int countdown = 0;
};
inline EscAt esc_at;

inline void esc_hook(DupesPhase phase) {
    if (phase != esc_at.phase || esc_at.countdown <= 0) return;
    if (--esc_at.countdown == 0) keyboard_type(0x011B, 0);
}

class DupesTest : public EngineTest {
   protected:
    void TearDown() override {
        esc_at = EscAt{};
        EngineTest::TearDown();
    }

    // Scans drive C: (and D: when asked) into the file list.
    void scan(const char* drives = "C") {
        select_drives(drives);
        ASSERT_FALSE(scan_selected());
    }

    // The grouping of one scan mode as the main driver runs it: clear, pass, and on an
    // abort that the pass leaves set, clear the flag and the list.
    void group(ScanMode mode) {
        ASSERT_TRUE(scan_mode_set(mode));
        duplist_clear();
        scan_mode_current().group();
        if (abort_requested) {
            abort_requested = 0;
            duplist_clear();
        }
    }

    // Groups with their members sorted, and (sorted_groups) the groups sorted too: the
    // order inside a group, and of Alias groups of one length, depends on the runs.
    static Groups normalised(Groups g, bool sorted_groups) {
        for (auto& members : g) std::sort(members.begin(), members.end());
        if (sorted_groups) std::sort(g.begin(), g.end());
        return g;
    }

    // Characters of screen row `row` from column `column` (single-byte cells).
    static std::string screen_cells(int row, int column, int count) {
        std::string out;
        for (int c = column; c < column + count; c++) {
            out += char(video_screen().cells[row * 80 + c] & 0xFF);
        }
        return out;
    }

    void type_esc_at(DupesPhase phase, int nth) {
        esc_at = EscAt{phase, nth};
        dupes_set_poll_hook(esc_hook);
    }

    // A DOS path on drive C: of a fixture file written with write_file('C', relative).
    static std::string dos(const std::string& relative) {
        std::string p = "C:\\" + relative;
        std::replace(p.begin(), p.end(), '/', '\\');
        return p;
    }
};
