// Where the running program lives, as DOS sees it.
#pragma once

#include <string>

// DOS path of the running executable (through Z: when outside the mapped drives), into
// out; 0, or -1 when it cannot be told.
int dos_program_path(std::string* out);
// 1 when the host directory holding the executable may be written by this user.
int dos_program_dir_writable();
// The per-user configuration directory ($XDG_CONFIG_HOME/zep, else ~/.config/zep) as a
// DOS path, made when missing (with its host name: DOS would upper-case a directory it
// makes). 0, or -1 when there is no home or it cannot be made.
int dos_user_config_dir(std::string* dos_dir);
// The same directory as a host path, made when missing.
int dos_user_config_host_dir(std::string* host_dir);
// The DOS path of a file installed beside the program: <prefix>/share/zep/<name> for a
// program in <prefix>/bin (cmake --install, the .deb). 0 when that regular file exists,
// -1 otherwise.
int dos_installed_data_file(const char* name, std::string* dos_path);
