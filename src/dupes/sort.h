// The run sort shared by the grouping passes: the file list is sorted in runs of
// RUN_LENGTH records (the records change places inside file_store; file_index is not
// rewritten) and the runs are merged on the fly.
//
// Contract:
// - run_sort() may not return (store failure, signal at a poll). It reads file_count, file_index
// and file_store; it sets dup_entry_count to 0
//   and empties duplist_store first, so entry k of the list lives at handle 4 * k.
// - The consumer receives every file once, in ascending key order; equal keys come from
//   the lower-numbered run first. The name pointer of a delivery is valid only during the
//   call (it points into the run table).
// - The sort workspace is taken from the heap when the pass starts and freed on every way
//   out; the status line is cleared and the progress window hidden on every way out.
// - Results: SORT_DONE, SORT_EMPTY (no files: nothing shown), SORT_NO_MEMORY ("Out of
//   memory" shown, abort_requested set), SORT_ABORTED_SORT (abort_requested set),
//   SORT_ABORTED_MERGE (abort_requested still set; the caller decides what it means).
#pragma once

#include <cstdint>

#include "vm/vm.h"

inline constexpr uint32_t RUN_LENGTH = 2000;
// Records in one run of the sort: RUN_LENGTH; lowered by tests (1..65535; another value
// is taken as RUN_LENGTH).
uint32_t sort_run_length();
void sort_set_run_length(uint32_t length);

// Sorts perm[0..n-1] so that compare finds them ascending (diminishing-gap exchange).
// Adds its work to progress_done and polls after each gap; never looks at abort_requested.
void gap_sort(uint16_t* perm, uint32_t n, int (*compare)(uint16_t, uint16_t));
uint32_t gap_sort_cost(uint32_t n);
// Comparisons of two positions of the key array of the running pass (the sign of the bounded
// name comparison; -1, 0 or 1 for lengths).
int compare_name_keys(uint16_t a, uint16_t b);
int compare_length_keys(uint16_t a, uint16_t b);
// Bounded comparison of two names over at most n characters as unsigned bytes, stopping at
// the first difference or a terminating zero; the difference of the differing characters.
int dup_compare_names(const char* a, const char* b, int n);

enum class SortKey { NAME, LENGTH };

struct SortDelivery {
    VmHandle handle;
    uint64_t length;
    int drive;
    const char* name;  // name modes only; else nullptr
};
using SortConsumer = void (*)(const SortDelivery& file, void* context);

inline constexpr int SORT_DONE = 0;
inline constexpr int SORT_EMPTY = 1;
inline constexpr int SORT_NO_MEMORY = 2;
inline constexpr int SORT_ABORTED_SORT = 3;
inline constexpr int SORT_ABORTED_MERGE = 4;

// step_every_position: the permutation step adds progress for every position (the length
// sorts) instead of only after an exchange (the name sort).
[[nodiscard]] int run_sort(SortKey key, const char* sort_text, bool step_every_position,
                           SortConsumer consumer, void* context);

// Figures of the last run_sort, for tests and the benchmark.
struct SortFigures {
    uint32_t files;
    uint32_t runs;
    uint32_t exchanges;
    uint32_t delivered;
    uint32_t progress_shift;  // progress units are raw units >> shift (large lists)
};
const SortFigures& sort_figures();

// Phases in which the passes poll the keyboard; a test hook sees each poll first.
enum class DupesPhase { SORT, PERMUTE, MERGE, COMPARE };
void dupes_set_poll_hook(void (*hook)(DupesPhase phase));  // nullptr: none
// The hook (when set), then progress_poll().
void dupes_poll(DupesPhase phase);

// Bookkeeping checks of debug builds: a failed check prints what went wrong on standard
// error and aborts the program. Release builds skip them.
void dupes_check(bool ok, const char* what);

void sort_reset();  // run length, hook, figures and workspace back to start (tests)
