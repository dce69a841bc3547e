// Tagging in bulk: G tags every file but one of each group, and the tagged totals.
//
// Contract:
// - tag_groups only sets and clears tags (the tagged bit of each FileRecord and
//   tagged_count); it deletes nothing. In each group it keeps (untags) every file on a
//   keep drive, or, in a group without one, the loose file the keep rule picks (the first
//   file when all are archive members). Files on keep drives are never tagged.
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

// Which file of a group without keep-drive files G keeps (loose files only; a group of
// members keeps its first): the first in list order, the oldest or newest by modification
// time, the one of the shortest host path, or the deepest (most folders in its path).
// Ties go to the first in list order.
enum class KeepRule : uint8_t { first, oldest, newest, shortest, deepest };
void tag_groups_set_rule(KeepRule rule);
KeepRule tag_groups_rule();
// "first", "oldest", ...; the rule of a name (any case), false for none.
const char* keep_rule_name(KeepRule rule);
bool keep_rule_of(const char* name, KeepRule* rule);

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
// After G: the totals and the rule that picked the copies kept.
inline constexpr const char* TAG_GROUPS_TOTALS_TEXT = "%s file%s tagged, %s bytes (kept: %s)";
inline constexpr const char* TAG_GROUPS_DIFFER_TEXT =
    "%s file%s left untagged: not the bytes of the copy kept";
inline constexpr const char* TAG_GROUPS_STOPPED_TEXT = "Stopped: the groups left keep their tags";
inline constexpr const char* TAG_GROUPS_COMPARING_TEXT =
    "Comparing each group with its kept copy...";
