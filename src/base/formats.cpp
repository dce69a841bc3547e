// Counts with thousands separators, and figures shortened to fit a field.
#include "base/formats.h"

#include <cstdio>
#include <cstring>

namespace {

// Room for the largest 64-bit value with its separators ("18,446,744,073,709,551,615").
constexpr size_t FORMAT_BUFFER = 32;

// Writes value with a comma between every group of three digits.
void put_commas(uint64_t value, char* out) {
    char digits[24];
    int n = std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(value));
    size_t pos = 0;
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out[pos++] = ',';
        out[pos++] = digits[i];
    }
    out[pos] = '\0';
}

}  // namespace

const char* format_long_commas(uint64_t value) {
    static char buffer[FORMAT_BUFFER];
    put_commas(value, buffer);
    return buffer;
}

const char* format_word_commas(uint32_t value) {
    static char buffer[FORMAT_BUFFER];
    put_commas(value, buffer);
    return buffer;
}

const char* format_fit(uint64_t value, int width) {
    static char buffer[FORMAT_BUFFER + 16];
    put_commas(value, buffer);
    if (int(std::strlen(buffer)) <= width) return buffer;
    // Too wide: the figure in the smallest decimal unit (KB = 1,000 bytes, MB = 1,000,000
    // bytes, ...) that fits with one decimal, or without the decimal when no unit leaves
    // room for it. The decimal is cut, not rounded, so the figure is never overstated.
    static const char* const UNITS[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    char whole[FORMAT_BUFFER];
    for (int with_decimal = 1; with_decimal >= 0; --with_decimal) {
        uint64_t unit = 1;
        for (const char* name : UNITS) {
            unit *= 1000;
            const unsigned tenth = unsigned(value % unit / (unit / 10));
            put_commas(value / unit, whole);
            if (with_decimal) {
                std::snprintf(buffer, sizeof buffer, "%s.%c %s", whole, char('0' + tenth), name);
            } else {
                std::snprintf(buffer, sizeof buffer, "%s %s", whole, name);
            }
            if (int(std::strlen(buffer)) <= width) return buffer;
        }
    }
    return buffer;  // "18 EB" at most: fields narrower than that get it whole
}
