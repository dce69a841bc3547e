// The directory tree scan: walks a logged drive depth first into the file list.
//
// Contract:
// - scan_drive(d) runs after a successful log_disk of d (so d is current, at its root, and
//   disk_stats holds its figures). It opens the progress window (the caller hides it),
//   records the root and walks the tree; Esc at a progress poll or a critical error leaves
//   abort_requested set and the drive's current directory where the walk stopped. It may
//   not return (a store failure, a signal at a progress poll).
// - Progress: a drive whose host directory is the root of its filesystem counts clusters
//   (total = clusters in use; a directory 1, a file the clusters of its size). A drive that
//   maps a directory inside a larger filesystem counts entries instead (total = a names-only
//   count of its tree that runs beside the walk on a thread of its own, exact once it is
//   complete; a directory 1, a file 1), since the filesystem's clusters in use
//   would overstate the work. scan_set_progress_mode can force either (tests).
// - Files of 64 GiB or more cannot be held exactly by a FileRecord: they are not recorded
//   (their progress still counts).
#pragma once

#include <cstdint>

#include "dos/dos.h"
#include "vm/vm.h"

// What the scans since the last file_list_clear left out, by reason.
struct ScanLeftOut {
    uint32_t unreadable =
        0;                   // folders whose entries could not be read or that could not be entered
    uint32_t too_deep = 0;   // folders not entered: their path would pass 67 characters
    uint32_t too_large = 0;  // files of 64 GiB or more (a record holds 36 bits of length)
    uint32_t links = 0;      // symbolic links, devices, sockets and pipes
    uint32_t other_fs = 0;   // folders on another filesystem (mount points), not entered
    uint32_t seen_before = 0;   // folders scanned already under another name (bind mounts)
    uint32_t unsafe_names = 0;  // archive members whose names climb out of their archive
    uint32_t stalled = 0;       // archives whose list program showed no progress and was ended
    uint32_t given_up = 0;      // folders whose listing a worker stuck in the host never gave
    uint32_t bad_listings = 0;  // members whose listing line could not be read, or whose
                                // name is too long to record
    // Archives ZEP's reader could not list (recorded as plain files): damaged or cut short,
    // and encrypted.
    uint32_t damaged_archives = 0;
    uint32_t encrypted_archives = 0;
    // Left out on purpose (filters.h): outside the size range, excluded by a pattern,
    // hidden (files and folders), empty.
    uint32_t outside_sizes = 0;
    uint32_t excluded = 0;
    uint32_t hidden = 0;
    uint32_t empty = 0;
};
const ScanLeftOut& scan_left_out();  // kept by the scan
void scan_left_out_reset();
// "Left out: 12 too deep, 3 unreadable." from scan_left_out, the files the contents pass
// could not read, the archive
// members it did not extract for their names (unsafe_names), those whose extraction made no
// whole copy (not_whole: "not extracted whole") and those whose name is also a folder of
// other members (also_folder: "also a folder"); "" when nothing was left out. Static buffer.
const char* scan_left_out_text(uint32_t unreadable_files = 0, uint32_t unsafe_names = 0,
                               uint32_t not_whole = 0, uint32_t also_folder = 0);

inline constexpr int16_t SCAN_PROGRESS_AUTO = 0;
inline constexpr int16_t SCAN_PROGRESS_CLUSTERS = 1;
inline constexpr int16_t SCAN_PROGRESS_ENTRIES = 2;
void scan_set_progress_mode(int16_t mode);  // SCAN_PROGRESS_AUTO until set

// A directory already in the file list under another name (a bind mount of it, a drive
// reaching it too) is never entered again: it is left out, and scan_left_out counts it.
// file_list_clear forgets the directories seen and sets the count to 0.
void scan_seen_clear();
// True when a file was bound onto another name (a mount) as a drive was scanned since the
// last file_list_clear: two entries of one device and inode may then have one link.
bool scan_saw_file_mounts();

void scan_drive(int drive);  // may leave abort_requested set
void scan_tree(VmHandle dir, const char* parent_path);
VmHandle record_dir(VmHandle parent, const char* name);
void record_file(VmHandle dir, const DosDta* entry);
int archive_match(const char* name, int* index);  // 1 and the law index, or 0
// Records an archive's members as a directory; 0 to record it as an ordinary file.
int record_archive(VmHandle dir, const DosDta* entry, int law_index);
const char* base_name(const char* path);

void scan_reset();  // the progress mode back to AUTO, nothing left out (tests)
