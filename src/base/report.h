// How a job talks to the user without knowing the interface.
//
// The engine (store, scan, grouping, list writer, file commands) calls the operations
// below; start-up installs the interface's implementation with report_install(). Until
// one is installed (tests of the engine alone) every operation does nothing visible:
// texts are dropped, a message box returns at once, a poll never aborts.
//
// A long job:
//     status_line("Doing it...");
//     progress_open();            // shows the progress window, zeroes both counters
//     progress_total = units;
//     for (each unit) { ...; ++progress_done; progress_poll(); if (abort_requested) break; }
//     progress_hide();            // the job hides the window on every way out
//
// Texts: status_line and msg_box take at most 60 characters (msg_box shows the last 60
// of a longer one); status_linef, msg_boxf and progress_message format into one
// 60-byte buffer (59 characters and the zero); progress_message shows at most 50.
//
// May not return: msg_box and msg_box_memory in unattended mode (nobody is there to strike a key,
// so the interface reports the text and ends the run with exit code 2), and msg_box and
// progress_poll at their key reads (see winlib/keyboard.h).
//
// The console (the second half of this file): the screen and the keyboard as the engine
// may use them, to hand the terminal to a child program and to ask for a key.
#pragma once

#include <cstdint>

// Work units of the running job: the job sets progress_total after progress_open and
// advances progress_done (tested as a signed value) as it works.
extern uint32_t progress_total;
extern uint32_t progress_done;

void status_line(const char* text);  // nullptr or "" hides the status box
// A second line under the text of the status box shown by status_line (at most 60
// characters; nothing when the box is hidden).
void status_line_second(const char* text);
void status_linef(const char* format, ...) __attribute__((format(printf, 1, 2)));
int msg_box(const char* text);  // 0
// A message box for a want of memory: as msg_box, but an unattended run ends with exit
// code 3, the code of every other memory failure.
int msg_box_memory(const char* text);  // 0
int msg_boxf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void progress_open();
int progress_poll();  // 0; Esc sets abort_requested
void progress_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
void progress_hide();

// The status windows. Each field has one writer in the interface, at one width.
void status_refresh();         // every status field (reads the current disk's figures)
void status_refresh_dirs();    // Scan Stats: Directys
void status_refresh_files();   // Scan Stats: Files
void status_refresh_counts();  // Scan Stats: DupFiles and DupBytes
void status_show_disk();       // Selected Disk from disk_stats (log_disk has read them)

// Context help for a dialog of a lower layer (numbers of help_ids.h).
void help_context(int context);
// Puts what the reports so far show on the screen now; the interface otherwise does so at
// a steady rate. Before a program runs whose output is captured, for one: the screen then
// says what is being done for as long as the program takes.
void report_flush();

// The implementation: one pointer per operation. Texts reach it formatted.
struct Reporter {
    void (*status_line)(const char* text);
    void (*status_line_second)(const char* text);
    int (*msg_box)(const char* text);
    void (*progress_open)();
    int (*progress_poll)();
    void (*progress_message)(const char* text);  // nullptr: blank the message row
    void (*progress_hide)();
    void (*status_refresh)();
    void (*status_refresh_dirs)();
    void (*status_refresh_files)();
    void (*status_refresh_counts)();
    void (*status_show_disk)();
    void (*help_context)(int context);
    int (*msg_box_memory)(const char* text);
    void (*flush)();
};

// Installs the implementation (nullptr: back to the silent default). The pointer must
// stay valid while installed; every member must be set.
void report_install(const Reporter* reporter);
void report_reset();  // silent default, counters and format buffer cleared (tests)

// ---- The console ----
// The engine has no screen of its own: the program runner and the archive programs lend
// the terminal to a child and ask for a key through these. winlib implements them
// (winlib/console.h); messages_install() installs that implementation with
// console_install(). Until one is installed there is no screen: nothing is saved or drawn,
// console_lend succeeds at once and no key is waited for.
//
// A child that gets the whole screen:
//     if (console_lend(hold) != 0) return;   // no memory for the copy: nothing changed
//     ...run the child...
//     if (hold && it ran) console_wait_key(text);
//     console_take_back(rise);
//
// May not return: console_wait_key at its key read (see winlib/keyboard.h).

// Saves the whole screen, blanks it and shows the cursor in its top-left corner. hold: the
// child's screen stays up after it ends (a usage text the user must read), until
// console_wait_key or console_take_back. Returns 0, or 1 when there is no memory for the
// copy of the screen (nothing changed).
int console_lend(bool hold);
// After a held child ran: keys typed meanwhile do not count; text is written under the
// child's output and one key is read.
void console_wait_key(const char* text);
// After console_lend: ends a hold still on (the child did not start), hides the cursor and
// puts the saved screen back, at once or (rise) rising from the bottom row into place, one
// row per short pause.
void console_take_back(bool rise);
// on while a captured child runs (its output goes to a file, the screen stays): the
// screen's scrolls are swallowed.
void console_capture(bool on);
// A copy of the whole screen around a captured run whose program may draw on the terminal:
// console_keep saves it (no memory: nothing is kept), console_put_back puts it back and
// redraws the cursor (nothing when nothing was kept).
void console_keep();
void console_put_back();
// True when a terminal shows the screen (what is drawn is seen); false without one, as in
// a run whose output goes to a file. A job may leave out work done only for the screen.
bool console_shown();

// The implementation: one pointer per operation; every member must be set.
struct Console {
    int (*lend)(bool hold);
    void (*wait_key)(const char* text);
    void (*take_back)(bool rise);
    void (*capture)(bool on);
    void (*keep)();
    void (*put_back)();
    bool (*shown)();
};

// Installs the implementation (nullptr: back to no screen). The pointer must stay valid
// while installed. report_reset() puts back no screen too.
void console_install(const Console* console);
