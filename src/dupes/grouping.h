// The grouping passes of the scan modes. None takes arguments: they read scan_mode,
// file_count and the stores, and fill the duplicate list.
//
// Contract:
// - Every pass may not return: it touches the stores and polls the keyboard.
// - The driver empties the list (duplist_clear) before each pass; each pass starts its
//   list from entry 0.
// - group_by_name and group_by_length keep the groups found when the merge is aborted
//   (abort_requested cleared); an abort while the runs are sorted, or "Out of memory",
//   leaves abort_requested set and the driver clears the list.
// - sort_index_by_length leaves file_index in ascending length order, or, when it returns
//   with abort_requested set, as it was; group_by_contents needs that order.
// - group_by_contents always returns with abort_requested clear and every matched mark
//   clear (also after an abort).
#pragma once

#include <cstdint>

#include "dos/dos.h"
#include "scan/records.h"

extern uint16_t name_key_length;  // N of the last name pass: 12 in Name mode

void group_by_name();         // Name and first-N-letters modes; may leave abort_requested set
void group_by_length();       // Length mode; may leave abort_requested set
void sort_index_by_length();  // first step of Alias mode: file_index in length order
void group_by_contents();     // Alias mode; clears abort_requested

// Compares two files open for reading at their start: 1 identical, 0 not; sets
// compare_status (0 compared, 1 a file not open, 2 no buffers).
extern int16_t compare_status;
int compare_open_files(DosHandle first, DosHandle second);

// Room for a path prepared for comparison.
inline constexpr int COMPARE_PATH_BUF = DIR_PATH_BUF + 16;
// Prepares the path through which a file is opened for comparison: a plain file's own path;
// an archive member is to be extracted into work_dir (until extraction exists it gets an
// empty path and so compares as different). Returns true when a copy was extracted, which
// the caller removes after the comparison.
bool prepare_compare_path(const FileRecord* rec, const char* work_dir, char* out);
