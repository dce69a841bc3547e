// Listings read ahead of a walk of a drive, on worker threads.
//
// Contract:
// - dos_read_ahead_begin(drive): from now on, when a directory of the drive's tree is
//   listed, its subdirectories (on the same filesystem, in listing order) are planned for
//   reading ahead, before the directories planned already: the order in which a depth-first
//   walk in listing order meets them. Up to three worker threads read the first planned
//   directories, and plan the subdirectories of each directory they read right behind it,
//   so they run ahead of the walk into the depth of the tree too. A walk that goes in that
//   order finds most listings read; any other order costs nothing but the reads thrown away.
// - A listing read ahead stands in for a new read only when the directory, looked up by its
//   name from its parent just checked, is still the same directory with the same change
//   times, its times had settled when it was read, and the read is at most two seconds
//   old. Otherwise the directory is read anew. So a search shows the directory as a read at
//   that moment would, except a change to a file inside it that leaves the directory's own
//   times alone, made within those two seconds.
// - Bounded: at most 8,192 directories planned (4,096 subdirectories of one directory; a
//   directory whose host path reaches 256 bytes is not planned), the first 64 of them read
//   ahead of the walk, at most 512 KiB of listings waiting, and a directory of more than
//   2,048 entries is left to the walk. The plan lives in one mapping made for the walk: no
//   worker takes memory from the heap. At most 256 descriptors of parents are held, fewer
//   when the limit on descriptors leaves less than that beside 64 for the walk; nothing is
//   read ahead when it leaves none.
// - dos_read_ahead_end(): stops the workers and frees what was read and not taken; also
//   part of dos_reset. Without a begin, or when no thread can be made, nothing is read
//   ahead.
// - No wait without end (dos_set_wait_poll): the walk waiting for a listing a worker is
//   reading gives way to an end of the program and to Esc; that folder is then read as
//   unreadable (EINTR) and the reading ahead ends. dos_read_ahead_end waits for its workers
//   at most two seconds (less on Esc or an end). Workers that do not come back (stuck in the
//   kernel on a filesystem that no longer answers) are left with the walk's mapping, which
//   the last of them gives back; dos_abandoned() counts them and the folders left out.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

void dos_read_ahead_begin(int drive);
void dos_read_ahead_end();

// Tests: listings read ahead that stood for a read, since the process started; a wait
// until the workers have read what they may of the plan (giving way as the walk's waits
// do); and the time a listing of host waiting in the plan was read (false: none).
uint64_t dos_read_ahead_taken();
void dos_read_ahead_settle();
bool dos_read_ahead_listing_clock(const std::string& host, timespec* read_clock);
