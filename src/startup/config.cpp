// ZEP.SAV (ten archive definitions and the compare-program settings) and the working
// files of a run: the capture file and the two extraction directories.
#include "startup/config.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "archive/law_programs.h"
#include "archive/laws.h"
#include "base/globals.h"
#include "base/settings.h"
#include "dos/program_path.h"
#include "dupes/duplist.h"
#include "scan/members.h"
#include "scan/records.h"
#include "shell/messages.h"
#include "shell/screen.h"
#include "vm/vm.h"
#include "winlib/keyboard.h"
#include "winlib/window.h"

char config_path[PATH_BUF] = "";

namespace {

constexpr uint32_t LAW_TABLE_SIZE = sizeof settings().archive_laws;     // 8920
constexpr uint32_t COMPARE_BLOCK_SIZE = sizeof settings().compare_law;  // 210
static_assert(LAW_TABLE_SIZE + COMPARE_BLOCK_SIZE == CONFIG_FILE_SIZE, "ZEP.SAV is 9130 bytes");

constexpr int STATUS_TEXT_MAX = 60;
constexpr int STATUS_BOX_WIDTH = 62;

// The module's state beside config_path; config_reset assigns a fresh one.
struct ConfigState {
    char config_save_path[PATH_BUF] = "";  // where ZEP.SAV is written; empty: nowhere
    // Which working directories this run made (only those are removed).
    bool work_dir_made[2] = {false, false};
    // config_path is the default installed with the program: its programs are looked up
    // again.
    bool reading_installed_default = false;
};
ConfigState state;

// Characters the settings file's DOS path may have, as ZEPCFG or a rule gives it.
constexpr size_t SETTINGS_PATH_LEN = 67;

// A directory finished as a ZEP.SAV path: backslash, "ZEP.SAV", upper case. Empty when
// the result would not fit SETTINGS_PATH_LEN characters (the caller then tries the next
// rule).
std::string settings_file_in(std::string directory) {
    if (directory.empty() || directory.back() != '\\') directory += '\\';
    directory += CONFIG_FILE_NAME;
    if (directory.size() > SETTINGS_PATH_LEN) return {};
    for (char& c : directory) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return directory;
}

bool set_config_path(const std::string& directory) {
    std::string file = settings_file_in(directory);
    if (file.empty()) return false;
    std::strcpy(config_path, file.c_str());
    return true;
}

bool file_exists(const char* dos_path) {
    DosDta* caller_dta = dos_get_dta();
    DosDta search{};
    dos_set_dta(&search);
    bool found = dos_find_first(dos_path, DOS_ATTR_NORMAL | DOS_ATTR_READONLY) == 0;
    dos_set_dta(caller_dta);
    critical_error_flag = 0;
    return found;
}

// A directory given relative to a current directory ("CFG", "\\CFG", "D:CFG") as a full
// path now: ZEP.SAV is loaded after the working disk's root has become current, and a
// relative ZEPCFG means the directory ZEP was started in. "D:" alone names D:'s root.
std::string absolute_directory(const std::string& directory) {
    bool has_drive = directory.size() >= 2 && directory[1] == ':';
    std::string rest = has_drive ? directory.substr(2) : directory;
    int drive =
        has_drive ? std::toupper(static_cast<unsigned char>(directory[0])) - 'A' : dos_get_drive();
    if (drive < 0 || drive >= DOS_DRIVE_COUNT || (has_drive && rest.empty())) return directory;
    std::string letter = std::string(1, char('A' + drive)) + ":";
    if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) return letter + rest;
    char current[PATH_BUF];
    if (dos_get_cwd(drive, current) != 0) return directory;
    return join_path(current, rest.c_str());
}

// Rule 1: the ZEPCFG directory, without a trailing backslash.
bool rule_zepcfg() {
    const char* value = dos_getenv("ZEPCFG");
    if (value == nullptr) return false;
    std::string directory = value;
    // A host folder ("/home/me/zep", as a Linux user writes it) stands for its DOS path.
    std::string from_host;
    if (directory.size() > 1 && directory[0] == '/' &&
        dos_path_from_host(directory.c_str(), &from_host) == 0) {
        directory = from_host;
    }
    if (!directory.empty() && directory.back() == '\\') directory.pop_back();
    if (!directory.empty()) directory = absolute_directory(directory);
    return set_config_path(directory);
}

// Rule 2: a ZEP.SAV found in the current directory or along PATH.
bool rule_search_path() {
    char found[PATH_BUF];
    if (dos_search_path(CONFIG_FILE_NAME, found) != 0) return false;
    std::string directory = found;
    size_t slash = directory.rfind('\\');
    directory = slash == std::string::npos ? std::string() : directory.substr(0, slash + 1);
    return set_config_path(directory);
}

// Rule 3: a ZEP.SAV in the program's own directory.
bool rule_program_dir(const char* argv0) {
    std::string program;
    if (argv0 != nullptr && argv0[0] != '\0' && argv0[1] == ':') {
        program = argv0;
    } else if (argv0 != nullptr && argv0[0] == '/') {
        if (dos_path_from_host(argv0, &program) != 0) program.clear();
    } else if (dos_program_path(&program) != 0) {
        program.clear();
    }
    if (program.empty()) return false;
    size_t slash = program.rfind('\\');
    std::string directory = slash == std::string::npos ? program : program.substr(0, slash);
    std::string file = settings_file_in(directory);
    if (file.empty() || !file_exists(file.c_str())) return false;
    std::strcpy(config_path, file.c_str());
    return true;
}

// Last: the default ZEP.SAV installed with the program (<prefix>/share/zep), with the
// archive laws ready to use.
bool rule_installed_default() {
    std::string file;
    if (dos_installed_data_file(CONFIG_FILE_NAME, &file) != 0 || file.size() >= size_t(PATH_BUF))
        return false;
    std::strcpy(config_path, file.c_str());
    state.reading_installed_default = true;
    return true;
}

bool write_settings(DosHandle handle) {
    static ArchiveLaw saved[ARCHIVE_LAW_COUNT];  // laws /a switched on stay off in the file
    laws_as_saved(saved);
    return dos_write(handle, saved, LAW_TABLE_SIZE) == int32_t(LAW_TABLE_SIZE) &&
           dos_write(handle, &settings().compare_law, COMPARE_BLOCK_SIZE) ==
               int32_t(COMPARE_BLOCK_SIZE);
}

// Reads the whole file; the tables change only when all 9130 bytes came in.
bool read_settings(DosHandle handle) {
    static uint8_t buffer[CONFIG_FILE_SIZE];
    if (dos_seek(handle, 0, DOS_SEEK_SET) != 0) return false;
    if (dos_read(handle, buffer, CONFIG_FILE_SIZE) != CONFIG_FILE_SIZE) return false;
    std::memcpy(settings().archive_laws, buffer, LAW_TABLE_SIZE);
    std::memcpy(&settings().compare_law, buffer + LAW_TABLE_SIZE, COMPARE_BLOCK_SIZE);
    laws_terminate_texts();
    return true;
}

// Makes a working directory, then reads its full path back from inside it.
bool make_work_dir(char* directory, bool* made) {
    if (dos_mkdir(directory) != 0) return false;
    *made = true;
    if (dos_chdir(directory) != 0) return false;
    char full[PATH_BUF];
    bool read_back = dos_get_cwd(dos_get_drive(), full) == 0;
    if (read_back) std::strcpy(directory, full);
    return dos_chdir("..") == 0 && read_back && critical_error_flag == 0;
}

void remove_work_dir(char* directory, bool* made) {
    // Whole: a copy or a listing a program left behind must not keep it (links in it are
    // removed, never followed).
    if (*made) (void)dos_remove_tree(directory);
    *made = false;
    directory[0] = '\0';
}

// Shows verb and path on row 2 of the status box, the path cut from its start to fit.
void show_path_action(const char* verb) {
    std::string text = verb;
    size_t room = STATUS_TEXT_MAX > int(text.size()) ? STATUS_TEXT_MAX - text.size() : 0;
    size_t length = std::strlen(config_path);
    text += config_path + (length > room ? length - room : 0);
    (void)win_hide(screen_windows().status_box);
    (void)win_show(screen_windows().status_box);
    (void)win_puts(screen_windows().status_box, (STATUS_BOX_WIDTH - int(text.size())) / 2, 2,
                   text.c_str());
}

int make_work_files();

// The installed default names its programs where a packager's system keeps them
// (Z:\\USR\\BIN\\UNZIP); on this machine each is looked up again by its name, along PATH,
// and keeps its text when it is not found.
void find_law_programs() {
    for (ArchiveLaw& law : settings().archive_laws) {
        for (char* program :
             {law.list_program, law.delete_program, law.extract_program, law.add_program}) {
            std::string text = law_text(program, MAX_LAW_TEXT);
            size_t slash = text.rfind('\\');
            std::string base = slash == std::string::npos ? text : text.substr(slash + 1);
            char found[PATH_BUF];
            if (base.empty() || find_program(base.c_str(), found) != 1) continue;
            if (std::strlen(found) < MAX_LAW_TEXT) std::strcpy(program, found);
        }
    }
}

}  // namespace

int config_locate(const char* argv0) {
    config_path[0] = '\0';
    state.config_save_path[0] = '\0';
    state.reading_installed_default = false;
    // ZEPCFG names the one place it is read from and written to.
    if (rule_zepcfg()) {
        std::strcpy(state.config_save_path, config_path);
        return 0;
    }
    // Otherwise the settings are written to the per-user directory, and found there first.
    // A program directory is never written: it may be shared, or lie in a scanned folder.
    std::string user_dir;
    std::string user_file;
    if (dos_user_config_dir(&user_dir) == 0) user_file = settings_file_in(user_dir);
    std::strcpy(state.config_save_path, user_file.c_str());
    if (!user_file.empty() && file_exists(user_file.c_str())) {
        std::strcpy(config_path, user_file.c_str());
        return 0;
    }
    // No rule falls back to the current directory: that is the folder being scanned.
    if (rule_search_path() || rule_program_dir(argv0) || rule_installed_default()) return 0;
    if (user_file.empty()) return -1;
    std::strcpy(config_path, user_file.c_str());
    return 0;
}

void config_show_action(const char* verb) {
    show_path_action(verb);
}

void locate_compare_program() {
    DosDta* caller_dta = dos_get_dta();
    DosDta search{};
    dos_set_dta(&search);

    const char* program = settings().compare_law.compare_program;
    const char* slash = std::strrchr(program, '\\');
    std::string base = slash == nullptr ? program : slash + 1;

    std::string found;
    std::string root = std::string(1, char('A' + work_disk)) + ":\\" + base;
    if (!base.empty() && root.size() < size_t(PATH_BUF) &&
        dos_find_first(root.c_str(), DOS_ATTR_NORMAL) == 0) {
        found = root;
    } else {
        char on_path[PATH_BUF];
        if (!base.empty() && dos_search_path(base.c_str(), on_path) == 0) found = on_path;
    }
    if (!found.empty() && found.size() < sizeof settings().compare_law.compare_program) {
        std::strcpy(settings().compare_law.compare_program, found.c_str());
        settings().compare_law.compare_found = 1;
    } else {
        settings().compare_law.compare_found = 0;
    }
    dos_set_dta(caller_dta);
}

// No place for ZEP.SAV was found: the defaults live in memory only, and the user is told.
void defaults_in_memory() {
    static const char text[] = "No writable place for ZEP.SAV: defaults in memory";
    laws_set_defaults();
    if (unattended_mode != 0) {
        std::fprintf(stderr, "ZEP: %s.\n", text);
        return;
    }
    (void)win_hide(screen_windows().status_box);
    (void)win_show(screen_windows().status_box);
    (void)win_puts(screen_windows().status_box, (STATUS_BOX_WIDTH - int(sizeof text - 1)) / 2, 2,
                   text);
    (void)win_puts(screen_windows().status_box, 2, 4, "[ Hit any key ]");
    (void)get_key();
}

int config_load() {
    if (config_path[0] == '\0') {
        defaults_in_memory();
        status_line("");
        return make_work_files();
    }
    DosHandle handle = dos_open(config_path, DOS_OPEN_READWRITE);
    // A read-only ZEP.SAV (one shared along the PATH, say) is still loaded: replacing it
    // with defaults would lose the user's archive definitions.
    if (handle < 0) handle = dos_open(config_path, DOS_OPEN_READ);
    bool loaded = false;
    if (handle >= 0 && dos_file_length(handle) == CONFIG_FILE_SIZE) {
        config_show_action("Loading ");
        loaded = read_settings(handle);
        if (loaded) locate_compare_program();
    }
    if (loaded && state.reading_installed_default) find_law_programs();
    if (!loaded) {
        // Missing, unreadable or of another length: new defaults, made where settings are
        // written (a damaged file along PATH is left as it is).
        if (handle >= 0) (void)dos_close(handle);
        handle = -1;
        std::strcpy(config_path, state.config_save_path);
        config_show_action("Creating ");
        if (config_path[0] != '\0') handle = dos_create(config_path, DOS_ATTR_NORMAL);
        if (handle < 0) {
            if (unattended_mode != 0) {
                status_line("");
                return CONFIG_UNWRITABLE;
            }
            config_show_action("Can't access ");
            (void)win_puts(screen_windows().status_box, 2, 4, "[ Hit any key ]");
            (void)get_key();
        }
        laws_set_defaults();
        if (handle >= 0) (void)write_settings(handle);
    }
    if (handle >= 0) (void)dos_close(handle);
    status_line("");
    return make_work_files();
}

namespace {

// The capture file and the two working directories; 1, or 0 when a directory failed.
int make_work_files() {
    critical_error_flag = 0;
    if (make_work_name(capture_path, "REDIR%d.ZEP") == 1) {
        settings().capture_handle = dos_create(capture_path, DOS_ATTR_NORMAL);
    } else {
        settings().capture_handle = -1;
    }
    if (settings().capture_handle < 0) capture_path[0] = '\0';

    // Both names are chosen before either directory exists.
    bool named = make_work_name(work_dir_1, "1TMP%d.ZEP") == 1 &&
                 make_work_name(work_dir_2, "2TMP%d.ZEP") == 1;
    critical_error_flag = 0;
    if (!named || !make_work_dir(work_dir_1, &state.work_dir_made[0]) ||
        !make_work_dir(work_dir_2, &state.work_dir_made[1])) {
        return CONFIG_NO_WORK_DIRS;
    }
    file_list_clear();
    duplist_clear();
    return CONFIG_LOADED;
}

}  // namespace

int save_settings() {
    if (state.config_save_path[0] == '\0') return 0;  // no place was found: defaults in memory
    // From now on the settings are read where they are written.
    std::strcpy(config_path, state.config_save_path);
    show_path_action("Writing ");
    DosHandle handle = dos_create(config_path, DOS_ATTR_NORMAL);
    bool written = handle >= 0 && write_settings(handle);
    if (handle >= 0) (void)dos_close(handle);
    status_line("");
    return written ? 1 : 0;
}

void config_remove_work_files() {
    if (settings().capture_handle >= 0) {
        (void)dos_close(settings().capture_handle);
        settings().capture_handle = -1;
    }
    if (capture_path[0] != '\0') {
        // The DOS shell protects the file as read-only while it runs.
        int attr = dos_get_attr(capture_path);
        if (attr >= 0 && (attr & DOS_ATTR_READONLY) != 0) {
            (void)dos_set_attr(capture_path, uint8_t(attr & ~DOS_ATTR_READONLY));
        }
        (void)dos_delete(capture_path);
        capture_path[0] = '\0';
    }
    remove_work_dir(work_dir_1, &state.work_dir_made[0]);
    remove_work_dir(work_dir_2, &state.work_dir_made[1]);
}

const char* config_save_path() {
    return state.config_save_path;
}

void config_set_save_path(const char* path) {
    std::snprintf(state.config_save_path, sizeof state.config_save_path, "%s", path);
}

void config_reset() {
    config_path[0] = '\0';
    capture_path[0] = '\0';
    settings().capture_handle = -1;
    work_dir_1[0] = '\0';
    work_dir_2[0] = '\0';
    state = ConfigState{};
}
