// Pull-down menus: a second way to reach the hot keys.
#pragma once

#include <cstdint>

#include "winlib/keyboard.h"

extern int16_t menu_active;  // 1 at start
// The menu menu_run pulls down (0 Help, 1 Setup, 2 Run, 3 Analyze, 4 Exit) and the shared
// entry index its bar starts on; kept between calls.
int16_t menu_index();
int16_t menu_entry();
void menu_select(int16_t index, int16_t entry);

// KeyCode of the chosen command, or 0 when the menus were left with Esc. May not return
// (it reads keys).
KeyCode menu_run();
void menus_reset();
