// EngineTest: temporary drives, every module reset, stores and working files made.
#include "support/engine_fixture.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "archive/archive_layer.h"
#include "base/base_layer.h"
#include "base/globals.h"
#include "dos/dos.h"
#include "dos/dos_layer.h"
#include "dos/run_folder.h"
#include "dupes/dupes_layer.h"
#include "dupes/duplist.h"
#include "dupes/grouping.h"
#include "dupes/sort.h"
#include "fileops/delete.h"
#include "fileops/fileops_layer.h"
#include "listout/json_list.h"
#include "listout/listfile.h"
#include "listout/listout_layer.h"
#include "scan/drives.h"
#include "scan/mask.h"
#include "scan/records.h"
#include "scan/scan.h"
#include "scan/scan_layer.h"
#include "shell/dupwin.h"
#include "shell/law_editors.h"
#include "shell/menus.h"
#include "shell/messages.h"
#include "shell/screen.h"
#include "shell/shell_layer.h"
#include "startup/config.h"
#include "startup/startup_layer.h"
#include "viewer/viewer_layer.h"
#include "vm/vm.h"
#include "vm/vm_layer.h"
#include "winlib/interrupts.h"
#include "winlib/keyboard.h"
#include "winlib/screen_backend.h"
#include "winlib/video.h"
#include "winlib/window.h"
#include "winlib/winlib_layer.h"

namespace fs = std::filesystem;

namespace {

// The cast keeps tolower defined for characters with a negative value. Drive 'C' gives "c", so its
// folder is root_ + "/c".
std::string lower_letter(char drive_letter) {
    return std::string(1, char(std::tolower(static_cast<unsigned char>(drive_letter))));
}

}  // namespace

void engine_reset_modules() {
    // Top layer first: a module lets go of what it holds in the layers beneath it (stores,
    // windows, handles) before those are cleared.
    startup_layer_reset();
    shell_layer_reset();
    viewer_layer_reset();
    fileops_layer_reset();
    listout_layer_reset();
    dupes_layer_reset();
    scan_layer_reset();
    archive_layer_reset();
    vm_layer_reset();
    winlib_layer_reset();
    dos_layer_reset();
    base_layer_reset();
    messages_install();
}

void EngineTest::SetUp() {
    engine_reset_modules();

    std::string tmpl = (fs::temp_directory_path() / "zfXXXXXX").string();
    // mkdtemp replaces the X's in place, so it gets a writable copy with its own terminating null.
    std::vector<char> buffer(tmpl.begin(), tmpl.end());
    buffer.push_back('\0');
    ASSERT_NE(mkdtemp(buffer.data()), nullptr) << "mkdtemp failed";
    root_ = buffer.data();

    // Collects one LETTER=folder entry per drive, joined by semicolons: with root_ "/tmp/zfAb12Cd"
    // and letters "CD" this gives "C=/tmp/zfAb12Cd/c;D=/tmp/zfAb12Cd/d".
    std::string drive_map;
    for (char letter : drive_letters_) {
        fs::create_directories(drive_host(letter));
        if (!drive_map.empty()) drive_map += ';';
        drive_map += std::string(1, letter) + "=" + drive_host(letter);
    }
    fs::create_directories(root_ + "/cfg");
    before_mapping();

    // The layer takes its start drive from the host's working directory: start in the
    // first drive's root, then go back so the test process is otherwise unchanged.
    fs::path previous = fs::current_path();
    fs::current_path(drive_host(drive_letters_[0]));
    std::string error;
    // The result is checked only after the working directory is restored, since a failing ASSERT
    // returns from SetUp at once and would leave the process inside the temporary tree.
    int rc = dos_init(drive_map.c_str(), &error);
    fs::current_path(previous);
    ASSERT_EQ(rc, 0) << "dos_init: " << error;
    dos_set_critical_handler(interrupts_critical_error);

    // Start-up order: start drive, drives, windows, working disk, stores, settings.
    start_drive = int16_t(dos_get_drive());
    ASSERT_EQ(dos_get_cwd(start_drive, start_dir), 0);
    active_drive = uint8_t(start_drive);
    drive_probe();
    ASSERT_EQ(screen_build(), 0);
    work_disk = start_drive;
    // log_disk takes no argument, so active_drive is set to the wanted drive before it is called,
    // here and in scan_selected.
    active_drive = uint8_t(work_disk);
    ASSERT_EQ(log_disk(), 1);
    ASSERT_EQ(file_list_create_stores(), 0);

    std::string config_dos;
    ASSERT_EQ(dos_path_from_host((root_ + "/cfg/ZEP.SAV").c_str(), &config_dos), 0);
    // Strictly less than PATH_BUF, because strcpy also writes the terminating null.
    ASSERT_LT(config_dos.size(), size_t(PATH_BUF)) << config_dos;
    std::strcpy(config_path, config_dos.c_str());
    config_set_save_path(config_path);
    ASSERT_EQ(config_load(), 1);

    active_drive = uint8_t(start_drive);
    ASSERT_EQ(log_disk(), 1);
    main_screen_open();
}

// gtest calls this even when an assertion in SetUp failed, so it has to cope with a half-made
// fixture. The stores and working files go first, while the drives are still mapped; the module
// reset then clears the DOS layer, and the host folders go last.
void EngineTest::TearDown() {
    file_list_close_stores();
    config_remove_work_files();
    engine_reset_modules();
    // root_ is still empty when mkdtemp failed, and then there is no tree to delete. The
    // error_code overload keeps a failed removal from throwing.
    if (!root_.empty()) {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
}

std::string EngineTest::drive_host(char drive_letter) const {
    return root_ + "/" + lower_letter(drive_letter);
}

std::string EngineTest::host_path(char drive_letter, const std::string& relative) const {
    return drive_host(drive_letter) + "/" + relative;
}

std::string EngineTest::write_file(char drive_letter, const std::string& relative,
                                   const std::string& contents) {
    std::string path = host_path(drive_letter, relative);
    // Creates the missing parents: "DIR/SUB/NAME.EXT" on drive C makes root_/c/DIR/SUB first.
    // Existing folders are left as they are.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), std::streamsize(contents.size()));
    EXPECT_TRUE(out.good()) << "cannot write " << path;
    return path;
}

std::string EngineTest::make_dir(char drive_letter, const std::string& relative) {
    std::string path = host_path(drive_letter, relative);
    fs::create_directories(path);
    return path;
}

void EngineTest::select_drives(const char* letters) {
    parse_drive_list(letters);
}

bool EngineTest::scan_selected() {
    // The duplicate list holds handles into file_store, as duplist_paths shows, so both lists are
    // emptied together before a new scan.
    file_list_clear();
    duplist_clear();
    status_line("Building file list.  Please wait...");
    rescan_needed = 0;
    bool aborted = false;
    drive_iter_reset();
    for (int d = drive_iter_next(); d != 0; d = drive_iter_next()) {
        // A drive that cannot be logged is skipped and active_drive goes back to its former value.
        // After a successful scan it stays on the scanned drive, so the last one scanned is active
        // on return.
        uint8_t remembered = active_drive;
        active_drive = uint8_t(d);
        if (log_disk() == 0) {
            active_drive = remembered;
            continue;
        }
        scan_drive(d);
        (void)win_hide(screen_windows().progress);
        // The flag is cleared so that a later scan does not take this abort for its own; the local
        // variable carries it to the caller.
        if (abort_requested) {
            abort_requested = 0;
            aborted = true;
            break;
        }
    }
    return aborted;
}

std::vector<std::string> EngineTest::file_list_paths() const {
    std::vector<std::string> paths;
    for (uint32_t k = 0; k < file_count; k++) {
        // file_index is an array of 4-byte handles, so entry 3 lies at byte 12. The handle found
        // there leads to the record in file_store. A failed fetch of either ends the walk, and the
        // paths gathered so far are returned.
        auto* entry = static_cast<VmHandle*>(vm_fetch(file_index, 4 * k));
        if (entry == nullptr) break;
        auto* record = static_cast<FileRecord*>(vm_fetch(file_store, *entry));
        if (record == nullptr) break;
        paths.emplace_back(record_full_path(record));
    }
    return paths;
}

std::vector<std::vector<std::string>> EngineTest::duplist_paths() const {
    std::vector<std::vector<std::string>> groups;
    std::vector<std::string> group;
    for (uint32_t k = 0; k < dup_entry_count; k++) {
        VmHandle h = duplist_entry(uint16_t(k));
        // A zero handle ends a group: the entries a, b, 0, c, d give the groups {a, b} and {c, d}.
        // Zeros in a row add no empty group.
        if (h == 0) {
            if (!group.empty()) groups.push_back(group);
            group.clear();
            continue;
        }
        auto* record = static_cast<FileRecord*>(vm_fetch(file_store, h));
        // A record that cannot be fetched is left out, and the walk goes on with the same group.
        if (record == nullptr) continue;
        group.emplace_back(record_full_path(record));
    }
    // The last group needs no closing zero, so it is added here.
    if (!group.empty()) groups.push_back(group);
    return groups;
}

std::string EngineTest::screen_row(int row) const {
    return video_screen().row_text(row);
}

std::string EngineTest::screen_text(int column, int row, int width) const {
    std::string text;
    // Stops at the right edge, so the text can be shorter than width: starting 3 columns before
    // the edge with width 10 gives 3 characters.
    for (int c = column; c < column + width && c < SCREEN_COLUMNS; c++) {
        text += char(video_screen().cell(c, row) & 0xFF);
    }
    return text;
}
