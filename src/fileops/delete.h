// Deleting duplicate files: the tagged files after one question, else the current one.
//
// Contract:
// - Files are deleted through the DOS layer only, and only after the user answered y or Y.
// - A file whose length or time stamp on disk differs from its FileRecord is not deleted:
//   the record no longer describes it, so it may not be a duplicate any more.
// - Nor is a file that is not the very file the scan saw (another device or inode than its
//   identity, file_ids.h), whatever its length and time: a name can come to reach another
//   file (one put in its place, a case variant taking over a freed 8.3 name). The check is
//   made again as the file is unlinked (dos_delete_same). The file the scan saw is found
//   under the 8.3 name it has now when that name moved with the names around it.
// - A deleted file leaves the list (duplist_remove_entry, then duplist_compact), and so
//   does a file left alone in its group; dup_byte_total, drive_dup_bytes, tagged_count and
//   file_count follow, and rescan_needed is set. The mark is removed (marked_entry none).
// - A member of an archive is deleted by its archive's delete program, and only when the
//   archive, listed again, still holds it with the size and time of its FileRecord;
//   otherwise it counts as gone or changed, as a plain file does.
// - The window is the caller's: it repaints the marked line, redraws the page and adjusts
//   its position (see the results below).
#pragma once

#include <cstdint>

// With tags: asks "Delete all tagged files ? ". 1 nothing tagged or the answer was not
// yes; 0 the tagged files were processed. Files that cannot be deleted stay tagged, without
// a message; delete_changed_count tells how many of them had changed since the scan.
int delete_tagged_files();
// The file of the entry under the cursor, after "Delete this file ?". 1 deleted (status
// line cleared); 0 not, with the reason on the status line or in a message box.
int delete_current_file(uint16_t entry);

inline constexpr const char* FILE_CHANGED_TEXT = "File has changed since the scan";

// Tagged files the last delete_tagged_files kept because they had changed since the scan.
extern uint16_t delete_changed_count;

void delete_reset();
