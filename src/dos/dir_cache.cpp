// Directory snapshots: one read of a host directory with DOS names, attributes, dates and
// sizes for every entry, kept in a table bounded in slots and in bytes that recycles its
// least recently used slots. Path resolution reads names from here; every new search reads
// its directory anew. The snapshot just read always stays, however big. A folder of more
// entries than the slim threshold is kept slim: its names (one blob) and 6 bytes an entry
// (kind, and how its DOS name is made again); a search reads each entry's state from the
// folder's descriptor when it gets there, so a huge folder costs little more than its names.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <thread>
#include <unordered_map>

#include "dos/dos_internal.h"
#include "dos/threads.h"

namespace {

constexpr int CACHE_SLOTS = 1024;
constexpr size_t CACHE_BYTE_LIMIT = 512 * 1024;  // held by all snapshots together
// Uses of the cache within which a listing bigger than the budget still counts as in use.
constexpr uint64_t BIG_RECENT_USES = 64;
// The table of the name assignment is given back after a listing bigger than this.
constexpr size_t SCRATCH_KEEP_ENTRIES = 4096;
// A listing grows in its vector up to this many bytes of entries (and of names), beyond
// that in blocks of the host's pages that are gathered into an exact vector at the end.
constexpr size_t DIRECT_BYTES = 64 * 1024;
constexpr size_t BLOCK_BYTES = 256 * 1024;
// Time within which a listing read ahead still stands for a new read.
constexpr int64_t AHEAD_MAX_AGE_NS = 2'000'000'000;
// Time within which, during a walk that reads ahead, a listing checked stands unchecked.
constexpr int64_t WALK_CHECK_AGE_NS = 1'000'000'000;
// Listings of more entries than this are kept slim.
constexpr size_t SLIM_ENTRIES = 16384;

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

// A local-time offset by quarter hour: every time-zone change falls on a quarter hour.
struct OffsetSlot {
    int64_t bucket = INT64_MIN;
    long offset = 0;
};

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
    OffsetSlot offsets[64];
    size_t slim_entries = SLIM_ENTRIES;  // dos_cache_set_slim_entries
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

// Bytes a snapshot holds.
size_t footprint(const DosSnapshot& s) {
    return sizeof(DosSnapshot) + s.host.capacity() + s.entries.capacity() * sizeof(DosEntry) +
           s.names.capacity() + s.other_devs.capacity() * sizeof(DosOtherDev) +
           s.multi_links.capacity() * sizeof(DosMultiLink) +
           s.entries.size() * sizeof(uint32_t) +  // by_dos, once built
           (s.slim ? sizeof(DosSlimListing) + s.slim->entries.capacity() * sizeof(DosSlimEntry) +
                         s.slim->bumps.capacity() * sizeof(DosSlimBump) +
                         (s.slim->entries.size() * 5 / 4 + 16) * sizeof(uint32_t)  // by_dos
                   : 0);
}

// Drops what a slim listing holds beside the entries of a full one.
void drop_slim(DosSnapshot* s) {
    if (s->slim && s->slim->fd >= 0) close(s->slim->fd);
    s->slim.reset();
}

int64_t floor_div(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

bool same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool earlier(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// A change made after a read gets a time of at least the coarse clock at the read, which
// the kernel also stamps files with. Times without nanoseconds come from filesystems that
// round to seconds (or two): those need a change to be two seconds old.
bool settled(const timespec& changed, const timespec& read_clock) {
    if (changed.tv_nsec == 0) return changed.tv_sec + 2 <= read_clock.tv_sec;
    return earlier(changed, read_clock);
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
    drop_slim(&s);
}

int lru_slot() {
    while (state.free_hint < CACHE_SLOTS && state.slots[state.free_hint].used) state.free_hint++;
    if (state.free_hint < CACHE_SLOTS) return state.free_hint;
    return state.oldest >= 0 ? state.oldest : 0;
}

void fill_entry(DosSnapshot* s, DosEntry* e, const DosEntryStat& st, std::string_view name) {
    if (S_ISREG(st.mode)) {
        e->kind = DOS_KIND_FILE;
    } else if (S_ISDIR(st.mode)) {
        e->kind = DOS_KIND_DIR;
    } else if (S_ISLNK(st.mode)) {
        e->kind = DOS_KIND_LINK;
        return;
    } else {
        e->kind = DOS_KIND_OTHER;
        return;
    }
    e->attr = dos_attr_from_mode(st.mode, name);
    e->size = e->kind == DOS_KIND_FILE ? st.size : 0;
    if (st.dev != s->dev) s->other_devs.push_back(DosOtherDev{e->name_off, st.dev});
    if (e->kind == DOS_KIND_FILE && st.links > 1) {
        s->multi_links.push_back(DosMultiLink{e->name_off, st.links});
    }
    e->ino = st.ino;
    e->change_ns = st.change_ns;
    dos_pack_time(st.mtime, &e->date, &e->time);
}

// A listing that failed for want of memory is a failed allocation like any other: the
// installed new-handler (start-up's way out) gets it, rather than the folder passing for
// unreadable or empty.
void memory_failure_check(int error) {
    if (error != ENOMEM) return;
    if (std::new_handler handler = std::get_new_handler()) handler();
}

// Items appended to a vector that never holds its old and its new array at once, as a
// vector growing by doubling does (a huge folder would need twice its listing for a
// moment): past DIRECT_BYTES they go into blocks of pages taken from the host, which
// finish() gathers into the vector at its exact size, giving each block back once copied.
template <class T>
class Gathered {
   public:
    // A big room left by an earlier read goes first: filling it and then moving it into a
    // bigger array would hold both.
    explicit Gathered(std::vector<T>* v) : v_(v) {
        if (v->empty() && v->capacity() * sizeof(T) > DIRECT_BYTES) std::vector<T>().swap(*v);
    }
    Gathered(const Gathered&) = delete;
    Gathered& operator=(const Gathered&) = delete;
    ~Gathered() {
        for (T* b : blocks_) munmap(b, BLOCK_BYTES);
    }
    size_t size() const { return v_->size() + in_blocks_; }
    void append(const T* p, size_t n) {
        if (blocks_.empty() && (direct_ || (v_->size() + n) * sizeof(T) <= DIRECT_BYTES)) {
            v_->insert(v_->end(), p, p + n);
            return;
        }
        while (n > 0) {
            size_t room = PER_BLOCK - in_blocks_ % PER_BLOCK;
            if (room == PER_BLOCK) {  // the last block is full (or there is none)
                void* b = mmap(nullptr, BLOCK_BYTES, PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                if (b == MAP_FAILED) {  // no pages: the vector grows as vectors do
                    finish();
                    direct_ = true;
                    v_->insert(v_->end(), p, p + n);
                    return;
                }
                blocks_.push_back(static_cast<T*>(b));
            }
            size_t k = std::min(room, n);
            memcpy(blocks_.back() + in_blocks_ % PER_BLOCK, p, k * sizeof(T));
            in_blocks_ += k;
            p += k;
            n -= k;
        }
    }
    void finish() {
        if (blocks_.empty()) return;
        v_->reserve(v_->size() + in_blocks_);
        for (T* b : blocks_) {
            size_t k = std::min(in_blocks_, PER_BLOCK);
            v_->insert(v_->end(), b, b + k);
            in_blocks_ -= k;
            munmap(b, BLOCK_BYTES);
        }
        blocks_.clear();
    }

   private:
    static constexpr size_t PER_BLOCK = BLOCK_BYTES / sizeof(T);
    std::vector<T>* v_;
    std::vector<T*> blocks_;
    size_t in_blocks_ = 0;
    bool direct_ = false;
};

// Where the entries of a listing read ahead go: full entries up to the slim threshold, slim
// ones from there on.
struct EntrySink {
    DosSnapshot* s;
    Gathered<DosEntry>* entries;
    Gathered<char>* names;
    std::optional<Gathered<DosSlimEntry>> slim;  // from the slim threshold on
};

DosSlimEntry slim_entry(uint32_t name_off, size_t len, uint8_t kind) {
    return DosSlimEntry{static_cast<uint16_t>(name_off & 0xFFFF),
                        static_cast<uint16_t>(name_off >> 16),
                        static_cast<uint16_t>(len | unsigned(kind) << 12)};
}

// The listing has passed the slim threshold: its full entries so far become slim ones.
void go_slim(EntrySink* sink) {
    DosSnapshot* s = sink->s;
    sink->entries->finish();
    s->slim = std::make_unique<DosSlimListing>();
    sink->slim.emplace(&s->slim->entries);
    for (const DosEntry& e : s->entries) {
        const DosSlimEntry slim = slim_entry(e.name_off, e.name_len, e.kind);
        sink->slim->append(&slim, 1);
    }
    std::vector<DosEntry>().swap(s->entries);
    std::vector<DosMultiLink>().swap(s->multi_links);  // read with each entry's state
}

void add_entry(EntrySink* sink, const char* n, size_t len, uint8_t kind, const DosEntryStat* st) {
    if (len > DOS_ENTRY_NAME_MAX) return;  // no path could name it anyway
    if (!sink->slim && sink->entries->size() >= state.slim_entries) go_slim(sink);
    if (sink->slim) {
        const auto off = static_cast<uint32_t>(sink->names->size());
        if (st != nullptr && S_ISDIR(st->mode) && st->dev != sink->s->dev)
            sink->s->other_devs.push_back(DosOtherDev{off, st->dev});
        const DosSlimEntry slim = slim_entry(off, len, kind);
        sink->names->append(n, len);
        sink->slim->append(&slim, 1);
        return;
    }
    DosEntry e{};
    e.name_off = static_cast<uint32_t>(sink->names->size());
    e.name_len = static_cast<uint16_t>(len);
    e.kind = kind;
    if (st != nullptr) fill_entry(sink->s, &e, *st, std::string_view(n, len));
    sink->names->append(n, len);
    sink->entries->append(&e, 1);
}

void add_ahead_entry(void* ctx, const DosRawEntry& raw, const char* n) {
    const bool has_stat = raw.kind == DOS_KIND_FILE || raw.kind == DOS_KIND_DIR;
    add_entry(static_cast<EntrySink*>(ctx), n, raw.name_len, raw.kind,
              has_stat ? &raw.st : nullptr);
}

void clear_entries(DosSnapshot* s) {
    s->stateless = false;
    s->entries.clear();
    s->names.clear();
    s->by_dos.clear();
    s->other_devs.clear();
    s->multi_links.clear();
    drop_slim(s);
}

// The first pass of a read: the name of every entry and its kind as the kernel gives it,
// straight from the kernel in blocks (no directory stream, so no allocation and none of its
// own system calls) and with no stat; *unknown receives the indices of entries of no kind
// given (taken for files meanwhile). 0, or the errno of a failed read.
int read_names(int fd, Gathered<char>* names, Gathered<DosSlimEntry>* raw,
               std::vector<uint32_t>* unknown) {
    alignas(8) static char block[32768];
    return dos_each_dirent(fd, block, sizeof block, [&](const char* n, size_t len, uint8_t type) {
        if (len > DOS_ENTRY_NAME_MAX) return true;  // no path could name it anyway
        uint8_t kind = DOS_KIND_OTHER;
        switch (type) {
            case DT_REG:
                kind = DOS_KIND_FILE;
                break;
            case DT_DIR:
                kind = DOS_KIND_DIR;
                break;
            case DT_LNK:
                kind = DOS_KIND_LINK;
                break;
            case DT_UNKNOWN:
                unknown->push_back(static_cast<uint32_t>(raw->size()));
                kind = DOS_KIND_FILE;
                break;
            default:
                break;
        }
        const DosSlimEntry e = slim_entry(static_cast<uint32_t>(names->size()), len, kind);
        names->append(n, len);
        raw->append(&e, 1);
        return true;
    });
}

// The state of a listed entry now: 0, or -1 (gone meanwhile).
int stat_listed(int fd, std::string_view name, struct stat* st) {
    char z[DOS_ENTRY_NAME_MAX + 1];
    memcpy(z, name.data(), name.size());
    z[name.size()] = 0;
    return fstatat(fd, z, st, AT_SYMLINK_NOFOLLOW);
}

uint8_t kind_of(mode_t mode) {
    return S_ISREG(mode)   ? DOS_KIND_FILE
           : S_ISDIR(mode) ? DOS_KIND_DIR
           : S_ISLNK(mode) ? DOS_KIND_LINK
                           : DOS_KIND_OTHER;
}

// Stats shared with workers of the pool: a run of entries of a listing whose files and
// directories are stat'ed from the listing's descriptor into a table, in chunks that the
// walk's thread and the workers take in turn. Below STAT_SHARED_MIN such entries the walk's
// thread does them alone (waking workers would cost more).
constexpr size_t STAT_WINDOW = 1024;  // entries stat'ed in one go
constexpr size_t STAT_CHUNK = 32;
constexpr size_t STAT_SHARED_MIN = 256;
constexpr int STAT_WORKERS = 3;

// One window of entries to stat: set by the walk's thread before the task starts; `next`
// is the one field both sides touch meanwhile (through atomic_ref), and each entry's result
// is written by the one side that took its chunk.
struct StatJob {
    int fd = -1;
    const char* names = nullptr;
    const DosSlimEntry* entries = nullptr;  // the window's first, of a slim listing
    const DosEntry* full = nullptr;         // or of a full one
    size_t count = 0;
    DosEntryStat* out = nullptr;  // out[i].mode 0: not a file or directory, or gone
    size_t next = 0;              // the first entry no side has taken yet
};

bool wants_stat(const DosSlimEntry& e) {
    return e.kind() == DOS_KIND_FILE || e.kind() == DOS_KIND_DIR;
}

// Takes chunks of the job until none is left; safe on any thread.
void stat_chunks(void* arg) {
    auto* job = static_cast<StatJob*>(arg);
    std::atomic_ref<size_t> next(job->next);
    char z[DOS_ENTRY_NAME_MAX + 1];
    for (;;) {
        const size_t at = next.fetch_add(STAT_CHUNK, std::memory_order_relaxed);
        if (at >= job->count) return;
        const size_t end = std::min(job->count, at + STAT_CHUNK);
        for (size_t i = at; i < end; ++i) {
            job->out[i].mode = 0;
            uint32_t off, len;
            if (job->full != nullptr) {
                const DosEntry& e = job->full[i];
                if (e.kind != DOS_KIND_FILE && e.kind != DOS_KIND_DIR) continue;
                off = e.name_off;
                len = e.name_len;
            } else {
                const DosSlimEntry& e = job->entries[i];
                if (!wants_stat(e)) continue;
                off = e.name_off();
                len = e.name_len();
            }
            memcpy(z, job->names + off, len);
            z[len] = 0;
            struct stat st;
            if (fstatat(job->fd, z, &st, AT_SYMLINK_NOFOLLOW) == 0)
                job->out[i] = dos_entry_stat(st);
        }
    }
}

// Stats the files and directories among entries[0, count) (count <= STAT_WINDOW) of the
// open directory fd into out.
void stat_window(int fd, const char* names, const DosSlimEntry* entries, const DosEntry* full,
                 size_t count, DosEntryStat* out) {
    StatJob job;
    job.fd = fd;
    job.names = names;
    job.entries = entries;
    job.full = full;
    job.count = count;
    job.out = out;
    size_t wanted = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t kind = full != nullptr ? full[i].kind : entries[i].kind();
        wanted += kind == DOS_KIND_FILE || kind == DOS_KIND_DIR ? 1 : 0;
    }
    // Workers beside the program's thread, one core left to it.
    static const int workers = [] {
        const unsigned cores = std::thread::hardware_concurrency();
        return cores == 0 ? STAT_WORKERS : std::min(STAT_WORKERS, int(cores) - 1);
    }();
    DosTask task;
    const bool shared =
        wanted >= STAT_SHARED_MIN && workers > 0 &&
        dos_task_start(&task, stat_chunks, &job, workers, DosWorkerKind::SHARED_FILES) > 0;
    stat_chunks(&job);
    if (shared) (void)dos_task_wait(&task, -1);
}

// The window the stats of a full listing are read into, a window at a time.
DosEntryStat stat_table[STAT_WINDOW];

// The second pass of a slim listing: entries of no kind given and directories (for the
// mount points among them) are stat'ed now, files when a search reaches them.
void stat_slim(DosSnapshot* s, int fd, const std::vector<uint32_t>& unknown) {
    std::vector<DosSlimEntry>& raw = s->slim->entries;
    size_t u = 0, out = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
        DosSlimEntry e = raw[i];
        const bool is_unknown = u < unknown.size() && unknown[u] == i;
        u += is_unknown ? 1 : 0;
        if (is_unknown || e.kind() == DOS_KIND_DIR) {
            struct stat st;
            if (stat_listed(fd, std::string_view(s->names.data() + e.name_off(), e.name_len()),
                            &st) != 0)
                continue;
            e = slim_entry(e.name_off(), e.name_len(), kind_of(st.st_mode));
            if (S_ISDIR(st.st_mode) && st.st_dev != s->dev)
                s->other_devs.push_back(DosOtherDev{e.name_off(), st.st_dev});
        }
        raw[out++] = e;
    }
    raw.resize(out);
}

// The second pass of a listing of the usual size: full entries, every file and directory
// (and entry of no kind given) with its stat.
void stat_full(DosSnapshot* s, int fd) {
    const std::vector<DosSlimEntry>& raw = s->slim->entries;
    Gathered<DosEntry> entries(&s->entries);
    for (size_t from = 0; from < raw.size(); from += STAT_WINDOW) {
        const size_t n = std::min(STAT_WINDOW, raw.size() - from);
        stat_window(fd, s->names.data(), raw.data() + from, nullptr, n, stat_table);
        for (size_t k = 0; k < n; ++k) {
            const DosSlimEntry r = raw[from + k];
            DosEntry e{};
            e.name_off = r.name_off();
            e.name_len = r.name_len();
            e.kind = r.kind();
            if (wants_stat(r)) {  // entries of no kind given were taken for files
                if (stat_table[k].mode == 0) continue;  // gone meanwhile
                fill_entry(s, &e, stat_table[k],
                           std::string_view(s->names.data() + e.name_off, e.name_len));
            }
            entries.append(&e, 1);
        }
    }
    entries.finish();
}

// The second pass of a listing read for its names: full entries with the kinds the kernel
// gave; only entries of no kind given are stat'ed now.
void list_kinds(DosSnapshot* s, int fd, const std::vector<uint32_t>& unknown) {
    const std::vector<DosSlimEntry>& raw = s->slim->entries;
    Gathered<DosEntry> entries(&s->entries);
    size_t u = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
        const DosSlimEntry r = raw[i];
        const bool is_unknown = u < unknown.size() && unknown[u] == i;
        u += is_unknown ? 1 : 0;
        DosEntry e{};
        e.name_off = r.name_off();
        e.name_len = r.name_len();
        e.kind = r.kind();
        if (is_unknown) {
            const std::string_view name(s->names.data() + e.name_off, e.name_len);
            struct stat st;
            if (stat_listed(fd, name, &st) != 0) continue;  // gone meanwhile
            fill_entry(s, &e, dos_entry_stat(st), name);
        }
        entries.append(&e, 1);
    }
    entries.finish();
    s->stateless = true;
}

// Reads the state of the files and directories of a listing read for its names, from its
// folder (by path when the folder is no longer the one listed). One gone meanwhile stays,
// as an entry no search shows, so that the DOS names of the rest stay as they were given.
void state_listing(DosSnapshot* s) {
    s->stateless = false;
    s->other_devs.clear();
    s->multi_links.clear();
    int fd = open(s->host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat dir;
    if (fd >= 0 && (fstat(fd, &dir) != 0 || dir.st_dev != s->dev || dir.st_ino != s->ino)) {
        close(fd);
        fd = -1;
    }
    for (size_t from = 0; from < s->entries.size(); from += STAT_WINDOW) {
        const size_t n = std::min(STAT_WINDOW, s->entries.size() - from);
        DosEntry* window = s->entries.data() + from;
        if (fd >= 0) {
            stat_window(fd, s->names.data(), nullptr, window, n, stat_table);
        } else {
            for (size_t k = 0; k < n; ++k) {
                struct stat st;
                stat_table[k].mode = 0;
                if ((window[k].kind == DOS_KIND_FILE || window[k].kind == DOS_KIND_DIR) &&
                    lstat(dos_host_join(s->host, s->host_name(window[k])).c_str(), &st) == 0)
                    stat_table[k] = dos_entry_stat(st);
            }
        }
        for (size_t k = 0; k < n; ++k) {
            DosEntry& e = window[k];
            if (e.kind != DOS_KIND_FILE && e.kind != DOS_KIND_DIR) continue;
            if (stat_table[k].mode == 0) {
                e.kind = DOS_KIND_OTHER;
                continue;
            }
            fill_entry(s, &e, stat_table[k], s->host_name(e));
        }
    }
    if (fd >= 0) close(fd);
    const auto by_name_off = [](const auto& a, const auto& b) { return a.name_off < b.name_off; };
    std::sort(s->other_devs.begin(), s->other_devs.end(), by_name_off);
    std::sort(s->multi_links.begin(), s->multi_links.end(), by_name_off);
}

// Reads the entries of the open directory fd (whose device is s->dev): first the names,
// then, for a listing of the usual size, the state of each; a listing past the slim
// threshold stays slim.
void read_entries(DosSnapshot* s, int fd, bool with_state) {
    s->slim = std::make_unique<DosSlimListing>();
    std::vector<uint32_t> unknown;
    int error;
    {
        Gathered<char> names(&s->names);
        Gathered<DosSlimEntry> raw(&s->slim->entries);
        error = read_names(fd, &names, &raw, &unknown);
        if (error == 0) {
            names.finish();
            raw.finish();
        }
    }
    if (error != 0) {
        s->read_errno = error;
        clear_entries(s);
        memory_failure_check(error);
        return;
    }
    if (s->slim->entries.size() > state.slim_entries) {
        stat_slim(s, fd, unknown);
        return;
    }
    if (with_state) {
        stat_full(s, fd);
    } else {
        list_kinds(s, fd, unknown);
    }
    drop_slim(s);
}

std::string_view entry_host_name(const void* ctx, size_t i) {
    return static_cast<const DosSnapshot*>(ctx)->host_name_at(i);
}

// The entries of a listing read ahead.
void take_entries(DosSnapshot* s, const DosAheadListing& ahead) {
    Gathered<DosEntry> entries(&s->entries);
    Gathered<char> names(&s->names);
    EntrySink sink{s, &entries, &names, {}};
    dos_read_ahead_each(ahead, add_ahead_entry, &sink);
    entries.finish();
    names.finish();
    if (sink.slim) sink.slim->finish();
}

// The alias bump or DOS_NAME_KEPT of slim entry i.
uint32_t slim_code(const DosSnapshot* s, size_t i) {
    const unsigned code = s->slim->entries[i].code();
    if (code < 3) return code == 0 ? DOS_NAME_KEPT : code - 1;
    auto it = std::lower_bound(s->slim->bumps.begin(), s->slim->bumps.end(), i,
                               [](const DosSlimBump& b, size_t at) { return b.index < at; });
    return it->bump;
}

const char* slim_dos_name(const void* ctx, size_t i, char buf[DOS_NAME_SIZE]) {
    const auto* s = static_cast<const DosSnapshot*>(ctx);
    dos_name_from_code(s->host_name_at(i), slim_code(s, i), buf);
    return buf;
}

void set_slim_code(void* ctx, size_t i, uint32_t code) {
    auto* s = static_cast<DosSnapshot*>(ctx);
    unsigned bits = code == DOS_NAME_KEPT ? 0 : code < 2 ? code + 1 : 3;
    if (bits == 3) s->slim->bumps.push_back(DosSlimBump{static_cast<uint32_t>(i), code});
    s->slim->entries[i].bits =
        static_cast<uint16_t>((s->slim->entries[i].bits & 0x3FFF) | bits << 14);
}

void sort_and_name(DosSnapshot* s) {
    const char* base = s->names.data();
    if (!!s->slim) {
        std::sort(s->slim->entries.begin(), s->slim->entries.end(),
                  [base](const DosSlimEntry& a, const DosSlimEntry& b) {
                      return std::string_view(base + a.name_off(), a.name_len()) <
                             std::string_view(base + b.name_off(), b.name_len());
                  });
        dos_assign_name_codes(s->slim->entries.size(), entry_host_name, set_slim_code,
                              slim_dos_name, s);
        s->slim->bumps.shrink_to_fit();
        return;
    }
    std::sort(s->entries.begin(), s->entries.end(), [base](const DosEntry& a, const DosEntry& b) {
        return std::string_view(base + a.name_off, a.name_len) <
               std::string_view(base + b.name_off, b.name_len);
    });
    size_t n = s->entries.size();
    if (n == 0) return;
    dos_assign_names_at(n, entry_host_name, s, s->entries[0].dos, sizeof(DosEntry));
    if (n > SCRATCH_KEEP_ENTRIES) dos_assign_names(nullptr, 0, nullptr);
}

// Takes the entries of s from its listing read ahead, when there is one that still shows
// the directory: the one open now (st), with the same change times, settled when it was
// read, and read at most AHEAD_MAX_AGE_NS ago.
bool take_ahead(DosSnapshot* s, const struct stat& st) {
    DosAheadListing ahead;
    if (!dos_read_ahead_take(s->host, &ahead)) return false;
    timespec clock_now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &clock_now);
    const struct stat& then = ahead.st;
    const bool same = then.st_dev == st.st_dev && then.st_ino == st.st_ino &&
                      same_time(then.st_mtim, st.st_mtim) && same_time(then.st_ctim, st.st_ctim) &&
                      settled(then.st_mtim, ahead.read_clock) &&
                      settled(then.st_ctim, ahead.read_clock) &&
                      (int64_t(clock_now.tv_sec) - ahead.read_clock.tv_sec) * 1'000'000'000 +
                              (clock_now.tv_nsec - ahead.read_clock.tv_nsec) <=
                          AHEAD_MAX_AGE_NS;
    if (same) take_entries(s, ahead);
    dos_read_ahead_free(&ahead, same);
    return same;
}

// Reads the directory into slot s. false with errno when the directory cannot be examined.
bool read_snapshot(DosSnapshot* s, const std::string& host, bool with_state) {
    clear_entries(s);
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
    s->trusted = settled(st.st_mtim, read_clock) && settled(st.st_ctim, read_clock);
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
        if (!take_ahead(s, st)) read_entries(s, fd, with_state || dos_read_ahead_active());
        state.kept.listings++;
        if (state.kept.observer != nullptr) state.kept.observer(host);
        note_checked(host, st);
        sort_and_name(s);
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
            if (st.st_dev == s->dev && st.st_ino == s->ino && same_time(st.st_mtim, s->mtime) &&
                same_time(st.st_ctim, s->ctime)) {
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
    set_counted(slot, footprint(*s));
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

namespace {

// Slim entry i as an entry without state, in s->slim->found.
const DosEntry* slim_found(DosSnapshot* s, size_t i) {
    const DosSlimEntry& slim = s->slim->entries[i];
    DosEntry& e = s->slim->found;
    e = DosEntry{};
    e.name_off = slim.name_off();
    e.name_len = slim.name_len();
    e.kind = slim.kind();
    slim_dos_name(s, i, e.dos);
    s->slim->found_dev = s->dev_of(e.name_off);
    s->slim->found_links = 1;
    return &e;
}

}  // namespace

const DosEntry* dos_snapshot_entry(DosSnapshot* s, size_t i) {
    if (!s->slim) {
        if (s->stateless) state_listing(s);
        return &s->entries[i];
    }
    slim_found(s, i);
    DosEntry& e = s->slim->found;
    if (e.kind != DOS_KIND_FILE && e.kind != DOS_KIND_DIR) return &e;
    // The state of the entry now, from the folder it was listed in. A search that goes
    // through the entries in order reads the states of the next window of them at once.
    DosSlimListing& slim = *s->slim;
    const bool in_order = slim.last_read < i && i - slim.last_read <= 8;
    slim.last_read = i;
    if (!in_order) slim.window.clear();  // a new pass: states read now
    DosEntryStat st{};
    if (i >= slim.window_from && i - slim.window_from < slim.window.size()) {
        st = slim.window[i - slim.window_from];
    } else if (in_order && slim.fd >= 0) {
        // The window ends at a directory: a walk spends a while below it, and the states
        // of the entries after it are read when it comes back.
        size_t n = 1;
        const size_t limit = std::min(STAT_WINDOW, slim.entries.size() - i);
        while (n < limit && slim.entries[i + n - 1].kind() != DOS_KIND_DIR) n++;
        slim.window.resize(n);
        slim.window_from = i;
        stat_window(slim.fd, s->names.data(), slim.entries.data() + i, nullptr, n,
                    slim.window.data());
        st = slim.window[0];
    } else {
        char name[DOS_ENTRY_NAME_MAX + 1];
        const std::string_view host = s->host_name(e);
        memcpy(name, host.data(), host.size());
        name[host.size()] = 0;
        struct stat now;
        const int r = slim.fd >= 0 ? fstatat(slim.fd, name, &now, AT_SYMLINK_NOFOLLOW)
                                   : lstat(dos_host_join(s->host, host).c_str(), &now);
        if (r == 0) st = dos_entry_stat(now);
    }
    if (!S_ISREG(st.mode) && !S_ISDIR(st.mode)) return nullptr;  // gone, or no longer one
    e.kind = S_ISREG(st.mode) ? DOS_KIND_FILE : DOS_KIND_DIR;
    e.attr = dos_attr_from_mode(st.mode, s->host_name(e));
    e.size = e.kind == DOS_KIND_FILE ? st.size : 0;
    e.ino = st.ino;
    e.change_ns = st.change_ns;
    dos_pack_time(st.mtime, &e.date, &e.time);
    slim.found_dev = st.dev;
    slim.found_links = e.kind == DOS_KIND_FILE ? st.links : 1;
    return &e;
}

void dos_snapshot_dos_name(const DosSnapshot* s, size_t i, char out[DOS_NAME_SIZE]) {
    if (!s->slim) {
        memcpy(out, s->entries[i].dos, DOS_NAME_SIZE);
    } else {
        slim_dos_name(s, i, out);
    }
}

void dos_cache_set_slim_entries(size_t entries) {
    state.slim_entries = entries != 0 ? entries : SLIM_ENTRIES;
}

const DosEntry* dos_snapshot_find_dos(DosSnapshot* s, std::string_view dos) {
    if (!!s->slim) {
        if (dos.size() >= size_t(DOS_NAME_SIZE)) return nullptr;
        if (s->slim->by_dos.bytes() == 0) {
            s->slim->by_dos.clear(s->slim->entries.size(), slim_dos_name, s);
            char buf[DOS_NAME_SIZE];
            for (size_t i = 0; i < s->slim->entries.size(); ++i)
                (void)s->slim->by_dos.insert(slim_dos_name(s, i, buf), i);
        }
        char key[DOS_NAME_SIZE];
        memcpy(key, dos.data(), dos.size());
        key[dos.size()] = 0;
        const size_t i = s->slim->by_dos.find(key);
        return i == SIZE_MAX ? nullptr : slim_found(s, i);
    }
    if (s->by_dos.size() != s->entries.size()) {
        s->by_dos.resize(s->entries.size());
        for (size_t i = 0; i < s->by_dos.size(); ++i) s->by_dos[i] = static_cast<uint32_t>(i);
        std::sort(s->by_dos.begin(), s->by_dos.end(), [s](uint32_t a, uint32_t b) {
            return strcmp(s->entries[a].dos, s->entries[b].dos) < 0;
        });
    }
    auto it = std::lower_bound(s->by_dos.begin(), s->by_dos.end(), dos,
                               [s](uint32_t i, std::string_view key) {
                                   return std::string_view(s->entries[i].dos) < key;
                               });
    if (it == s->by_dos.end() || std::string_view(s->entries[*it].dos) != dos) return nullptr;
    return &s->entries[*it];
}

namespace {

// Index of the first entry whose host name is not below host (upper: above it).
size_t host_bound(const DosSnapshot* s, std::string_view host, bool upper) {
    size_t lo = 0, hi = s->count();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        const std::string_view at = s->host_name_at(mid);
        if (upper ? !(host < at) : at < host) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

}  // namespace

size_t dos_snapshot_index_after(const DosSnapshot* s, std::string_view host) {
    return host_bound(s, host, true);
}

const DosEntry* dos_snapshot_find_host(DosSnapshot* s, std::string_view host) {
    const size_t i = host_bound(s, host, false);
    if (i == s->count() || s->host_name_at(i) != host) return nullptr;
    return !s->slim ? &s->entries[i] : slim_found(s, i);
}

const DosEntry* dos_snapshot_lookup(DosSnapshot* s, std::string_view component) {
    std::string u = dos_upper(component);
    const DosEntry* e = dos_snapshot_find_dos(s, u);
    if (!e && !dos_name_valid83(u)) e = dos_snapshot_find_host(s, component);
    return e;
}

uint8_t dos_attr_from_mode(mode_t mode, std::string_view name) {
    uint8_t a = S_ISDIR(mode) ? DOS_ATTR_DIRECTORY : DOS_ATTR_ARCHIVE;
    if (!(mode & S_IWUSR)) a |= DOS_ATTR_READONLY;
    if (!name.empty() && name.front() == '.') a |= DOS_ATTR_HIDDEN;
    return a;
}

uint8_t dos_attr_from_stat(const struct stat& st, std::string_view name) {
    return dos_attr_from_mode(st.st_mode, name);
}

DosEntryStat dos_entry_stat(const struct stat& st) {
    return DosEntryStat{st.st_mode,
                        static_cast<uint64_t>(st.st_size),
                        st.st_dev,
                        st.st_ino,
                        st.st_mtim.tv_sec,
                        dos_change_ns(st),
                        static_cast<uint32_t>(st.st_nlink)};
}

int dos_read_dir_entries(int fd, char* block, size_t block_size, DosEntrySink add, void* ctx) {
    return dos_each_dirent(fd, block, block_size, [&](const char* n, size_t len, uint8_t type) {
        switch (type) {
            case DT_LNK:
                return add(ctx, n, len, DOS_KIND_LINK, nullptr);
            case DT_REG:
            case DT_DIR:
            case DT_UNKNOWN: {
                struct stat st;
                if (fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) != 0) return true;  // gone meanwhile
                return add(ctx, n, len, kind_of(st.st_mode), &st);
            }
            default:
                return add(ctx, n, len, DOS_KIND_OTHER, nullptr);
        }
    });
}

void dos_pack_time(time_t t, uint16_t* date, uint16_t* time) {
    int64_t bucket = floor_div(static_cast<int64_t>(t), 900);
    OffsetSlot& o = state.offsets[static_cast<uint64_t>(bucket) & 63];
    if (o.bucket != bucket) {
        struct tm tm;
        if (!localtime_r(&t, &tm)) {
            dos_pack_datetime(t < 0 ? 1979 : 2108, 1, 1, 0, 0, 0, date, time);
            return;
        }
        o.bucket = bucket;
        o.offset = tm.tm_gmtoff;
    }
    // Civil date of the local day (days since 1970-01-01 to year, month, day).
    int64_t local = static_cast<int64_t>(t) + o.offset;
    int64_t days = floor_div(local, 86400);
    int64_t secs = local - days * 86400;
    int64_t z = days + 719468;
    int64_t era = floor_div(z, 146097);
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    int y = year < 1979 ? 1979 : (year > 2108 ? 2108 : static_cast<int>(year));
    dos_pack_datetime(y, month, day, static_cast<int>(secs / 3600),
                      static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60), date, time);
}
