// The real name of a file: Enter in the duplicate window shows the host path of the file
// under the cursor in full (for an archive member: the archive's host path and the
// member's name; for a hard link, also the file it is another name of), wrapped to fit;
// any key closes the window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dupes/duplist.h"
#include "winlib/wide_text.h"

// Shows the window for duplicate-list entry k and waits for a key; a separator (or an
// empty list) beeps instead.
void show_real_name(DupIndex entry);

// What the window shows for entry k, before wrapping: the file's host path, or for an
// archive member "Archive:", the archive's host path, "Member:" and the member's name as
// its archive knows it; for another name (hard link) of a file listed earlier in its
// group "File:", its host path, LINK_LABEL and the host path of that file. Empty for a
// separator or an entry past the list.
std::vector<std::string> real_name_lines(DupIndex entry);
inline constexpr const char* LINK_LABEL = "Another name (hard link) of:";

// The rows the window shows for a host path, as screen cells in the given form
// (winlib/wide_text.h; the window uses the screen's): code page 437 text, with the
// characters it lacks drawn as glyphs over '?' cells (wide ones over two); invisible
// characters and bytes that are not UTF-8 escaped, as in the host view. Wrapped at width
// cells after the last '/' of a row (else a blank in its second half, else where the row
// ends, never inside a wide character).
std::vector<std::vector<TextCell>> real_name_cell_rows(const std::string& host_path, int width,
                                                       TextForm form);
// The same rows as the bytes of their cells.
std::vector<std::string> real_name_rows(const std::string& host_path, int width, TextForm form);
