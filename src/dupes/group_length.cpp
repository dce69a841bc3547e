// Length mode, and the length-ordered index that the content pass walks.
#include <cstdint>
#include <cstdio>

#include "base/globals.h"
#include "dupes/duplist.h"
#include "dupes/grouping.h"
#include "dupes/sort.h"
#include "scan/records.h"

namespace {

inline constexpr const char* LENGTH_SORT_TEXT = "Sorting file list by length";

void take_file(const SortDelivery& file, void* context) {
    group_builder_take(static_cast<GroupBuilder*>(context), file.handle, file.length, file.drive,
                       nullptr);
}

// Writes each delivered handle into duplist_store, the new index being built.
void write_index(const SortDelivery& file, void* context) {
    auto* written = static_cast<uint32_t*>(context);
    VmHandle h = 0;
    auto* p = static_cast<VmHandle*>(vm_alloc(duplist_store, &h, sizeof(VmHandle)));
    if (p == nullptr) return;
    *p = file.handle;
    vm_mark_dirty(duplist_store, h);
    (*written)++;
}

}  // namespace

void group_by_length() {
    GroupBuilder builder;
    group_builder_start(&builder, false);
    const int result = run_sort(SortKey::LENGTH, LENGTH_SORT_TEXT, true, take_file, &builder);
    if (result == SORT_ABORTED_MERGE) abort_requested = 0;  // the groups found so far stay
    duplist_check_counts();
}

void sort_index_by_length() {
    uint32_t written = 0;
    const int result = run_sort(SortKey::LENGTH, LENGTH_SORT_TEXT, true, write_index, &written);
    dup_entry_count = 0;
    if (result != SORT_DONE) return;  // an aborted merge leaves abort_requested set
    char what[96];
    std::snprintf(what, sizeof what, "the length index holds %u of %u files", unsigned(written),
                  unsigned(file_count));
    dupes_check(written == file_count, what);
    // The new index takes the place of the old one; the old store becomes the list's.
    const int16_t old_index = file_index;
    file_index = duplist_store;
    duplist_store = old_index;
}
