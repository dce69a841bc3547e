// Length mode, and the length-ordered index that the content pass walks.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/globals.h"
#include "dupes/duplist.h"
#include "dupes/grouping.h"
#include "dupes/sort.h"
#include "scan/records.h"

namespace {

inline constexpr const char* LENGTH_SORT_TEXT = "Sorting file list by length";

// The module's state: what sort_index_by_length wrote last; length_index_reset assigns a
// fresh one.
struct LengthIndexState {
    uint64_t units = 0;
    std::vector<uint64_t> starts;
};
LengthIndexState state;

void take_file(const SortDelivery& file, void* context) {
    group_builder_take(static_cast<GroupBuilder*>(context), file.handle, file.length, file.drive,
                       nullptr);
}

struct IndexWriter {
    uint32_t written = 0;
    uint64_t length = 0;  // of the run of equal lengths being written
    uint64_t run = 0;     // its files so far
    uint64_t units = 0;   // progress units of the content pass for the runs done
};

// Writes each delivered handle into duplist_store, the new index being built, and adds up
// the content pass's progress units run by run.
void write_index(const SortDelivery& file, void* context) {
    auto* w = static_cast<IndexWriter*>(context);
    VmHandle h = 0;
    auto* p = static_cast<VmHandle*>(vm_alloc(duplist_store, &h, sizeof(VmHandle)));
    if (p == nullptr) return;
    *p = file.handle;
    vm_mark_dirty(duplist_store, h);
    w->written++;
    if (w->run > 0 && file.length == w->length) {
        w->run++;
        return;
    }
    w->units += content_units(w->run, w->length);
    w->length = file.length;
    w->run = 1;
    const uint32_t at = w->written - 1;
    if (at / 64 >= state.starts.size()) state.starts.resize(at / 64 + 1, 0);
    state.starts[at / 64] |= uint64_t(1) << (at % 64);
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
    // The content pass reads the records in this sort's order: a page for each of its runs,
    // so that each page is read about once.
    file_list_fit_caches();
    IndexWriter writer;
    state = LengthIndexState{};
    const int result = run_sort(SortKey::LENGTH, LENGTH_SORT_TEXT, true, write_index, &writer);
    dup_entry_count = 0;
    if (result != SORT_DONE) {  // an aborted merge leaves abort_requested set
        state.starts.clear();
        return;
    }
    const uint32_t written = writer.written;
    state.starts.resize((size_t(written) + 63) / 64, 0);
    state.units = writer.units + content_units(writer.run, writer.length);
    char what[96];
    std::snprintf(what, sizeof what, "the length index holds %u of %u files", unsigned(written),
                  unsigned(file_count));
    dupes_check(written == file_count, what);
    // The new index takes the place of the old one; the old store becomes the list's.
    const int16_t old_index = file_index;
    file_index = duplist_store;
    duplist_store = old_index;
}

uint64_t length_index_units() {
    return state.units;
}

const std::vector<uint64_t>& length_index_starts() {
    return state.starts;
}

void length_index_reset() {
    state = LengthIndexState{};
}
