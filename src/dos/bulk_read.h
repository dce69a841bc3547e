// Bulk reads for the content pass: many files fingerprinted or compared at once, spread over
// a few readers (workers of the layer's pool).
//
// Contract:
// - Jobs name files by host path (dos_file_host_path turns a directory and a DOS name into
//   one); every open refuses links and special files at the moment it happens. A side of a
//   job may be bytes in memory instead, read as a file of that length would be.
// - dos_bulk_run runs a batch of jobs and returns when all are done. Only the calling thread
//   touches the rest of the DOS layer: injected "open" and "read" faults are taken for the
//   batch before it starts (one per job, in job order), a hardware-type error of a job is
//   reported through the critical-error path afterwards, and a job that found no memory
//   for its reader's buffers (ENOMEM) runs the new-handler there.
// - A job that cannot open or read its file(s) reports the errno in error; such a file is
//   different from every other file.
// - Page-cache reads scale with cores and run on every reader. On a rotational disk
//   a read the page cache cannot answer waits for the disk's one turn, so the disk serves
//   one file at a time, roughly in job order, and its head is not sent back and forth.
// - Readers are workers of the layer's pool (dos/threads.h) with tables of descriptors of
//   their own; a batch goes to dos_bulk_threads() of them (fewer when no more can be had),
//   and readers started for an earlier, larger number stay parked.
// - Memory: two read buffers of DOS_BULK_BLOCK bytes per reader, taken with malloc on first
//   use and kept while the process lives.
// - The calling thread does the jobs itself when there is one, or when no reader can be
//   had; otherwise the readers do them all and the caller only waits, polling (see
//   dos_bulk_prepare).
// - No wait without end: the wait gives way to the poll, to the layer's wait poll and to an
//   end of the program (dos/waits.h). Asked to stop, it cancels the jobs; readers that do
//   not come back soon after (stuck in the kernel on a filesystem that no longer answers)
//   are given up on: their jobs, and those no reader took, end with ECANCELED, counted in
//   dos_abandoned(). A reader works on a copy of its job and of its paths and puts the
//   results back only while the caller waits, so the caller may free its jobs and paths as
//   soon as the wait returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr uint32_t DOS_BULK_BLOCK = 128 * 1024;  // bytes read at a time
inline constexpr uint32_t DOS_BULK_EDGE = 4096;         // head and tail block of a print
// Cold trees: more reads in flight let the disk serve them together (14 against 8: Alias on
// /usr with the page cache dropped 11 % faster).
inline constexpr int DOS_BULK_MAX_THREADS = 14;

enum class DosBulkKind : uint8_t {
    PRINT,    // fingerprint of the head and tail blocks (the whole file when it is small)
    HASH,     // 128-bit hash of the whole contents
    COMPARE,  // byte-by-byte comparison of path with other
};

// What a key stands for.
enum class DosKeyKind : uint8_t {
    PARTIAL,   // head and tail only: equal keys say nothing about the middle
    WHOLE,     // a hash of the whole contents: equal keys still need a byte compare
    CONTENTS,  // the contents themselves (at most 15 bytes) and their length
};

struct DosBulkJob {
    DosBulkKind kind = DosBulkKind::PRINT;
    const char* path = nullptr;
    const char* other = nullptr;  // COMPARE only
    // Bytes in memory in place of the file at path (or at other): an archive member read
    // in-process. The path is then not used.
    const unsigned char* data = nullptr;
    uint64_t data_size = 0;
    const unsigned char* other_data = nullptr;
    uint64_t other_size = 0;
    uint32_t tag[2] = {0, 0};  // the caller's, untouched
    // Results.
    int error = 0;  // 0, or the errno that kept a file from being opened or read
    bool equal = false;
    DosKeyKind key_kind = DosKeyKind::PARTIAL;
    uint64_t key[2] = {0, 0};
    uint64_t bytes_read = 0;
};

// Before a pass: notes which drives lie on rotational disks and chooses the number of
// reader threads (up to DOS_BULK_MAX_THREADS, never more than the machine's cores). While
// the caller waits for the readers, poll (when given) is called about every 100 ms; once it
// returns true, the jobs still to do, and those still reading, end with ECANCELED, until the
// next dos_bulk_prepare.
void dos_bulk_prepare(bool (*poll)());
void dos_bulk_run(DosBulkJob* jobs, size_t count);
// The same in two halves: the readers begin the jobs and the caller goes on with other work
// (but no other bulk call, and it leaves the jobs and their paths alone) until
// dos_bulk_wait, which waits for the readers to finish them (or does them itself when no
// reader took them). A start waits for the batch before it.
void dos_bulk_start(DosBulkJob* jobs, size_t count);
void dos_bulk_wait();
int dos_bulk_threads();
// Tests: the number of readers, also below the number already started; 0 goes back to
// choosing. And the readers that took the last batch (0: the calling thread did it).
void dos_bulk_set_threads(int threads);
int dos_bulk_last_readers();
void dos_bulk_set_spinning(bool all);  // tests: every file read as from a rotational disk

// Host path of the file with the given DOS name in a host directory, as path resolution
// finds it (the directory's snapshot). 0, or -1 when there is no such regular file.
int dos_file_host_path(const std::string& host_dir, const char* dos_name, std::string* out);

void dos_bulk_reset();
