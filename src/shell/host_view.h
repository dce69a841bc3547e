// The host view of the duplicate window (L): the Filename and Path columns show host names
// in place of the 8.3 names, everything else of a line as in the DOS view.
//
// Contract:
// - A line keeps the DOS view's layout, 78 cells: tag, Filename (12 cells), archive mark,
//   Path (35 cells), length, date, time. Filename is the host file name (for an archive
//   member, its name inside the archive without its folders); Path is the drive letter
//   and the folder relative to the drive's host folder ("C:/photos/2019/"; for a member,
//   the archive's host path so and the member's folders after it).
// - Text is UTF-8 shown as screen cells (winlib/wide_text.h): wide characters take two
//   cells, bytes that are not UTF-8 and control characters show as \xHH in any locale.
//   A text longer than its column is cut in the middle, a visible mark (… over a '~'
//   cell) where the cut is; the path is shown from the sideways offset on, as the DOS
//   view does.
// - The choice is remembered in the user's own settings file, zep.conf in the per-user
//   configuration directory ($XDG_CONFIG_HOME/zep), never in ZEP.SAV.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "winlib/wide_text.h"

inline constexpr const char* HOST_VIEW_SETTINGS = "zep.conf";

bool host_view_on();
// L: switches the view, remembers the choice and redraws the page.
int host_view_command();
// Reads the remembered choice (start-up).
void host_view_load();

// The 78 cells of a line in the host view; *offset is the sideways offset, lowered as the
// DOS view lowers it when the path is shorter.
std::vector<TextCell> host_view_cells(uint16_t entry, uint16_t* offset);
// The same as the bytes of the cells (a static buffer, as dup_format_line's).
const char* host_view_line(uint16_t entry, uint16_t* offset);
// Lays the glyphs of the page's rows over the cells drawn for them (the rows whose bytes
// are the host view's); nothing in the DOS view. The loop calls it before every key.
void host_view_lay_glyphs(uint16_t top, uint16_t cursor_entry, uint16_t offset);
// A text cut to width cells in the middle, with the mark (pads nothing).
std::vector<TextCell> host_view_cut_middle(const std::vector<TextCell>& text, size_t width);

void host_view_reset();
