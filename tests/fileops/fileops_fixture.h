// Shared helpers of the file-operation tests: a fixture tree on drive C:, scanned and
// grouped by name, the list read back as paths, and the screen rows of the boxes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "dupes/duplist.h"
#include "scan/records.h"
#include "shell/dupwin.h"
#include "support/shell_script.h"
#include "winlib/keyboard.h"

inline constexpr int FIRST_LIST_ROW = 10;  // screen row of the duplicate window's line 1
inline constexpr int MSG_ROW = 12;         // text row of the message box
inline constexpr int STATUS_ROW = 19;      // text row of the status box

inline void push_keys(std::initializer_list<KeyCode> keys) {
    for (KeyCode k : keys) push_key(k);
}

inline bool row_shows(int row, const std::string& text) {
    return screen_text(0, row, 80).find(text) != std::string::npos;
}

class FileopsTest : public ShellTest {
   protected:
    // Writes the files ("DIR/NAME.EXT" -> contents) on C: and scans and groups them.
    void make_list(const std::vector<std::pair<std::string, std::string>>& files) {
        for (const auto& [path, contents] : files) write_file('C', path, contents);
        scan_and_group();
    }

    // "C:\A\X.TXT" for "A/X.TXT".
    static std::string dos(const std::string& relative) {
        std::string p = "C:\\" + relative;
        std::replace(p.begin(), p.end(), '/', '\\');
        return p;
    }

    // List index of a file ("A/X.TXT"); fails the test when it is not in the list.
    DupIndex entry_of(const std::string& relative) {
        const std::string wanted = dos(relative);
        for (DupIndex k = 0; k < dup_entry_count; ++k) {
            const VmHandle h = duplist_entry(k);
            if (h == 0) continue;
            FileRecord r = file_record_copy(h);
            if (wanted == record_full_path(&r)) return k;
        }
        ADD_FAILURE() << relative << " is not in the list";
        return 0;
    }

    // "A/X.TXT" for the file of a list entry.
    std::string relative_of(DupIndex entry) {
        FileRecord r = file_record_copy(duplist_entry(entry));
        std::string p = std::string(record_full_path(&r)).substr(3);
        std::replace(p.begin(), p.end(), '\\', '/');
        return p;
    }

    // Writes other bytes of the same length over a file on C: in place and sets its old
    // modification time back: only its change time tells.
    void rewrite_keeping_time(const std::string& relative) {
        namespace fs = std::filesystem;
        const fs::path p = host_path('C', relative);
        const auto written = fs::last_write_time(p);
        std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
        f << std::string(fs::file_size(p), 'w');
        f.close();
        fs::last_write_time(p, written);
    }

    bool tagged(const std::string& relative) {
        const VmHandle h = duplist_entry(entry_of(relative));
        return (file_record_copy(h).flags & FILE_TAGGED) != 0;
    }

    // Relative paths of the files under C: (working files left out), sorted.
    std::vector<std::string> files_on_disk() {
        namespace fs = std::filesystem;
        std::vector<std::string> found;
        const fs::path root = drive_host('C');
        for (auto& e : fs::recursive_directory_iterator(root)) {
            if (!e.is_regular_file()) continue;
            std::string rel = fs::relative(e.path(), root).generic_string();
            if (rel.find(".ZEP") != std::string::npos) continue;
            found.push_back(rel);
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    // Puts the cursor on an entry of the first page (the shell starts at the top).
    static void cursor_to(DupIndex entry) {
        for (DupIndex k = 0; k < entry; ++k) push_key(KEY_DOWN);
    }
};
