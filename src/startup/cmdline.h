// Command-line options and folder arguments.
#pragma once

#include <string>
#include <vector>

// The arguments sorted out before the DOS layer starts: host folders to scan (in order),
// the options (everything else, refused or taken by parse_command_line), and the first
// argument that names an existing host path that is no folder (refused with the usage).
// --help and -h print the usage text on standard output, --version the title line; both
// end the program with code 0 through program_exit.
struct StartArguments {
    std::vector<std::string> folders;
    std::vector<char*> options;
    std::string not_folder;
};
StartArguments split_arguments(int argc, char** argv);

// Reads the options once at start-up. May not return: errors end the program through
// usage_exit.
// 1 when /w= named the working disk, else 0.
int parse_command_line(const std::vector<char*>& options);

// /a was given: every complete archive law is switched on for this run (after ZEP.SAV is
// loaded), without being saved so.
bool cmdline_laws_for_run();
// True when /q asked for standard error to hold errors only: an unattended run then prints
// no "Left out" line (the lists still count everything).
bool cmdline_quiet();
// /x=: the FileAction a script asked for (an unattended run), -1 none; /y: carry it out.
int cmdline_action();
bool cmdline_yes();
// Back to the start state (tests).
void cmdline_reset();
// Prints the usage text and the message (when not empty) and ends with code 1 through
// program_exit. Does not return.
[[noreturn]] void usage_exit(const char* message);
