// The disk chooser (F2): toggles which drives the next scan reads.
#pragma once

#include <cstdint>

// Lists the available drives; Space toggles a drive's selected bit, Enter or Esc ends.
// The toggles made stay (there is no cancel).
void disk_chooser();

// A drive size for the drive lists: six characters and a unit letter, in decimal units
// (K 1,000, M 1,000,000, G, T, P bytes), the tenths cut, never rounded up. The first unit
// is M, or K when kilo is set and the size is below one M; a size that would need more
// than six characters goes to the next unit. Static buffer, overwritten by the next call.
const char* disk_size_text(uint64_t bytes, bool kilo);
