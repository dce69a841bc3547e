// Entries of a snapshot: look-ups by DOS name and by host name, the state of an entry of a
// slim listing read from its folder when a search gets there (a window of them at once for
// a search in order), and what a host entry's state is in DOS terms (attributes, packed
// local times).
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <ctime>

#include "dos/dir_listing.h"

namespace {

// A local-time offset by quarter hour: every time-zone change falls on a quarter hour.
struct OffsetSlot {
    int64_t bucket = INT64_MIN;
    long offset = 0;
};

// The module's state: the offsets dos_pack_time found; dos_snapshot_reset assigns a fresh
// one.
struct SnapshotState {
    OffsetSlot offsets[64];
};
SnapshotState state;

int64_t floor_div(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Slim entry i as an entry without state, in s->slim->found.
const DosEntry* slim_found(DosSnapshot* s, size_t i) {
    const DosSlimEntry& slim = s->slim->entries[i];
    DosEntry& e = s->slim->found;
    e = DosEntry{};
    e.name_off = slim.name_off();
    e.name_len = slim.name_len();
    e.kind = slim.kind();
    dos_slim_dos_name(s, i, e.dos);
    s->slim->found_dev = s->dev_of(e.name_off);
    s->slim->found_links = 1;
    return &e;
}

}  // namespace

const DosEntry* dos_snapshot_entry(DosSnapshot* s, size_t i) {
    if (!s->slim) {
        if (s->stateless) dos_listing_state(s);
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
        const size_t limit = std::min(DOS_STAT_WINDOW, slim.entries.size() - i);
        while (n < limit && slim.entries[i + n - 1].kind() != DOS_KIND_DIR) n++;
        slim.window.resize(n);
        slim.window_from = i;
        (void)dos_stat_window(slim.fd, s->names.data(), slim.entries.data() + i, nullptr, n,
                              slim.window.data());  // given way: the window's entries are gone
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
        dos_slim_dos_name(s, i, out);
    }
}

const DosEntry* dos_snapshot_find_dos(DosSnapshot* s, std::string_view dos) {
    if (!!s->slim) {
        if (dos.size() >= size_t(DOS_NAME_SIZE)) return nullptr;
        if (s->slim->by_dos.bytes() == 0) {
            s->slim->by_dos.clear(s->slim->entries.size(), dos_slim_dos_name, s);
            char buf[DOS_NAME_SIZE];
            for (size_t i = 0; i < s->slim->entries.size(); ++i)
                (void)s->slim->by_dos.insert(dos_slim_dos_name(s, i, buf), i);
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

void dos_snapshot_reset() {
    state = SnapshotState{};
}
