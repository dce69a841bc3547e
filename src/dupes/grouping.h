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
// - group_by_contents always returns with abort_requested clear; it sets no matched mark.
//   After an abort the list holds the whole classes of the runs finished.
#pragma once

#include <cstdint>
#include <vector>

#include "dos/dos.h"
#include "scan/records.h"

extern uint16_t name_key_length;  // N of the last name pass: 12 in Name mode

void group_by_name();         // Name and first-N-letters modes; may leave abort_requested set
void group_by_length();       // Length mode; may leave abort_requested set
void sort_index_by_length();  // first step of Alias mode: file_index in length order
void group_by_contents();     // Alias mode; clears abort_requested

// Sizes of the content pass (lowered by tests): files read in one batch, files of a run
// that a batch holds (a longer run is read in chunks), classes of a long run held at once.
inline constexpr uint32_t CONTENT_BATCH_FILES = 1024;
inline constexpr uint32_t CONTENT_RUN_LIMIT = 16384;
inline constexpr uint32_t CONTENT_TABLE_LIMIT = 16384;
void content_set_batch_files(uint32_t files);
void content_set_run_limit(uint32_t files);
void content_set_table_limit(uint32_t classes);
// Archive members extracted at once: a batch takes no further run once it holds this many
// copies, and a run with more members than this (or than CONTENT_MEMBER_BYTES of them; two
// at least) is read in chunks of that many, extracting again (as many more at most) the
// members that opened a class in an earlier chunk for the compares of a later one.
inline constexpr uint32_t CONTENT_MEMBER_COPIES = 256;
inline constexpr uint64_t CONTENT_MEMBER_BYTES = 256ull * 1024 * 1024;
void content_set_member_copies(uint32_t copies);
// The sizes, the length index, the key hook and the reader threads back to start (tests).
void content_reset();
// Progress units of the content pass for a run of n files of one length (a file each, and
// the bytes of files that share a length), and their sum over the index that
// sort_index_by_length wrote last (0 when it wrote none).
uint64_t content_units(uint64_t n, uint64_t length);
uint64_t length_index_units();
// Bit p set: position p of the index that sort_index_by_length wrote last starts a new
// length (1 bit a file; empty when it wrote none), so the content pass passes over files
// of a length of their own without fetching their records.
const std::vector<uint64_t>& length_index_starts();
void length_index_reset();  // neither written (tests)

// Compares two files open for reading at their start: 1 identical, 0 not; sets
// compare_status (0 compared, 1 a file not open, 2 no buffers).
extern int16_t compare_status;
int compare_open_files(DosHandle first, DosHandle second);

// Why an archive member has no copy to compare, when the reason is its own (each is
// counted apart among what the pass left out).
enum class MemberSkip : uint8_t {
    none,
    refused,      // its name would reach its extract law as an option (ARCHIVE_REFUSED)
    not_whole,    // its extract program failed, or the copy has another length (ARCHIVE_NOT_WHOLE)
    also_folder,  // its name is also a folder of other members (MEMBER_ALSO_FOLDER)
};

// Room for a path prepared for comparison.
inline constexpr int COMPARE_PATH_BUF = DIR_PATH_BUF + 16;
// Prepares the path through which a file is opened for comparison: a plain file's own path;
// an archive member is extracted into work_dir ("Extracting %s..." in the progress window)
// and out names its copy ("" for a member whose extraction made no copy, which differs from
// every file; *skip, when given, tells why, when the member has a reason of its own).
// Returns true for a member: the caller removes the copy (remove_temp_file) once its
// comparisons are done.
bool prepare_compare_path(const FileRecord* rec, const char* work_dir, char* out,
                          MemberSkip* skip = nullptr);
