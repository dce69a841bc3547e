// The scan mask: parsing a DOS-style mask into an 8-character name pattern and a
// 3-character extension pattern, and matching names against such patterns.
#include "scan/mask.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

char mask_text[13] = "*.*";
char mask_name_pattern[9] = "????????";
char mask_ext_pattern[4] = "???";
int16_t mask_matches_all = 1;

const char MASK_CHARS[] = "!#$%&'()-0123456789@ABCDEFGHIJKLMNOPQRSTUVWXYZ^_`{}~?";
const char MASK_FIELD_CHARS[] = "!#$%&'()-0123456789@ABCDEFGHIJKLMNOPQRSTUVWXYZ^_`{}~?.*\\:";

static_assert(sizeof MASK_CHARS - 1 == 53, "53 mask characters");
static_assert(sizeof MASK_FIELD_CHARS - 1 == 57, "57 field characters");

namespace {

constexpr int NAME_LEN = 8;
constexpr int EXT_LEN = 3;
constexpr int MASK_TEXT_MAX = 12;

// Checks one pattern in place: a '*' fills the rest up to width with '?' (and drops what
// followed it); any other character must be a mask character. False when one is not.
bool expand_pattern(char* pattern, int width) {
    for (int i = 0; pattern[i] != '\0'; i++) {
        if (pattern[i] == '*') {
            std::memset(pattern + i, '?', size_t(width - i));
            pattern[width] = '\0';
            return true;
        }
        if (std::strchr(MASK_CHARS, pattern[i]) == nullptr) return false;
    }
    return true;
}

// One part of a name against its pattern: equal characters or '?', and the pattern's
// characters behind the part must all be '?'.
bool part_matches(const char* part, size_t length, const char* pattern) {
    size_t i = 0;
    for (; i < length; i++) {
        if (pattern[i] == '\0') return false;
        if (pattern[i] != '?' && pattern[i] != part[i]) return false;
    }
    for (; pattern[i] != '\0'; i++) {
        if (pattern[i] != '?') return false;
    }
    return true;
}

}  // namespace

int mask_parse(const char* mask, char* name_pattern, char* ext_pattern) {
    if (mask == nullptr || mask[0] == '\0') return 0;

    char name[NAME_LEN + 1] = "????????";
    char ext[EXT_LEN + 1] = "???";

    const char* dot = std::strchr(mask, '.');
    size_t name_length = dot != nullptr ? size_t(dot - mask) : std::strlen(mask);
    if (dot != nullptr) {
        size_t ext_length = strnlen(dot + 1, EXT_LEN);
        std::memcpy(ext, dot + 1, ext_length);
        ext[ext_length] = '\0';
    }
    if (name_length > 0) {
        if (name_length > size_t(NAME_LEN)) name_length = NAME_LEN;
        std::memcpy(name, mask, name_length);
        name[name_length] = '\0';
    }

    if (!expand_pattern(name, NAME_LEN) || !expand_pattern(ext, EXT_LEN)) return 0;

    std::memcpy(name_pattern, name, sizeof name);
    std::memcpy(ext_pattern, ext, sizeof ext);
    return std::strcmp(name, "????????") == 0 && std::strcmp(ext, "???") == 0 ? 2 : 1;
}

int mask_match(const char* name, const char* name_pattern, const char* ext_pattern) {
    size_t length = strnlen(name, MASK_TEXT_MAX);
    const char* dot = static_cast<const char*>(std::memchr(name, '.', length));
    size_t name_length = dot != nullptr ? size_t(dot - name) : length;
    const char* ext = dot != nullptr ? dot + 1 : name + length;
    size_t ext_length = dot != nullptr ? length - name_length - 1 : 0;
    if (ext_length > size_t(EXT_LEN)) ext_length = EXT_LEN;

    return part_matches(name, name_length, name_pattern) &&
                   part_matches(ext, ext_length, ext_pattern)
               ? 1
               : 0;
}

int mask_double_extension(const char* host_name, char* out) {
    const std::string_view name = host_name;
    const size_t last = name.rfind('.');
    if (last == std::string_view::npos || last < 2 || last + 1 >= name.size()) return 0;
    const size_t first = name.rfind('.', last - 1);
    if (first == std::string_view::npos || first == 0 || first + 1 >= last) return 0;
    const std::string_view ext1 = name.substr(first + 1, last - first - 1);
    const std::string_view ext2 = name.substr(last + 1);
    auto alnum = [](std::string_view part) {
        for (char c : part)
            if (!std::isalnum(static_cast<unsigned char>(c))) return false;
        return true;
    };
    if (ext1.size() > size_t(EXT_LEN) || !alnum(ext1) || !alnum(ext2)) return 0;
    std::string text(name.substr(0, std::min(name.find('.'), size_t(NAME_LEN))));
    text += '.';
    text += ext1[0];
    text += ext2.substr(0, 2);
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::memcpy(out, text.c_str(), text.size() + 1);
    return 1;
}

void mask_apply(const char* mask, int parse_result) {
    char name[NAME_LEN + 1];
    char ext[EXT_LEN + 1];
    if (parse_result != 1 && parse_result != 2) return;
    if (mask_parse(mask, name, ext) != parse_result) return;
    std::memcpy(mask_name_pattern, name, sizeof name);
    std::memcpy(mask_ext_pattern, ext, sizeof ext);
    mask_matches_all = parse_result == 2 ? 1 : 0;
    // The field holds 12 characters. A longer mask (only its first 8 name and 3 extension
    // characters count) is shown as the patterns it stands for, so the shown mask is true.
    if (std::strlen(mask) <= size_t(MASK_TEXT_MAX)) {
        std::strcpy(mask_text, mask);
    } else {
        std::snprintf(mask_text, sizeof mask_text, "%s.%s", name, ext);
    }
}

void mask_reset() {
    std::strcpy(mask_text, "*.*");
    std::strcpy(mask_name_pattern, "????????");
    std::strcpy(mask_ext_pattern, "???");
    mask_matches_all = 1;
}
