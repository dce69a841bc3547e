// The terminal side of the screen backend: ncursesw drawing and raw key input.
//
// Contract (used by screen_backend.cpp only):
// - terminal_open() sets the terminal up on its own duplicates of standard input and output
//   (close-on-exec, so children never inherit them); false when that fails.
// - terminal_draw() shows the screen cells and the cursor: only cells changed since the last
//   draw unless a full repaint is due (resize, return from a child). It also applies a
//   pending resize. A terminal smaller than 80x25 shows what fits and a line asking for more.
// - terminal_read_keys(wait_ms) decodes the bytes that arrived into typed keys
//   (keyboard_type). wait_ms 0 only polls; -1 waits until a key or a signal comes. Returns
//   false when the terminal is gone (end of input).
// - terminal_suspend()/terminal_resume() give the terminal back to a child and take it again.
// - terminal_close() restores the terminal; safe when not open. A terminal without an
//   alternate screen is left cleared with the cursor at the top left, as a screen ZEP
//   drew would otherwise stay under the shell's prompt.
// - A terminal ZEP cannot drive (TERM unset or unknown, no cursor addressing) is not
//   opened; terminal_refusal() then says why.
#pragma once

#include <cstdint>

// When terminal_open() failed on a real terminal: why ZEP cannot drive it ("" when it
// did not fail for a reason of the terminal's own).
const char* terminal_refusal();
bool terminal_open();
void terminal_close();
bool terminal_is_open();
// The terminal was opened in a UTF-8 locale: it draws glyphs beyond code page 437.
bool terminal_shows_utf8();
void terminal_draw();
bool terminal_read_keys(int wait_ms);
void terminal_suspend();
void terminal_resume();
void terminal_bell();
// While suspended: writes text to the terminal and waits for one key, read byte-wise in
// the terminal's own modes but without line buffering. False when not suspended.
bool terminal_suspended_wait_key(const char* text);

// How a cell looks where the locale cannot show Unicode: an ASCII look-alike.
char terminal_ascii_lookalike(uint8_t byte);
// Milliseconds of a monotonic clock.
uint32_t terminal_now_ms();
