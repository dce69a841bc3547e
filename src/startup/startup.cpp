// Start-up in its fixed order, the main driver, the end screen and the exit routine.
//
//   dos_init ─ exit routine ─ interrupts ─ start drive ─ drive_probe ─ windows
//     ─ config_locate ─ ZEPDISK ─ command line ─ stores ─ config_load ─ main screen
//   main_driver: shell_run ⇄ (scan_all_drives) ─ duplist_clear ─ group by scan mode
#include "startup/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/exit.h"
#include "base/globals.h"
#include "dos/dos.h"
#include "dos/program_path.h"
#include "dupes/duplist.h"
#include "dupes/grouping.h"
#include "fileops/dos_shell.h"
#include "scan/drives.h"
#include "scan/records.h"
#include "scan/scan.h"
#include "shell/dupwin.h"
#include "shell/law_editors.h"
#include "shell/messages.h"
#include "shell/screen.h"
#include "startup/cmdline.h"
#include "startup/config.h"
#include "startup/startup_window.h"
#include "viewer/viewer.h"
#include "vm/vm.h"
#include "winlib/interrupts.h"
#include "winlib/screen_backend.h"
#include "winlib/sound.h"
#include "winlib/video.h"
#include "winlib/window.h"

namespace {

bool cleanup_done = false;

// Hides the start-up window, prints a fatal message and ends the program.
[[noreturn]] void fatal_print(const char* text, int code) {
    startup_window_hide();
    screen_backend_stop();
    std::fputs(text, stdout);
    std::fflush(stdout);
    program_exit(code);
}

// The same with the system's text for the current error number, on standard error.
[[noreturn]] void fatal_report(const char* message, int code) {
    startup_window_hide();
    screen_backend_stop();
    dos_report_error(message);
    program_exit(code);
}

// A store file failed: the messages in boxes (on standard error when nobody is there),
// then the end screen and the exit with the store's code.
[[noreturn]] void show_vm_fatal(const char* message, const char* error_text, int code) {
    if (unattended_mode) {
        screen_backend_stop();
        std::fprintf(stderr, "ZEP: %s%s%s\n", message, error_text ? " " : "",
                     error_text ? error_text : "");
        end_screen();
        program_exit(code);
    }
    if (error_text != nullptr) {
        status_line("");
        (void)msg_box(message);
        char shown[60];
        std::snprintf(shown, sizeof shown, "%s", error_text);  // at most 59 characters
        status_line("ZEP must exit now...");
        (void)msg_box(shown);
    } else {
        status_line("ZEP must exit now...");
        (void)msg_box(message);
    }
    end_screen();
    program_exit(code);
}

void close_main_windows() {
    win_close(win_selected_disk);
    win_close(win_scan_style);
    win_close(win_scan_stats);
    win_close(win_dup);
    win_close(win_menu_bar);
}

// The way out of a command that cannot go on (the DOS shell's damaged working files).
[[noreturn]] void end_and_exit(int code);

}  // namespace

void end_screen() {
    close_main_windows();
    cursor_show();
    // The whole screen becomes the console again, cleared in the start-up colours.
    static uint16_t blank[80 * 25];
    for (uint16_t& c : blank) c = 0x0720;
    video_put_rect(1, 1, 80, 25, blank);
    cursor_set_position(0, 0);
    screen_flush();
}

namespace {
void end_and_exit(int code) {
    end_screen();
    program_exit(code);
}
}  // namespace

void exit_cleanup() {
    if (cleanup_done) return;
    cleanup_done = true;
    close_main_windows();
    drive_restore_dirs();
    dos_set_single_floppy_byte(saved_floppy_byte);
    active_drive = static_cast<uint8_t>(start_drive);
    if (log_disk()) (void)dos_chdir(start_dir);
    file_list_close_stores();  // skips the stores that were never made
    config_remove_work_files();
    cursor_show();
    screen_backend_stop();
}

void scan_all_drives() {
    file_list_clear();
    duplist_clear();
    status_line("Building file list.  Please wait...");
    rescan_needed = 0;
    drive_iter_reset();
    for (int d = drive_iter_next(); d != 0; d = drive_iter_next()) {
        uint8_t remembered = active_drive;
        active_drive = static_cast<uint8_t>(d);
        if (!log_disk()) {
            active_drive = remembered;
            continue;
        }
        scan_drive(d);
        progress_hide();
        if (abort_requested) {
            abort_requested = 0;
            break;
        }
    }
}

void main_driver() {
    for (;;) {
        shell_run();
        if (!keep_running) {
            end_screen();
            return;
        }
        if (rescan_needed) scan_all_drives();
        duplist_clear();
        if (scan_mode == SCAN_NAME || (scan_mode >= SCAN_FIRST_N && scan_mode < SCAN_MODE_COUNT)) {
            group_by_name();
        } else if (scan_mode == SCAN_LENGTH) {
            group_by_length();
        } else if (scan_mode == SCAN_ALIAS) {
            sort_index_by_length();
            if (!abort_requested) group_by_contents();
        }
        if (abort_requested) {
            abort_requested = 0;
            duplist_clear();
        }
    }
}

int zep_main(int argc, char** argv) {
    std::string error;
    if (dos_init(std::getenv("ZEPDRIVES"), &error) != 0) {
        std::fprintf(stderr, "ZEP: %s\n", error.c_str());
        return 2;
    }
    // 1. The exit routine first, so every way out cleans up; the interface's reporter and
    // the store's fatal handler.
    exit_install(exit_cleanup);
    messages_install();
    vm_set_fatal_handler(show_vm_fatal);
    // 2-4. Sound on; the screen; Ctrl-Break, Ctrl-C and the critical-error handler.
    sound_enabled = 1;
    screen_backend_start(true);
    scroll_guard = 0;
    interrupts_install();
    dos_install_signal_handlers();

    // 5. Start drive and directory.
    critical_error_flag = 0;
    start_drive = static_cast<int16_t>(dos_get_drive());
    active_drive = static_cast<uint8_t>(start_drive);
    if (dos_get_cwd(start_drive, start_dir) != 0 || critical_error_flag)
        fatal_print("Can't log disk\n", 2);

    // 6. Floppies and the single-floppy byte.
    floppy_count = static_cast<int16_t>(((dos_equipment_word() >> 6) & 3) + 1);
    saved_floppy_byte = dos_get_single_floppy_byte();

    // 7. The drives.
    drive_probe();

    // 8. The start-up window, the viewer's windows and every window of the interface.
    int opened = startup_window_open();
    if (opened == -2) fatal_print("Need more memory.\n", 3);
    if (opened < 0 || viewer_init() != 0 || screen_build() != 0)
        fatal_print("Need more memory.\n", 3);
    law_editors_set_saver(save_settings);  // the settings editors write ZEP.SAV when they end
    dos_shell_set_exit(end_and_exit);

    // 9. Where ZEP.SAV lives.
    std::string program;
    (void)dos_program_path(&program);
    (void)config_locate(program.empty() ? (argc > 0 ? argv[0] : nullptr) : program.c_str());

    // 10. The working disk from ZEPDISK, when it names an available drive.
    work_disk = start_drive;
    // Z: (the host root) and other unavailable drives never hold the working files: when
    // ZEP starts outside the mapped drives they go to the first available drive.
    if (work_disk < 0 || work_disk >= DOS_DRIVE_COUNT ||
        !(drive_flags[work_disk] & DRIVE_AVAILABLE)) {
        for (int d = 2; d < DOS_DRIVE_COUNT; ++d) {
            if (drive_flags[d] & DRIVE_AVAILABLE) {
                work_disk = static_cast<int16_t>(d);
                break;
            }
        }
    }
    if (const char* zd = dos_getenv("ZEPDISK"); zd && *zd) {
        int d = (*zd & ~0x20) - 'A';
        if (d >= 0 && d < DOS_DRIVE_COUNT && (drive_flags[d] & DRIVE_AVAILABLE))
            work_disk = static_cast<int16_t>(d);
    }

    // 11. The command line.
    parse_command_line(argc, argv);

    // 12. The working disk's root becomes current, so the working files go there.
    active_drive = static_cast<uint8_t>(work_disk);
    if (!log_disk()) fatal_report("Can't log to ZEP working disk", 2);

    // 13. The four stores.
    int made = file_list_create_stores();
    if (made == VM_NO_MEMORY) fatal_print("Need more memory.\n", 3);
    if (made != 0) fatal_report("Unable to create virtual memory file", 4);

    // 14. The first tone.
    beep(3000);

    // 15. ZEP.SAV and the working files.
    int loaded = config_load();
    if (loaded == CONFIG_UNWRITABLE) {
        char text[PATH_BUF + 16];
        std::snprintf(text, sizeof text, "Can't access %s\n", config_path);
        fatal_print(text, 2);
    }
    if (loaded == CONFIG_NO_WORK_DIRS) fatal_report("Can't create temporary directories.", 2);

    // 16. Back to the start drive.
    active_drive = static_cast<uint8_t>(start_drive);
    if (!log_disk()) fatal_report("Can't log disk", 2);

    // 17. The main screen, then the driver.
    startup_window_close();
    main_screen_open();
    main_driver();
    return 0;
}
