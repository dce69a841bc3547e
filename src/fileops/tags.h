// Tags and the mark on the duplicate list.
//
// A tag is the tagged bit of a file's FileRecord (it belongs to the file, not to its place
// in the list); tagged_count counts the tagged files of the list. The mark is marked_entry,
// the list index of one entry. The operations take the entry under the cursor and say
// whether the window must redraw; the window repaints lines itself.
#pragma once

#include <cstdint>

#include "dupes/duplist.h"

// Inverts the tag of the entry's file. 1 changed; 0 an empty list ("No duplicate files in
// list.  Function cancelled.") or a separator (a beep); TAG_REFUSED_KEEP a file on a keep
// drive (a beep, and KEEP_TAG_TEXT on the status line).
int toggle_tag(DupIndex entry);
inline constexpr int TAG_REFUSED_KEEP = 2;
// Clears every tag of the list with the progress window; Esc does not stop it and leaves
// no abort request behind. The status text UNTAG_TEXT stays (until the next key).
void untag_all();
// The U command's checks: 1 when untag_all ran, 0 after a message (empty list, no tags).
int remove_all_tags();
// Marks the entry, moves the mark there, or removes it when the entry is the marked one.
// 1 changed; 0 an empty list or a separator ("That's not a file !").
int toggle_mark(DupIndex entry);

inline constexpr const char* NO_DUPLICATES_TEXT =
    "No duplicate files in list.  Function cancelled.";
inline constexpr const char* NOT_A_FILE_TEXT = "That's not a file !";
inline constexpr const char* UNTAG_TEXT = "Removing tags from file list...";
// Files on keep drives (/k=) are never tagged nor deleted; the drive letter.
inline constexpr const char* KEEP_TAG_TEXT = "Drive %c: is a keep drive (/k=): not tagged";
