// The host view of the duplicate window (L): the Filename and Path columns show host names
// in place of the 8.3 names, everything else of a line as in the DOS view.
//
// Contract:
// - A line is 78 cells: the tag, then 50 cells of name and folder, then the length, date
//   and time from column 51 as in the DOS view. The 50 cells hold the host file name (for
//   an archive member, its name inside the archive without its folders), a blank, the
//   mark ('*' member, '=' another name), a blank and the folder: the drive letter and the
//   folder relative to the drive's host folder ("C:/photos/2019/"; for a member, the
//   archive's host path so and the member's folders after it). The name takes the room it
//   needs; when both do not fit, the folder is cut from the left (after its drive, a
//   visible mark, … over a '~' cell) down to HOST_PATH_MIN cells, and only then the name
//   in the middle.
// - Scrolled sideways (an offset above 0), the whole of name, mark and folder shows from
//   the offset on, cut at the right with the mark; the offset is lowered as the DOS view
//   lowers it when the text is shorter.
// - Text is UTF-8 shown as screen cells in the screen's form (winlib/wide_text.h): wide
//   characters take two cells; invisible characters, bytes that are not UTF-8 and, on a
//   terminal that shows no UTF-8, every byte beyond ASCII show as escapes. The glyphs go
//   on the screen with the cells (win_puts_cells).
// - The choice is remembered in the user's own settings file, zep.conf in the per-user
//   configuration directory ($XDG_CONFIG_HOME/zep), never in ZEP.SAV.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dupes/duplist.h"
#include "winlib/wide_text.h"

inline constexpr const char* HOST_VIEW_SETTINGS = "zep.conf";
inline constexpr size_t HOST_TEXT_CELLS = 50;  // name, mark and folder, columns 1 to 50
inline constexpr size_t HOST_PATH_MIN = 12;    // the folder gives way down to this first

bool host_view_on();
// L: switches the view, remembers the choice and redraws the page.
int host_view_command();
// Reads the remembered choice (start-up).
void host_view_load();

// The 78 cells of a line in the host view; *offset is the sideways offset, lowered as the
// DOS view lowers it when the path is shorter.
std::vector<TextCell> host_view_cells(DupIndex entry, uint16_t* offset);
// The same as the bytes of the cells (a static buffer, as dup_format_line's).
const char* host_view_line(DupIndex entry, uint16_t* offset);
// The 50 cells of name, mark and folder as the contract lays them; *offset is the sideways
// offset, lowered when the text is shorter.
std::vector<TextCell> host_view_name_and_path(const std::vector<TextCell>& name, char mark,
                                              const std::vector<TextCell>& path, uint16_t* offset);
// A text cut to width cells in the middle, with the mark (pads nothing).
std::vector<TextCell> host_view_cut_middle(const std::vector<TextCell>& text, size_t width);

void host_view_reset();
