// Find-first / find-next through the disk transfer area.
//
// The transfer area's reserved bytes name a search record of this module (slot and serial);
// the record holds the directory, the pattern, the mask and the position. Records end when
// their search runs out; DOS never closes a search otherwise, so when all slots are busy
// the least recently used record is recycled (its transfer area then finds no more files).
#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "dos/dos_internal.h"

namespace {

constexpr int SEARCH_SLOTS = 128;
constexpr uint8_t DTA_MAGIC = 0x5A;
// Not below SEARCH_SLOTS, so dta_search finds no record for a transfer area marked with it, and
// find-next on that area reports no more files.
constexpr uint16_t NO_SLOT = 0xFFFF;

struct Search {
    bool used = false;
    uint32_t serial = 0;
    uint64_t last_use = 0;
    int drive = 0;
    std::string host_dir;
    char fcb[11];
    bool match_all = false;
    uint8_t mask = 0;
    uint32_t pos = 0;  // 0 ".", 1 "..", 2 + i the snapshot's entry i
    DosSnapshot* snap = nullptr;
    // Compared with the snapshot's own serial before snap is used again: the pointer alone does
    // not show that the object still holds the listing this search began with.
    uint32_t snap_serial = 0;
    std::string last_host;  // host name of the last entry returned
    DosFileId last_id;      // identity of the last file returned (ino 0: none)
    DosDirId last_dir_id;   // identity of the last directory returned (ino 0: none)
    bool hides_run_folder = false;
    // The link count of the last file returned.
    uint32_t last_links = 0;
};

// The module's state; dos_search_reset assigns a fresh one. dta is the DTA set by
// dos_set_dta; nullptr stands for default_dta (so a fresh copy points nowhere stale).
struct DirSearchState {
    std::array<Search, SEARCH_SLOTS> searches;
    DosSearchSkips skips;
    uint32_t serial = 0;
    uint64_t clock = 0;
    DosDta default_dta;
    DosDta* dta = nullptr;
};
DirSearchState state;

DosDta* current_dta() {
    return state.dta != nullptr ? state.dta : &state.default_dta;
}

// Layout of the reserved bytes: 0 the magic, 1-2 the slot, 3-6 the serial. The fields lie at odd
// offsets, hence memcpy here and in dta_search.
void dta_mark(DosDta* dta, uint16_t slot, uint32_t serial) {
    memset(dta->reserved, 0, sizeof dta->reserved);
    dta->reserved[0] = DTA_MAGIC;
    memcpy(dta->reserved + 1, &slot, 2);
    memcpy(dta->reserved + 3, &serial, 4);
}

// The serial ties the area to one search, not just to a slot: once a slot is recycled, the area of
// the earlier search no longer matches and gets nullptr.
Search* dta_search(const DosDta* dta) {
    if (dta->reserved[0] != DTA_MAGIC) return nullptr;
    uint16_t slot;
    uint32_t serial;
    memcpy(&slot, dta->reserved + 1, 2);
    memcpy(&serial, dta->reserved + 3, 4);
    if (slot >= SEARCH_SLOTS) return nullptr;
    Search* s = &state.searches[slot];
    return s->used && s->serial == serial ? s : nullptr;
}

// A free slot wins at once; otherwise the one with the smallest last_use is returned still filled,
// and the caller has to overwrite it.
int take_slot() {
    int best = 0;
    for (int i = 0; i < SEARCH_SLOTS; ++i) {
        if (!state.searches[i].used) return i;
        if (state.searches[i].last_use < state.searches[best].last_use) best = i;
    }
    return best;
}

// The size is split into 32 low bits and one high byte, which stops at 0xFF. A file of 5 GiB
// (0x140000000) gives size 0x40000000 and size_high 1. At most 12 characters of the name are
// copied, the length of a full 8.3 name with its dot.
void fill_dta(DosDta* dta, const char* name, uint8_t attr, uint16_t time, uint16_t date,
              uint64_t size) {
    dta->attribute = attr;
    dta->time = time;
    dta->date = date;
    dta->size = static_cast<uint32_t>(size);
    uint64_t high = size >> 32;
    dta->size_high = static_cast<uint8_t>(high > 0xFF ? 0xFF : high);
    memset(dta->name, 0, sizeof dta->name);
    memcpy(dta->name, name, strnlen(name, 12));
}

// Hidden, system and directory each have to be allowed by the mask: a hidden directory needs both
// bits. Read-only and archive never keep an entry out.
bool visible(uint8_t attr, uint8_t mask) {
    return (attr & (DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY) & ~mask) == 0;
}

uint8_t entry_attr(const DosSnapshot* s, const DosEntry& e) {
    uint8_t a = e.attr;
    // The host path is built only when some extra attribute exists, which spares a string join per
    // entry in the usual case.
    if (dos_extra_attr_any()) a |= dos_extra_attr(dos_host_join(s->host, s->host_name(e)));
    return a;
}

// Snapshot of a running search: the one it read, or the directory read again (positioned
// after the last entry returned).
DosSnapshot* search_snapshot(Search* sr) {
    if (sr->snap && sr->snap->used && sr->snap->serial == sr->snap_serial) {
        dos_cache_touch(sr->snap);
        return sr->snap;
    }
    DosSnapshot* s = dos_cache_peek(sr->host_dir);
    if (!s) s = dos_cache_get(sr->host_dir, true);
    if (!s) return nullptr;
    // The listing may have gained or lost entries, so the old index means nothing; the place is
    // found again by host name. If the first entry above last_host has index 5, pos becomes 7.
    // After ".." last_host is empty, which gives index 0 and pos 2, the first entry. Positions 0
    // and 1 do not depend on the listing.
    if (sr->pos >= 2) {
        sr->pos = 2 + static_cast<uint32_t>(dos_snapshot_index_after(s, sr->last_host));
    }
    sr->snap = s;
    sr->snap_serial = s->serial;
    return s;
}

// Next matching entry into the transfer area; false at the end.
bool advance(Search* sr, DosSnapshot* s, DosDta* dta) {
    char fcb[11];
    while (true) {
        uint32_t p = sr->pos;
        if (p < 2) {
            const char* name = p == 0 ? "." : "..";
            // The position moves on before the tests, here and for entries below, so each continue
            // goes to the next candidate and the next call starts after the entry returned.
            sr->pos++;
            if (!visible(DOS_ATTR_DIRECTORY, sr->mask)) continue;
            if (!sr->match_all) {
                dos_fcb_from_name(name, fcb);
                if (!dos_fcb_match(sr->fcb, fcb)) continue;
            }
            // The dot entries have no identity to report, so what an earlier entry left here must
            // not show through the dos_found functions.
            sr->last_host.clear();
            sr->last_id = DosFileId{};
            sr->last_links = 0;
            sr->last_dir_id = DosDirId{};
            fill_dta(dta, name, DOS_ATTR_DIRECTORY, p == 0 ? s->self_time : s->parent_time,
                     p == 0 ? s->self_date : s->parent_date, 0);
            return true;
        }
        size_t i = p - 2;
        if (i >= s->count()) return false;
        sr->pos++;
        // The kind from the listing is enough to drop links and other non-files before a name is
        // made or a state is read.
        const uint8_t kind = s->kind_at(i);
        if (kind != DOS_KIND_FILE && kind != DOS_KIND_DIR) continue;
        if (sr->hides_run_folder && kind == DOS_KIND_DIR &&
            s->host_name_at(i) == dos_run_folder_name())
            continue;
        if (!sr->match_all) {  // before the entry's state, which a slim listing reads now
            char dos[DOS_NAME_SIZE];
            dos_snapshot_dos_name(s, i, dos);
            dos_fcb_from_name(dos, fcb);
            if (!dos_fcb_match(sr->fcb, fcb)) continue;
        }
        const DosEntry* found = dos_snapshot_entry(s, i);
        if (found == nullptr) continue;  // gone meanwhile
        const DosEntry& e = *found;
        uint8_t attr = entry_attr(s, e);
        if (!visible(attr, sr->mask)) continue;
        // For a slim listing e lies in the snapshot's single found entry, which the next look-up
        // overwrites, so what is needed later is copied into the record now.
        sr->last_host.assign(s->host_name(e));
        // Tests e.kind rather than kind: a slim entry's state has just been read, and a name
        // listed as a file may be a directory by now. One of the two identities is set and the
        // other is cleared.
        sr->last_id = e.kind == DOS_KIND_FILE
                          ? DosFileId{uint64_t(s->entry_dev(e)), uint64_t(e.ino), e.change_ns}
                          : DosFileId{};
        sr->last_links = e.kind == DOS_KIND_FILE ? s->entry_links(e) : 0;
        sr->last_dir_id = e.kind == DOS_KIND_DIR
                              ? DosDirId{uint64_t(s->entry_dev(e)), uint64_t(e.ino)}
                              : DosDirId{};
        fill_dta(dta, e.dos, attr, e.time, e.date, e.size);
        return true;
    }
}

// A pattern without wildcards names one entry: look it up and read its state afresh.
int find_literal(const DosResolved& dir, const std::string& name, uint8_t mask, DosDta* dta) {
    DosSnapshot* s = dos_cache_get(dir.host, false);
    if (!s) return errno;
    // Hardware errors reach the caller as they are; other read errors, such as a refused
    // permission, look like a missing file.
    if (s->read_errno) return dos_errno_is_hardware(s->read_errno) ? s->read_errno : ENOENT;
    const DosEntry* e = dos_snapshot_lookup(s, name);
    if (!e || (e->kind != DOS_KIND_FILE && e->kind != DOS_KIND_DIR)) return ENOENT;
    std::string host = dos_host_join(s->host, s->host_name(*e));
    char dos[DOS_NAME_SIZE];
    memcpy(dos, e->dos, DOS_NAME_SIZE);
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) return errno == ENOENT ? ENOENT : errno;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return ENOENT;
    uint8_t attr = dos_attr_from_stat(st, host.substr(host.rfind('/') + 1));
    if (dos_extra_attr_any()) attr |= dos_extra_attr(host);
    if (!visible(attr, mask)) return ENOENT;
    uint16_t date, time;
    dos_pack_time(st.st_mtim.tv_sec, &date, &time);
    fill_dta(dta, dos, attr, time, date,
             S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0);
    // One name gives one result, so no search slot is spent on it; the dos_found functions have
    // nothing to report for such a find either.
    dta_mark(dta, NO_SLOT, 0);
    return 0;
}

}  // namespace

DosDta* dos_get_dta() {
    return current_dta();
}

void dos_set_dta(DosDta* dta) {
    // The pointer is kept, not the contents, so the buffer has to outlive its use here. Running
    // searches are not touched: each is named by the bytes of its own area, so a caller can switch
    // between areas and continue several searches in turn.
    state.dta = dta;
}

int dos_find_first(const char* pattern, uint8_t attr_mask) {
    DosDta* dta = current_dta();
    // Done before anything can fail, so that after a failed find-first the area does not still
    // name the search it held before.
    dta_mark(dta, NO_SLOT, 0);
    if (int f = dos_fault_take("find")) {
        dos_fail(f);
        return -1;
    }
    DosResolved bound;
    struct stat bound_st;
    if (dos_bound_resolve(pattern, &bound, &bound_st)) {  // a file bound: no directory read
        uint8_t attr = dos_attr_from_stat(bound_st, bound.comps.back().host);
        if (dos_extra_attr_any()) attr |= dos_extra_attr(bound.host);
        if (!visible(attr, attr_mask)) {
            dos_fail(ENOENT);
            return -1;
        }
        uint16_t date, time;
        dos_pack_time(bound_st.st_mtim.tv_sec, &date, &time);
        fill_dta(dta, bound.comps.back().dos.c_str(), attr, time, date,
                 static_cast<uint64_t>(bound_st.st_size));
        dta_mark(dta, NO_SLOT, 0);
        return 0;
    }
    DosResolved dir;
    std::string last;
    if (dos_resolve_dir(pattern, &dir, &last) != 0) {
        // A file in the place of a directory on the path is reported as not found.
        dos_fail(errno == ENOTDIR ? ENOENT : errno);
        return -1;
    }
    if (last.empty()) {
        dos_fail(ENOENT);
        return -1;
    }
    int e = 0;
    if (!dos_has_wildcards(last)) {
        struct stat st;
        if (stat(dir.host.c_str(), &st) != 0) {
            e = errno;
        } else if (st.st_dev != dos_drive(dir.drive).dev) {
            e = ENOENT;  // another filesystem: one drive is one disk
        } else {
            e = find_literal(dir, last, attr_mask, dta);
        }
        if (e) {
            dos_fail(e);
            return -1;
        }
        return 0;
    }
    DosSnapshot* s = dos_cache_get(dir.host, true);
    if (!s) {
        dos_fail(errno);
        return -1;
    }
    if (s->read_errno && dos_errno_is_hardware(s->read_errno)) {
        dos_fail(s->read_errno);
        return -1;
    }
    // The skip counts grow once per wildcard find-first, not per entry returned, and the links are
    // counted over the whole directory whether or not they match the pattern.
    if (s->read_errno) {
        state.skips.unreadable++;
    } else if (s->dev != dos_drive(dir.drive).dev) {
        state.skips.other_fs++;
    } else {
        for (size_t i = 0; i < s->count(); ++i)
            if (s->kind_at(i) == DOS_KIND_LINK || s->kind_at(i) == DOS_KIND_OTHER)
                state.skips.links++;
    }
    if (s->read_errno || s->dev != dos_drive(dir.drive).dev) {
        dos_fail(ENOENT);  // unreadable, or a mount point: no entries at all
        return -1;
    }
    // Taken only after the directory has proved readable, so the failures above do not cost a
    // running search its slot.
    int slot = take_slot();
    Search& sr = state.searches[slot];
    sr = Search{};
    sr.used = true;
    sr.serial = ++state.serial;
    sr.last_use = ++state.clock;
    sr.drive = dir.drive;
    sr.host_dir = dir.host;
    dos_fcb_from_pattern(last, sr.fcb);
    // Eleven question marks match every name, so advance can leave out making and comparing the
    // DOS names. The field has no terminating zero, hence memcmp over 11 bytes.
    sr.match_all = memcmp(sr.fcb, "???????????", 11) == 0;
    sr.mask = attr_mask;
    // A root directory has no "." and "..", so its search starts at the first entry of the
    // snapshot.
    sr.pos = dir.is_root ? 2 : 0;
    sr.snap = s;
    sr.snap_serial = s->serial;
    sr.hides_run_folder = dos_run_folder_hidden_in(dir.host);
    if (!advance(&sr, s, dta)) {
        // Nothing matched: the slot is free again, and the area still carries the NO_SLOT mark
        // from the start.
        sr.used = false;
        dos_fail(ENOENT);
        return -1;
    }
    dta_mark(dta, static_cast<uint16_t>(slot), sr.serial);
    return 0;
}

int dos_find_next() {
    DosDta* dta = current_dta();
    // A fault taken here leaves the record as it is, so a later call continues from the same
    // entry.
    if (int f = dos_fault_take("find")) {
        dos_fail(f);
        return -1;
    }
    Search* sr = dta_search(dta);
    if (!sr) {
        dos_fail(DOS_ERR_NO_MORE_FILES);
        return -1;
    }
    sr->last_use = ++state.clock;
    DosSnapshot* s = search_snapshot(sr);
    // A directory that could not be read again for another reason has no entries, and advance then
    // ends the search in the ordinary way.
    if (!s || (s->read_errno && dos_errno_is_hardware(s->read_errno))) {
        int e = s ? s->read_errno : errno;
        sr->used = false;
        dos_fail(e);
        return -1;
    }
    if (!advance(sr, s, dta)) {
        // With the record released, further calls on this area find no search and give the same
        // error again.
        sr->used = false;
        dos_fail(DOS_ERR_NO_MORE_FILES);
        return -1;
    }
    return 0;
}

// Returns -1 and leaves id alone when the last entry was a directory or a dot entry, or when the
// area names no live search.
int dos_found_id(const DosDta* dta, DosFileId* id) {
    const Search* sr = dta != nullptr ? dta_search(dta) : nullptr;
    if (sr == nullptr || !sr->last_id.known()) return -1;
    *id = sr->last_id;
    return 0;
}

uint32_t dos_found_links(const DosDta* dta) {
    const Search* sr = dta != nullptr ? dta_search(dta) : nullptr;
    if (sr == nullptr || !sr->last_id.known()) return 0;
    return sr->last_links;
}

int dos_found_dir_id(const DosDta* dta, DosDirId* id) {
    const Search* sr = dta != nullptr ? dta_search(dta) : nullptr;
    if (sr == nullptr || sr->last_dir_id.ino == 0) return -1;
    *id = sr->last_dir_id;
    return 0;
}

int dos_found_host_name(const DosDta* dta, std::string* name) {
    const Search* sr = dta != nullptr ? dta_search(dta) : nullptr;
    // pos is already past the returned entry: 1 after ".", 2 after "..", at least 3 after a real
    // one.
    if (sr == nullptr || sr->pos < 3 || sr->last_host.empty()) return -1;
    *name = sr->last_host;
    return 0;
}

DosSearchSkips dos_search_skips() {
    return state.skips;
}

void dos_search_reset() {
    state = DirSearchState{};
}
