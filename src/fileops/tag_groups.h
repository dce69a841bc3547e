// Tagging in bulk: G tags every file but one of each group, and the tagged totals.
//
// Contract:
// - tag_groups only sets and clears tags (the tagged bit of each FileRecord and
//   tagged_count); it deletes nothing. In each group it keeps (untags) every file on a
//   keep drive, or, in a group without one, the first file in list order that is no
//   archive member (the first file when all are). Files on keep drives are never tagged.
// - It never tags an archive member (a member goes only when the user tags it by hand;
//   its tag is left as it is), nor an empty file: deleting one frees nothing.
// - Outside Alias mode a group shares a name or a length, not its contents: a file is
//   tagged only when its bytes equal those of a kept file now (copies.h). The others stay
//   untagged and are counted (tag_groups_differing). The compares show progress, and Esc
//   stops them: the groups not reached keep their tags.
// - tagged_totals walks the whole list, so files off the screen count too.
// - What reads the stores may not return.
#pragma once

#include <cstddef>
#include <cstdint>

struct TaggedTotals {
    uint32_t files = 0;
    uint64_t bytes = 0;  // their lengths
};
TaggedTotals tagged_totals();
// "3 files tagged, 1,024 bytes" for the status line.
void tagged_totals_text(char* buffer, size_t size);
// G. 1 the tags were set; 0 an empty list (a message). The caller redraws the page, then
// shows the totals (tagged_totals_show).
int tag_groups();
// The totals on the status line; under them, the files the last G left untagged because
// their bytes differ from the kept copy's, or that Esc stopped it.
void tagged_totals_show();
// Files the last tag_groups left untagged as their bytes differ from the kept copy's.
uint32_t tag_groups_differing();
void tag_groups_reset();

inline constexpr const char* TAGGED_TOTALS_TEXT = "%s file%s tagged, %s bytes";
inline constexpr const char* TAG_GROUPS_DIFFER_TEXT =
    "%s file%s left untagged: not the bytes of the copy kept";
inline constexpr const char* TAG_GROUPS_STOPPED_TEXT = "Stopped: the groups left keep their tags";
inline constexpr const char* TAG_GROUPS_COMPARING_TEXT =
    "Comparing each group with its kept copy...";
