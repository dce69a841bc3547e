// 8.3 names, aliases, FCB patterns and packed dates.
#include "dos/names83.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr char HASH_DIGITS[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
constexpr int ALIAS_PREFIX = 8 - 1 - DOS_ALIAS_HASH_CHARS;

uint64_t fnv1a(std::string_view s) {
    uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}

uint64_t mix64(uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

unsigned char up(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}

// Open-addressing set of DOS names taken in one directory; reused between calls.
struct NameKey {
    uint64_t a, b;  // b carries the length in its top byte, so an empty slot is {0, 0}
    bool operator==(const NameKey& o) const { return a == o.a && b == o.b; }
};

NameKey key_of(const char* name) {
    char buf[16] = {};
    size_t n = strlen(name);
    std::copy(name, name + std::min(n, sizeof buf), buf);  // zero padded, no terminator
    NameKey k;
    memcpy(&k.a, buf, 8);
    memcpy(&k.b, buf + 8, 8);
    k.b |= static_cast<uint64_t>(n) << 56;
    return k;
}

class TakenSet {
   public:
    void clear(size_t expected) {
        size_t cap = 16;
        while (cap < expected * 2 + 2) cap <<= 1;
        // A huge directory met once does not keep its table for the rest of the run.
        if (slots_.capacity() > cap * 4) std::vector<NameKey>().swap(slots_);
        slots_.assign(cap, NameKey{0, 0});
    }
    // Inserts; false when the name was taken already.
    bool insert(const char* name) {
        NameKey k = key_of(name);
        size_t mask = slots_.size() - 1;
        size_t i = mix64(k.a ^ (k.b * 31)) & mask;
        while (true) {
            NameKey& s = slots_[i];
            if (s.a == 0 && s.b == 0) {
                s = k;
                return true;
            }
            if (s == k) return false;
            i = (i + 1) & mask;
        }
    }

   private:
    std::vector<NameKey> slots_;
};

TakenSet g_taken;
std::vector<uint8_t> g_kept;

}  // namespace

bool dos_name_char_valid(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return true;
    if (c >= '0' && c <= '9') return true;
    return c != 0 && strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

std::string dos_upper(std::string_view name) {
    std::string s(name);
    for (char& c : s) c = static_cast<char>(up(static_cast<unsigned char>(c)));
    return s;
}

bool dos_name_valid83(std::string_view name) {
    size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    std::string_view ext =
        dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8) return false;
    if (dot != std::string_view::npos && (ext.empty() || ext.size() > 3)) return false;
    for (unsigned char c : base)
        if (!dos_name_char_valid(c)) return false;
    for (unsigned char c : ext)
        if (!dos_name_char_valid(c)) return false;
    return true;
}

void dos_make_alias(std::string_view host, unsigned bump, char out[DOS_NAME_SIZE]) {
    // Base and extension: leading dots dropped, extension after the last remaining dot.
    std::string_view rest = host;
    while (!rest.empty() && rest.front() == '.') rest.remove_prefix(1);
    size_t dot = rest.rfind('.');
    std::string_view base = dot == std::string_view::npos ? rest : rest.substr(0, dot);
    std::string_view ext =
        dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);

    int n = 0;
    for (unsigned char c : base) {
        if (n == ALIAS_PREFIX) break;
        c = up(c);
        if (dos_name_char_valid(c)) out[n++] = static_cast<char>(c);
    }
    out[n++] = '~';
    uint64_t h = mix64(fnv1a(host) ^ (static_cast<uint64_t>(bump) * 0x9E3779B97F4A7C15ULL));
    for (int i = 0; i < DOS_ALIAS_HASH_CHARS; ++i) {
        out[n++] = HASH_DIGITS[(h >> (59 - 5 * i)) & 31];
    }
    int e = 0;
    for (unsigned char c : ext) {
        if (e == 3) break;
        c = up(c);
        if (!dos_name_char_valid(c)) continue;
        if (e == 0) out[n++] = '.';
        out[n++] = static_cast<char>(c);
        ++e;
    }
    out[n] = 0;
}

void dos_plain_name(std::string_view host, char out[DOS_NAME_SIZE]) {
    std::string u = dos_upper(host);
    if (dos_name_valid83(u)) {
        memcpy(out, u.c_str(), u.size() + 1);
    } else {
        dos_make_alias(host, 0, out);
    }
}

void dos_assign_names(const std::string_view* hosts, size_t count, char (*out)[DOS_NAME_SIZE]) {
    g_taken.clear(count);
    g_kept.assign(count, 0);
    // Pass 1: names that are valid 8.3 once upper-cased keep that form, first come first.
    for (size_t i = 0; i < count; ++i) {
        std::string_view h = hosts[i];
        if (h.size() > 12) continue;
        char u[DOS_NAME_SIZE];
        for (size_t j = 0; j < h.size(); ++j) u[j] = static_cast<char>(up(h[j]));
        u[h.size()] = 0;
        if (!dos_name_valid83(std::string_view(u, h.size()))) continue;
        if (!g_taken.insert(u)) continue;
        memcpy(out[i], u, h.size() + 1);
        g_kept[i] = 1;
    }
    // Pass 2: aliases for the rest, bumped past names already given.
    for (size_t i = 0; i < count; ++i) {
        if (g_kept[i]) continue;
        for (unsigned bump = 0;; ++bump) {
            dos_make_alias(hosts[i], bump, out[i]);
            if (g_taken.insert(out[i])) break;
        }
    }
}

void dos_fcb_from_pattern(std::string_view p, char fcb[11]) {
    memset(fcb, ' ', 11);
    size_t i = 0;
    int pos = 0;
    for (; i < p.size() && p[i] != '.'; ++i) {
        if (p[i] == '*') {
            while (pos < 8) fcb[pos++] = '?';
        } else if (pos < 8) {
            fcb[pos++] = static_cast<char>(up(static_cast<unsigned char>(p[i])));
        }
    }
    if (i < p.size()) ++i;  // the dot
    pos = 8;
    for (; i < p.size() && p[i] != '.'; ++i) {
        if (p[i] == '*') {
            while (pos < 11) fcb[pos++] = '?';
        } else if (pos < 11) {
            fcb[pos++] = static_cast<char>(up(static_cast<unsigned char>(p[i])));
        }
    }
}

void dos_fcb_from_name(const char* name, char fcb[11]) {
    memset(fcb, ' ', 11);
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) {
        std::copy(name, name + strlen(name), fcb);  // blank padded, no terminator
        return;
    }
    int pos = 0;
    const char* s = name;
    for (; *s && *s != '.'; ++s)
        if (pos < 8) fcb[pos++] = *s;
    if (*s == '.') ++s;
    pos = 8;
    for (; *s; ++s)
        if (pos < 11) fcb[pos++] = *s;
}

bool dos_fcb_match(const char pattern[11], const char name[11]) {
    for (int i = 0; i < 11; ++i) {
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    }
    return true;
}

bool dos_has_wildcards(std::string_view c) {
    return c.find_first_of("*?") != std::string_view::npos;
}

void dos_pack_datetime(int year, int month, int day, int hour, int minute, int second,
                       uint16_t* date, uint16_t* time) {
    if (year < 1980) {
        year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    } else if (year > 2107) {
        year = 2107, month = 12, day = 31, hour = 23, minute = 59, second = 58;
    }
    if (second > 59) second = 59;  // a leap second
    *date = static_cast<uint16_t>((year - 1980) * 512 + month * 32 + day);
    *time = static_cast<uint16_t>(hour * 2048 + minute * 32 + second / 2);
}
