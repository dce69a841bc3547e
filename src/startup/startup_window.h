// The banner window shown while ZEP starts.
#pragma once

// 0 shown; -2 no memory; -1 no free window slot.
int startup_window_open();
void startup_window_hide();
void startup_window_close();  // safe when never opened or already closed
void startup_window_reset();  // closes it, back to the start state (tests)
