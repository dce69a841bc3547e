// Where the screen and keyboard live: a terminal (ncursesw) or memory only (headless).
//
// Contract:
// - screen_backend_start(want_terminal) picks the terminal backend when want_terminal is set
//   and standard input and output are terminals, else the headless one. Returns 1 terminal,
//   0 headless (start never fails: a terminal that cannot be opened gives headless). The
//   terminal is drawn through its own dup of the tty, so redirecting handle 1 never
//   reaches it. It sets the exec hooks of the DOS layer (the terminal is given back around
//   child programs). The exit routine stops it (nothing is registered with atexit).
// - screen_backend_stop() restores the terminal; safe to call twice or without a start.
// - screen_flush() pushes the screen to the terminal now (no effect headless). The keyboard
//   calls it before every wait for a key. screen_flush_due() pushes it only when the last
//   push is 50 ms old or more: key_waiting and every report of a running job call it, so
//   a job's progress and messages reach the terminal at a steady rate between key waits.
// - Headless: keys come only from the key queue and keyboard_type(); when a key is needed
//   and none can come the no-key handler runs (default: one line on standard error, then
//   program_exit(2): it does not return). On a real terminal that ZEP cannot drive (TERM unset
//   or unknown, no cursor addressing) the backend is headless too, and that line names
//   the terminal's fault.
// - screen_reset_for_tests(): headless, blank screen, empty queue and buffer, cursor state
//   and tone count reset, default no-key handler, the console's screen copies freed.
#pragma once

int screen_backend_start(bool want_terminal);
void screen_backend_stop();
bool screen_backend_is_terminal();
void screen_flush();
void screen_flush_due();
void screen_reset_for_tests();
void screen_set_no_key_handler(void (*h)());

// For the keyboard: move typed keys from the terminal into the BIOS buffer. wait_ms 0 only
// polls; -1 waits until a key arrives (flushing the screen first). Returns 1 when a key can
// still come (terminal), 0 when none ever can (headless).
int screen_backend_poll_keys(int wait_ms);
// Calls the no-key handler.
void screen_backend_no_key();
// A child whose screen the user must read (a program's usage text): with hold set, the
// terminal is not taken back when the child ends; release then writes text on the child's
// screen, waits for one key there and takes the terminal back. Release returns false when
// nothing was held (headless): the caller then asks for its key the ordinary way. A null
// text only takes the terminal back.
void screen_backend_hold_child_screen(bool hold);
bool screen_backend_release_child_screen(const char* text);
bool screen_backend_holds_child_screen();  // hold set and not yet released
// Sounds the terminal bell (nothing headless).
void screen_backend_bell();
