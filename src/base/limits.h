// Sizes every layer shares: path buffers and the drive count.
#pragma once

#include <climits>

// A DOS path is held as long as the host's own paths may be: deeper than that the host
// refuses the folder itself.
inline constexpr int MAX_PATH_LEN = PATH_MAX - 1;  // characters of a path or program name
inline constexpr int PATH_BUF = MAX_PATH_LEN + 1;  // bytes of a path buffer, with the zero
inline constexpr int DOS_DRIVE_COUNT = 26;         // A: .. Z:
