// The listing reader: a host directory read into a snapshot. Names first, straight from
// the kernel in blocks; then, for a listing of the usual size, the state of every file and
// directory (in windows shared with workers, stat_window.cpp) or, for a listing read for its
// names, the kinds alone until a search wants the rest; a listing past the slim threshold
// stays slim (its names and 6 bytes an entry). A listing read ahead of a walk
// (read_ahead.cpp) stands in for a read when it still shows the directory. Then the entries
// are sorted by host name and given their DOS names.
#include "dos/dir_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

namespace {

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

// The module's state: what tests set; dos_listing_reset assigns a fresh one.
struct ListingState {
    size_t slim_entries = SLIM_ENTRIES;           // dos_cache_set_slim_entries
    int64_t ahead_max_age_ns = AHEAD_MAX_AGE_NS;  // dos_cache_set_ahead_max_age
};
ListingState state;

bool earlier(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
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

}  // namespace

void dos_listing_clear(DosSnapshot* s) {
    s->stateless = false;
    s->entries.clear();
    s->names.clear();
    s->by_dos.clear();
    s->other_devs.clear();
    s->multi_links.clear();
    dos_listing_drop_slim(s);
}

namespace {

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

bool wants_stat(const DosSlimEntry& e) {
    return e.kind() == DOS_KIND_FILE || e.kind() == DOS_KIND_DIR;
}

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
// False when a window's stats gave way (an end, Esc): the listing is then left out.
bool stat_full(DosSnapshot* s, int fd) {
    const std::vector<DosSlimEntry>& raw = s->slim->entries;
    Gathered<DosEntry> entries(&s->entries);
    DosEntryStat* const stat_table = dos_stat_table();
    for (size_t from = 0; from < raw.size(); from += DOS_STAT_WINDOW) {
        const size_t n = std::min(DOS_STAT_WINDOW, raw.size() - from);
        if (!dos_stat_window(fd, s->names.data(), raw.data() + from, nullptr, n, stat_table))
            return false;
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
    return true;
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

}  // namespace

// One gone meanwhile stays, as an entry no search shows, so that the DOS names of the rest
// stay as they were given; so do the entries of a window whose stats gave way (an end,
// Esc), counted in dos_abandoned().
void dos_listing_state(DosSnapshot* s) {
    s->stateless = false;
    s->other_devs.clear();
    s->multi_links.clear();
    int fd = open(s->host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat dir;
    if (fd >= 0 && (fstat(fd, &dir) != 0 || dir.st_dev != s->dev || dir.st_ino != s->ino)) {
        close(fd);
        fd = -1;
    }
    DosEntryStat* const stat_table = dos_stat_table();
    for (size_t from = 0; from < s->entries.size(); from += DOS_STAT_WINDOW) {
        const size_t n = std::min(DOS_STAT_WINDOW, s->entries.size() - from);
        DosEntry* window = s->entries.data() + from;
        if (fd >= 0) {
            (void)dos_stat_window(fd, s->names.data(), nullptr, window, n, stat_table);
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

void dos_listing_read(DosSnapshot* s, int fd, bool with_state) {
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
        dos_listing_clear(s);
        memory_failure_check(error);
        return;
    }
    if (s->slim->entries.size() > state.slim_entries) {
        stat_slim(s, fd, unknown);
        return;
    }
    if (!with_state) {
        list_kinds(s, fd, unknown);
    } else if (!stat_full(s, fd)) {
        s->read_errno = EINTR;
        dos_listing_clear(s);
        return;
    }
    dos_listing_drop_slim(s);
}

namespace {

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

void set_slim_code(void* ctx, size_t i, uint32_t code) {
    auto* s = static_cast<DosSnapshot*>(ctx);
    unsigned bits = code == DOS_NAME_KEPT ? 0 : code < 2 ? code + 1 : 3;
    if (bits == 3) s->slim->bumps.push_back(DosSlimBump{static_cast<uint32_t>(i), code});
    s->slim->entries[i].bits =
        static_cast<uint16_t>((s->slim->entries[i].bits & 0x3FFF) | bits << 14);
}

}  // namespace

const char* dos_slim_dos_name(const void* ctx, size_t i, char buf[DOS_NAME_SIZE]) {
    const auto* s = static_cast<const DosSnapshot*>(ctx);
    dos_name_from_code(s->host_name_at(i), slim_code(s, i), buf);
    return buf;
}

void dos_listing_name(DosSnapshot* s) {
    const char* base = s->names.data();
    if (!!s->slim) {
        std::sort(s->slim->entries.begin(), s->slim->entries.end(),
                  [base](const DosSlimEntry& a, const DosSlimEntry& b) {
                      return std::string_view(base + a.name_off(), a.name_len()) <
                             std::string_view(base + b.name_off(), b.name_len());
                  });
        dos_assign_name_codes(s->slim->entries.size(), entry_host_name, set_slim_code,
                              dos_slim_dos_name, s);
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

DosAheadTake dos_listing_take_ahead(DosSnapshot* s, const struct stat& st) {
    DosAheadListing ahead;
    const DosAheadTake took = dos_read_ahead_take(s->host, &ahead);
    if (took == DosAheadTake::GAVE_UP) {
        s->read_errno = EINTR;
        dos_listing_clear(s);
    }
    if (took != DosAheadTake::TAKEN) return took;
    timespec clock_now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &clock_now);
    const struct stat& then = ahead.st;
    const bool same = then.st_dev == st.st_dev && then.st_ino == st.st_ino &&
                      dos_same_time(then.st_mtim, st.st_mtim) &&
                      dos_same_time(then.st_ctim, st.st_ctim) &&
                      dos_settled(then.st_mtim, ahead.read_clock) &&
                      dos_settled(then.st_ctim, ahead.read_clock) &&
                      (int64_t(clock_now.tv_sec) - ahead.read_clock.tv_sec) * 1'000'000'000 +
                              (clock_now.tv_nsec - ahead.read_clock.tv_nsec) <=
                          state.ahead_max_age_ns;
    if (same) take_entries(s, ahead);
    dos_read_ahead_free(&ahead, same);
    return same ? DosAheadTake::TAKEN : DosAheadTake::NONE;
}

size_t dos_listing_footprint(const DosSnapshot& s) {
    return sizeof(DosSnapshot) + s.host.capacity() + s.entries.capacity() * sizeof(DosEntry) +
           s.names.capacity() + s.other_devs.capacity() * sizeof(DosOtherDev) +
           s.multi_links.capacity() * sizeof(DosMultiLink) +
           s.entries.size() * sizeof(uint32_t) +  // by_dos, once built
           (s.slim ? sizeof(DosSlimListing) + s.slim->entries.capacity() * sizeof(DosSlimEntry) +
                         s.slim->bumps.capacity() * sizeof(DosSlimBump) +
                         (s.slim->entries.size() * 5 / 4 + 16) * sizeof(uint32_t)  // by_dos
                   : 0);
}

void dos_listing_drop_slim(DosSnapshot* s) {
    if (s->slim && s->slim->fd >= 0) close(s->slim->fd);
    s->slim.reset();
}

bool dos_same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool dos_settled(const timespec& changed, const timespec& read_clock) {
    if (changed.tv_nsec == 0) return changed.tv_sec + 2 <= read_clock.tv_sec;
    return earlier(changed, read_clock);
}

size_t dos_listing_slim_entries() {
    return state.slim_entries;
}

void dos_cache_set_slim_entries(size_t entries) {
    state.slim_entries = entries != 0 ? entries : SLIM_ENTRIES;
}

void dos_cache_set_ahead_max_age(int64_t ns) {
    state.ahead_max_age_ns = ns > 0 ? ns : AHEAD_MAX_AGE_NS;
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

void dos_listing_reset() {
    state = ListingState{};
}
