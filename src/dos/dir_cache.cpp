// The table of directory snapshots: one read of a host directory with DOS names,
// attributes, dates and sizes for every entry (dir_listing.cpp reads it), kept in a table
// bounded in slots and in bytes that recycles its least recently used slots. Path
// resolution reads names from here; every new search reads its directory anew. The
// snapshot just read always stays, however big. A folder of more entries than the slim
// threshold is kept slim: its names (one blob) and 6 bytes an entry (kind, and how its DOS
// name is made again); a search reads each entry's state from the folder's descriptor when
// it gets there (dir_snapshot.cpp), so a huge folder costs little more than its names.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <unordered_map>

#include "dos/dir_listing.h"

namespace {

constexpr int CACHE_SLOTS = 1024;
constexpr size_t CACHE_BYTE_LIMIT = 512 * 1024;  // held by all snapshots together
// Uses of the cache within which a listing bigger than the budget still counts as in use.
constexpr uint64_t BIG_RECENT_USES = 64;
// Time within which, during a walk that reads ahead, a listing checked stands unchecked.
constexpr int64_t WALK_CHECK_AGE_NS = 1'000'000'000;

// A directory above the one read last, kept open, so that a listing below it is opened by
// its name from there rather than by a walk of its whole path. A held directory is used
// only right after its path was checked to name it still (the directory last checked
// against the host by path, with the same device and inode), which is what opening by the
// whole path would have found at that moment.
struct HeldDir {
    std::string host;
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
};
constexpr size_t HELD_MAX = 40;  // deeper than any DOS path reaches

// The module's state; dos_cache_reset gives back the descriptors it holds and makes a fresh
// one, all but `kept`.
struct CacheState {
    // Kept across resets: a snapshot serial never repeats while searches hold snapshots, and
    // the listing count and its observer span drive changes.
    struct Kept {
        uint64_t listings = 0;  // directories whose entries were read (dos_listing_count)
        DosListingObserver observer = nullptr;
        uint32_t serial = 0;
    } kept;
    DosSnapshot slots[CACHE_SLOTS];
    std::unordered_map<std::string, int> index;
    uint64_t use_clock = 0;
    size_t total_bytes = 0;
    size_t counted[CACHE_SLOTS] = {};  // bytes of each slot in total_bytes
    int big_slots = 0;                 // slots whose counted exceeds CACHE_BYTE_LIMIT
    int free_hint = 0;                 // every slot below it is in use
    // The slots in use in order of last_use, least recent first (-1 ends the chain).
    int older[CACHE_SLOTS] = {};
    int newer[CACHE_SLOTS] = {};
    int oldest = -1;
    int newest = -1;
    bool linked[CACHE_SLOTS] = {};
    HeldDir held[HELD_MAX];
    size_t held_count = 0;
    std::string checked_host;  // checked last by path ("" none since the last change)
    dev_t checked_dev = 0;
    ino_t checked_ino = 0;
    time_t checked_mtime = 0;  // its modification time at the check
};
CacheState state;

void unlink_slot(int slot) {
    if (!state.linked[slot]) return;
    const int older = state.older[slot], newer = state.newer[slot];
    if (older >= 0)
        state.newer[older] = newer;
    else
        state.oldest = newer;
    if (newer >= 0)
        state.older[newer] = older;
    else
        state.newest = older;
    state.linked[slot] = false;
}

// A use of the slot: the newest last_use, the end of the chain.
void touch_slot(int slot) {
    state.slots[slot].last_use = ++state.use_clock;
    unlink_slot(slot);
    if (!state.slots[slot].used) return;
    state.older[slot] = state.newest;
    state.newer[slot] = -1;
    if (state.newest >= 0)
        state.newer[state.newest] = slot;
    else
        state.oldest = slot;
    state.newest = slot;
    state.linked[slot] = true;
}

void note_checked(const std::string& host, const struct stat& st) {
    state.checked_host = host;
    state.checked_dev = st.st_dev;
    state.checked_ino = st.st_ino;
    state.checked_mtime = st.st_mtim.tv_sec;
}

int64_t age_ns(const timespec& then) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return (int64_t(now.tv_sec) - then.tv_sec) * 1'000'000'000 + (now.tv_nsec - then.tv_nsec);
}

// True when directory a holds b, at any depth.
bool holds_path(const std::string& a, const std::string& b) {
    if (a == "/") return b.size() > 1 && b[0] == '/';
    return b.size() > a.size() && b.compare(0, a.size(), a) == 0 && b[a.size()] == '/';
}

// Closes the held directories that do not hold host.
void held_trim(const std::string& host) {
    while (state.held_count > 0 && !holds_path(state.held[state.held_count - 1].host, host)) {
        HeldDir& h = state.held[--state.held_count];
        close(h.fd);
        h.fd = -1;
        h.host.clear();
    }
}

void held_clear() {
    held_trim(std::string());
    state.checked_host.clear();
}

// Keeps fd (the directory host, just read) open below its held parents, or closes it.
void held_push(const std::string& host, int fd, const struct stat& st) {
    held_trim(host);
    if (state.held_count == HELD_MAX || fd < 3) {  // a standard fd is never kept
        close(fd);
        return;
    }
    HeldDir& h = state.held[state.held_count++];
    h.host = host;
    h.fd = fd;
    h.dev = st.st_dev;
    h.ino = st.st_ino;
}

// The held parent of host when it was just checked (so that a name looked up from it is
// what a walk of host's whole path would find), else -1.
int checked_parent_fd(const std::string& host) {
    const size_t slash = host.rfind('/');
    if (slash == std::string::npos || slash + 1 >= host.size() || state.held_count == 0) return -1;
    const HeldDir& top = state.held[state.held_count - 1];
    const size_t parent_len = slash == 0 ? 1 : slash;
    if (top.host.size() == parent_len && host.compare(0, parent_len, top.host) == 0 &&
        state.checked_host == top.host && state.checked_dev == top.dev &&
        state.checked_ino == top.ino) {
        return top.fd;
    }
    return -1;
}

// Opens the directory host for reading: by its name from its held parent when the parent
// was just checked (*parent_mtime: the parent's modification time at that check), else by
// the whole path (*parent_mtime untouched). A link in the directory's place is not
// followed (it was a directory when its parent was listed): it reads as unreadable.
int open_listing(const std::string& host, time_t* parent_mtime, bool* from_parent) {
    const int parent_fd = checked_parent_fd(host);
    if (parent_fd >= 0) {
        int fd = openat(parent_fd, host.c_str() + host.rfind('/') + 1,
                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            *parent_mtime = state.checked_mtime;
            *from_parent = true;
            return fd;
        }
    }
    return open(host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Sets the bytes counted for a slot, keeping the total and the count of big slots.
void set_counted(int slot, size_t bytes) {
    if (state.counted[slot] > CACHE_BYTE_LIMIT) state.big_slots--;
    state.total_bytes -= state.counted[slot];
    state.counted[slot] = bytes;
    state.total_bytes += bytes;
    if (bytes > CACHE_BYTE_LIMIT) state.big_slots++;
}

void release(int slot) {
    DosSnapshot& s = state.slots[slot];
    if (!s.used) return;
    state.index.erase(s.host);
    set_counted(slot, 0);
    unlink_slot(slot);
    if (slot < state.free_hint) state.free_hint = slot;
    s.used = false;
    s.stateless = false;
    s.host.clear();
    s.entries.clear();
    s.entries.shrink_to_fit();
    s.names.clear();
    s.names.shrink_to_fit();
    s.by_dos.clear();
    s.other_devs.clear();
    s.other_devs.shrink_to_fit();
    s.multi_links.clear();
    s.multi_links.shrink_to_fit();
    dos_listing_drop_slim(&s);
}

int lru_slot() {
    while (state.free_hint < CACHE_SLOTS && state.slots[state.free_hint].used) state.free_hint++;
    if (state.free_hint < CACHE_SLOTS) return state.free_hint;
    return state.oldest >= 0 ? state.oldest : 0;
}

// Reads the directory into slot s. false with errno when the directory cannot be examined.
bool read_snapshot(DosSnapshot* s, const std::string& host, bool with_state) {
    dos_listing_clear(s);
    s->read_errno = 0;
    s->serial = ++state.kept.serial;
    s->trusted = false;
    timespec read_clock{};
    clock_gettime(CLOCK_REALTIME_COARSE, &read_clock);
    s->checked_clock = read_clock;
    struct stat st;
    int fault = dos_fault_take("readdir");
    int fd = -1;
    time_t parent_mtime = 0;
    bool from_parent = false;
    if (fault == 0) {
        held_trim(host);  // the held directories that hold host stay, for its parent
        fd = open_listing(host, &parent_mtime, &from_parent);
    }
    if (fd < 0) {
        int e = fault ? fault : errno;
        if (stat(host.c_str(), &st) != 0) return false;
        if (!S_ISDIR(st.st_mode)) {
            errno = ENOTDIR;
            return false;
        }
        s->read_errno = e;
    } else if (fstat(fd, &st) != 0) {
        int e = errno;
        close(fd);
        errno = e;
        return false;
    }
    s->dev = st.st_dev;
    s->ino = st.st_ino;
    s->mtime = st.st_mtim;
    s->ctime = st.st_ctim;
    s->trusted = dos_settled(st.st_mtim, read_clock) && dos_settled(st.st_ctim, read_clock);
    dos_pack_time(st.st_mtim.tv_sec, &s->self_date, &s->self_time);
    s->parent_date = s->self_date;
    s->parent_time = s->self_time;
    if (fd >= 0) {
        struct stat pst;
        if (from_parent) {
            dos_pack_time(parent_mtime, &s->parent_date, &s->parent_time);
        } else if (fstatat(fd, "..", &pst, 0) == 0) {
            dos_pack_time(pst.st_mtim.tv_sec, &s->parent_date, &s->parent_time);
        }
        const DosAheadTake ahead = dos_listing_take_ahead(s, st);
        if (ahead == DosAheadTake::NONE)
            dos_listing_read(s, fd, with_state || dos_read_ahead_active());
        state.kept.listings++;
        if (state.kept.observer != nullptr) state.kept.observer(host);
        note_checked(host, st);
        dos_listing_name(s);
        if (!!s->slim) s->slim->fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);  // -1: stat by path
        dos_read_ahead_offer(*s, fd);
        held_push(host, fd, st);
    }
    return true;
}

}  // namespace

DosSnapshot* dos_cache_get(const std::string& host, bool fresh_read) {
    int slot;
    auto it = state.index.find(host);
    if (it != state.index.end()) {
        slot = it->second;
        DosSnapshot* s = &state.slots[slot];
        if (!fresh_read && s->read_errno == 0 && s->trusted) {  // else: read again
            // Within a walk that reads ahead, a listing checked lately stands for its path
            // without a new check: the walk goes back to a folder once for each of its
            // subfolders, and a check by the whole path was the walk's costliest call.
            const int64_t age = age_ns(s->checked_clock);
            if (dos_read_ahead_active() && age >= 0 && age <= WALK_CHECK_AGE_NS) {
                state.checked_host = host;
                state.checked_dev = s->dev;
                state.checked_ino = s->ino;
                state.checked_mtime = s->mtime.tv_sec;
                touch_slot(slot);
                return s;
            }
            struct stat st;
            if (stat(host.c_str(), &st) != 0) {
                int e = errno;
                release(slot);
                errno = e;
                return nullptr;
            }
            if (st.st_dev == s->dev && st.st_ino == s->ino && dos_same_time(st.st_mtim, s->mtime) &&
                dos_same_time(st.st_ctim, s->ctime)) {
                note_checked(host, st);
                clock_gettime(CLOCK_REALTIME_COARSE, &s->checked_clock);
                touch_slot(slot);
                return s;
            }
        }
        set_counted(slot, 0);
    } else {
        slot = lru_slot();
        release(slot);
        state.slots[slot].host = host;
        state.slots[slot].used = true;
        state.index[host] = slot;
    }
    DosSnapshot* s = &state.slots[slot];
    touch_slot(slot);
    if (!read_snapshot(s, host, fresh_read)) {
        int e = errno;
        s->entries.clear();
        release(slot);
        errno = e;
        return nullptr;
    }
    set_counted(slot, dos_listing_footprint(*s));
    // Keep the table within its byte budget; the snapshot just read always stays.
    // A listing bigger than the budget that was in use a moment ago stays as well (the one
    // used last), so that a huge folder and its neighbours used in turn are not read again
    // and again; once it falls behind it goes like any other.
    int big = -1;
    for (int i = 0; state.big_slots > 0 && i < CACHE_SLOTS; ++i) {
        if (i == slot || !state.slots[i].used || state.counted[i] <= CACHE_BYTE_LIMIT) continue;
        if (state.use_clock - state.slots[i].last_use > BIG_RECENT_USES) continue;
        if (big < 0 || state.slots[i].last_use > state.slots[big].last_use) big = i;
    }
    while (state.total_bytes > CACHE_BYTE_LIMIT + (big >= 0 ? state.counted[big] : 0)) {
        int victim = state.oldest;
        while (victim >= 0 && (victim == slot || victim == big)) victim = state.newer[victim];
        if (victim < 0) break;
        release(victim);
    }
    return s;
}

DosSnapshot* dos_cache_peek(const std::string& host) {
    auto it = state.index.find(host);
    if (it == state.index.end()) return nullptr;
    DosSnapshot* s = &state.slots[it->second];
    touch_slot(it->second);
    return s;
}

void dos_cache_touch(DosSnapshot* s) {
    touch_slot(int(s - state.slots));
}

void dos_cache_invalidate(const std::string& host) {
    state.checked_host.clear();
    auto it = state.index.find(host);
    if (it != state.index.end()) release(it->second);
}

void dos_cache_reset() {
    held_clear();
    for (int i = 0; i < CACHE_SLOTS; ++i) release(i);  // their descriptors
    // A fresh state built in place: a copy of the slot table would not fit the stack of the
    // way out for want of memory, which gives the cache back too.
    const CacheState::Kept kept = state.kept;
    std::destroy_at(&state);
    std::construct_at(&state);
    state.kept = kept;
    dos_listing_reset();
    dos_snapshot_reset();
}

uint64_t dos_listing_count() {
    return state.kept.listings;
}

void dos_set_listing_observer(DosListingObserver observer) {
    state.kept.observer = observer;
}

size_t dos_cache_bytes() {
    return state.total_bytes;
}
