// The DOS shell command.
#include "fileops/dos_shell.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "archive/runner.h"
#include "base/exit.h"
#include "base/globals.h"
#include "base/report.h"
#include "base/settings.h"
#include "dos/dos.h"
#include "scan/drives.h"
#include "vm/vm.h"
#include "winlib/keyboard.h"

namespace {

constexpr size_t PROMPT_BUF = 68;  // "PROMPT=" and the prompt text, with the zero

// The module's state; dos_shell_reset assigns a fresh one.
struct DosShellState {
    void (*exit_routine)(int code) = nullptr;  // nullptr: program_exit
};
DosShellState state;

// A variable set for the interpreter's run and put back afterwards.
struct SavedVariable {
    std::string name;
    // No value means the variable was not set; put_back then passes nullptr to dos_setenv, which
    // keeps unset distinct from set but empty.
    std::optional<std::string> value;
};

// Records the value before overwriting it, as an owned string, so the copy doesn't depend on the
// environment's own storage once dos_setenv runs.
void set_for_run(std::vector<SavedVariable>* saved, const char* name, const std::string& value) {
    const char* old = dos_getenv(name);
    saved->push_back({name, old != nullptr ? std::optional<std::string>(old) : std::nullopt});
    (void)dos_setenv(name, value.c_str());
}

void put_back(const std::vector<SavedVariable>& saved) {
    // Newest first, so if a name was ever recorded twice, the value from before the first change
    // is the one that stays.
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
        (void)dos_setenv(it->name.c_str(), it->value ? it->value->c_str() : nullptr);
    }
}

// The first environment entry named PROMPT, whatever its case.
const std::string* prompt_entry() {
    for (const std::string& e : dos_environment()) {
        if (e.size() >= 7 && strncasecmp(e.c_str(), "PROMPT=", 7) == 0) return &e;
    }
    return nullptr;
}

// Lower-case base name up to the first dot, so C:\BIN\BASH.EXE gives "bash". Only a backslash ends
// the directory part: "c:command.com" gives "c:command".
std::string interpreter_kind(const char* interpreter) {
    const char* base = std::strrchr(interpreter, '\\');
    base = base != nullptr ? base + 1 : interpreter;
    std::string kind;
    for (const char* p = base; *p != '\0' && *p != '.'; ++p) {
        kind += char(*p >= 'A' && *p <= 'Z' ? *p - 'A' + 'a' : *p);
    }
    return kind;
}

void set_prompts(const char* interpreter, std::vector<SavedVariable>* saved) {
    if (const std::string* entry = prompt_entry()) {
        // The whole entry fits the 68-byte prompt buffer; a longer user prompt is cut.
        std::string name = entry->substr(0, 6);
        // Both strings are built from the entry before set_for_run changes the environment, since
        // the entry points into it. The name keeps the spelling found there, so the same variable
        // is replaced.
        std::string text = std::string(DOS_SHELL_REMINDER) + "$_" + entry->substr(7);
        // 68 less 7 for "PROMPT=" and 1 for the zero leaves 60. The reminder and "$_" take 29, so
        // at most 31 characters of the user's prompt survive.
        if (text.size() > PROMPT_BUF - 8) text.resize(PROMPT_BUF - 8);
        set_for_run(saved, name.c_str(), text);
    }
    std::string kind = interpreter_kind(interpreter);
    if (kind == "bash") {
        // The reminder sits inside single quotes in the shell command, so its text must not
        // contain an apostrophe.
        std::string command = std::string("printf '%s\\n' '") + DOS_SHELL_REMINDER + "'";
        const char* old = dos_getenv("PROMPT_COMMAND");
        // The user's own command still runs, after the reminder; an empty one is skipped so that
        // no bare "; " is left at the end.
        if (old != nullptr && old[0] != '\0') command += std::string("; ") + old;
        set_for_run(saved, "PROMPT_COMMAND", command);
    } else if (kind == "zsh") {
        const char* old = dos_getenv("PS1");
        // "%m%# " is zsh's own default prompt, used when PS1 is not in the environment.
        set_for_run(saved, "PS1",
                    std::string(DOS_SHELL_REMINDER) + "\n" + (old != nullptr ? old : "%m%# "));
    }
}

// One of ZEP's open working files while the interpreter runs.
struct WorkFile {
    const char* path;
    int16_t store;  // -1: the capture file
    int64_t offset;
    int64_t length;
};

DosHandle handle_of(const WorkFile& f) {
    return f.store < 0 ? settings().capture_handle : vm_file_handle(f.store);
}

void give_handle(const WorkFile& f, DosHandle h) {
    if (f.store < 0) {
        settings().capture_handle = h;
    } else {
        vm_set_file_handle(f.store, h);
    }
}

// Lists only files that have both an open handle and a name, since restore must reopen them by
// path. The paths are borrowed pointers and must stay valid until restore is done; offset and
// length are filled in by protect.
std::vector<WorkFile> open_work_files() {
    std::vector<WorkFile> files;
    if (settings().capture_handle >= 0 && capture_path[0] != '\0')
        files.push_back({capture_path, -1, 0, 0});
    for (int16_t s = 0; s < VM_MAX_STORES; ++s) {
        if (vm_store_exists(s) && vm_file_handle(s) >= 0 && vm_file_name(s) != nullptr) {
            files.push_back({vm_file_name(s), s, 0, 0});
        }
    }
    return files;
}

// Closes and protects the files; hides the working directories.
void protect(std::vector<WorkFile>* files) {
    for (WorkFile& f : *files) {
        DosHandle h = handle_of(f);
        // Position and length can only be read while the handle is open, so both come before the
        // close.
        f.offset = dos_seek(h, 0, DOS_SEEK_CUR);
        f.length = dos_file_length(h);
        (void)dos_close(h);
        // With -1 in place, the owner no longer holds a handle number that DOS may give to another
        // file.
        give_handle(f, -1);
        (void)dos_set_attr(f.path, DOS_ATTR_HIDDEN | DOS_ATTR_READONLY);
    }
    for (const char* dir : {work_dir_1, work_dir_2}) {
        if (dir[0] != '\0') (void)dos_set_attr(dir, DOS_ATTR_HIDDEN);
    }
}

// Makes everything normal and open again; false when anything failed or changed.
bool restore(const std::vector<WorkFile>& files) {
    // A failure is only noted and the loop goes on, so as many files as possible are normal and
    // open again when the caller decides what to do.
    bool sound = true;
    for (const char* dir : {work_dir_1, work_dir_2}) {
        if (dir[0] != '\0' && dos_set_attr(dir, DOS_ATTR_NORMAL) != 0) sound = false;
    }
    for (const WorkFile& f : files) {
        // The read-only attribute must go first, or the read-write open would be refused.
        if (dos_set_attr(f.path, DOS_ATTR_NORMAL) != 0) sound = false;
        DosHandle h = dos_open(f.path, DOS_OPEN_READWRITE);
        give_handle(f, h);
        if (h < 0) {
            sound = false;
            continue;
        }
        if (dos_file_length(h) != f.length || dos_seek(h, f.offset, DOS_SEEK_SET) != f.offset) {
            sound = false;
        }
    }
    return sound;
}

}  // namespace

// Saves the surroundings, runs the interpreter between protect and restore, then undoes everything
// before any message appears. No store may be used between protect and restore, because the
// handles are -1 there.
void dos_shell() {
    const char* comspec = dos_getenv("COMSPEC");
    std::string interpreter = comspec != nullptr && comspec[0] != '\0' ? comspec : "c:command.com";
    std::vector<SavedVariable> saved;
    set_prompts(interpreter.c_str(), &saved);

    uint8_t floppy = dos_get_single_floppy_byte();
    int drive = dos_get_drive();
    char cwd[PATH_BUF];
    // Taken before drive_restore_dirs, so that the directory ZEP was working in can be entered
    // again after the run.
    bool have_cwd = dos_get_cwd(drive, cwd) == 0;
    drive_restore_dirs();
    (void)dos_set_drive(drive);
    critical_error_flag = 0;

    std::vector<WorkFile> files = open_work_files();
    protect(&files);
    int16_t result = run_program(RUN_SHELL, interpreter.c_str(), nullptr);
    bool sound = restore(files);

    dos_set_single_floppy_byte(floppy);
    (void)dos_set_drive(drive);
    if (have_cwd) (void)dos_chdir(cwd);
    put_back(saved);
    // Damage outranks the run's own result: even a failed start (1 or 2) becomes 3 and takes the
    // default branch below.
    if (!sound) result = 3;

    switch (result) {
        case 0:
            status_line("Welcome back.");
            (void)get_key();
            status_line("");
            break;
        case 1:
            msg_box("Not enough memory.");
            break;
        case 2:
            msg_boxf("Can't run %s", interpreter.c_str());
            break;
        default:
            msg_box("ZEP temporary files have been damaged. Must exit.");
            if (state.exit_routine != nullptr) {
                state.exit_routine(255);
            } else {
                program_exit(255);  // the exit routine removes the working files
            }
            break;
    }
}

void dos_shell_set_exit(void (*exit_routine)(int code)) {
    // Passing nullptr brings program_exit back.
    state.exit_routine = exit_routine;
}

void dos_shell_reset() {
    state = DosShellState{};
}
