// Process-wide flags and settings that every layer reads.
//
// Every flag is a 16-bit value, 0 false. They live for the whole run; globals_reset()
// puts them back to their start values (tests call it between cases). Start-up, the
// command line and the dialogs set them; the engine and the interface read them.
#pragma once

#include <cstdint>

#include "base/limits.h"

// A scan mode: the index of its row in the table of scan modes (dupes/scan_modes.h).
using ScanMode = int16_t;

extern int16_t keep_running;     // 1; cleared when the user confirms exit
extern int16_t rescan_needed;    // 1; a scan must precede the next grouping
extern int16_t abort_requested;  // 0; Esc at a progress poll, or a job giving up
extern int16_t unattended_mode;  // 0; set by /la= or /lw=
extern ScanMode scan_mode;       // 0 (Name); set through scan_mode_set

extern int16_t start_drive;        // current drive at start
extern char start_dir[PATH_BUF];   // "C:\DIR" at start
extern uint8_t active_drive;       // the drive the program works on
extern int16_t work_disk;          // holds the working files
extern int16_t floppy_count;       // 1..4, from the equipment word
extern uint8_t saved_floppy_byte;  // single-floppy byte at start

// The drive table's flags, per drive: filled by drive_probe, changed by the drive list of
// the command line and the disk chooser.
inline constexpr uint16_t DRIVE_AVAILABLE = 0x0001;
inline constexpr uint16_t DRIVE_SELECTED = 0x0002;
extern uint16_t drive_flags[DOS_DRIVE_COUNT];

// Full DOS paths of the run's working files, made by config_load ("" until then).
extern char capture_path[PATH_BUF];  // "REDIR%d.ZEP"
extern char work_dir_1[PATH_BUF];    // "1TMP%d.ZEP"
extern char work_dir_2[PATH_BUF];    // "2TMP%d.ZEP"

// Program version shown in titles and banners: 3.02 and the build's suffix letter.
inline constexpr int ZEP_VERSION_MAJOR = 3;
inline constexpr int ZEP_VERSION_MINOR = 2;
inline constexpr char ZEP_VERSION_SUFFIX = 'L';  // L: the Linux build

void globals_reset();
