// Start-up, the main driver and the ways out.
#pragma once

// The whole program: start-up in its fixed order, the main driver, the exit code.
int zep_main(int argc, char** argv);
void main_driver();
void scan_all_drives();
// Closes the main screen's windows, shows the cursor and clears the screen.
void end_screen();
// Runs on every exit (installed with atexit first thing); safe to run twice.
void exit_cleanup();
