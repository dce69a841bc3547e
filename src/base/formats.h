// Counts with thousands separators ("4,294,967,295"), never wrapped: format_long_commas
// takes 64-bit values, format_word_commas the counts shown in the 16-bit fields (their
// true value when larger). format_fit returns the full figure when it fits `width`
// characters, else a shorter true form in decimal units (1 MB = 1,000,000 bytes), the
// decimal cut, not rounded ("12,345.5 GB"); at most "18 EB" wide. Each routine returns its own
// static buffer, overwritten by its next call.
#pragma once

#include <cstdint>

const char* format_long_commas(uint64_t value);
const char* format_word_commas(uint32_t value);
const char* format_fit(uint64_t value, int width);
