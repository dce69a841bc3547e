// The configuration file ZEP.SAV and the working files of a run.
//
// config_locate() works out config_path before the command line is read; config_load()
// runs once at start-up, on the root of the working disk, after the stores exist; it may
// not return (it waits for a key when ZEP.SAV cannot be made, and empties the stores).
#pragma once

#include <cstdint>

#include "base/globals.h"
#include "base/settings.h"
#include "dos/dos.h"

inline constexpr const char* CONFIG_FILE_NAME = "ZEP.SAV";

extern char config_path[PATH_BUF];  // full DOS path of ZEP.SAV read, upper case
// Where ZEP.SAV is written (full DOS path, at most 67 characters); empty: nowhere.
const char* config_save_path();
void config_set_save_path(const char* path);
// capture_path, work_dir_1 and work_dir_2 live in base/globals.h; config_load fills them.
// The capture file's handle is a setting (base/settings.h); config_load opens it.

// argv0: the program's own path as a DOS path (or nullptr). ZEPCFG names the one place
// ZEP.SAV is read from and written to. Without it the settings are written to the per-user
// directory ($XDG_CONFIG_HOME/zep) and read from the first that holds a ZEP.SAV of: that
// directory, the current directory and PATH, the program's directory, the default
// installed with the program (<prefix>/share/zep); else the per-user directory, where
// config_load makes it. 0, or -1 (config_path empty) when there is no place at all.
int config_locate(const char* argv0);
// Results of config_load.
inline constexpr int CONFIG_LOADED = 1;        // loaded or created, working files made, lists empty
inline constexpr int CONFIG_NO_WORK_DIRS = 0;  // the working directories were not made
inline constexpr int CONFIG_UNWRITABLE = -1;   // unattended, and ZEP.SAV cannot be created
// With an empty config_path the defaults stay in memory, said on the status box
// (interactive, waiting for a key) or on standard error (unattended).
int config_load();
void config_show_action(const char* verb);
// Writes the whole 9130 bytes back (the settings editors call it). 1 written, 0 failed.
int save_settings();
// Looks for the compare program in the working disk's root, then along PATH.
void locate_compare_program();
// Closes and deletes the capture file and removes the working directories (exit routine).
void config_remove_work_files();
void config_reset();
