// The drive table and disk logging.
//
// drive_probe() fills the table once at start-up (C: to Z:; A: and B: never available).
// log_disk() makes active_drive the current DOS drive at its root, putting back the
// directory of the drive logged before. Disk figures are 64-bit.
#pragma once

#include <cstdint>

#include "base/globals.h"
#include "dos/dos.h"

// drive_flags and DRIVE_AVAILABLE / DRIVE_SELECTED live in base/globals.h.
extern uint64_t drive_total_bytes[DOS_DRIVE_COUNT];
extern char drive_start_dir[DOS_DRIVE_COUNT][PATH_BUF];
extern int16_t avail_drive_list[DOS_DRIVE_COUNT];  // -1 behind the last

// Disk statistics of the current drive, read by disk_stats_read() (status_refresh_disk
// calls it at the end of every successful log_disk) and kept by the module: disk_stats()
// gives the last figures read.
struct DiskStats {
    DosDiskFree info;
    uint64_t bytes_per_cluster;
    uint64_t total_bytes;
    uint64_t free_bytes;
    bool valid;
};
const DiskStats& disk_stats();
void disk_stats_read();

void drive_probe();
// Probes one drive as drive_probe does (the private working drive, mapped later). 1 available.
int drive_probe_one(int drive);
void drive_restore_dirs();
int log_disk();  // 1 logged, 0 failed
void drive_iter_reset();
// The next drive with flags exactly 3 (never the private drive), or 0: the keep drives
// first, then the others, each in letter order.
int drive_iter_next();
void parse_drive_list(const char* text);  // never selects the private drive
int avail_drive_list_build();             // the available drives C: to Z:, -1 behind; their count
// Keep drives (/k=): their files are never tagged nor deleted. One bit per drive. The scan
// walks them first (drive_iter_next), so a folder a keep drive reaches is listed under it
// even when another drive reaches it too (a bind mount): the other drive leaves it out.
uint32_t keep_drive_mask();
// Every letter A to Z of text becomes a keep drive; other characters are ignored.
void parse_keep_drive_list(const char* text);
bool drive_list_has_letter(const char* text);  // a letter A to Z in text
void keep_drive_add(int drive);
bool drive_is_keep(int drive);
// Available and selected, and not the private working drive: the scan walks it.
bool drive_is_scanned(int drive);
// The drive on a place of avail_drive_list, or -1 behind the last (and off the list).
int avail_drive_at(int item);
void drives_reset();
