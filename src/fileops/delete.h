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
// - Before the tagged files go, a second question is asked when they hold every file of
//   a group: only y or Y goes on; any other key cancels the whole delete.
// - In every mode a file goes only while another file of its group that the command keeps
//   (for the single delete: any other file of the group) holds the same bytes at that
//   moment, as copies.h proves it: the two are compared just before the unlink, and the
//   copy is looked at once more as the file goes. Otherwise the file is kept, as it may be
//   the last copy of its bytes. Before anything goes, the files with no such copy are
//   counted and a last question names them (LAST_COPY_QUESTION): only y or Y goes on, and
//   then those files, like a group whose every copy the user let go, are not held to it.
// - The tagged delete shows progress; Esc stops it between two files.
// - The window is the caller's: it repaints the marked line, redraws the page and adjusts
//   its position (see the results below).
#pragma once

#include <cstdint>
#include <string>

#include "dupes/duplist.h"
#include "vm/vm.h"

// With tags: asks "Delete all tagged files ? ". 1 nothing tagged or the answer was not
// yes; 2 the second question (every copy of a group) was not answered yes, and nothing
// was deleted ("Delete request cancelled" is on the status line); 0 the tagged files were
// processed. Files that cannot be deleted stay tagged; delete_show_outcome tells why.
int delete_tagged_files();
// After a tagged delete returned 0 and the page is drawn again: the status line says
// what was kept or stopped (nothing when every tagged file went).
void delete_show_outcome();
// The file of the entry under the cursor, after "Delete this file ?". 1 deleted (status
// line cleared); 0 not, with the reason on the status line or in a message box.
int delete_current_file(DupIndex entry);

// What an action does to a file: delete it, replace it by a hard link to or a clone of a
// kept copy, or move it to the trash. One executor carries every one out, after the same
// checks: the file is still the one the scan saw, a kept copy holds its bytes now. A link
// or a clone needs a loose kept copy and loses nothing, so it asks no last-copy question;
// members of archives are only ever deleted.
enum class FileAction : uint8_t { remove, link, clone, trash };
// delete_tagged_files and delete_current_file for any action (their results).
int act_on_tagged(FileAction action);
int act_on_current(DupIndex entry, FileAction action);
// "delete", "link", "clone", "trash": the action of a name (any case), false for none.
const char* file_action_name(FileAction action);
bool file_action_of(const char* name, FileAction* action);

// A script's clean-up (/x=): the action on every tagged file with every check, asking
// nothing (a file with no copy that stays is kept, never let go), the entries left in the
// list so that the JSON list tells what was done to each. With dry_run nothing is changed:
// each file is only checked. Returns the files that were not done (kept or refused).
struct ActDone {
    bool tried = false;  // the action was asked for this file
    FileAction action = FileAction::remove;
    bool done = false;   // carried out (or, in a dry run, would be)
    std::string result;  // "done", "would be done", "kept: ...", "refused: ..."
};
uint32_t act_on_tagged_unattended(FileAction action, bool dry_run);
// What the last act_on_tagged_unattended did to the file of record handle (tried false for
// a file it did not touch).
ActDone act_result_of(VmHandle record);

inline constexpr const char* MEMBER_ONLY_DELETED_TEXT = "An archive member can only be deleted";
inline constexpr const char* MEMBERS_ONLY_DELETED_TEXT =
    "Kept %u member%s: archive members can only be deleted";

inline constexpr const char* FILE_CHANGED_TEXT = "File has changed since the scan";
// The second question of the tagged delete: groups, and "s" or "".
inline constexpr const char* EVERY_COPY_QUESTION =
    "Every copy of %u group%s would go.  Delete them all ? ";
// Before the tagged delete goes on: the files that no file staying in their group holds
// a copy of now. Files, "s" or "", and "its" or "their".
inline constexpr const char* LAST_COPY_QUESTION =
    "%u file%s would lose %s last copy.  Delete anyway ? ";
inline constexpr const char* LAST_COPY_LOOK_TEXT = "Looking for the copies that stay...";
// A file kept because no other copy holds its bytes now.
inline constexpr const char* UNPARTNERED_TEXT = "Kept: no other copy holds the same bytes now";
inline constexpr const char* UNPARTNERED_TAGGED_TEXT =
    "Kept %u file%s: no other copy holds the same bytes";
// The single delete of a file on a keep drive: the drive letter.
inline constexpr const char* KEEP_DELETE_TEXT = "Drive %c: is a keep drive (/k=): not deleted";
inline constexpr const char* KEEP_TAGGED_TEXT = "Kept %u file%s on keep drives (/k=)";
inline constexpr const char* DELETE_STOPPED_TEXT = "Delete stopped: the files left stay tagged";

// What the last tagged action kept: files changed since the scan, files without a partner
// holding their bytes, files on keep drives, members, files the host refused, and whether
// Esc stopped it.
struct DeleteKept {
    uint32_t changed = 0;
    uint32_t unpartnered = 0;
    uint32_t keep = 0;     // files on keep drives
    uint32_t members = 0;  // members an action other than delete passed over
    uint32_t refused = 0;  // files the host refused the action for
    int refusal = 0;       // the first one's error number
    bool stopped = false;
    FileAction action = FileAction::remove;
};
const DeleteKept& delete_last_kept();

void delete_reset();
