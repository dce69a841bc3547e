// Start-up, the main driver and the ways out.
#pragma once

// The whole program: start-up in its fixed order, the main driver, the exit code (main
// hands it to program_exit). May not return: a fatal start-up failure ends the process
// with its code (2 drive or files, 3 memory, 4 store file) through program_exit.
int zep_main(int argc, char** argv);
void main_driver();
void scan_all_drives();
// Closes the main screen's windows, shows the cursor and clears the screen.
void end_screen();
// The exit routine (exit_install, first thing at start-up); program_exit runs it once,
// before any static object is destroyed. In this order: the main windows closed, every
// drive's directory put back, the single-floppy byte restored, the start drive and
// directory made current, the stores closed and deleted, the capture file and working
// directories removed, the cursor shown, the terminal given back.
void exit_cleanup();
// Back to the start state (tests): the run not yet cleaned up, no memory held back.
void startup_reset();
