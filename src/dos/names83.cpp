// 8.3 names, aliases, FCB patterns and packed dates.
#include "dos/names83.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr char HASH_DIGITS[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
// 8 characters less the tilde and five hash digits leave a prefix of 2.
constexpr int ALIAS_PREFIX = 8 - 1 - DOS_ALIAS_HASH_CHARS;

uint64_t fnv1a(std::string_view s) {
    uint64_t h = 1469598103934665603ULL;
    // The unsigned type keeps the hash of bytes above 127 the same whether or not plain char is
    // signed.
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}

// Each step can be undone, so different inputs keep different results. The mixing matters because
// the alias digits and the table's start slot are taken from the high bits.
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

uint64_t name_hash(const char* name) {
    char buf[16] = {};
    size_t n = strlen(name);
    // A DOS name has at most 12 characters and fits whole. The zero padding makes both 8-byte
    // words depend on the name alone, not on what the buffer held before.
    std::copy(name, name + std::min(n, sizeof buf), buf);  // zero padded
    uint64_t a, b;
    memcpy(&a, buf, 8);
    memcpy(&b, buf + 8, 8);
    return mix64(a ^ (b * 31));
}

// The module's state; dos_names_reset assigns a fresh one. Listings are named on the main
// thread only (the read-ahead's workers leave naming to the walk). Not thread-local:
// registering a thread-local object's destructor allocates, and ends the process when it
// cannot.
struct NamesState {
    DosNameTable taken;  // the names given so far in the listing being named
};
NamesState state;

// The upper-cased host name when it is a valid 8.3 name (into u), else false.
bool kept_form(std::string_view h, char u[DOS_NAME_SIZE]) {
    // 12 is 8 + dot + 3. The test also keeps the writes below, with the final zero, inside u.
    if (h.size() > 12) return false;
    for (size_t j = 0; j < h.size(); ++j) u[j] = static_cast<char>(up(h[j]));
    u[h.size()] = 0;
    return dos_name_valid83(std::string_view(u, h.size()));
}

}  // namespace

bool dos_name_char_valid(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return true;
    if (c >= '0' && c <= '9') return true;
    // strchr also finds the terminating zero of its string, so a zero byte has to be ruled out
    // first.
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
    // "ABC." fails for its empty extension. In "A.B.C" the split is at the first dot, so the
    // extension is "B.C", and its dot fails the character test below.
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
    // ".bashrc" has lost its dot by now and counts as a base without extension, while
    // "archive.tar.gz" splits into "archive.tar" and "gz".
    size_t dot = rest.rfind('.');
    std::string_view base = dot == std::string_view::npos ? rest : rest.substr(0, dot);
    std::string_view ext =
        dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);

    int n = 0;
    for (unsigned char c : base) {
        if (n == ALIAS_PREFIX) break;
        c = up(c);
        // Characters DOS does not allow are skipped, not replaced, so "a b" gives the prefix AB.
        // With no valid character the alias starts at the tilde.
        if (dos_name_char_valid(c)) out[n++] = static_cast<char>(c);
    }
    out[n++] = '~';
    // The hash takes the host name whole, with its case and leading dots, so names that share
    // prefix and extension still tend to differ. Bump 0 leaves the hash input unchanged; each
    // other bump alters it and so draws new digits.
    uint64_t h = mix64(fnv1a(host) ^ (static_cast<uint64_t>(bump) * 0x9E3779B97F4A7C15ULL));
    for (int i = 0; i < DOS_ALIAS_HASH_CHARS; ++i) {
        // Digit 0 takes bits 63 to 59 and digit 4 bits 43 to 39, five bits each. Changing these
        // shifts would rename every aliased file.
        out[n++] = HASH_DIGITS[(h >> (59 - 5 * i)) & 31];
    }
    int e = 0;
    for (unsigned char c : ext) {
        if (e == 3) break;
        c = up(c);
        if (!dos_name_char_valid(c)) continue;
        // The dot waits for the first valid extension character, so no alias ends in a dot. The
        // longest result is 2 + 1 + 5 + 1 + 3 = 12 characters, which leaves room for the zero.
        if (e == 0) out[n++] = '.';
        out[n++] = static_cast<char>(c);
        ++e;
    }
    out[n] = 0;
}

void dos_plain_name(std::string_view host, char out[DOS_NAME_SIZE]) {
    // Upper-cased in place of a string: no allocation (the tree count calls this on a
    // worker). A longer name is never a valid 8.3 name.
    if (host.size() < size_t(DOS_NAME_SIZE)) {
        char u[DOS_NAME_SIZE];
        for (size_t j = 0; j < host.size(); ++j) u[j] = static_cast<char>(up(host[j]));
        u[host.size()] = 0;
        if (dos_name_valid83(std::string_view(u, host.size()))) {
            memcpy(out, u, host.size() + 1);
            return;
        }
    }
    dos_make_alias(host, 0, out);
}

void DosNameTable::clear(size_t expected, DosNameOf name_of, const void* ctx) {
    name_of_ = name_of;
    ctx_ = ctx;
    index_bits_ = expected + 1 < (size_t(1) << 26) ? 26 : 32;  // 6 bits of tag, or none
    // 100 expected names get 100 + 25 + 16 = 141 slots. The spare slots are a need, not a luxury:
    // a probe for an absent name ends only at an empty one.
    const size_t cap = expected + expected / 4 + 16;
    // A huge directory met once does not keep its table for the rest of the run.
    if (slots_.capacity() > cap * 4) std::vector<uint32_t>().swap(slots_);
    slots_.assign(cap, 0);
}

void DosNameTable::give_back() {
    // Swapping with an empty vector frees the memory, which clear() on the vector would keep.
    std::vector<uint32_t>().swap(slots_);
}

bool DosNameTable::same(uint32_t slot, const char* name) const {
    // Shifting a 32-bit value by 32 is undefined, hence the separate case for an index that fills
    // the whole slot.
    const uint32_t index_mask = index_bits_ == 32 ? UINT32_MAX : (uint32_t(1) << index_bits_) - 1;
    char buf[DOS_NAME_SIZE];
    return strcmp(name_of_(ctx_, (slot & index_mask) - 1, buf), name) == 0;
}

// Needs a clear() first, for at least as many names as will be inserted; nothing here grows the
// table. A refused name leaves it unchanged.
bool DosNameTable::insert(const char* name, size_t index) {
    const uint64_t h = name_hash(name);
    const size_t cap = slots_.size();
    // Scales the hash's high half to 0..cap-1 without a division: with cap 141 a high half of
    // 0x80000000 starts at slot 70.
    size_t i = static_cast<size_t>(((h >> 32) * cap) >> 32);  // cap < 2^32
    const uint32_t tag = index_bits_ == 32 ? 0 : uint32_t(h & 63) << index_bits_;
    const uint32_t tag_mask = index_bits_ == 32 ? 0 : ~((uint32_t(1) << index_bits_) - 1);
    while (true) {
        const uint32_t t = slots_[i];
        if (t == 0) {
            slots_[i] = tag | static_cast<uint32_t>(index + 1);
            return true;
        }
        // The tag spares most calls of name_of. Without tag bits the mask is 0, so every occupied
        // slot on the way is compared by name.
        if ((t & tag_mask) == tag && same(t, name)) return false;
        if (++i == cap) i = 0;
    }
}

size_t DosNameTable::find(const char* name) const {
    const size_t cap = slots_.size();
    // After give_back, or before the first clear, there is no slot to read.
    if (cap == 0) return SIZE_MAX;
    const uint64_t h = name_hash(name);
    size_t i = static_cast<size_t>(((h >> 32) * cap) >> 32);
    const uint32_t tag = index_bits_ == 32 ? 0 : uint32_t(h & 63) << index_bits_;
    const uint32_t tag_mask = index_bits_ == 32 ? 0 : ~((uint32_t(1) << index_bits_) - 1);
    while (true) {
        const uint32_t t = slots_[i];
        // Names are never removed singly, so the first empty slot proves the name absent. The
        // start slot, tag and step must stay the same as in insert.
        if (t == 0) return SIZE_MAX;
        if ((t & tag_mask) == tag && same(t, name)) return (t & ~tag_mask) - 1;
        if (++i == cap) i = 0;
    }
}

void dos_assign_names_at(size_t count, DosHostNameAt host, const void* ctx, char* out,
                         size_t stride) {
    if (count == 0) {
        state.taken.give_back();
        return;
    }
    struct Out {
        char* at;
        size_t stride;
    } const where{out, stride};
    // The table reads names back through this function's local, so its contents mean nothing after
    // the return. Each naming run has to begin with clear.
    state.taken.clear(
        count,
        [](const void* c, size_t i, char*) -> const char* {
            const auto* w = static_cast<const Out*>(c);
            return w->at + i * w->stride;
        },
        &where);
    // Pass 1: names that are valid 8.3 once upper-cased keep that form, first come first;
    // the others are left empty for now (no DOS name is empty).
    for (size_t i = 0; i < count; ++i) {
        char* o = out + i * stride;
        o[0] = 0;
        char u[DOS_NAME_SIZE];
        // Of "README" and "Readme", in byte order, the first keeps README and the second is
        // refused here and gets an alias. The copy below must come before the next insert, which
        // may read this name back.
        if (!kept_form(host(ctx, i), u) || !state.taken.insert(u, i)) continue;
        memcpy(o, u, strlen(u) + 1);
    }
    // Pass 2: aliases for the rest, bumped past names already given.
    for (size_t i = 0; i < count; ++i) {
        char* o = out + i * stride;
        if (o[0] != 0) continue;
        std::string_view h = host(ctx, i);
        // Kept names are all in the table by now, so an alias can never take the name of a host
        // file that looks like one. Entry i is not in the table until insert succeeds, so its
        // record may be overwritten at each try.
        for (unsigned bump = 0;; ++bump) {
            dos_make_alias(h, bump, o);
            if (state.taken.insert(o, i)) break;
        }
    }
}

void dos_assign_name_codes(size_t count, DosHostNameAt host, DosSetNameCode set, DosNameOf name_of,
                           void* ctx) {
    state.taken.clear(count, name_of, ctx);
    // The caller holds codes and not names, so no empty name can mark the entries left for the
    // second pass; one bit each does.
    std::vector<bool> kept(count);
    for (size_t i = 0; i < count; ++i) {
        char u[DOS_NAME_SIZE];
        // The code is set right after the insert, since the next probe may ask name_of for this
        // entry.
        if (!kept_form(host(ctx, i), u) || !state.taken.insert(u, i)) continue;
        set(ctx, i, DOS_NAME_KEPT);
        kept[i] = true;
    }
    for (size_t i = 0; i < count; ++i) {
        if (kept[i]) continue;
        std::string_view h = host(ctx, i);
        char alias[DOS_NAME_SIZE];
        for (unsigned bump = 0;; ++bump) {
            dos_make_alias(h, bump, alias);
            if (!state.taken.insert(alias, i)) continue;
            set(ctx, i, bump);
            break;
        }
    }
    state.taken.give_back();
}

void dos_name_from_code(std::string_view host, uint32_t code, char out[DOS_NAME_SIZE]) {
    if (code == DOS_NAME_KEPT) {
        // No length check: the code must come from the naming of this same host name, which then
        // has at most 12 characters.
        for (size_t j = 0; j < host.size(); ++j) out[j] = static_cast<char>(up(host[j]));
        out[host.size()] = 0;
        return;
    }
    dos_make_alias(host, code, out);
}

void dos_assign_names(const std::string_view* hosts, size_t count, char (*out)[DOS_NAME_SIZE]) {
    dos_assign_names_at(
        count,
        [](const void* ctx, size_t i) { return static_cast<const std::string_view*>(ctx)[i]; },
        hosts, out != nullptr ? out[0] : nullptr, DOS_NAME_SIZE);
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
    // Reading ends at a second dot; what follows it is dropped.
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
    // Without this case the leading dot would be taken as the separator and both names would lose
    // it.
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
        // Only '?' is special here, so a '*' must have been expanded by dos_fcb_from_pattern
        // before.
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    }
    return true;
}

bool dos_has_wildcards(std::string_view c) {
    return c.find_first_of("*?") != std::string_view::npos;
}

// 2024-03-15 13:45:30 packs to 44 * 512 + 3 * 32 + 15 = 22639 and 13 * 2048 + 45 * 32 + 15 =
// 28079. Seconds are halved, so odd ones round down.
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

void dos_names_reset() {
    state = NamesState{};
}
