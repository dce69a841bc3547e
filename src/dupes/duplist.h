// The duplicate list: groups of at least two FileRecord handles, one 0 between groups.
//
// Contract:
// - Entries are 4-byte values in duplist_store; entry k lives at handle 4 * k, so the
//   list must be empty (duplist_clear, or a grouping pass) before the first append.
// - duplist_remove_entry breaks the shape for a moment (a 0 follows the shrunken group);
//   the caller follows with duplist_compact, which restores it and recounts the files.
// - The group builder turns a stream of files in key order into groups; once
//   dup_entry_count reaches duplist_entry_limit (never in a scan: see DUPLIST_ENTRY_LIMIT) it
//   only counts the duplicates it would have added (duplist_dropped()).
// - What reads or writes entries may not return (the store ends the program on failure).
#pragma once

#include <cstdint>

#include "dos/dos.h"
#include "vm/vm.h"

// The place of an entry in the list (and a count of entries).
using DupIndex = uint32_t;

// The list takes every duplicate. Its store is addressed by 32-bit byte offsets and an entry
// takes 4 bytes, so it could hold DUPLIST_ENTRY_LIMIT entries; the file store (28-byte records,
// 32-bit offsets) holds at most 153,391,689 files, and a list of those has at most twice as
// many entries, so a scan never reaches it.
inline constexpr DupIndex DUPLIST_ENTRY_LIMIT = 0x3FFFFFFF;
// The entry limit: DUPLIST_ENTRY_LIMIT; lowered by tests of what the passes do with a list
// that cannot grow (duplist_reset restores it).
uint32_t duplist_entry_limit();
void duplist_set_entry_limit(uint32_t limit);
// What the list left out; each 0 after duplist_clear.
// - dropped: duplicate files the grouping pass found but the full list could not take;
// - unreadable: files the contents pass could not open or read, so compared with nothing;
// - refused: archive members the contents pass did not extract, since their name would
//   have reached the extract program as an option (ARCHIVE_REFUSED), so compared with
//   nothing;
// - not_whole: archive members whose extraction made no whole copy (the program failed, or
//   the copy is shorter or longer than the listing said: ARCHIVE_NOT_WHOLE);
// - also_folder: archive members whose name is also a folder of other members of their
//   archive, never extracted (MEMBER_ALSO_FOLDER).
uint32_t duplist_dropped();
uint32_t duplist_unreadable();
uint32_t duplist_refused();
uint32_t duplist_not_whole();
uint32_t duplist_also_folder();
void duplist_count_dropped(uint32_t files);
void duplist_count_unreadable(uint32_t files);
void duplist_count_refused(uint32_t files);
void duplist_count_not_whole(uint32_t files);
void duplist_count_also_folder(uint32_t files);
// The counts of files the contents pass compared with nothing, read and put back as they
// were (a pass that starts over).
struct DupSkipped {
    uint32_t unreadable = 0;
    uint32_t refused = 0;
    uint32_t not_whole = 0;
    uint32_t also_folder = 0;
};
DupSkipped duplist_skipped();
void duplist_set_skipped(const DupSkipped& skipped);

extern DupIndex dup_entry_count;  // entries, separators included
extern DupIndex dup_file_count;   // file entries
extern uint64_t dup_byte_total;   // lengths of all files in the list
extern uint64_t drive_dup_bytes[DOS_DRIVE_COUNT];
extern DupIndex tagged_count;
extern DupIndex marked_entry;  // MARK_NONE none; any value past DUPLIST_ENTRY_LIMIT counts as none
inline constexpr DupIndex MARK_NONE = 0xFFFFFFFF;
inline bool mark_is_none(DupIndex m) {
    return m > DUPLIST_ENTRY_LIMIT;
}

void duplist_clear();  // empties the list and the counters; status_refresh()
// Appends a value (a FileRecord handle or 0) and counts it.
void duplist_append(VmHandle value);
VmHandle duplist_entry(DupIndex k);
void duplist_set_entry(DupIndex k, VmHandle value);
void duplist_remove_entry(DupIndex k);
void duplist_compact();
// Adds a file to the counters (dup_file_count, dup_byte_total, drive_dup_bytes).
void duplist_count_file(uint64_t length, int drive);
// Writes DupFiles and DupBytes into the Scan Stats window.
void duplist_show_counts();
// Debug builds: dup_file_count and dup_byte_total must match the files in the list.
void duplist_check_counts();
void duplist_reset();  // counters and limit back to start (tests)

// The group builder of the name and length passes.
struct GroupBuilder {
    bool by_name;          // names compared over name_key_length; else exact lengths
    char prev_name[13];    // key of the group's first file (empty name at the start)
    uint64_t prev_length;  // UINT64_MAX at the start: no file has it
    bool in_group;
    VmHandle first_handle;
    uint64_t first_length;
    int first_drive;
};
void group_builder_start(GroupBuilder* builder, bool by_name);
// Takes the next file of the merged stream.
void group_builder_take(GroupBuilder* builder, VmHandle handle, uint64_t length, int drive,
                        const char* name);
