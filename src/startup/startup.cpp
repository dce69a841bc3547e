// Start-up in its fixed order, the main driver, the end screen and the exit routine.
//
//   dos_init ─ exit routine ─ interrupts ─ start drive ─ drive_probe ─ windows
//     ─ config_locate ─ ZEPDISK ─ command line ─ stores ─ config_load ─ main screen
//   main_driver: shell_run ⇄ (scan_all_drives) ─ duplist_clear ─ group by scan mode
#include "startup/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "archive/laws.h"
#include "base/exit.h"
#include "base/globals.h"
#include "base/settings.h"
#include "dos/dos.h"
#include "dos/program_path.h"
#include "dos/run_folder.h"
#include "dupes/duplist.h"
#include "dupes/resolved_entry.h"
#include "dupes/scan_modes.h"
#include "fileops/delete.h"
#include "fileops/dos_shell.h"
#include "fileops/tag_groups.h"
#include "listout/csv_list.h"
#include "listout/json_list.h"
#include "scan/drives.h"
#include "scan/file_ids.h"
#include "scan/filters.h"
#include "scan/host_names.h"
#include "scan/members.h"
#include "scan/records.h"
#include "scan/scan.h"
#include "shell/dupwin.h"
#include "shell/host_view.h"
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

// The module's state; startup_reset assigns a fresh one.
struct StartupState {
    bool cleanup_done = false;
    // The left-out line of an unattended run, printed on standard error once the screen
    // is given back.
    std::string unattended_left_out;
    bool json_written = false;
    bool acted = false;            // the script's /x= action ran
    int exit_code = 0;             // 5 when /x= left files as they were
    bool json_taken_over = false;  // Esc handed the run to the user before the JSON list
    // Memory held back from the start and given up when an allocation fails, so that the
    // way out (the message, the exit routine removing the working files) still finds some.
    std::unique_ptr<char[]> memory_reserve;
};
StartupState state;

// The JSON list of /lj=, once, after the first grouping of an unattended run. A file that
// cannot be written ends the run with code 2: a script must not take silence for success.
// The CSV list of /lc= goes with it, the same way.
void write_json_list() {
    if (state.json_written || (json_list_path().empty() && csv_list_path().empty())) return;
    if (!unattended_mode) {
        state.json_taken_over = true;
        return;
    }
    state.json_written = true;
    std::string error;
    const bool failed =
        (!json_list_path().empty() && json_list_write(json_list_path().c_str(), &error) != 0) ||
        (!csv_list_path().empty() && csv_list_write(csv_list_path().c_str(), &error) != 0);
    if (!failed) return;
    screen_backend_stop();
    std::fprintf(stderr, "ZEP: %s\n", error.c_str());
    std::fflush(stderr);
    program_exit(2);
}

// Should this run die, the next start (or the crash guard) removes these working files.
void note_work_files() {
    std::vector<std::string> paths;
    int16_t stores[FILE_LIST_STORES];
    for (int i = 0, n = file_list_stores(stores); i < n; i++) {
        const char* name = vm_file_name(stores[i]);
        if (name != nullptr) paths.push_back(name);
    }
    for (const char* path : {capture_path, work_dir_1, work_dir_2}) paths.push_back(path);
    dos_run_note_work_files(paths);
}

// After a grouping: what the scan (and the full list) left out, on the status line or,
// in an unattended run, for standard error.
void report_left_out() {
    const char* text = scan_left_out_text(duplist_unreadable(), duplist_refused(),
                                          duplist_not_whole(), duplist_also_folder());
    if (unattended_mode) {
        state.unattended_left_out = text;
    } else {
        shell_set_entry_status(text);
    }
}

// Hides the start-up window, prints a fatal message and ends the program.
[[noreturn]] void fatal_print(const char* text, int code) {
    startup_window_hide();
    screen_backend_stop();
    std::fputs(text, stdout);
    std::fflush(stdout);
    if (unattended_mode != 0) std::fprintf(stderr, "ZEP: %s", text);  // for a script, too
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

constexpr size_t MEMORY_RESERVE_SIZE = 512 * 1024;

// Every failed allocation ends here: "Need more memory." and exit code 3, the working
// files removed by the exit routine.
void out_of_memory() {
    static bool ending = false;
    if (ending) std::_Exit(3);  // the way out itself found no memory
    ending = true;
    state.memory_reserve.reset();
    dos_release_memory();
    fatal_print("Need more memory.\n", 3);
}

void close_main_windows() {
    win_close(screen_windows().selected_disk);
    win_close(screen_windows().scan_style);
    win_close(screen_windows().scan_stats);
    win_close(screen_windows().dup);
    win_close(screen_windows().menu_bar);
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
    if (state.cleanup_done) return;
    state.cleanup_done = true;
    close_main_windows();
    drive_restore_dirs();
    dos_set_single_floppy_byte(saved_floppy_byte);
    active_drive = static_cast<uint8_t>(start_drive);
    if (log_disk()) (void)dos_chdir(start_dir);
    file_list_close_stores();  // skips the stores that were never made
    config_remove_work_files();
    dos_run_folder_close();
    cursor_show();
    screen_backend_stop();
    if (unattended_mode && !cmdline_quiet() && !state.unattended_left_out.empty()) {
        std::fprintf(stderr, "ZEP: %s\n", state.unattended_left_out.c_str());
        std::fflush(stderr);
    }
    // Esc took the run over before the JSON list was written: a script must hear of it.
    if (state.json_taken_over && !state.json_written) {
        for (const std::string* path : {&json_list_path(), &csv_list_path()}) {
            if (path->empty()) continue;
            std::fprintf(stderr, "ZEP: %s was not written: the run was taken over with Esc\n",
                         dos_printable(*path).c_str());
        }
        std::fflush(stderr);
    }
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

// /x= in an unattended run, once, after the first grouping: G's tags (with the keep rule
// and the keep drives), then the action on every tagged file with every check; without /y
// only what it would do. Each file is reported on standard output.
void run_script_action() {
    if (state.acted || !unattended_mode || cmdline_action() < 0) return;
    state.acted = true;
    const auto action = FileAction(cmdline_action());
    const bool dry_run = !cmdline_yes();
    if (dup_entry_count != 0) (void)tag_groups();
    const uint32_t left = act_on_tagged_unattended(action, dry_run);
    if (left != 0 && !dry_run) state.exit_code = 5;
    EntryResolver resolver;
    for (uint32_t k = 0; k < dup_entry_count; k++) {
        ResolvedFile file;
        if (!resolver.resolve(DupIndex(k), &file)) continue;
        const ActDone done = act_result_of(file.handle);
        if (!done.tried) continue;
        const std::string where =
            file.member ? file.archive_host + ": " + file.member_name : file.host_path;
        std::printf("%s %s: %s\n", file_action_name(action), dos_printable(where).c_str(),
                    done.result.c_str());
    }
    std::fflush(stdout);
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
        scan_mode_current().group();
        if (abort_requested) {
            abort_requested = 0;
            duplist_clear();
        }
        run_script_action();
        write_json_list();
        report_left_out();
    }
}

int zep_main(int argc, char** argv) {
    std::set_new_handler(out_of_memory);
    state.memory_reserve.reset(new char[MEMORY_RESERVE_SIZE]);
    // Folders on the command line stand for the drive map, so they are sorted out first.
    StartArguments args = split_arguments(argc, argv);
    std::string error;
    const char* map_text = std::getenv("ZEPDRIVES");
    const bool map_given = map_text != nullptr && map_text[0] != '\0';
    if (!args.folders.empty() && map_given) {
        std::fprintf(stderr, "ZEP: folders given and ZEPDRIVES set: use one or the other\n");
        return 2;
    }
    // ZEPSTALL: seconds a lister or extractor may show no progress before it is ended.
    if (const char* stall = std::getenv("ZEPSTALL"); stall != nullptr && stall[0] != '\0') {
        char* end = nullptr;
        const unsigned long seconds = std::strtoul(stall, &end, 10);
        if (*end != '\0' || stall[0] < '0' || stall[0] > '9' || seconds > 86400) {
            std::fprintf(stderr, "ZEP: ZEPSTALL is not a number of seconds (0 to 86400): %s\n",
                         stall);
            return 2;
        }
        settings().stall_seconds = uint32_t(seconds);
    }
    int mapped =
        args.folders.empty() ? dos_init(map_text, &error) : dos_init_folders(args.folders, &error);
    if (mapped != 0) {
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

    // 7. The drives; folders given as arguments are all selected.
    drive_probe();
    if (!args.folders.empty()) {
        for (uint16_t& flags : drive_flags) flags &= uint16_t(~DRIVE_SELECTED);
        for (size_t i = 0; i < args.folders.size(); ++i) drive_flags[2 + i] |= DRIVE_SELECTED;
    }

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
    bool disk_named = false;
    if (const char* zd = dos_getenv("ZEPDISK"); zd && *zd) {
        int d = (*zd & ~0x20) - 'A';
        if (d >= 0 && d < DOS_DRIVE_COUNT && (drive_flags[d] & DRIVE_AVAILABLE)) {
            work_disk = static_cast<int16_t>(d);
            disk_named = true;
        }
    }

    // The filters of the user's settings file; the command line comes after them.
    std::string bad_settings;
    scan_filters_load(&bad_settings);
    // The copy G keeps, as the user chose it last.
    if (const std::vector<std::string> keep = dos_user_settings("keep"); !keep.empty()) {
        KeepRule rule = KeepRule::first;
        if (keep_rule_of(keep.back().c_str(), &rule)) {
            tag_groups_set_rule(rule);
        } else {
            bad_settings += bad_settings.empty() ? "keep" : ", keep";
        }
    }
    if (!bad_settings.empty()) {
        startup_window_close();
        cursor_show();
        screen_backend_stop();
        std::fprintf(stderr, "ZEP: %s: bad value for %s\n", DOS_USER_SETTINGS_FILE,
                     bad_settings.c_str());
        program_exit(2);
    }

    // 11. The command line.
    if (!args.not_folder.empty()) usage_exit((args.not_folder + " is not a folder.").c_str());
    if (parse_command_line(args.options)) disk_named = true;

    // The run folder (dead runs' leftovers are removed first). Unless a working disk was
    // named, it holds the working files, shown as a drive letter that is never scanned.
    if (dos_run_folder_open() == 0) {
        dos_run_crash_guard_install();
        if (!disk_named) {
            int d = dos_private_drive_map();
            if (d >= 0 && drive_probe_one(d)) work_disk = static_cast<int16_t>(d);
        }
    }

    // 12. The working disk's root becomes current, so the working files go there.
    active_drive = static_cast<uint8_t>(work_disk);
    if (!log_disk()) fatal_report("Can't log to ZEP working disk", 2);

    // 13. The four stores.
    int made = file_list_create_stores();
    if (made == VM_NO_MEMORY) fatal_print("Need more memory.\n", 3);
    if (made != 0) fatal_report("Unable to create virtual memory file", 4);
    note_work_files();

    // 14. The first tone.
    beep(3000);

    // 15. ZEP.SAV and the working files.
    int loaded = config_load();
    if (loaded == CONFIG_UNWRITABLE) {
        // The path may come from ZEPCFG: nothing of it reaches the terminal raw.
        std::string text = "Can't access " + dos_printable(config_path) + "\n";
        fatal_print(text.c_str(), 2);
    }
    if (loaded == CONFIG_NO_WORK_DIRS) fatal_report("Can't create temporary directories.", 2);
    // /a: the complete archive laws take part in this run; ZEP.SAV keeps them as they were.
    if (cmdline_laws_for_run()) (void)laws_enable_for_run();
    note_work_files();
    if (unattended_mode == 0) host_view_load();  // the view the user chose last time

    // 16. Back to the start drive.
    active_drive = static_cast<uint8_t>(start_drive);
    if (!log_disk()) fatal_report("Can't log disk", 2);

    // 17. The main screen, then the driver.
    startup_window_close();
    main_screen_open();
    main_driver();
    return state.exit_code;
}

void startup_reset() {
    state = StartupState{};
}
