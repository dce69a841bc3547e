// The run folder: a private folder for the working files of one run, out of the user's way.
//
// Contract:
// - dos_run_folder_open makes "zep-run.<pid>.XXXXXX" (mode 0700) under $XDG_RUNTIME_DIR,
//   else $TMPDIR, else /tmp, and holds a lock on its file LOCK while the run lives. Before
//   that it removes the run folders of runs that are no longer alive (their LOCK is not
//   held), together with the working files their list FILES names elsewhere (an explicit
//   working disk). Only folders of this user are touched, and no link is followed.
// - dos_private_drive_map shows the run folder as a drive letter (the highest free one
//   from Y: down). dos_drive_is_private tells that letter: it is never scanned, never
//   offered in the disk chooser, and its folder is hidden from the directory searches of
//   every other drive (when /tmp itself is a drive, say).
// - dos_run_note_work_files records the host paths of the run's working files, in FILES
//   (for the next start, should this run die) and for the crash guard.
// - dos_run_crash_guard_install: SIGSEGV, SIGBUS, SIGABRT and SIGFPE unlink the working
//   files (and the run folder when it is empty then), and the temporary file of a host
//   file being written, before the process dies with the signal. The handler only calls unlink and
//   rmdir on paths prepared beforehand.
// - dos_run_folder_close (the exit routine) removes the run folder and all in it.
#pragma once

#include <string>
#include <vector>

// 0, or -1 when no place could hold the run folder (the run goes on without one).
int dos_run_folder_open();
// Host path of this run's folder ("" when there is none).
const std::string& dos_run_folder();
// Maps the run folder to a free drive letter: the drive number, or -1.
int dos_private_drive_map();
// The drive of the run folder, or -1.
int dos_private_drive();
// True for the drive that shows the run folder.
bool dos_drive_is_private(int drive);
// The working files and directories of the run, as DOS paths (empty entries skipped).
void dos_run_note_work_files(const std::vector<std::string>& dos_paths);
void dos_run_crash_guard_install();
void dos_run_folder_close();
// Forgets the run folder without touching it (tests).
void dos_run_folder_reset();
