/*
 * Defines the process-wide flags and paths that other layers read and write directly. The start
 * values stand twice, in the definitions and in globals_reset, so a changed default must be
 * changed in both.
 */
#include "base/globals.h"

#include <cstring>

int16_t keep_running = 1;
int16_t rescan_needed = 1;
int16_t abort_requested = 0;
int16_t unattended_mode = 0;
ScanMode scan_mode = 0;

int16_t start_drive = 2;
char start_dir[PATH_BUF] = "C:\\";
uint8_t active_drive = 2;
int16_t work_disk = 2;
int16_t floppy_count = 1;
uint8_t saved_floppy_byte = 0;

// Static storage starts as zeros, the state globals_reset restores with memset.
uint16_t drive_flags[DOS_DRIVE_COUNT];

char capture_path[PATH_BUF] = "";
char work_dir_1[PATH_BUF] = "";
char work_dir_2[PATH_BUF] = "";

void globals_reset() {
    keep_running = 1;
    rescan_needed = 1;
    abort_requested = 0;
    unattended_mode = 0;
    scan_mode = 0;
    start_drive = 2;
    std::strcpy(start_dir, "C:\\");
    active_drive = 2;
    work_disk = 2;
    floppy_count = 1;
    saved_floppy_byte = 0;
    std::memset(drive_flags, 0, sizeof drive_flags);
    // Only the first byte is cleared: that makes the path empty, though older characters stay
    // behind the zero.
    capture_path[0] = '\0';
    work_dir_1[0] = '\0';
    work_dir_2[0] = '\0';
}
