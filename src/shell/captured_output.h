// "See Results" (key R): what the last program run with its output captured wrote, in
// the small output window.
//
// Contract:
// - show_captured_output(path, title): 0 after the user closed the window with Esc; -1
//   when the path is null or the file cannot be opened; -2 when it is empty.
// - The window shows five rows of 58 characters. A row is one line of the file (ended by
//   LF or CR LF; an empty line is a blank row); a line longer than 256 characters shows
//   256 of them per row and goes on, without losing any, on the next. Right and Left move
//   the view sideways (offset 0 to 198), Down and Up by one row, F1 shows the help.
// - The file is read through its own handle, a block per screenful, so its size does
//   not matter.
#pragma once

inline constexpr const char* SEE_RESULTS_TITLE = "Output from last spawned program";

int show_captured_output(const char* path, const char* title);
