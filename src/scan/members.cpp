// Real names of archive members, per directory record, in member_store.
#include "scan/members.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "archive/law_programs.h"

namespace {

constexpr uint16_t UNIT = 16;
// In the second byte of a name record's length: the name is also a folder of other members.
constexpr uint8_t FOLDER_BIT = 0x80;
// 1024 >> 8 is 4, so the top bit of the second byte is free for the mark.
static_assert((MEMBER_NAME_MAX >> 8) < FOLDER_BIT, "the length leaves the bit free");
static_assert(MEMBER_ALSO_FOLDER != ARCHIVE_REFUSED && MEMBER_ALSO_FOLDER != ARCHIVE_NOT_WHOLE,
              "a result of its own");

// One sorted entry: the 8.3 name (12 characters, no zero when full) and the handle of
// the name record.
#pragma pack(push, 1)
struct MemberEntry {
    char alias[12];
    VmHandle name;
};
#pragma pack(pop)
static_assert(sizeof(MemberEntry) == UNIT, "entries are one unit");

// Entry k of a directory lies at first + k * UNIT, which is what lets member_name search without
// an index.
struct Range {
    VmHandle first;
    uint32_t count;
};
// The module's state: its store and the range of each directory's entries there;
// member_names_clear forgets the ranges, members_reset assigns a fresh one.
struct MembersState {
    int16_t store = -1;
    std::unordered_map<VmHandle, Range> ranges;
};
MembersState state;

uint16_t round_up(size_t n) {
    return uint16_t((n + UNIT - 1) / UNIT * UNIT);
}

// Bounded at 12 because a full alias has no zero in its entry. For aliases of up to 12 characters
// this gives the same order as the strcmp of the sort, which the search relies on.
int compare_alias(const char* entry_alias, const char* alias) {
    return std::strncmp(entry_alias, alias, sizeof(MemberEntry::alias));
}

}  // namespace

// Writes all name records, then one entry per member in alias order. On -1 no new range is set, so
// what was already written cannot be found and stays until the store is emptied. A count of 0
// succeeds even without a store.
int member_names_add(VmHandle dir, size_t count, const MemberNameSource& member) {
    if (state.store < 0 || count == 0) return count == 0 ? 0 : -1;
    // The name records first, then the sorted entries (which must not be interrupted by
    // other records so that they stay contiguous).
    std::vector<VmHandle> name_handles(count);
    std::vector<uint32_t> order(count);
    // Only the pointers are kept, so each alias must stay valid until the entries are written; the
    // name is copied at once.
    std::vector<const char*> aliases(count);
    for (size_t k = 0; k < count; ++k) {
        order[k] = uint32_t(k);
        std::string_view name;
        bool folder = false;
        member(k, &aliases[k], &name, &folder);
        size_t length = std::min(name.size(), MEMBER_NAME_MAX);
        VmHandle h = 0;
        auto* p = static_cast<uint8_t*>(vm_alloc(state.store, &h, round_up(length + 2)));
        if (p == nullptr) return -1;
        p[0] = uint8_t(length & 0xFF);
        // A 300-byte name that is also a folder is stored as 0x2C, 0x81.
        p[1] = uint8_t(uint8_t(length >> 8) | (folder ? FOLDER_BIT : 0));
        std::memcpy(p + 2, name.data(), length);
        vm_mark_dirty(state.store, h);
        name_handles[k] = h;
    }
    // Sorts positions, so that aliases and name_handles keep matching: "B.TXT", "A.TXT" gives the
    // order 1, 0.
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return std::strcmp(aliases[a], aliases[b]) < 0; });
    VmHandle first = 0;
    for (size_t k = 0; k < count; ++k) {
        VmHandle h = 0;
        auto* e = static_cast<MemberEntry*>(vm_alloc(state.store, &h, UNIT));
        if (e == nullptr) return -1;
        if (k == 0) first = h;
        if (h != first + k * UNIT) return -1;  // not contiguous: cannot be searched
        const char* alias = aliases[order[k]];
        // Zeros behind a short alias end it for compare_alias.
        std::memset(e->alias, 0, sizeof e->alias);
        std::memcpy(e->alias, alias, strnlen(alias, sizeof e->alias));
        e->name = name_handles[order[k]];
        vm_mark_dirty(state.store, h);
    }
    // Set only once every entry is in place. A second call for the same directory would replace
    // the range, not add to it.
    state.ranges[dir] = Range{first, uint32_t(count)};
    return 0;
}

// Halves the range [low, high) until the alias is met or nothing is left. *out and *folder are
// written only when it is found.
int member_name(VmHandle dir, const char* alias, std::string* out, bool* folder) {
    auto it = state.ranges.find(dir);
    if (it == state.ranges.end()) return -1;
    uint32_t low = 0, high = it->second.count;
    while (low < high) {
        uint32_t mid = low + (high - low) / 2;
        const auto* e = static_cast<const MemberEntry*>(
            vm_fetch(state.store, it->second.first + VmHandle(mid) * UNIT));
        if (e == nullptr) return -1;
        int c = compare_alias(e->alias, alias);
        if (c == 0) {
            // Taken out of the entry first, since the next fetch may evict the page e points into.
            VmHandle name = e->name;
            const auto* p = static_cast<const uint8_t*>(vm_fetch(state.store, name));
            if (p == nullptr) return -1;
            size_t length = size_t(p[0]) | (size_t(p[1] & ~FOLDER_BIT) << 8);
            out->assign(reinterpret_cast<const char*>(p + 2), length);
            if (folder != nullptr) *folder = (p[1] & FOLDER_BIT) != 0;
            return 0;
        }
        if (c < 0) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return -1;
}

void member_names_clear() {
    // The ranges hold handles into the store, so they must go together with its contents.
    state.ranges = {};
    if (state.store >= 0 && vm_store_exists(state.store)) vm_reset(state.store);
}

void members_reset() {
    member_names_clear();
    state = MembersState{};
}

int16_t member_store() {
    return state.store;
}

void member_store_set(int16_t store) {
    state.store = store;
}

int member_source(const FileRecord& record, char* archive_path, std::string* member, bool* folder) {
    archive_path[0] = '\0';
    if (folder != nullptr) *folder = false;
    if (file_arc_index(&record) >= FILE_NO_ARCHIVE) return -1;
    // For a member at the archive's top level this is the archive's own record. For one in an
    // inner directory it is that directory's, and the archive is its parent.
    VmHandle archive = record.directory;
    if ((record.flags & FILE_ARC_SUBDIR) != 0) {
        const auto* inner = static_cast<const DirRecord*>(vm_fetch(dir_store, record.directory));
        if (inner == nullptr) return -1;
        archive = inner->parent;
    }
    // The record's name may fill its 12 characters without a zero, so a terminated copy is
    // searched for.
    char alias[13];
    size_t n = strnlen(record.name, 12);
    std::memcpy(alias, record.name, n);
    alias[n] = '\0';
    // The names are filed under the record's own directory, not the archive's. Looking up before
    // dir_path leaves archive_path empty when the member is unknown.
    if (member_name(record.directory, alias, member, folder) != 0) return -1;
    dir_path(archive_path, archive);
    return 0;
}

int member_extract(const FileRecord& record, const char* work_dir, char* out) {
    out[0] = '\0';
    char archive[DIR_PATH_BUF];
    std::string member;
    bool folder = false;
    if (member_source(record, archive, &member, &folder) != 0) return 2;
    // Must come before the program is started, as extracting such a name would bring the folder's
    // members along.
    if (folder) return MEMBER_ALSO_FOLDER;
    return archive_extract(RUN_CAPTURED, file_arc_index(&record), archive, member.c_str(),
                           file_length(&record), work_dir, out);
}
