// The parts of the directory snapshots (dos_internal.h) for the files that make them:
// dir_cache.cpp, the table of snapshots (the least recently used leave first);
// dir_listing.cpp, the listing reader (a directory read into a snapshot); dir_snapshot.cpp,
// the look-ups in a snapshot and the state of its entries; stat_window.cpp, the stats of a
// window of entries, shared with the pool's workers. Only those files include this.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "dos/dos_internal.h"

bool dos_same_time(const timespec& a, const timespec& b);
// A change made after a read gets a time of at least the coarse clock at the read, which
// the kernel also stamps files with. Times without nanoseconds come from filesystems that
// round to seconds (or two): those need a change to be two seconds old.
bool dos_settled(const timespec& changed, const timespec& read_clock);

// ---------------------------------------------------------------------------------------
// The listing reader (dir_listing.cpp).

// Reads the entries of the open directory fd (whose device is s->dev) into s: first the
// names, then, for a listing of the usual size, the state of each (with_state) or only the
// kinds the kernel gave (s->stateless); a listing past the slim threshold stays slim. A read
// that fails leaves s without entries and its errno in read_errno (ENOMEM also runs the
// new-handler); a read whose stats gave way to Esc or an end (dos/waits.h) leaves it with
// EINTR.
void dos_listing_read(DosSnapshot* s, int fd, bool with_state);
// Takes the entries of s from its listing read ahead, when there is one that still shows
// the directory: the one open now (st), with the same change times, settled when it was
// read, and read at most two seconds ago. GAVE_UP: the wait for a worker reading it gave
// way, and s is left without entries (read_errno EINTR).
DosAheadTake dos_listing_take_ahead(DosSnapshot* s, const struct stat& st);
// Sorts the entries by host name and gives them their DOS names.
void dos_listing_name(DosSnapshot* s);
// Reads the state of the files and directories of a listing read for its names
// (s->stateless), from its folder (by path when the folder is no longer the one listed).
void dos_listing_state(DosSnapshot* s);
void dos_listing_clear(DosSnapshot* s);      // no entries
void dos_listing_drop_slim(DosSnapshot* s);  // the slim part given back, its descriptor closed
size_t dos_listing_footprint(const DosSnapshot& s);  // bytes the snapshot holds
// The DOS name of slim entry i of the snapshot ctx, into buf.
const char* dos_slim_dos_name(const void* ctx, size_t i, char buf[DOS_NAME_SIZE]);
// Listings of more entries than this are kept slim (dos_cache_set_slim_entries).
size_t dos_listing_slim_entries();
void dos_listing_reset();

// ---------------------------------------------------------------------------------------
// The offsets of the time zone that dos_pack_time keeps (dir_snapshot.cpp).
void dos_snapshot_reset();

// ---------------------------------------------------------------------------------------
// Stat windows (stat_window.cpp).

inline constexpr size_t DOS_STAT_WINDOW = 1024;  // entries stat'ed in one go
// Stats the files and directories among entries[0, count) (count <= DOS_STAT_WINDOW; of a
// slim listing, or of a full one given as full) of the open directory fd into out
// (out[i].mode 0: not a file or directory, or gone). A window of many such entries is
// shared with workers of the pool. False when the wait for them gave way (an end, Esc:
// dos/waits.h): out then holds nothing (every mode 0) and the workers left keep their own
// copy of the window until they come back.
bool dos_stat_window(int fd, const char* names, const DosSlimEntry* entries, const DosEntry* full,
                     size_t count, DosEntryStat* out);
// The module's window of DOS_STAT_WINDOW states, for the listing reader.
DosEntryStat* dos_stat_table();
void dos_stat_windows_reset();
