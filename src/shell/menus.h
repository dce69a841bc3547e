// Pull-down menus: a second way to reach the hot keys.
#pragma once

#include <cstdint>

#include "winlib/keyboard.h"

extern int16_t menu_active;  // 1 at start
extern int16_t menu_index;   // open menu: 0 Help, 1 Setup, 2 Run, 3 Analyze, 4 Exit
extern int16_t menu_entry;   // shared entry index

// KeyCode of the chosen command, or 0 when the menus were left with Esc. May not return
// (it reads keys).
KeyCode menu_run();
void menus_reset();
