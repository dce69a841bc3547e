// The drive table and disk logging.
//
// drive_probe() fills the table once at start-up (C: to Z:; A: and B: never available).
// log_disk() makes active_drive the current DOS drive at its root, putting back the
// directory of the drive logged before. Disk figures are 64-bit.
#pragma once

#include <cstdint>

#include "dos/dos.h"

inline constexpr uint16_t DRIVE_AVAILABLE = 0x0001;
inline constexpr uint16_t DRIVE_SELECTED = 0x0002;

extern uint16_t drive_flags[DOS_DRIVE_COUNT];
extern uint64_t drive_total_bytes[DOS_DRIVE_COUNT];
extern char drive_start_dir[DOS_DRIVE_COUNT][PATH_BUF];
extern int16_t avail_drive_list[DOS_DRIVE_COUNT];  // -1 behind the last

// Disk statistics of the current drive, read by disk_stats_read() (status_refresh_disk
// calls it at the end of every successful log_disk).
struct DiskStats {
    DosDiskFree info;
    uint64_t bytes_per_cluster;
    uint64_t total_bytes;
    uint64_t free_bytes;
    bool valid;
};
extern DiskStats disk_stats;
void disk_stats_read();

void drive_probe();
// Probes one drive as drive_probe does (the private working drive, mapped later). 1 available.
int drive_probe_one(int drive);
void drive_restore_dirs();
int log_disk();  // 1 logged, 0 failed
void drive_iter_reset();
int drive_iter_next();  // next drive with flags exactly 3, or 0; never the private drive
void parse_drive_list(const char* text);  // never selects the private drive
void avail_drive_list_build();  // the available drives C: to Z:, -1 behind; returns nothing
void drives_reset();
