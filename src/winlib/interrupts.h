// The handlers start-up installs: critical error and Ctrl-Break.
//
// Contract:
// - interrupts_install() turns DOS break checking off, sets up the signal handling of the
//   DOS layer (Ctrl-C and Ctrl-Break never end ZEP; in raw terminal mode they arrive as
//   keys) and installs the critical-error handler. Call once at start-up; safe again.
// - The critical-error handler keeps the error number and sets critical_error_flag to 1;
//   the failing call then fails as an ordinary failure. Nobody is asked anything.
// - The video interrupt filter is video_bios_scroll() with scroll_guard (video.h).
// - interrupts_reset() removes the handler and forgets the kept error (tests).
#pragma once

void interrupts_install();
void interrupts_critical_error(int error_number);
int interrupts_last_critical_error();  // error number the handler kept, 0 when none
void interrupts_reset();
