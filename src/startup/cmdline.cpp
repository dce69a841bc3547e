// Command-line options: /d= /w= /f= /m= /la= /lw= /lj= /lc= /k= /a /q /x= /y /o= and the
// filters.
#include "startup/cmdline.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/exit.h"
#include "base/globals.h"
#include "dos/dos.h"
#include "dupes/scan_modes.h"
#include "fileops/delete.h"
#include "fileops/tag_groups.h"
#include "listout/csv_list.h"
#include "listout/json_list.h"
#include "listout/listfile.h"
#include "scan/drives.h"
#include "scan/filters.h"
#include "scan/mask.h"
#include "startup/startup_window.h"
#include "winlib/keyboard.h"
#include "winlib/screen_backend.h"
#include "winlib/video.h"

namespace {

constexpr unsigned OPT_D = 1, OPT_F = 2, OPT_L = 4, OPT_M = 8, OPT_W = 16, OPT_J = 32, OPT_K = 64,
                   OPT_A = 128, OPT_Q = 256, OPT_X = 512, OPT_Y = 1024, OPT_O = 2048, OPT_C = 4096;

// The module's state; cmdline_reset assigns a fresh one.
struct CmdlineState {
    // A command line that asks for an unattended run (/la=, /lw=, /lj=): its error line goes
    // to standard error too, where a script reads it; the usage text stays on standard output.
    bool errors_to_stderr = false;
    bool laws_for_run = false;  // /a
    bool quiet = false;         // /q
    int action = -1;            // /x=: a FileAction, -1 none
    bool yes = false;           // /y: the action is carried out, not only shown
};
CmdlineState state;

const char* const USAGE_LINES[] = {
    " Usage: ZEP [options] [folder ...]",
    " Options must be separated by spaces and are interpreted as follows:",
    "   /d=  - Drive list.   Default - Current.",
    "   /w=  - Working disk. Default - Private run folder.",
    "   /f=  - Scan Mask.    Default - *.*",
    "   /m=  - Scan Mode.    Default - Name mode.",
    "   folder ...  - Host folders scanned as drives C:, D:, ...  Default - Current.",
    "",
    "           Mode        Parameter                      Comment",
    "          ---------------------------------------------------------------",
    "          Name         /m=name              Find equal file names",
    "          Length       /m=length            Find equal file lengths",
    "          Alias        /m=alias             Find equal file contents",
    "          Name 1-11    /m=n1 ... n11        Find 1st 'n' equal name letters",
    "",
    "   /l(a/w)=  - List output file & flag to Append/Write over if it exists.",
    "",
    "          When  this  option  is used, ZEP will scan the  disk(s),  find  the",
    "          dupes, write the list and return to DOS automatically.",
    "",
    "EXAMPLE : ZEP /d=cd /w=e /m=n4 /f=*.exe /lw=list.zep",
    "   /k=  - Keep drives: never tagged nor deleted (/k=c, or a folder given).",
    "   /a   - Archive laws: turn every complete law on for this run only.",
    "   /q   - Quiet: standard error for errors only (no Left out line).",
    "   /x=delete|link|clone|trash  - Tag as G does and act on the tagged files;",
    "          without /y only show what would be done.",
    "   /o=first|oldest|newest|shortest|deepest  - Which copy G and /x= keep.",
    "   /min=size /max=size  - Only files of these sizes (10K, 2M, 1G).",
    "   /e=pattern  - Leave out host paths (a/b*) or names (*.tmp); several.",
    "   /hidden=out /empty=out  - Leave out hidden (.name) or empty files.",
    "   /lj=file  - Also (or only) write the groups as JSON to a host file.",
    "   /lc=file  - Also (or only) write the files as CSV rows to a host file.",
};

// The list name reaches the list prompt as typed keys: it must fit the prompt's field and
// hold only characters the field takes, and no wildcards, or the prompt would write
// another file (or none).
bool list_name_ok(const char* name) {
    return list_name_valid(name) == 1;
}

// The list file cannot be opened or made: a name DOS cannot hold is a bad name; any other
// failure (a folder the user may not write, a full disk) is named with its reason.
[[noreturn]] void list_file_failed(const char* name) {
    // Read first, before another call can replace the error.
    int e = dos_error_number();
    const char* reason = dos_error_text(e);
    if (critical_error_flag || reason == nullptr || e == EINVAL || e == ENAMETOOLONG)
        usage_exit("Bad output filename.");
    std::string message = std::string("Can't write ") + name + ": " + reason;
    usage_exit(message.c_str());
}

// The JSON list cannot be written where /lj= names it: one line on standard error and
// code 2, as when its writing fails at the end of the run.
[[noreturn]] void json_file_failed(const char* name) {
    const char* reason = dos_error_text(dos_error_number());
    startup_window_close();
    cursor_show();
    screen_backend_stop();
    std::fprintf(stderr, "ZEP: Can't write %s: %s\n", dos_printable(name).c_str(),
                 reason ? reason : "cannot be written");
    std::fflush(stderr);
    program_exit(2);
}

// The drive a /k= host folder names: one of the folders given as drives (by identity, so
// "photos/", "./photos" and a link to it name it too); -1 for any other folder.
int keep_folder_drive(const char* folder) {
    for (int d = 0; d < DOS_DRIVE_COUNT; ++d) {
        const char* root = dos_drive_host_root(d);
        if (root != nullptr && dos_host_same_dir(folder, root) == 1) return d;
    }
    return -1;
}

// A keep promise that cannot hold is refused: every keep drive must be one that is
// scanned. Checked after the last option, since /d= and the folders may follow /k=.
void check_keep_drives(const std::string& keep_folder) {
    for (int d = 0; d < DOS_DRIVE_COUNT; ++d) {
        if (!drive_is_keep(d) || drive_is_scanned(d)) continue;
        state.errors_to_stderr = true;
        std::string message;
        if (keep_folder.empty()) {
            message = std::string("Disk ") + char('A' + d) + ": specified by '/k=' is not scanned.";
        } else {
            message = "Folder " + dos_printable(keep_folder.c_str()) +
                      " specified by '/k=' is not a scanned drive.";
        }
        usage_exit(message.c_str());
    }
}

// A list named by a host path: written exactly so, case kept.
void queue_host_list(const char* name, char letter) {
    if (dos_host_kind(name) == 1) {
        std::string msg = std::string(name) + " is a Directory.";
        usage_exit(msg.c_str());
    }
    if (dos_host_check_writable(name) != 0) list_file_failed(name);
    if (dos_host_kind(name) == 0) push_key(static_cast<uint8_t>(letter));
    unattended_mode = 1;
    keyboard_set_queue_only(true);
    for (KeyCode key : {KEY_ESC, KEY_ESC, KEY_ESC, KEY_ALT_X}) push_key(key);
}

// After the last argument: queue the keys an operator would type, and check the name.
void queue_unattended(const char* name, char letter) {
    push_key(KEY_F5);
    push_key(KEY_F9);
    for (const char* p = name; *p; ++p) push_key(static_cast<uint8_t>(*p));
    size_t len = std::strlen(name);
    if (len == 0 || name[len - 1] == ':') usage_exit("Bad output filename.");
    if (!list_name_ok(name)) usage_exit("Bad output filename.");
    push_key(KEY_ENTER);
    if (name[0] == '/') {
        queue_host_list(name, letter);
        return;
    }

    DosDta dta{};
    DosDta* saved = dos_get_dta();
    dos_set_dta(&dta);
    critical_error_flag = 0;
    const uint8_t search =
        DOS_ATTR_READONLY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY;
    int found = dos_find_first(name, search);
    dos_set_dta(saved);
    if (found == 0) {
        if (critical_error_flag) usage_exit("Bad output filename.");
        uint8_t a = dta.attribute;
        if (a & (DOS_ATTR_READONLY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY)) {
            char msg[160];
            std::snprintf(msg, sizeof msg, "%s is a%s%s%s%s.", name,
                          (a & DOS_ATTR_READONLY) ? " Read-only" : "",
                          (a & DOS_ATTR_HIDDEN) ? " Hidden" : "",
                          (a & DOS_ATTR_SYSTEM) ? " System" : "",
                          (a & DOS_ATTR_DIRECTORY) ? " Directory" : " File");
            if (len + 40 < 68) usage_exit(msg);
            startup_window_close();
            screen_backend_stop();
            std::printf("%s\n", msg);
            std::fflush(stdout);
            std::fprintf(stderr, "ZEP: %s\n", msg);
            program_exit(1);
        }
        DosHandle h = dos_open(name, DOS_OPEN_WRITE);
        if (h < 0 || critical_error_flag) list_file_failed(name);
        (void)dos_close(h);
        push_key(static_cast<uint8_t>(letter));
    } else {
        if (critical_error_flag) usage_exit("Bad output filename.");
        DosHandle h = dos_create(name, DOS_ATTR_NORMAL);
        if (h < 0 || critical_error_flag) list_file_failed(name);
        (void)dos_close(h);
        (void)dos_delete(name);
    }
    unattended_mode = 1;
    keyboard_set_queue_only(true);
    push_key(KEY_ESC);
    push_key(KEY_ESC);
    push_key(KEY_ESC);
    push_key(KEY_ALT_X);
}

}  // namespace

void print_version() {
    std::printf("ZEP - V%d.%02d%c  Duplicate File Finder\n", ZEP_VERSION_MAJOR, ZEP_VERSION_MINOR,
                ZEP_VERSION_SUFFIX);
}

void print_usage() {
    print_version();
    std::printf("\n");
    for (const char* line : USAGE_LINES) std::printf("%s\n", line);
}

void usage_exit(const char* message) {
    startup_window_close();
    cursor_show();
    screen_backend_stop();
    print_usage();
    if (message && *message) std::printf("\n%s\n", message);
    std::fflush(stdout);
    if (message && *message && (state.errors_to_stderr || unattended_mode != 0))
        std::fprintf(stderr, "ZEP: %s\n", message);
    program_exit(1);
}

StartArguments split_arguments(int argc, char** argv) {
    StartArguments out;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            print_usage();
            std::fflush(stdout);
            program_exit(0);
        }
        if (std::strcmp(arg, "--version") == 0) {
            print_version();
            std::fflush(stdout);
            program_exit(0);
        }
    }
    for (int i = 1; i < argc; ++i) {
        char* arg = argv[i];
        // "/x", "/x=..." and "/la=..." are options even if a host folder had such a name;
        // any other existing host path is a folder to scan.
        const bool option_shaped =
            arg[0] == '/' && std::isalpha(static_cast<unsigned char>(arg[1])) &&
            (arg[2] == '\0' || arg[2] == '=' ||
             ((arg[1] == 'l' || arg[1] == 'L') && arg[2] != '\0' && arg[3] == '='));
        const int kind = option_shaped ? -1 : dos_host_kind(arg);
        if (kind == 1) {
            out.folders.push_back(arg);
        } else if (kind == 0) {
            out.not_folder = arg;
        } else {
            out.options.push_back(arg);
        }
    }
    return out;
}

// True when arg is one of the filter options (and sets it); a bad value is a usage error.
bool parse_filter_option(const char* arg) {
    auto named = [&](const char* option) {
        const size_t n = std::strlen(option);
        return strncasecmp(arg, option, n) == 0 ? arg + n : nullptr;
    };
    ScanFilters& filters = scan_filters();
    if (const char* v = named("/min="); v != nullptr) {
        if (!scan_filters_parse_size(v, &filters.min_size))
            usage_exit("Syntax error in '/min=' option.");
        return true;
    }
    if (const char* v = named("/max="); v != nullptr) {
        if (!scan_filters_parse_size(v, &filters.max_size))
            usage_exit("Syntax error in '/max=' option.");
        return true;
    }
    if (const char* v = named("/e="); v != nullptr) {
        if (v[0] == '\0') usage_exit("Syntax error in '/e=' option.");
        filters.excludes.emplace_back(v);
        return true;
    }
    for (const char* option : {"/hidden=", "/empty="}) {
        const char* v = named(option);
        if (v == nullptr) continue;
        bool* in = option[1] == 'h' ? &filters.hidden : &filters.empty;
        if (strcasecmp(v, "in") == 0) {
            *in = true;
        } else if (strcasecmp(v, "out") == 0) {
            *in = false;
        } else {
            usage_exit(option[1] == 'h' ? "Syntax error in '/hidden=' option."
                                        : "Syntax error in '/empty=' option.");
        }
        return true;
    }
    return false;
}

int parse_command_line(const std::vector<char*>& args) {
    unsigned given = 0;
    std::string list_name;
    char list_letter = 0;
    std::string keep_folder;  // a /k= value naming a host folder
    for (const char* arg : args) {
        if (arg[0] == '/' && (arg[1] == 'l' || arg[1] == 'L') && arg[2] != '\0' && arg[3] == '=')
            state.errors_to_stderr = true;
    }
    for (char* arg : args) {
        // /lj= names a host file: its value keeps its case.
        if (arg[0] == '/' && (arg[1] == 'l' || arg[1] == 'L') && (arg[2] == 'j' || arg[2] == 'J')) {
            if (arg[3] != '=' || arg[4] == '\0') usage_exit("Syntax error in '/lj=' option.");
            if (given & OPT_J) continue;
            given |= OPT_J;
            if (dos_host_check_writable(arg + 4) != 0) json_file_failed(arg + 4);
            json_list_set_path(arg + 4);
            continue;
        }
        // /lc= names a host file too: the CSV list, taken as /lj= is.
        if (arg[0] == '/' && (arg[1] == 'l' || arg[1] == 'L') && (arg[2] == 'c' || arg[2] == 'C')) {
            if (arg[3] != '=' || arg[4] == '\0') usage_exit("Syntax error in '/lc=' option.");
            if (given & OPT_C) continue;
            given |= OPT_C;
            if (dos_host_check_writable(arg + 4) != 0) json_file_failed(arg + 4);
            csv_list_set_path(arg + 4);
            continue;
        }
        // The filters: /min= and /max= sizes, /e= patterns on host paths (their case kept;
        // several may be given), /hidden= and /empty= in or out.
        if (parse_filter_option(arg)) continue;
        // /k= with a host folder (a value holding '/'): its value keeps its case.
        if (arg[0] == '/' && (arg[1] == 'k' || arg[1] == 'K') && arg[2] == '=' &&
            std::strchr(arg + 3, '/') != nullptr) {
            if (given & OPT_K) continue;
            given |= OPT_K;
            keep_folder = arg + 3;
            // The shell expands no "~/" after "=": ZEP does.
            std::string folder = keep_folder;
            const char* home = dos_getenv("HOME");
            if (folder.rfind("~/", 0) == 0 && home != nullptr && home[0] == '/')
                folder = home + folder.substr(1);
            const int d = keep_folder_drive(folder.c_str());
            if (d < 0) {
                state.errors_to_stderr = true;
                const std::string message = "Folder " + dos_printable(arg + 3) +
                                            " specified by '/k=' is not a scanned drive.";
                usage_exit(message.c_str());
            }
            keep_drive_add(d);
            continue;
        }
        // /la= and /lw= with a host path ("/home/me/Dupes.txt"): its value keeps its case.
        const char kind = static_cast<char>(arg[2] & ~0x20);
        if (arg[0] == '/' && (arg[1] == 'l' || arg[1] == 'L') && (kind == 'A' || kind == 'W') &&
            arg[3] == '=' && arg[4] == '/') {
            if (given & OPT_L) continue;
            given |= OPT_L;
            list_letter = kind;
            list_name = arg + 4;
            continue;
        }
        // What the user typed, for the message naming an argument ZEP does not know.
        const std::string unknown =
            "Unknown argument '" + dos_printable(arg) + "': no such option or folder.";
        for (char* p = arg; *p; ++p)
            *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
        if (arg[0] != '/') usage_exit(unknown.c_str());
        const char opt = arg[1];
        const char* value = arg + 3;
        switch (opt) {
            case 'D':
                if (arg[2] != '=') usage_exit("Syntax error in '/d=' option.");
                if (given & OPT_D) break;
                given |= OPT_D;
                parse_drive_list(value);
                break;
            case 'K':
                // A keep list without a drive letter ("/k=", "/k=!") keeps nothing.
                if (arg[2] != '=' || !drive_list_has_letter(value)) {
                    state.errors_to_stderr = true;
                    usage_exit("Syntax error in '/k=' option.");
                }
                if (given & OPT_K) break;
                given |= OPT_K;
                parse_keep_drive_list(value);
                break;
            case 'X': {
                FileAction action = FileAction::remove;
                if (arg[2] != '=' || !file_action_of(value, &action))
                    usage_exit("Syntax error in '/x=' option.");
                if (given & OPT_X) break;
                given |= OPT_X;
                state.action = int(action);
                break;
            }
            case 'Y':
                if (arg[2] != '\0') usage_exit("Syntax error in '/y' option.");
                given |= OPT_Y;
                state.yes = true;
                break;
            case 'O': {
                KeepRule rule = KeepRule::first;
                if (arg[2] != '=' || !keep_rule_of(value, &rule))
                    usage_exit("Syntax error in '/o=' option.");
                if (given & OPT_O) break;
                given |= OPT_O;
                tag_groups_set_rule(rule);
                break;
            }
            case 'Q':
                if (arg[2] != '\0') usage_exit("Syntax error in '/q' option.");
                given |= OPT_Q;
                state.quiet = true;
                break;
            case 'A':
                if (arg[2] != '\0') usage_exit("Syntax error in '/a' option.");
                given |= OPT_A;
                state.laws_for_run = true;
                break;
            case 'W': {
                if (arg[2] != '=' || value[0] < 'A' || value[0] > 'Z')
                    usage_exit("Syntax error in '/w=' option.");
                if (given & OPT_W) break;
                given |= OPT_W;
                int d = value[0] - 'A';
                if (!(drive_flags[d] & DRIVE_AVAILABLE))
                    usage_exit("Disk specified by '/w=' unavailable.");
                work_disk = static_cast<int16_t>(d);
                break;
            }
            case 'F': {
                if (arg[2] != '=') usage_exit("Syntax error in '/f=' option.");
                if (given & OPT_F) break;
                given |= OPT_F;
                char name_pattern[9], ext_pattern[4];
                // The mask field holds 12 characters; a longer mask is refused.
                int r = std::strlen(value) > 12 ? 0 : mask_parse(value, name_pattern, ext_pattern);
                if (r == 0) usage_exit("Bad filename mask in '/f=' option.");
                mask_apply(value, r);
                break;
            }
            case 'M': {
                const ScanModeRow* mode = arg[2] == '=' ? scan_mode_from_option(value) : nullptr;
                if (mode == nullptr) usage_exit("Syntax error in '/m=' option.");
                if (given & OPT_M) break;
                given |= OPT_M;
                (void)scan_mode_set(mode->mode);  // a row's own number: always taken
                break;
            }
            case 'L':
                if ((arg[2] != 'A' && arg[2] != 'W') || arg[3] != '=')
                    usage_exit("Syntax error in '/l(a/w)=' option.");
                if (given & OPT_L) break;
                given |= OPT_L;
                list_letter = arg[2];
                list_name = arg + 4;
                break;
            default:
                usage_exit(unknown.c_str());
        }
    }
    check_keep_drives(keep_folder);
    if (given & OPT_L) {
        queue_unattended(list_name.c_str(), list_letter);
    } else if (given & (OPT_J | OPT_C | OPT_X)) {
        // A JSON or CSV list or an action alone: scan, group (the driver acts and writes
        // the files), leave.
        unattended_mode = 1;
        keyboard_set_queue_only(true);
        for (KeyCode key : {KEY_F5, KEY_ESC, KEY_ESC, KEY_ESC, KEY_ALT_X}) push_key(key);
    }
    return (given & OPT_W) ? 1 : 0;
}

int cmdline_action() {
    return state.action;
}

bool cmdline_yes() {
    return state.yes;
}

bool cmdline_quiet() {
    return state.quiet;
}

bool cmdline_laws_for_run() {
    return state.laws_for_run;
}

void cmdline_reset() {
    state = CmdlineState{};
}
