// The duplicate list, its counters, removal and compaction, and the group builder.
#include "dupes/duplist.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/globals.h"
#include "base/report.h"
#include "dupes/grouping.h"
#include "dupes/sort.h"
#include "scan/records.h"

// Counts list places, separators included, while dup_file_count counts files alone: groups of 2
// and 3 files give 6 entries and 5 files.
DupIndex dup_entry_count = 0;
DupIndex dup_file_count = 0;
uint64_t dup_byte_total = 0;
uint64_t drive_dup_bytes[DOS_DRIVE_COUNT] = {};
DupIndex tagged_count = 0;
DupIndex marked_entry = MARK_NONE;

namespace {

// The module's state (the counts shared by name stay above); duplist_reset assigns a
// fresh one.
struct DuplistState {
    uint32_t entry_limit = DUPLIST_ENTRY_LIMIT;
    uint32_t dropped = 0;
    DupSkipped skipped;
};
DuplistState state;

// Copy of the record behind a list entry (the store pointer is short-lived).
FileRecord fetch_file(VmHandle handle) {
    // A failed fetch leaves the zeroed record, whose flags read as untagged.
    FileRecord r{};
    const auto* p = static_cast<const FileRecord*>(vm_fetch(file_store, handle));
    if (p != nullptr) r = *p;
    return r;
}

// The file must still be in the counters, since they are unsigned and would wrap below zero.
void uncount_file(const FileRecord& r) {
    dup_file_count--;
    const uint64_t length = file_length(&r);
    dup_byte_total -= length;
    drive_dup_bytes[file_drive(&r)] -= length;
}

// A file that leaves the list without being deleted keeps no tag: tags live in the record,
// and untag_all only reaches the files of the list.
void drop_tag(VmHandle handle) {
    auto* p = static_cast<FileRecord*>(vm_fetch(file_store, handle));
    if (p == nullptr || (p->flags & FILE_TAGGED) == 0) return;
    p->flags &= static_cast<uint16_t>(~FILE_TAGGED);
    vm_mark_dirty(file_store, handle);
    if (tagged_count > 0) tagged_count--;
}

// Leaves the entry limit and marked_entry as they are; duplist_reset restores those.
void zero_counters() {
    dup_entry_count = 0;
    dup_file_count = 0;
    dup_byte_total = 0;
    tagged_count = 0;
    state.dropped = 0;
    state.skipped = DupSkipped{};
    std::memset(drive_dup_bytes, 0, sizeof drive_dup_bytes);
}

}  // namespace

uint32_t duplist_entry_limit() {
    return state.entry_limit;
}

void duplist_set_entry_limit(uint32_t limit) {
    state.entry_limit = limit;
}

uint32_t duplist_dropped() {
    return state.dropped;
}

uint32_t duplist_unreadable() {
    return state.skipped.unreadable;
}

uint32_t duplist_refused() {
    return state.skipped.refused;
}

uint32_t duplist_not_whole() {
    return state.skipped.not_whole;
}

uint32_t duplist_also_folder() {
    return state.skipped.also_folder;
}

void duplist_count_dropped(uint32_t files) {
    state.dropped += files;
}

void duplist_count_unreadable(uint32_t files) {
    state.skipped.unreadable += files;
}

void duplist_count_refused(uint32_t files) {
    state.skipped.refused += files;
}

void duplist_count_not_whole(uint32_t files) {
    state.skipped.not_whole += files;
}

void duplist_count_also_folder(uint32_t files) {
    state.skipped.also_folder += files;
}

DupSkipped duplist_skipped() {
    return state.skipped;
}

void duplist_set_skipped(const DupSkipped& skipped) {
    state.skipped = skipped;
}

void duplist_clear() {
    // The store is emptied together with the counters because entry k has to sit at handle 4 * k,
    // counted from 0.
    vm_reset(duplist_store);
    zero_counters();
    status_refresh();
}

// A value of 0 is a separator between groups, anything else a file's handle. When the allocation
// fails nothing is counted, so dup_entry_count still matches what was stored.
void duplist_append(VmHandle value) {
    VmHandle h = 0;
    auto* p = static_cast<VmHandle*>(vm_alloc(duplist_store, &h, sizeof(VmHandle)));
    if (p == nullptr) return;
    *p = value;
    vm_mark_dirty(duplist_store, h);
    dupes_check(h == VmHandle(dup_entry_count) * 4, "list entry k at handle 4 * k");
    dup_entry_count++;
}

// A failed fetch gives 0 too, which callers take for a separator.
VmHandle duplist_entry(DupIndex k) {
    const auto* p = static_cast<const VmHandle*>(vm_fetch(duplist_store, VmHandle(k) * 4));
    return p != nullptr ? *p : 0;
}

void duplist_set_entry(DupIndex k, VmHandle value) {
    auto* p = static_cast<VmHandle*>(vm_fetch(duplist_store, VmHandle(k) * 4));
    if (p == nullptr) return;
    *p = value;
    vm_mark_dirty(duplist_store, VmHandle(k) * 4);
}

// The list keeps its length: removing B from A B C 0 D E gives A C 0 0 D E, and duplist_compact
// later drops the spare 0. The byte counters are not touched here, and compaction subtracts only
// the files it drops itself, so the removed file's bytes must be taken off separately.
void duplist_remove_entry(DupIndex k) {
    if (k >= dup_entry_count) return;
    const VmHandle removed = duplist_entry(k);
    if (removed != 0) {
        const FileRecord r = fetch_file(removed);
        if ((r.flags & FILE_TAGGED) != 0 && tagged_count > 0) tagged_count--;
    }
    // Close the gap inside the group; the group's former last place becomes a 0.
    uint32_t j = k;
    while (j + 1 < dup_entry_count) {
        const VmHandle next = duplist_entry(DupIndex(j + 1));
        if (next == 0) break;
        duplist_set_entry(DupIndex(j), next);
        j++;
    }
    duplist_set_entry(DupIndex(j), 0);
}

// Rewrites the list in place; w never passes r, so no entry is overwritten before it is read. A 0
// 0 B C 0 D becomes B C: A and D are alone in their groups and leave, and the surplus separators
// go with them.
void duplist_compact() {
    const uint32_t count = dup_entry_count;
    uint32_t w = 0;    // write position
    uint32_t run = 0;  // files kept since the last kept separator
    // Files are counted afresh, so removed ones need no subtraction here; the byte totals are only
    // adjusted.
    dup_file_count = 0;
    for (uint32_t r = 0; r < count; r++) {
        const VmHandle v = duplist_entry(DupIndex(r));
        if (v != 0) {
            duplist_set_entry(DupIndex(w++), v);
            dup_file_count++;
            run++;
        } else if (run == 1) {
            // The group has one file left: the file goes with the separator.
            const VmHandle single = duplist_entry(DupIndex(--w));
            // The lone file was counted earlier in this same pass, so uncounting it brings
            // dup_file_count back to the files kept.
            uncount_file(fetch_file(single));
            drop_tag(single);
            run = 0;
        } else if (run >= 2) {
            // A separator is kept only after two or more files. One that follows another has run
            // 0, matches no branch and vanishes.
            duplist_set_entry(DupIndex(w++), 0);
            run = 0;
        }
    }
    // The last group may have no separator behind it, so the loop can end with its lone file still
    // kept.
    if (run == 1) {
        const VmHandle single = duplist_entry(DupIndex(--w));
        uncount_file(fetch_file(single));
        drop_tag(single);
    }
    while (w > 0 && duplist_entry(DupIndex(w - 1)) == 0) w--;
    // Only the count shrinks; the old entries past it stay in duplist_store.
    dup_entry_count = DupIndex(w);
    if (dup_file_count == 0) {
        dup_byte_total = 0;
        std::memset(drive_dup_bytes, 0, sizeof drive_dup_bytes);
    }
    duplist_check_counts();
}

void duplist_count_file(uint64_t length, int drive) {
    dup_file_count++;
    dup_byte_total += length;
    drive_dup_bytes[drive] += length;
}

void duplist_show_counts() {
    status_refresh_counts();
}

// Recounts the whole list from its records and compares, in debug builds only. The counters must
// already be settled when it runs.
void duplist_check_counts() {
#ifndef NDEBUG
    uint32_t files = 0;
    uint64_t bytes = 0;
    uint64_t per_drive[DOS_DRIVE_COUNT] = {};
    for (uint32_t k = 0; k < dup_entry_count; k++) {
        const VmHandle v = duplist_entry(DupIndex(k));
        if (v == 0) continue;
        const FileRecord r = fetch_file(v);
        files++;
        bytes += file_length(&r);
        per_drive[file_drive(&r)] += file_length(&r);
    }
    char what[128];
    std::snprintf(what, sizeof what, "dup_file_count %u equals the %u files in the list",
                  unsigned(dup_file_count), unsigned(files));
    dupes_check(files == dup_file_count, what);
    std::snprintf(what, sizeof what, "dup_byte_total %llu equals the %llu bytes in the list",
                  static_cast<unsigned long long>(dup_byte_total),
                  static_cast<unsigned long long>(bytes));
    dupes_check(bytes == dup_byte_total, what);
    dupes_check(std::memcmp(per_drive, drive_dup_bytes, sizeof per_drive) == 0,
                "drive_dup_bytes equal the bytes of each drive in the list");
#endif
}

// Unlike duplist_clear, this restores the default entry limit and clears the mark, but does not
// empty duplist_store.
void duplist_reset() {
    zero_counters();
    marked_entry = MARK_NONE;
    state = DuplistState{};
}

// ---------------------------------------------------------------------------------------
// Group builder

void group_builder_start(GroupBuilder* b, bool by_name) {
    *b = GroupBuilder{};
    b->by_name = by_name;
    // No file has this length, so the first one starts a new candidate; a start value of 0 would
    // match an empty file.
    b->prev_length = UINT64_MAX;
}

// Files must arrive sorted, equal ones side by side, as each is compared only with the one before.
// A first file is held back until a second matches: lengths 5 7 7 7 9 list the three 7s, and 9
// waits.
void group_builder_take(GroupBuilder* b, VmHandle handle, uint64_t length, int drive,
                        const char* name) {
    // Tested once, before anything is appended: a group opened one entry below the limit still
    // gets its separator and two files, ending two above it.
    const bool full = dup_entry_count >= state.entry_limit;
    const bool same = b->by_name ? dup_compare_names(name, b->prev_name, name_key_length) == 0
                                 : length == b->prev_length;
    if (!same) {
        if (b->by_name) {
            // Copies the full size of prev_name, so name must have that many readable bytes.
            std::memcpy(b->prev_name, name, sizeof b->prev_name);
            b->prev_name[sizeof b->prev_name - 1] = '\0';
        }
        b->prev_length = length;
        b->in_group = false;
        // Kept because this file is listed and counted only once a second one matches it.
        b->first_handle = handle;
        b->first_length = length;
        b->first_drive = drive;
        return;
    }
    if (full) {
        // The list cannot take it: counted, so the user hears of it.
        state.dropped += b->in_group ? 1 : 2;
        // The first match at a full list drops two files, the held one and this one; later ones
        // add 1 each, so three equal files count 3.
        b->in_group = true;
        return;
    }
    if (!b->in_group) {
        // The separator goes in front of a new group, so the list never ends in one while it is
        // built.
        if (dup_entry_count != 0) duplist_append(0);
        b->in_group = true;
        duplist_count_file(b->first_length, b->first_drive);
        duplist_append(b->first_handle);
    }
    duplist_append(handle);
    duplist_count_file(length, drive);
    // Opening a group adds two files at once, so going from 7 to 9 skips this refresh, and the
    // final total may not be shown from here.
    if (dup_file_count % 8 == 0) duplist_show_counts();
}
