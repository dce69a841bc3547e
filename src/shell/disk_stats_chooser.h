// The disk-statistics chooser (Analyze menu, Disk Stats): picks the drive whose figures
// the Selected Disk window shows.
#pragma once

#include "winlib/keyboard.h"

// 8000h | (drive number + 1) for the drive under the bar, in the form of the Ctrl-letter
// key codes (8004h for D:); 8000h alone on a blank row; 0 when left with Esc.
KeyCode disk_stats_chooser();
