// The table of scan modes.
#include "dupes/scan_modes.h"

#include <cctype>
#include <cstring>

#include "dupes/sort.h"

// Looks up rows of the constant mode table by number or /m= text, changes scan_mode only after
// such a lookup succeeds, and supplies the alias pass, which skips the contents step once the
// length sort was aborted.
void group_by_alias() {
    sort_index_by_length();
    if (!abort_requested) group_by_contents();
}

const ScanModeRow* scan_mode_find(ScanMode mode) {
    if (mode < 0 || mode >= SCAN_MODE_COUNT) return nullptr;
    return &SCAN_MODES[mode];
}

const ScanModeRow* scan_mode_from_option(const char* text) {
    for (const ScanModeRow& row : SCAN_MODES)
        if (std::strcmp(text, row.option_word) == 0) return &row;
    if (text[0] != 'N' || !std::isdigit(static_cast<unsigned char>(text[1]))) return nullptr;
    uint16_t n = 0;  // read as a 16-bit value; characters behind the number are ignored
    for (const char* p = text + 1; std::isdigit(static_cast<unsigned char>(*p)); ++p)
        n = static_cast<uint16_t>(n * 10 + (*p - '0'));
    // The Length and Alias rows hold 0 name letters, so N0 would otherwise pick Length.
    if (n == 0) return nullptr;
    // N12 equals no option word but finds Name here by its 12 letters; N13 finds nothing.
    for (const ScanModeRow& row : SCAN_MODES)
        if (row.name_letters == n) return &row;
    return nullptr;
}

bool scan_mode_set(ScanMode mode) {
    if (scan_mode_find(mode) == nullptr) return false;
    scan_mode = mode;
    return true;
}

const ScanModeRow& scan_mode_current() {
    const ScanModeRow* row = scan_mode_find(scan_mode);
    dupes_check(row != nullptr, "scan_mode names a row of the scan-mode table");
    // With NDEBUG dupes_check does nothing, so this fallback keeps a null row from being
    // dereferenced.
    return row != nullptr ? *row : SCAN_MODES[SCAN_NAME];
}
