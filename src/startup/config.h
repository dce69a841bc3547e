// The configuration file ZEP.SAV and the working files of a run.
//
// config_locate() works out config_path before the command line is read; config_load()
// runs once at start-up, on the root of the working disk, after the stores exist.
#pragma once

#include <cstdint>

#include "archive/runner.h"  // capture_handle
#include "dos/dos.h"

inline constexpr const char* CONFIG_FILE_NAME = "ZEP.SAV";

extern char config_path[PATH_BUF];   // full DOS path of ZEP.SAV, upper case
extern char capture_path[PATH_BUF];  // "REDIR%d.ZEP"
extern char work_dir_1[PATH_BUF];    // "1TMP%d.ZEP"
extern char work_dir_2[PATH_BUF];    // "2TMP%d.ZEP"

// argv0: the program's own path as a DOS path (or nullptr). Fills config_path; 0, or -1
// when no rule gives a path that fits.
int config_locate(const char* argv0);
// 1 loaded or created, working files made, file list cleared; 0 the working directories
// were not made; -1 unattended and the configuration file cannot be created.
int config_load();
void config_show_action(const char* verb);
// Writes the whole 9130 bytes back (the settings editors call it). 1 written, 0 failed.
int save_settings();
// Looks for the compare program in the working disk's root, then along PATH.
void locate_compare_program();
// Closes and deletes the capture file and removes the working directories (exit routine).
void config_remove_work_files();
// 1 when the DOS path names one of ZEP's working files or directories (the capture file,
// the four store files, the two working directories), so no command writes over them.
int config_is_work_path(const char* path);
void config_reset();
