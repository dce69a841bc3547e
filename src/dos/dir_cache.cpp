// Directory snapshots: one read of a host directory with DOS names, attributes, dates and
// sizes for every entry, kept in a table bounded in slots and in bytes that recycles its
// least recently used slots. Path resolution reads names from here; every new search reads
// its directory anew. The snapshot just read always stays, however big. A folder of more
// entries than the slim threshold is kept slim: its names (one blob) and 6 bytes an entry
// (kind, and how its DOS name is made again); a search reads each entry's state from the
// folder's descriptor when it gets there, so a huge folder costs about its names' bytes.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <unordered_map>

#include "dos/dos_internal.h"

namespace {

uint64_t g_listings = 0;  // directories whose entries were read (dos_listing_count)
DosListingObserver g_listing_observer = nullptr;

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
// Listings of more entries than this are kept slim.
constexpr size_t SLIM_ENTRIES = 16384;
size_t g_slim_entries = SLIM_ENTRIES;

DosSnapshot g_slots[CACHE_SLOTS];
std::unordered_map<std::string, int> g_index;
uint64_t g_use_clock = 0;
uint32_t g_serial = 0;
size_t g_total_bytes = 0;
size_t g_counted[CACHE_SLOTS];  // bytes of each slot in g_total_bytes
int g_big_slots = 0;            // slots whose g_counted exceeds CACHE_BYTE_LIMIT
int g_free_hint = 0;            // every slot below it is in use
// The slots in use in order of last_use, least recent first (-1 ends the chain).
int g_older[CACHE_SLOTS];
int g_newer[CACHE_SLOTS];
int g_oldest = -1;
int g_newest = -1;
bool g_linked[CACHE_SLOTS];

void unlink_slot(int slot) {
    if (!g_linked[slot]) return;
    const int older = g_older[slot], newer = g_newer[slot];
    if (older >= 0)
        g_newer[older] = newer;
    else
        g_oldest = newer;
    if (newer >= 0)
        g_older[newer] = older;
    else
        g_newest = older;
    g_linked[slot] = false;
}

// A use of the slot: the newest last_use, the end of the chain.
void touch_slot(int slot) {
    g_slots[slot].last_use = ++g_use_clock;
    unlink_slot(slot);
    if (!g_slots[slot].used) return;
    g_older[slot] = g_newest;
    g_newer[slot] = -1;
    if (g_newest >= 0)
        g_newer[g_newest] = slot;
    else
        g_oldest = slot;
    g_newest = slot;
    g_linked[slot] = true;
}

// The directories above the one read last, kept open, so that a listing below one of them
// is opened by its name from there rather than by a walk of its whole path. A held
// directory is used only right after its path was checked to name it still (the
// directory last checked against the host by path, with the same device and inode), which
// is what opening by the whole path would have found at that moment.
struct HeldDir {
    std::string host;
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
};
constexpr size_t HELD_MAX = 40;  // deeper than any DOS path reaches
HeldDir g_held[HELD_MAX];
size_t g_held_count = 0;
std::string g_checked_host;  // checked last by path ("" none since the last change)
dev_t g_checked_dev = 0;
ino_t g_checked_ino = 0;
time_t g_checked_mtime = 0;  // its modification time at the check

void note_checked(const std::string& host, const struct stat& st) {
    g_checked_host = host;
    g_checked_dev = st.st_dev;
    g_checked_ino = st.st_ino;
    g_checked_mtime = st.st_mtim.tv_sec;
}

// True when directory a holds b, at any depth.
bool holds_path(const std::string& a, const std::string& b) {
    if (a == "/") return b.size() > 1 && b[0] == '/';
    return b.size() > a.size() && b.compare(0, a.size(), a) == 0 && b[a.size()] == '/';
}

// Closes the held directories that do not hold host.
void held_trim(const std::string& host) {
    while (g_held_count > 0 && !holds_path(g_held[g_held_count - 1].host, host)) {
        HeldDir& h = g_held[--g_held_count];
        close(h.fd);
        h.fd = -1;
        h.host.clear();
    }
}

void held_clear() {
    held_trim(std::string());
    g_checked_host.clear();
}

// Keeps fd (the directory host, just read) open below its held parents, or closes it.
void held_push(const std::string& host, int fd, const struct stat& st) {
    held_trim(host);
    if (g_held_count == HELD_MAX || fd < 3) {  // a standard fd is never kept
        close(fd);
        return;
    }
    HeldDir& h = g_held[g_held_count++];
    h.host = host;
    h.fd = fd;
    h.dev = st.st_dev;
    h.ino = st.st_ino;
}

// The held parent of host when it was just checked (so that a name looked up from it is
// what a walk of host's whole path would find), else -1.
int checked_parent_fd(const std::string& host) {
    const size_t slash = host.rfind('/');
    if (slash == std::string::npos || slash + 1 >= host.size() || g_held_count == 0) return -1;
    const HeldDir& top = g_held[g_held_count - 1];
    const size_t parent_len = slash == 0 ? 1 : slash;
    if (top.host.size() == parent_len && host.compare(0, parent_len, top.host) == 0 &&
        g_checked_host == top.host && g_checked_dev == top.dev && g_checked_ino == top.ino) {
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
            *parent_mtime = g_checked_mtime;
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
           s.slim.capacity() * sizeof(DosSlimEntry) + s.bumps.capacity() * sizeof(DosSlimBump) +
           (s.slim.empty() ? 0 : (s.slim.size() * 5 / 4 + 16) * sizeof(uint32_t));  // slim_by_dos
}

// Drops what a slim listing holds beside the entries of a full one.
void drop_slim(DosSnapshot* s) {
    std::vector<DosSlimEntry>().swap(s->slim);
    std::vector<DosSlimBump>().swap(s->bumps);
    s->slim_by_dos.give_back();
    if (s->fd >= 0) close(s->fd);
    s->fd = -1;
}

// Local-time offsets by quarter hour: every time-zone change falls on a quarter hour.
struct OffsetSlot {
    int64_t bucket = INT64_MIN;
    long offset = 0;
};
OffsetSlot g_offsets[64];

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
    if (g_counted[slot] > CACHE_BYTE_LIMIT) g_big_slots--;
    g_total_bytes -= g_counted[slot];
    g_counted[slot] = bytes;
    g_total_bytes += bytes;
    if (bytes > CACHE_BYTE_LIMIT) g_big_slots++;
}

void release(int slot) {
    DosSnapshot& s = g_slots[slot];
    if (!s.used) return;
    g_index.erase(s.host);
    set_counted(slot, 0);
    unlink_slot(slot);
    if (slot < g_free_hint) g_free_hint = slot;
    s.used = false;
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
    while (g_free_hint < CACHE_SLOTS && g_slots[g_free_hint].used) g_free_hint++;
    if (g_free_hint < CACHE_SLOTS) return g_free_hint;
    return g_oldest >= 0 ? g_oldest : 0;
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

// Where a listing's entries go while they are read (from the kernel or from a listing read
// ahead): full entries up to the slim threshold, slim ones from there on.
struct EntrySink {
    DosSnapshot* s;
    Gathered<DosEntry>* entries;
    Gathered<char>* names;
    Gathered<DosSlimEntry>* slim;
    bool slim_mode = false;  // files need no stat any more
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
    for (const DosEntry& e : s->entries) {
        const DosSlimEntry slim = slim_entry(e.name_off, e.name_len, e.kind);
        sink->slim->append(&slim, 1);
    }
    std::vector<DosEntry>().swap(s->entries);
    std::vector<DosMultiLink>().swap(s->multi_links);  // read with each entry's state
    sink->slim_mode = true;
}

void add_entry(EntrySink* sink, const char* n, size_t len, uint8_t kind, const DosEntryStat* st) {
    if (len > DOS_ENTRY_NAME_MAX) return;  // no path could name it anyway
    if (!sink->slim_mode && sink->entries->size() >= g_slim_entries) go_slim(sink);
    if (sink->slim_mode) {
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

bool add_read_entry(void* ctx, const char* n, size_t len, uint8_t kind, const struct stat* st) {
    const DosEntryStat entry_stat = st != nullptr ? dos_entry_stat(*st) : DosEntryStat{};
    add_entry(static_cast<EntrySink*>(ctx), n, len, kind, st != nullptr ? &entry_stat : nullptr);
    return true;
}

void add_ahead_entry(void* ctx, const DosRawEntry& raw, const char* n) {
    const bool has_stat = raw.kind == DOS_KIND_FILE || raw.kind == DOS_KIND_DIR;
    add_entry(static_cast<EntrySink*>(ctx), n, raw.name_len, raw.kind,
              has_stat ? &raw.st : nullptr);
}

// dos_read_dir_entries, files given without a stat once *no_file_stat is set.
int read_dir_entries(int fd, char* block, size_t block_size, DosEntrySink add, void* ctx,
                     const bool* no_file_stat) {
    struct stat st;
    for (;;) {
        const ssize_t got = getdents64(fd, block, block_size);
        if (got < 0) return errno;
        if (got == 0) return 0;
        for (ssize_t at = 0; at < got;) {
            const auto* de = reinterpret_cast<const struct dirent64*>(block + at);
            at += de->d_reclen;
            const char* n = de->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
            const size_t len = strlen(n);
            bool more = true;
            switch (de->d_type) {
                case DT_LNK:
                    more = add(ctx, n, len, DOS_KIND_LINK, nullptr);
                    break;
                case DT_REG:
                    if (*no_file_stat) {
                        more = add(ctx, n, len, DOS_KIND_FILE, nullptr);
                        break;
                    }
                    [[fallthrough]];
                case DT_DIR:
                case DT_UNKNOWN:
                    if (fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
                    more = add(ctx, n, len,
                               S_ISREG(st.st_mode)   ? DOS_KIND_FILE
                               : S_ISDIR(st.st_mode) ? DOS_KIND_DIR
                               : S_ISLNK(st.st_mode) ? DOS_KIND_LINK
                                                     : DOS_KIND_OTHER,
                               &st);
                    break;
                default:
                    more = add(ctx, n, len, DOS_KIND_OTHER, nullptr);
                    break;
            }
            if (!more) return 0;
        }
    }
}

void clear_entries(DosSnapshot* s) {
    s->entries.clear();
    s->names.clear();
    s->by_dos.clear();
    s->other_devs.clear();
    s->multi_links.clear();
    drop_slim(s);
}

// Reads the entries of the open directory fd (whose device is s->dev) straight from the
// kernel in blocks: no directory stream, so no allocation and none of its own system calls.
void read_entries(DosSnapshot* s, int fd) {
    alignas(8) static char block[32768];
    Gathered<DosEntry> entries(&s->entries);
    Gathered<char> names(&s->names);
    Gathered<DosSlimEntry> slim(&s->slim);
    EntrySink sink{s, &entries, &names, &slim};
    const int error =
        read_dir_entries(fd, block, sizeof block, add_read_entry, &sink, &sink.slim_mode);
    if (error != 0) {
        s->read_errno = error;
        clear_entries(s);
        memory_failure_check(error);
        return;
    }
    entries.finish();
    names.finish();
    slim.finish();
}

std::string_view entry_host_name(const void* ctx, size_t i) {
    return static_cast<const DosSnapshot*>(ctx)->host_name_at(i);
}

// The entries of a listing read ahead.
void take_entries(DosSnapshot* s, const DosAheadListing& ahead) {
    Gathered<DosEntry> entries(&s->entries);
    Gathered<char> names(&s->names);
    Gathered<DosSlimEntry> slim(&s->slim);
    EntrySink sink{s, &entries, &names, &slim};
    dos_read_ahead_each(ahead, add_ahead_entry, &sink);
    entries.finish();
    names.finish();
    slim.finish();
}

// The alias bump or DOS_NAME_KEPT of slim entry i.
uint32_t slim_code(const DosSnapshot* s, size_t i) {
    const unsigned code = s->slim[i].code();
    if (code < 3) return code == 0 ? DOS_NAME_KEPT : code - 1;
    auto it = std::lower_bound(s->bumps.begin(), s->bumps.end(), i,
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
    if (bits == 3) s->bumps.push_back(DosSlimBump{static_cast<uint32_t>(i), code});
    s->slim[i].bits = static_cast<uint16_t>((s->slim[i].bits & 0x3FFF) | bits << 14);
}

void sort_and_name(DosSnapshot* s) {
    const char* base = s->names.data();
    if (!s->slim.empty()) {
        std::sort(s->slim.begin(), s->slim.end(),
                  [base](const DosSlimEntry& a, const DosSlimEntry& b) {
                      return std::string_view(base + a.name_off(), a.name_len()) <
                             std::string_view(base + b.name_off(), b.name_len());
                  });
        dos_assign_name_codes(s->slim.size(), entry_host_name, set_slim_code, slim_dos_name, s);
        s->bumps.shrink_to_fit();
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
bool read_snapshot(DosSnapshot* s, const std::string& host) {
    clear_entries(s);
    s->read_errno = 0;
    s->serial = ++g_serial;
    s->trusted = false;
    timespec read_clock{};
    clock_gettime(CLOCK_REALTIME_COARSE, &read_clock);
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
        if (!take_ahead(s, st)) read_entries(s, fd);
        g_listings++;
        if (g_listing_observer != nullptr) g_listing_observer(host);
        note_checked(host, st);
        sort_and_name(s);
        if (!s->slim.empty()) s->fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);  // -1: stat by path
        dos_read_ahead_offer(*s, fd);
        held_push(host, fd, st);
    }
    return true;
}

}  // namespace

DosSnapshot* dos_cache_get(const std::string& host, bool fresh_read) {
    int slot;
    auto it = g_index.find(host);
    if (it != g_index.end()) {
        slot = it->second;
        DosSnapshot* s = &g_slots[slot];
        if (!fresh_read && s->read_errno == 0 && s->trusted) {  // else: read again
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
                touch_slot(slot);
                return s;
            }
        }
        set_counted(slot, 0);
    } else {
        slot = lru_slot();
        release(slot);
        g_slots[slot].host = host;
        g_slots[slot].used = true;
        g_index[host] = slot;
    }
    DosSnapshot* s = &g_slots[slot];
    touch_slot(slot);
    if (!read_snapshot(s, host)) {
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
    for (int i = 0; g_big_slots > 0 && i < CACHE_SLOTS; ++i) {
        if (i == slot || !g_slots[i].used || g_counted[i] <= CACHE_BYTE_LIMIT) continue;
        if (g_use_clock - g_slots[i].last_use > BIG_RECENT_USES) continue;
        if (big < 0 || g_slots[i].last_use > g_slots[big].last_use) big = i;
    }
    while (g_total_bytes > CACHE_BYTE_LIMIT + (big >= 0 ? g_counted[big] : 0)) {
        int victim = g_oldest;
        while (victim >= 0 && (victim == slot || victim == big)) victim = g_newer[victim];
        if (victim < 0) break;
        release(victim);
    }
    return s;
}

DosSnapshot* dos_cache_peek(const std::string& host) {
    auto it = g_index.find(host);
    if (it == g_index.end()) return nullptr;
    DosSnapshot* s = &g_slots[it->second];
    touch_slot(it->second);
    return s;
}

void dos_cache_touch(DosSnapshot* s) {
    touch_slot(int(s - g_slots));
}

void dos_cache_invalidate(const std::string& host) {
    g_checked_host.clear();
    auto it = g_index.find(host);
    if (it != g_index.end()) release(it->second);
}

void dos_cache_reset() {
    held_clear();
    for (int i = 0; i < CACHE_SLOTS; ++i) release(i);
    g_index.clear();
    g_total_bytes = 0;
    for (size_t& c : g_counted) c = 0;
    g_big_slots = 0;
    g_free_hint = 0;
    for (bool& linked : g_linked) linked = false;
    g_oldest = g_newest = -1;
    g_use_clock = 0;
    for (auto& o : g_offsets) o = OffsetSlot{};
}

uint64_t dos_listing_count() {
    return g_listings;
}

void dos_set_listing_observer(DosListingObserver observer) {
    g_listing_observer = observer;
}

size_t dos_cache_bytes() {
    return g_total_bytes;
}

namespace {

// Slim entry i as an entry without state, in s->found.
const DosEntry* slim_found(DosSnapshot* s, size_t i) {
    const DosSlimEntry& slim = s->slim[i];
    DosEntry& e = s->found;
    e = DosEntry{};
    e.name_off = slim.name_off();
    e.name_len = slim.name_len();
    e.kind = slim.kind();
    slim_dos_name(s, i, e.dos);
    s->found_dev = s->dev_of(e.name_off);
    s->found_links = 1;
    return &e;
}

}  // namespace

const DosEntry* dos_snapshot_entry(DosSnapshot* s, size_t i) {
    if (s->slim.empty()) return &s->entries[i];
    slim_found(s, i);
    DosEntry& e = s->found;
    if (e.kind != DOS_KIND_FILE && e.kind != DOS_KIND_DIR) return &e;
    // The state of the entry now, from the folder it was listed in.
    char name[DOS_ENTRY_NAME_MAX + 1];
    const std::string_view host = s->host_name(e);
    memcpy(name, host.data(), host.size());
    name[host.size()] = 0;
    struct stat st;
    const int r = s->fd >= 0 ? fstatat(s->fd, name, &st, AT_SYMLINK_NOFOLLOW)
                             : lstat(dos_host_join(s->host, host).c_str(), &st);
    if (r != 0 || (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))) return nullptr;
    e.kind = S_ISREG(st.st_mode) ? DOS_KIND_FILE : DOS_KIND_DIR;
    e.attr = dos_attr_from_mode(st.st_mode, host);
    e.size = e.kind == DOS_KIND_FILE ? static_cast<uint64_t>(st.st_size) : 0;
    e.ino = st.st_ino;
    e.change_ns = dos_change_ns(st);
    dos_pack_time(st.st_mtim.tv_sec, &e.date, &e.time);
    s->found_dev = st.st_dev;
    s->found_links = e.kind == DOS_KIND_FILE ? static_cast<uint32_t>(st.st_nlink) : 1;
    return &e;
}

void dos_snapshot_dos_name(const DosSnapshot* s, size_t i, char out[DOS_NAME_SIZE]) {
    if (s->slim.empty()) {
        memcpy(out, s->entries[i].dos, DOS_NAME_SIZE);
    } else {
        slim_dos_name(s, i, out);
    }
}

void dos_cache_set_slim_entries(size_t entries) {
    g_slim_entries = entries != 0 ? entries : SLIM_ENTRIES;
}

const DosEntry* dos_snapshot_find_dos(DosSnapshot* s, std::string_view dos) {
    if (!s->slim.empty()) {
        if (dos.size() >= size_t(DOS_NAME_SIZE)) return nullptr;
        if (s->slim_by_dos.bytes() == 0) {
            s->slim_by_dos.clear(s->slim.size(), slim_dos_name, s);
            char buf[DOS_NAME_SIZE];
            for (size_t i = 0; i < s->slim.size(); ++i)
                (void)s->slim_by_dos.insert(slim_dos_name(s, i, buf), i);
        }
        char key[DOS_NAME_SIZE];
        memcpy(key, dos.data(), dos.size());
        key[dos.size()] = 0;
        const size_t i = s->slim_by_dos.find(key);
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
    return s->slim.empty() ? &s->entries[i] : slim_found(s, i);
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
    const bool stat_all = false;
    return read_dir_entries(fd, block, block_size, add, ctx, &stat_all);
}

void dos_pack_time(time_t t, uint16_t* date, uint16_t* time) {
    int64_t bucket = floor_div(static_cast<int64_t>(t), 900);
    OffsetSlot& o = g_offsets[static_cast<uint64_t>(bucket) & 63];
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
