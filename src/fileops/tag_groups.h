// Tagging in bulk: G tags every file but one of each group, and the tagged totals.
//
// Contract:
// - tag_groups only sets and clears tags (the tagged bit of each FileRecord and
//   tagged_count); it deletes nothing. In each group it keeps (untags) every file on a
//   keep drive, or, in a group without one, the first file in list order, and tags the
//   others. Files on keep drives are never tagged.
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
// The totals on the status line.
void tagged_totals_show();

inline constexpr const char* TAGGED_TOTALS_TEXT = "%s file%s tagged, %s bytes";
