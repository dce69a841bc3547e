// The run sort: runs of sort_run_length() records sorted in memory and put in key order
// inside file_store, then merged on the fly through a heap of run heads. The merge reads
// each run ahead in blocks, so the page caches see every run front to back instead of one
// record of each run in turn.
#include "dupes/sort.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/formats.h"
#include "base/globals.h"
#include "base/report.h"
#include "dupes/duplist.h"
#include "dupes/grouping.h"
#include "scan/file_ids.h"
#include "scan/records.h"

namespace {

inline constexpr int NAME_KEY_SIZE = 13;

// One run of the file list while it is merged.
struct SortRun {
    VmHandle cursor;     // file_index handle of the next undelivered entry
    uint32_t remaining;  // undelivered entries
    uint64_t head_length;
    uint8_t head_drive;
    char head_name[NAME_KEY_SIZE];  // name modes only
    uint32_t ahead_at;              // the head's place in the run's read-ahead block
    uint32_t ahead_count;           // entries in that block
};

// An entry of a run read ahead of the merge: its FileRecord handle and its key.
struct AheadEntry {
    VmHandle handle;
    uint64_t length;
    uint8_t drive;
    char name[NAME_KEY_SIZE];
};

// Read-ahead blocks of the merge: about AHEAD_BUDGET entries shared by all runs, at least
// AHEAD_MIN and at most AHEAD_MAX for each (fewer when memory is short).
inline constexpr uint32_t AHEAD_BUDGET = 8192;
inline constexpr uint32_t AHEAD_MIN = 4;
inline constexpr uint32_t AHEAD_MAX = 1024;

// The workspace of the running pass (heap, zero-filled).
struct Workspace {
    uint64_t* name_words = nullptr;   // run_length x 2: each name key as two ordered words
    uint64_t* length_keys = nullptr;  // run_length (length sorts)
    VmHandle* handles = nullptr;
    uint16_t* perm = nullptr;
    uint16_t* where = nullptr;  // where[v]: the position s < k with perm[k] = v
    SortRun* runs = nullptr;
    uint32_t* heap = nullptr;     // run numbers ordered by (head key, run number)
    AheadEntry* ahead = nullptr;  // ahead_per_run entries for each run
    uint32_t ahead_per_run = 0;
};

// The module's state; sort_reset frees the workspace and assigns a fresh one.
struct SortState {
    uint32_t run_length = RUN_LENGTH;  // lowered by tests (1..65535)
    SortFigures figures = {};          // of the last run_sort
    void (*poll_hook)(DupesPhase phase) = nullptr;
    Workspace ws;
    SortKey ws_key = SortKey::NAME;
    // Progress of the sort phase in raw units; progress_done gets them shifted right so that
    // the total of a large list stays inside the signed 32-bit range progress_poll expects.
    uint64_t raw_units = 0;
    uint32_t unit_shift = 0;
};
SortState state;

void sort_progress_add(uint64_t units) {
    const uint64_t before = state.raw_units >> state.unit_shift;
    state.raw_units += units;
    progress_done += uint32_t((state.raw_units >> state.unit_shift) - before);
}

void free_workspace() {
    std::free(state.ws.name_words);
    std::free(state.ws.length_keys);
    std::free(state.ws.handles);
    std::free(state.ws.perm);
    std::free(state.ws.where);
    std::free(state.ws.runs);
    std::free(state.ws.heap);
    std::free(state.ws.ahead);
    state.ws = Workspace{};
}

bool alloc_workspace(SortKey key, uint32_t run_count) {
    const size_t n = state.run_length;
    if (key == SortKey::NAME) {
        state.ws.name_words = static_cast<uint64_t*>(std::calloc(n, 2 * sizeof(uint64_t)));
    } else {
        state.ws.length_keys = static_cast<uint64_t*>(std::calloc(n, sizeof(uint64_t)));
    }
    state.ws.handles = static_cast<VmHandle*>(std::calloc(n, sizeof(VmHandle)));
    state.ws.perm = static_cast<uint16_t*>(std::calloc(n, sizeof(uint16_t)));
    state.ws.where = static_cast<uint16_t*>(std::calloc(n, sizeof(uint16_t)));
    state.ws.runs = static_cast<SortRun*>(std::calloc(run_count, sizeof(SortRun)));
    state.ws.heap = static_cast<uint32_t*>(std::calloc(run_count, sizeof(uint32_t)));
    // The read-ahead only saves time: under a tight memory limit it shrinks, to one entry a
    // run (no read-ahead at all) at the least.
    uint32_t per_run = AHEAD_BUDGET / run_count;
    if (per_run < AHEAD_MIN) per_run = AHEAD_MIN;
    if (per_run > AHEAD_MAX) per_run = AHEAD_MAX;
    for (;; per_run /= 2) {
        state.ws.ahead =
            static_cast<AheadEntry*>(std::calloc(size_t(run_count) * per_run, sizeof(AheadEntry)));
        if (state.ws.ahead != nullptr || per_run == 1) break;
    }
    state.ws.ahead_per_run = per_run;
    const bool keys_ok =
        key == SortKey::NAME ? state.ws.name_words != nullptr : state.ws.length_keys != nullptr;
    return keys_ok && state.ws.handles && state.ws.perm && state.ws.where && state.ws.runs &&
           state.ws.heap && state.ws.ahead;
}

// The first name_key_length characters of a name key, up to its zero, as 16 bytes padded
// with zeros and read as two big-endian words: the words compare as the bounded name
// comparison does (the same sign).
void name_words_of(const char* key, uint64_t* words) {
    uint8_t bytes[16] = {};
    const int n = name_key_length < 16 ? name_key_length : 16;
    for (int i = 0; i < n && key[i] != '\0'; i++) bytes[i] = static_cast<uint8_t>(key[i]);
    for (int w = 0; w < 2; w++) {
        uint64_t v = 0;
        for (int i = 0; i < 8; i++) v = (v << 8) | bytes[8 * w + i];
        words[w] = v;
    }
}

// gap_sort with a comparison that says whether the element at the first position belongs
// after the one at the second (compare(a, b) > 0).
template <class After>
void gap_sort_by(uint16_t* perm, uint32_t n, After after) {
    if (n < 2) return;
    for (uint32_t d = 2; n / d != 0; d *= 2) {
        const uint32_t gap = n / d;
        uint32_t end = n;
        bool swapped;
        do {
            swapped = false;
            for (uint32_t i = 0; i + gap < end; i++) {
                if (after(perm[i], perm[i + gap])) {
                    const uint16_t t = perm[i];
                    perm[i] = perm[i + gap];
                    perm[i + gap] = t;
                    swapped = true;
                }
            }
            end--;
        } while (swapped);
        const uint64_t left = n - gap;
        sort_progress_add(left * left / 2);
        dupes_poll(DupesPhase::SORT);
    }
}

// A run's cursor is a byte handle into file_index.
VmHandle index_entry(VmHandle cursor) {
    return file_index_at(cursor / 4);
}

void store_record(VmHandle handle, const FileRecord& r) {
    auto* p = static_cast<FileRecord*>(vm_fetch(file_store, handle));
    if (p == nullptr) return;
    *p = r;
    vm_mark_dirty(file_store, handle);
}

void set_head(SortRun* run, const FileRecord& r) {
    run->head_length = file_length(&r);
    run->head_drive = uint8_t(file_drive(&r));
    if (state.ws_key == SortKey::NAME) {
        std::memcpy(run->head_name, r.name, NAME_KEY_SIZE);
        run->head_name[NAME_KEY_SIZE - 1] = '\0';
    }
}

AheadEntry* ahead_block(uint32_t run_number) {
    return state.ws.ahead + size_t(run_number) * state.ws.ahead_per_run;
}

// Reads the next block of a run, from its cursor on, and makes its first entry the head.
void read_ahead(uint32_t run_number) {
    SortRun* run = &state.ws.runs[run_number];
    AheadEntry* block = ahead_block(run_number);
    const uint32_t count =
        run->remaining < state.ws.ahead_per_run ? run->remaining : state.ws.ahead_per_run;
    for (uint32_t j = 0; j < count; j++) {
        AheadEntry& e = block[j];
        e.handle = index_entry(run->cursor + 4 * j);
        const FileRecord r = file_record_copy(e.handle);
        e.length = file_length(&r);
        e.drive = uint8_t(file_drive(&r));
        if (state.ws_key == SortKey::NAME) {
            std::memcpy(e.name, r.name, NAME_KEY_SIZE);
            e.name[NAME_KEY_SIZE - 1] = '\0';
        }
    }
    run->ahead_at = 0;
    run->ahead_count = count;
}

// The run's head becomes the entry at ahead_at of its block.
void head_from_block(uint32_t run_number) {
    SortRun* run = &state.ws.runs[run_number];
    const AheadEntry& e = ahead_block(run_number)[run->ahead_at];
    run->head_length = e.length;
    run->head_drive = e.drive;
    if (state.ws_key == SortKey::NAME) std::memcpy(run->head_name, e.name, NAME_KEY_SIZE);
}

// Orders runs by head key; among equal heads the lower run number comes first, which is
// the order the linear choice of the lowest-numbered smallest head gives.
bool run_before(uint32_t a, uint32_t b) {
    const SortRun& ra = state.ws.runs[a];
    const SortRun& rb = state.ws.runs[b];
    int c;
    if (state.ws_key == SortKey::NAME) {
        c = dup_compare_names(ra.head_name, rb.head_name, name_key_length);
    } else {
        c = ra.head_length < rb.head_length ? -1 : (ra.head_length > rb.head_length ? 1 : 0);
    }
    return c != 0 ? c < 0 : a < b;
}

void heap_sift_down(uint32_t size, uint32_t at) {
    for (;;) {
        uint32_t best = at;
        const uint32_t l = 2 * at + 1;
        const uint32_t r = l + 1;
        if (l < size && run_before(state.ws.heap[l], state.ws.heap[best])) best = l;
        if (r < size && run_before(state.ws.heap[r], state.ws.heap[best])) best = r;
        if (best == at) return;
        const uint32_t t = state.ws.heap[at];
        state.ws.heap[at] = state.ws.heap[best];
        state.ws.heap[best] = t;
        at = best;
    }
}

// Puts the records of one run into key order inside file_store: perm[s] is the position,
// within the run, of the record that belongs at position s.
bool apply_permutation(uint32_t remaining, uint64_t step, bool step_every_position) {
    uint16_t* perm = state.ws.perm;
    uint16_t* where = state.ws.where;
    for (uint32_t k = 0; k < remaining; k++) where[perm[k]] = uint16_t(k);
    for (uint32_t s = 0; s < remaining; s++) {
        const uint32_t x = perm[s];
        bool exchanged = false;
        if (x != s) {
            // The position k > s that holds s; where[] keeps it, the search is a safeguard.
            uint32_t k = where[s];
            if (k <= s || k >= remaining || perm[k] != s) {
                k = s + 1;
                while (k < remaining && perm[k] != s) k++;
            }
            if (k < remaining) {
                const FileRecord a = file_record_copy(state.ws.handles[x]);
                const FileRecord b = file_record_copy(state.ws.handles[s]);
                store_record(state.ws.handles[x], b);
                store_record(state.ws.handles[s], a);
                file_ids_exchange(state.ws.handles[x], state.ws.handles[s]);
                perm[k] = uint16_t(x);
                where[x] = uint16_t(k);
                state.figures.exchanges++;
                exchanged = true;
            }
        }
        if (exchanged || step_every_position) {
            sort_progress_add(step);
            dupes_poll(DupesPhase::PERMUTE);
            if (abort_requested) return false;
        }
    }
    return true;
}

// Sorts run i and records its head. False when the user aborted.
bool sort_one_run(uint32_t i, uint32_t files, uint64_t step, bool step_every_position) {
    SortRun* run = &state.ws.runs[i];
    const uint32_t first = i * state.run_length;
    run->cursor = first * 4;
    run->remaining = files - first < state.run_length ? files - first : state.run_length;
    if (run->remaining == 0) return true;
    for (uint32_t j = 0; j < run->remaining; j++) {
        state.ws.handles[j] = index_entry((first + j) * 4);
        state.ws.perm[j] = uint16_t(j);
        const FileRecord r = file_record_copy(state.ws.handles[j]);
        if (state.ws_key == SortKey::NAME) {
            char key[NAME_KEY_SIZE];
            std::memcpy(key, r.name, NAME_KEY_SIZE);
            key[NAME_KEY_SIZE - 1] = '\0';
            name_words_of(key, state.ws.name_words + 2 * size_t(j));
        } else {
            state.ws.length_keys[j] = file_length(&r);
        }
    }
    if (state.ws_key == SortKey::NAME) {
        const uint64_t* words = state.ws.name_words;
        gap_sort_by(state.ws.perm, run->remaining, [words](uint16_t a, uint16_t b) {
            const uint64_t* wa = words + 2 * size_t(a);
            const uint64_t* wb = words + 2 * size_t(b);
            return wa[0] != wb[0] ? wa[0] > wb[0] : wa[1] > wb[1];
        });
    } else {
        const uint64_t* lengths = state.ws.length_keys;
        gap_sort_by(state.ws.perm, run->remaining,
                    [lengths](uint16_t a, uint16_t b) { return lengths[a] > lengths[b]; });
    }
    set_head(run, file_record_copy(state.ws.handles[state.ws.perm[0]]));
    // An Esc seen by the polls of gap_sort counts too, exchanged or not.
    return apply_permutation(run->remaining, step, step_every_position) && !abort_requested;
}

// Delivers every file in key order. False when the user aborted.
bool merge_runs(uint32_t run_count, SortConsumer consumer, void* context) {
    uint32_t size = 0;
    for (uint32_t i = 0; i < run_count; i++) {
        if (state.ws.runs[i].remaining == 0) continue;
        read_ahead(i);
        head_from_block(i);
        state.ws.heap[size++] = i;
    }
    for (uint32_t at = size / 2; at-- > 0;) heap_sift_down(size, at);
    while (size > 0) {
        const uint32_t run_number = state.ws.heap[0];
        SortRun* run = &state.ws.runs[run_number];
        SortDelivery file{};
        file.handle = ahead_block(run_number)[run->ahead_at].handle;
        file.length = run->head_length;
        file.drive = run->head_drive;
        file.name = state.ws_key == SortKey::NAME ? run->head_name : nullptr;
        consumer(file, context);
        state.figures.delivered++;
        run->cursor += 4;
        run->remaining--;
        if (run->remaining > 0) {
            if (++run->ahead_at == run->ahead_count) read_ahead(run_number);
            head_from_block(run_number);
        } else {
            state.ws.heap[0] = state.ws.heap[--size];
        }
        heap_sift_down(size, 0);
        progress_done++;
        dupes_poll(DupesPhase::MERGE);
        if (abort_requested) return false;
    }
    return true;
}

void end_pass() {
    free_workspace();
    status_line("");
    progress_hide();
}

}  // namespace

int dup_compare_names(const char* a, const char* b, int n) {
    for (int i = 0; i < n; i++) {
        const int ca = static_cast<unsigned char>(a[i]);
        const int cb = static_cast<unsigned char>(b[i]);
        if (ca != cb) return ca - cb;
        if (ca == 0) return 0;
    }
    return 0;
}

int compare_name_keys(uint16_t a, uint16_t b) {
    const uint64_t* wa = state.ws.name_words + 2 * size_t(a);
    const uint64_t* wb = state.ws.name_words + 2 * size_t(b);
    if (wa[0] != wb[0]) return wa[0] < wb[0] ? -1 : 1;
    return wa[1] < wb[1] ? -1 : (wa[1] > wb[1] ? 1 : 0);
}

int compare_length_keys(uint16_t a, uint16_t b) {
    const uint64_t la = state.ws.length_keys[a];
    const uint64_t lb = state.ws.length_keys[b];
    return la < lb ? -1 : (la > lb ? 1 : 0);
}

void gap_sort(uint16_t* perm, uint32_t n, int (*compare)(uint16_t, uint16_t)) {
    gap_sort_by(perm, n, [compare](uint16_t a, uint16_t b) { return compare(a, b) > 0; });
}

uint32_t gap_sort_cost(uint32_t n) {
    if (n <= 2) return 1;
    uint64_t sum = 0;
    for (uint64_t d = 2; n / d != 0; d *= 2) {
        const uint64_t left = n - n / d;
        sum += left * left;
    }
    return sum / 2 > UINT32_MAX ? UINT32_MAX : uint32_t(sum / 2);
}

int run_sort(SortKey key, const char* sort_text, bool step_every_position, SortConsumer consumer,
             void* context) {
    dup_entry_count = 0;
    vm_reset(duplist_store);
    state.figures = SortFigures{};
    const uint32_t files = file_count;
    state.figures.files = files;
    if (files == 0) return SORT_EMPTY;
    if (state.run_length == 0 || state.run_length > 65535) state.run_length = RUN_LENGTH;
    const uint32_t runs =
        files / state.run_length + 1 < files ? files / state.run_length + 1 : files;
    state.figures.runs = runs;
    state.ws_key = key;

    status_line(sort_text);
    progress_open();
    uint64_t total = 0;
    for (uint32_t left = files; left > 0;) {
        const uint32_t chunk = left < state.run_length ? left : state.run_length;
        total += gap_sort_cost(chunk);
        left -= chunk;
    }
    const uint64_t step = total / files + 1;
    state.raw_units = 0;
    state.unit_shift = 0;
    while ((2 * total) >> state.unit_shift > 0x7FFFFFFFu) state.unit_shift++;
    state.figures.progress_shift = state.unit_shift;
    progress_total = uint32_t((2 * total) >> state.unit_shift);
    progress_done = 0;

    if (!alloc_workspace(key, runs)) {
        free_workspace();
        msg_box_memory("Out of memory");
        abort_requested = 1;
        end_pass();
        return SORT_NO_MEMORY;
    }
    for (uint32_t i = 0; i < runs; i++) {
        if (!sort_one_run(i, files, step, step_every_position)) {
            end_pass();
            return SORT_ABORTED_SORT;
        }
    }

    progress_hide();
    status_line("Building duplicate list");
    progress_open();
    progress_total = files;
    progress_done = 0;
    const bool completed = merge_runs(runs, consumer, context);
    end_pass();
    if (!completed) return SORT_ABORTED_MERGE;
    char what[96];
    std::snprintf(what, sizeof what, "the merge delivered %u of %u files",
                  unsigned(state.figures.delivered), unsigned(files));
    dupes_check(state.figures.delivered == files, what);
    return SORT_DONE;
}

void dupes_poll(DupesPhase phase) {
    if (state.poll_hook != nullptr) state.poll_hook(phase);
    progress_poll();
}

void dupes_check(bool ok, const char* what) {
#ifndef NDEBUG
    if (!ok) {
        std::fprintf(stderr, "ZEP bookkeeping check failed: %s\n", what);
        std::abort();
    }
#else
    (void)ok;
    (void)what;
#endif
}

uint32_t sort_run_length() {
    return state.run_length;
}

void sort_set_run_length(uint32_t length) {
    state.run_length = length;
}

const SortFigures& sort_figures() {
    return state.figures;
}

void dupes_set_poll_hook(void (*hook)(DupesPhase phase)) {
    state.poll_hook = hook;
}

void sort_reset() {
    free_workspace();
    state = SortState{};
}
