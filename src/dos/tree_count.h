// A cheap count of what a scan of a drive will meet, for the scan's progress total.
//
// Contract:
// - dos_drive_is_fs_root(drive): 1 when the drive's host directory is the root of its
//   filesystem (a mount point, or "/", that shows the filesystem from its own root and is
//   not an overlay), so the clusters in use on that filesystem are the scan's work; 0 when
//   it lies inside a larger filesystem (also a bind mount of a subdirectory, a btrfs
//   subvolume, or when /proc/self/mountinfo cannot tell); -1 when the drive is not mapped.
// - dos_tree_count_start(drive, root_skips, skip_count) counts, on a worker of the layer's
//   pool (dos/threads.h) while the scan walks the same tree, the directories and files of
//   the drive's tree as the directory search shows them (regular files and directories
//   only, mount points counted but not entered, "." and ".." left out, directories whose
//   DOS path would reach PATH_BUF characters, whose host path PATH_MAX, or that lie
//   deeper than 256 levels, counted but not entered), leaving out the
//   entries of the root whose DOS name is one of root_skips (the scan's working files;
//   copied). It reads names only: no file is stat'ed (only directories, for the mount-point
//   test, and entries whose type the filesystem does not report). -1 when the drive's root
//   cannot be read or no worker can be had (nothing started).
// - dos_tree_count_poll(out): the counts so far; true once they are complete.
// - dos_tree_count_wait(): waits until the count is complete, or until the wait gives way
//   (dos_set_wait_poll: an end of the program or Esc); the count then goes on.
// - dos_tree_count_stop(): ends a count: tells its worker to stop and waits for it, giving
//   way to an end and to Esc, and at most two seconds: a worker that does not come back
//   (stuck in the kernel) is left with its count, freed when it comes back, and counted in
//   dos_abandoned(). A new start stops the last; dos_reset stops it too.
// - No DOS error number or critical-error flag is set: it is an estimate, never a failure.
#pragma once

#include <cstdint>

struct DosTreeCount {
    uint64_t dirs;   // directories below the root (the root itself not included)
    uint64_t files;  // files in the root and every directory entered
};

int dos_drive_is_fs_root(int drive);
int dos_tree_count_start(int drive, const char* const* root_skips, int skip_count);
bool dos_tree_count_poll(DosTreeCount* out);
void dos_tree_count_wait();
void dos_tree_count_stop();
