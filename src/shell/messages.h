// Status box, message boxes and the progress window of long jobs: the interface's
// implementation of the reporting operations of base/report.h (status_line, msg_box,
// progress_*, the status fields, context help).
//
// messages_install() makes this module the installed reporter, and winlib's console
// (winlib/console.h) the installed console (start-up does it first thing; the tests that
// look at the screen do it in their fixtures). In unattended mode
// no message box may wait for a person: msg_box prints its text on standard error and
// ends the run through program_exit(2): it does not return then.
#pragma once

#include "base/report.h"

void messages_install();
void messages_reset();  // progress state back to its start; the silent reporter (tests)
