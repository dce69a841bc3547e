// Name mode and the first-N-letters modes: the run sort by name and the group builder.
#include <cstdint>

#include "base/globals.h"
#include "dupes/duplist.h"
#include "dupes/grouping.h"
#include "dupes/scan_modes.h"
#include "dupes/sort.h"

uint16_t name_key_length = 12;

namespace {

void take_file(const SortDelivery& file, void* context) {
    group_builder_take(static_cast<GroupBuilder*>(context), file.handle, file.length, file.drive,
                       file.name);
}

}  // namespace

void group_by_name() {
    // A mode that does not group by name letters compares whole names.
    const uint16_t letters = scan_mode_current().name_letters;
    name_key_length = letters != 0 ? letters : 12;
    GroupBuilder builder;
    group_builder_start(&builder, true);
    const int result =
        run_sort(SortKey::NAME, "Alphabetically sorting file list", false, take_file, &builder);
    if (result == SORT_ABORTED_MERGE) abort_requested = 0;  // the groups found so far stay
    duplist_check_counts();
}
