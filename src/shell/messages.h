// Status box, message boxes and the progress window of long jobs.
//
// A job: progress_open(); set progress_total; for each unit advance progress_done and
// call progress_poll(); test abort_requested; hide win_progress at the end.
// In unattended mode no message box may wait for a person: msg_box prints its text on
// standard error and ends the run through exit(2) (so the exit routine runs).
#pragma once

#include <cstdint>

extern uint32_t progress_total;
extern uint32_t progress_done;

void status_line(const char* text);  // nullptr or "" hides the status box
void status_linef(const char* format, ...) __attribute__((format(printf, 1, 2)));
int msg_box(const char* text);
int msg_boxf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void progress_open();
int progress_poll();
void progress_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
void messages_reset();
