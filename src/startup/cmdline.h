// Command-line options.
#pragma once

// Reads argv[1..argc-1] once at start-up. May not return: errors end the program through
// usage_exit.
void parse_command_line(int argc, char** argv);
// Prints the usage text and the message (when not empty) and ends with code 1 through
// program_exit. Does not return.
[[noreturn]] void usage_exit(const char* message);
