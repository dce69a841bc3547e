// The list file: the duplicate list written as text.
#pragma once

#include <cstdio>

#include "winlib/window.h"

// The list-file dialog: opened with the other windows of the interface (screen_build, which
// hands its handle over here), shown here. -1 until handed over and after listfile_reset.
void list_dialog_attach(WinHandle window);
WinHandle list_dialog_window();

extern char list_file_name[69];  // "ZEPLIST.LOG" at start; the last name entered

// The name field of the list prompt: its width and the characters a DOS name takes (typed
// letters are turned to upper case first; '*' and '?' are taken but refused as a name).
// A name beginning with '/' is a host path, written exactly as given: it keeps lower case
// and takes LIST_HOST_CHARS.
inline constexpr int LIST_FIELD_WIDTH = 56;
extern const char LIST_NAME_CHARS[];
extern const char LIST_HOST_CHARS[];
// 1 when name may be given to the prompt: at most LIST_FIELD_WIDTH characters, no
// wildcard, each character one the field takes for its kind of name.
int list_name_valid(const char* name);

// The F9 command: prompt, checks, the file. May not return (it reads keys and the stores;
// in an unattended run a question nobody can answer ends it through msg_box).
void write_duplicate_list();
void write_list_header(FILE* stream);
// Results of write_list_body.
inline constexpr int LIST_WRITTEN = 0;
inline constexpr int LIST_ABORTED = 1;  // Esc: "Aborted by user." ends the file
inline constexpr int LIST_WRITE_ERROR = 2;
int write_list_body(FILE* stream);
void listfile_reset();
