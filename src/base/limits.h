// Sizes every layer shares: path buffers and the drive count.
#pragma once

inline constexpr int MAX_PATH_LEN = 67;            // characters of a path or program name
inline constexpr int PATH_BUF = MAX_PATH_LEN + 1;  // bytes of a path buffer, with the zero
inline constexpr int DOS_DRIVE_COUNT = 26;         // A: .. Z:
