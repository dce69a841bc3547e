// The scan's filters: size range, exclude patterns, hidden and empty files.
#include "scan/filters.h"

#include <fnmatch.h>

#include <cctype>
#include <cstdlib>

#include "dos/dos.h"

namespace {

// The module's state; scan_filters_reset assigns a fresh one.
ScanFilters state;

bool hidden_name(std::string_view name) {
    return !name.empty() && name[0] == '.';
}

// The name is copied into a string because fnmatch needs a terminated one and a string_view need
// not be. A pattern with a '/' cannot match while host_dir is empty.
bool excluded(std::string_view host_name, const std::string& host_dir) {
    if (state.excludes.empty()) return false;
    const std::string name(host_name);
    std::string path;
    // A slash is added only where host_dir lacks one: "/" and "a" give "/a", not "//a".
    if (!host_dir.empty()) path = host_dir + (host_dir.back() == '/' ? "" : "/") + name;
    for (const std::string& pattern : state.excludes) {
        if (pattern.find('/') == std::string::npos) {
            if (fnmatch(pattern.c_str(), name.c_str(), 0) == 0) return true;
        } else if (!path.empty() && fnmatch(pattern.c_str(), path.c_str(), 0) == 0) {
            return true;
        }
    }
    return false;
}

// Only the exact lower-case words count; any other value leaves *out as it was.
bool in_out(const std::string& value, bool* out) {
    if (value == "in") {
        *out = true;
    } else if (value == "out") {
        *out = false;
    } else {
        return false;
    }
    return true;
}

}  // namespace

// The reference is to the live filters, so a change through it applies from the next verdict on.
ScanFilters& scan_filters() {
    return state;
}

void scan_filters_reset() {
    state = ScanFilters{};
}

// The first character must be a digit because strtoull would also take leading blanks and a sign.
// *bytes is written only on success.
bool scan_filters_parse_size(const char* text, uint64_t* bytes) {
    if (text == nullptr || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    const unsigned long long number = std::strtoull(text, &end, 10);
    uint64_t scale = 1;
    switch (*end) {
        case '\0':
            break;
        case 'k':
        case 'K':
            scale = 1000;
            break;
        case 'm':
        case 'M':
            scale = 1000ull * 1000;
            break;
        case 'g':
        case 'G':
            scale = 1000ull * 1000 * 1000;
            break;
        case 't':
        case 'T':
            scale = 1000ull * 1000 * 1000 * 1000;
            break;
        default:
            return false;
    }
    // One suffix letter at most: "10K" passes, "10KB" does not.
    if (*end != '\0' && end[1] != '\0') return false;
    // Dividing the limit avoids overflow in the product: "18446744T" still fits, "18446745T" is
    // refused.
    if (number > UINT64_MAX / scale) return false;
    *bytes = uint64_t(number) * scale;
    return true;
}

void scan_filters_load(std::string* bad) {
    auto note_bad = [&](const char* key) {
        if (bad == nullptr) return;
        if (!bad->empty()) *bad += ", ";
        *bad += key;
    };
    // The last value of a repeated key counts; if it is unreadable, the limit stays as it was and
    // earlier values are not tried. The key's second letter tells min from max.
    for (const char* key : {"min_size", "max_size"}) {
        const std::vector<std::string> values = dos_user_settings(key);
        if (values.empty()) continue;
        uint64_t bytes = 0;
        if (!scan_filters_parse_size(values.back().c_str(), &bytes)) {
            note_bad(key);
            continue;
        }
        (key[1] == 'i' ? state.min_size : state.max_size) = bytes;
    }
    // Patterns add up, joining those already in the list.
    for (const std::string& pattern : dos_user_settings("exclude")) {
        if (!pattern.empty()) state.excludes.push_back(pattern);
    }
    for (const char* key : {"hidden", "empty"}) {
        const std::vector<std::string> values = dos_user_settings(key);
        if (values.empty()) continue;
        if (!in_out(values.back(), key[0] == 'h' ? &state.hidden : &state.empty)) note_bad(key);
    }
}

// The first reason found is the one reported: with hidden files out, ".a.tmp" is hidden even if
// "*.tmp" is excluded.
FilterVerdict scan_filter_file(std::string_view host_name, const std::string& host_dir,
                               uint64_t size) {
    if (!state.hidden && hidden_name(host_name)) return FilterVerdict::hidden;
    if (excluded(host_name, host_dir)) return FilterVerdict::excluded;
    return scan_filter_member(size);
}

FilterVerdict scan_filter_member(uint64_t size) {
    // Tested before the range, so with empty files out a length of 0 is reported as empty even
    // when min_size is 1. Both limits of the range are themselves kept.
    if (size == 0 && !state.empty) return FilterVerdict::empty;
    if (size < state.min_size || size > state.max_size) return FilterVerdict::size;
    return FilterVerdict::keep;
}

FilterVerdict scan_filter_folder(std::string_view host_name, const std::string& host_dir) {
    if (!state.hidden && hidden_name(host_name)) return FilterVerdict::hidden;
    if (excluded(host_name, host_dir)) return FilterVerdict::excluded;
    return FilterVerdict::keep;
}

// Leaving out hidden files needs the host name too; size and empty rules work from the length
// alone.
bool scan_filters_need_paths() {
    return !state.excludes.empty() || !state.hidden;
}
