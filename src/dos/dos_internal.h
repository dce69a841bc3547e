// Shared state of the DOS layer's modules; only src/dos/ (and its tests) include this.
//
// Contract:
// - Failures inside the layer are reported with dos_fail(errno), which sets the DOS error
//   number and raises the critical error for hardware-type numbers. Helpers that return -1
//   without calling dos_fail leave errno set for their caller to report.
// - A DosSnapshot pointer from dos_cache_get stays valid until the next dos_cache_get,
//   dos_cache_invalidate or dos_cache_reset: copy what you need before the next call.
// - Each module has a *_reset function that dos_reset calls.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"
#include "dos/names83.h"

// ---------------------------------------------------------------------------------------
// Errors and faults (errors.cpp).

bool dos_errno_is_hardware(int host_errno);
void dos_fail(int host_errno);  // always returns; callers then return their failure value
// Injected fault for the operation: 0 (none) or the errno to fail with, consuming one.
int dos_fault_take(const char* operation);
void dos_errors_reset();

// Stalls of the layer's workers (dos_inject_stall), safe on any thread. dos_stall_point
// blocks a worker that shares the process's descriptors while a stall of its point is
// armed (taking one). A worker with a table of its own calls dos_stall_reopen: when a stall
// is armed it takes one (dos_stall_take: the pipe's read end, or -1: none armed), opens
// dos_stall_path of it (O_RDONLY | O_NONBLOCK, then blocking again), reads one byte
// (dos_stall_block), closes it with close_fd and calls dos_stall_done.
enum class DosStall : uint8_t { AHEAD, COUNT, BULK, STAT, SIDE };
inline constexpr size_t DOS_STALL_PATH_SIZE = 32;
void dos_stall_point(DosStall point);
int dos_stall_take(DosStall point);
void dos_stall_block(int read_fd);
void dos_stall_path(int read_fd, char path[DOS_STALL_PATH_SIZE]);
void dos_stall_done();
void dos_stall_reopen(DosStall point, void (*close_fd)(int fd));

// ---------------------------------------------------------------------------------------
// Directory snapshots (dir_cache.cpp, the table; dir_listing.cpp, the reader;
// dir_snapshot.cpp, the look-ups; stat_window.cpp, the stats shared with workers).

enum : uint8_t { DOS_KIND_FILE = 0, DOS_KIND_DIR = 1, DOS_KIND_LINK = 2, DOS_KIND_OTHER = 3 };

// 48 bytes an entry of a listing held whole (a bigger one is held slim, see DosSlimEntry).
struct DosEntry {
    uint64_t size;
    ino_t ino;          // 0 for links and special files
    int64_t change_ns;  // ctime in nanoseconds (files and directories)
    uint32_t name_off;  // host name in DosSnapshot::names
    uint16_t time, date;
    uint16_t name_len : 12;  // a host name is at most 255 bytes (a few more on some)
    uint16_t kind : 4;
    uint8_t attr;  // from the host: directory, read-only, hidden, archive
    char dos[DOS_NAME_SIZE];
};
static_assert(sizeof(DosEntry) == 48);
inline constexpr size_t DOS_ENTRY_NAME_MAX = 4095;  // longer names are not listed

// An entry of a listing too big to hold whole (a folder of a great many entries): its name,
// its kind and the way its DOS name is made again; the rest is read from the host when a
// search reaches it. 6 bytes.
struct DosSlimEntry {
    uint16_t off_lo, off_hi;  // host name in DosSnapshot::names
    // Bits 0-11 the name's length, 12-13 the kind, 14-15 the DOS name: 0 the upper-cased host
    // name, 1 and 2 the alias of bump 0 and 1, 3 the alias of the bump in DosSlimListing::bumps.
    uint16_t bits;

    uint32_t name_off() const { return off_lo | uint32_t(off_hi) << 16; }
    uint16_t name_len() const { return bits & 0xFFF; }
    uint8_t kind() const { return (bits >> 12) & 3; }
    unsigned code() const { return bits >> 14; }
};
static_assert(sizeof(DosSlimEntry) == 6);

// A slim entry whose alias is bumped more than once: the rare case, kept apart.
struct DosSlimBump {
    uint32_t index;  // the entry's, in the listing's order
    uint32_t bump;
};

// What a listing keeps of an entry's stat.
struct DosEntryStat {
    mode_t mode;
    uint64_t size;
    dev_t dev;
    ino_t ino;
    time_t mtime;
    int64_t change_ns;  // ctime in nanoseconds
    uint32_t links;     // st_nlink
};

// What a slim listing holds beside its names (kept apart, so that the table of snapshots
// does not grow with it).
struct DosSlimListing {
    std::vector<DosSlimEntry> entries;
    std::vector<DosSlimBump> bumps;  // by index
    DosNameTable by_dos;             // entries by DOS name, built on first use
    int fd = -1;                     // the listing's directory, for its entries' state
    // The states of a window of entries read ahead of a search that goes through them in
    // order (from `window_from`), and the entry dos_snapshot_entry read last.
    std::vector<DosEntryStat> window;
    size_t window_from = 0;
    size_t last_read = SIZE_MAX;
    // The entry a look-up or dos_snapshot_entry gave last, its device and link count.
    DosEntry found{};
    dev_t found_dev = 0;
    uint32_t found_links = 1;
};

// A file or directory of a listing on another device than the listing's own (a mount
// point): the rare case, kept apart from the entries.
struct DosOtherDev {
    uint32_t name_off;  // the entry's
    dev_t dev;
};

// A file of a listing with more than one name (hard links): the rare case, kept apart.
struct DosMultiLink {
    uint32_t name_off;  // the entry's
    uint32_t links;
};

// One directory as read at one moment: every entry (links and special files included, so
// aliases do not depend on what the DOS view hides), sorted by host name. A listing of more
// entries than the slim threshold keeps them in slim (entries stays empty): a search then
// reads each entry's state when it reaches it, and a look-up gives an entry without state.
// The accessors by index serve both.
struct DosSnapshot {
    std::string host;  // host path of the directory (the cache key)
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{}, ctime{};
    int read_errno = 0;  // why the entries could not be read (then there are none)
    std::vector<DosEntry> entries;
    std::vector<char> names;
    std::vector<uint32_t> by_dos;         // entry indices sorted by DOS name, built on first use
    std::vector<DosOtherDev> other_devs;  // by name_off
    // Files with more than one name, by name_off.
    std::vector<DosMultiLink> multi_links;
    uint16_t self_time = 0, self_date = 0, parent_time = 0, parent_date = 0;
    uint32_t serial = 0;  // changes with every read
    // The directory had not changed in the clock tick of the read, so any later change
    // shows in its times; otherwise the snapshot is read again on its next use.
    bool trusted = false;
    // When it was read or last found unchanged by a check of its path (coarse clock).
    timespec checked_clock{};
    uint64_t last_use = 0;
    bool used = false;
    // Read for its names alone: the entries have their kinds, the state of its files and
    // directories is read on first use (dos_snapshot_entry).
    bool stateless = false;
    std::unique_ptr<DosSlimListing> slim;  // a listing past the slim threshold

    size_t count() const { return !slim ? entries.size() : slim->entries.size(); }
    uint8_t kind_at(size_t i) const { return !slim ? entries[i].kind : slim->entries[i].kind(); }
    uint32_t name_off_at(size_t i) const {
        return !slim ? entries[i].name_off : slim->entries[i].name_off();
    }
    std::string_view host_name_at(size_t i) const {
        return !slim ? host_name(entries[i])
                     : std::string_view(names.data() + slim->entries[i].name_off(),
                                        slim->entries[i].name_len());
    }
    std::string_view host_name(const DosEntry& e) const {
        return std::string_view(names.data() + e.name_off, e.name_len);
    }
    // Device of a directory entry (as listed), of a file entry of a full listing.
    dev_t dev_at(size_t i) const { return dev_of(name_off_at(i)); }
    dev_t dev_of(uint32_t name_off) const {
        if (other_devs.empty()) return dev;
        auto it =
            std::lower_bound(other_devs.begin(), other_devs.end(), name_off,
                             [](const DosOtherDev& o, uint32_t off) { return o.name_off < off; });
        return it != other_devs.end() && it->name_off == name_off ? it->dev : dev;
    }
    // Device of a file or directory entry.
    dev_t entry_dev(const DosEntry& e) const {
        return slim && &e == &slim->found ? slim->found_dev : dev_of(e.name_off);
    }
    // Link count of a file entry.
    uint32_t entry_links(const DosEntry& e) const {
        if (slim && &e == &slim->found) return slim->found_links;
        if (multi_links.empty()) return 1;
        auto it =
            std::lower_bound(multi_links.begin(), multi_links.end(), e.name_off,
                             [](const DosMultiLink& m, uint32_t off) { return m.name_off < off; });
        return it != multi_links.end() && it->name_off == e.name_off ? it->links : 1;
    }
};

DosEntryStat dos_entry_stat(const struct stat& st);  // safe on any thread
inline int64_t dos_change_ns(const struct stat& st) {
    return int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

// True when the block device behind dev is a rotational disk (bulk_read.cpp).
bool dos_device_rotational(dev_t dev);

// Calls visit(name, length, d_type) for each entry of the open directory fd, read straight
// from the kernel through block (block_size bytes, 8-aligned), "." and ".." left out;
// visit returns false to stop. 0, or the errno of a failed read.
template <class Visit>
int dos_each_dirent(int fd, char* block, size_t block_size, Visit&& visit) {
    for (;;) {
        const ssize_t got = getdents64(fd, block, block_size);
        if (got < 0) return errno;
        if (got == 0) return 0;
        for (ssize_t at = 0; at < got;) {
            const auto* de = reinterpret_cast<const struct dirent64*>(block + at);
            at += de->d_reclen;
            const char* n = de->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
            if (!visit(n, std::strlen(n), de->d_type)) return 0;
        }
    }
}

// Reads the entries of the open directory fd straight from the kernel, through block
// (block_size bytes, 8-aligned), "." and ".." left out, and calls add for each: with
// DOS_KIND_LINK or DOS_KIND_OTHER and no stat, or with the entry's stat (files,
// directories, and entries whose type the filesystem does not give; an entry gone
// meanwhile is left out). add returns false to stop. 0, or the errno of a failed read.
// Touches no shared state: safe on any thread.
using DosEntrySink = bool (*)(void* ctx, const char* name, size_t len, uint8_t kind,
                              const struct stat* st);
int dos_read_dir_entries(int fd, char* block, size_t block_size, DosEntrySink add, void* ctx);

// ---------------------------------------------------------------------------------------
// Read-ahead (read_ahead.cpp, see dos/read_ahead.h): the listing cache's side.

struct DosRawEntry {
    DosEntryStat st;  // valid for files and directories
    uint32_t name_len;
    uint8_t kind;
};

// A directory read on a worker: what the listing cache needs to make a snapshot of it.
struct DosAheadListing {
    struct stat st {};      // its device, inode and change times at the read (the rest zero)
    timespec read_clock{};  // the coarse real-time clock just before that stat
    void* owner = nullptr;  // given back with dos_read_ahead_free
};

// Takes the listing of host read ahead, if any (waiting while a worker reads it): TAKEN
// and *out filled. Planned directories before it are dropped: the walk has passed them.
// GAVE_UP when the wait for a worker reading it gave way (an end, Esc: dos/waits.h): the
// folder is to be taken as unreadable, and the reading ahead has ended.
enum class DosAheadTake : uint8_t { NONE, TAKEN, GAVE_UP };
DosAheadTake dos_read_ahead_take(const std::string& host, DosAheadListing* out);
// Calls visit with each entry of a listing taken and its name (name_len bytes), in the
// order read.
using DosAheadVisit = void (*)(void* ctx, const DosRawEntry& entry, const char* name);
void dos_read_ahead_each(const DosAheadListing& listing, DosAheadVisit visit, void* ctx);
void dos_read_ahead_free(DosAheadListing* listing, bool used);  // used: it stood for a read
// Plans the subdirectories of s, just read from the open directory fd.
void dos_read_ahead_offer(const DosSnapshot& s, int fd);
// True while a walk reads ahead (the listings it is offered need their entries' state).
bool dos_read_ahead_active();

// The snapshot of a host directory. fresh_read forces a new read, with every entry's state
// (what a search wants); otherwise a cached copy is used while the directory's identity and
// change times are the same, and a new read lists names and kinds, leaving the entries'
// state to their first use. nullptr with errno set when the directory cannot be examined
// at all.
DosSnapshot* dos_cache_get(const std::string& host_dir, bool fresh_read);
// The cached snapshot of a directory as it is (no check, no read), or nullptr.
DosSnapshot* dos_cache_peek(const std::string& host_dir);
void dos_cache_touch(DosSnapshot* s);  // marks it recently used
void dos_cache_invalidate(const std::string& host_dir);
void dos_cache_reset();
size_t dos_cache_bytes();  // bytes held by the cached snapshots (tests)
// Entry i with its state: of a full listing the entry itself; of a slim one the entry as
// found now in its folder (nullptr when a file or directory is gone meanwhile or is none any
// more), valid until the next look-up in that snapshot.
const DosEntry* dos_snapshot_entry(DosSnapshot* s, size_t i);
// The DOS name of entry i into out.
void dos_snapshot_dos_name(const DosSnapshot* s, size_t i, char out[DOS_NAME_SIZE]);
// Listings of more entries than this are kept slim until the next reset (tests set it low;
// 0: the default).
void dos_cache_set_slim_entries(size_t entries);
// A listing read ahead stands for a read up to this age, in nanoseconds, until the next
// reset (tests set it low; 0: the default, two seconds).
void dos_cache_set_ahead_max_age(int64_t ns);
// Entry by DOS name (upper case), or nullptr.
const DosEntry* dos_snapshot_find_dos(DosSnapshot* s, std::string_view dos_name);
// Entry by exact host name, or nullptr. Of a slim listing, these two and dos_snapshot_lookup
// give the entry without state (size, times and identity 0) until the next look-up.
const DosEntry* dos_snapshot_find_host(DosSnapshot* s, std::string_view host_name);
// Index of the first entry whose host name sorts after the given one.
size_t dos_snapshot_index_after(const DosSnapshot* s, std::string_view host_name);
// DOS name lookup as every path resolution does it: the DOS name case-blind, then (for a
// component that is no valid DOS name) the exact host name.
const DosEntry* dos_snapshot_lookup(DosSnapshot* s, std::string_view component);

uint8_t dos_attr_from_stat(const struct stat& st, std::string_view host_name);
uint8_t dos_attr_from_mode(mode_t mode, std::string_view host_name);
void dos_pack_time(time_t t, uint16_t* date, uint16_t* time);

// ---------------------------------------------------------------------------------------
// Drives and path resolution (drive_map.cpp, paths.cpp).

struct DosComp {
    std::string host;  // host name of the component
    std::string dos;   // its DOS name
};

struct DosDrive {
    bool mapped = false;
    std::string root;  // canonical host directory, no trailing '/' except for "/"
    dev_t dev = 0;
    std::vector<DosComp> cwd;  // current directory below the root
};

// The drive table, owned by drive_map.cpp (the current drive: dos_get_drive). d is a drive
// number, 0 to DOS_DRIVE_COUNT - 1.
const DosDrive& dos_drive(int d);
void dos_drive_set_cwd(int d, std::vector<DosComp> cwd);
void dos_drive_map_root(int d, const std::string& root, dev_t dev);  // mapped afresh, at its root
void dos_drive_unmap(int d);

// A DOS path resolved against the drive map. Every component but the last is an existing
// directory; the last may be missing (then exists is false and its host name is the name as
// given, upper-cased when asked).
struct DosResolved {
    int drive = -1;
    std::vector<DosComp> comps;  // all components, the last included
    std::string parent_host;     // host directory holding the last component
    std::string host;            // host path of the whole
    bool exists = false;
    bool is_root = false;  // the path names the drive's root
    uint8_t kind = DOS_KIND_DIR;
};

// Resolves a DOS path. 0, or -1 with errno set (ENOENT, ENOTDIR, ENAMETOOLONG, EINVAL).
int dos_resolve(const char* dos_path, bool upper_new_name, DosResolved* out);
// Resolves a DOS path whose last component may hold wildcards: the directory part must
// exist; *last receives the last component as given ("" for a path ending in a separator).
int dos_resolve_dir(const char* dos_path, DosResolved* dir, std::string* last);
// The directory holding a resolved path's last component, opened (O_PATH) with no link
// allowed anywhere on its way, for the *at() calls that create, delete, rename or change a
// name inside it: a directory swapped for a link since the path was resolved is refused.
// A descriptor, or -1 with errno set (ELOOP becomes EACCES). *name receives the last
// component's host name.
int dos_open_parent(const DosResolved& r, std::string* name);
// True when st is the regular file of identity id, not written since it was seen (its
// change time id's, or changed only by ZEP's own unlinks of its other names).
bool dos_file_unchanged(const struct stat& st, const DosFileId& id);
// "C:\DIR\SUB" of a resolved path.
std::string dos_resolved_dos_path(const DosResolved& r);
std::string dos_host_join(const std::string& dir, std::string_view name);
// Drive of a DOS path's "X:" prefix, the current drive without one; -1 when the letter is
// not a drive letter.
int dos_path_drive(const char* dos_path);
bool dos_is_current_dir_anywhere(const std::string& host);
// Drive whose root holds a canonical host path (longest root; Z: last), -1 when none; *rest
// receives the part below the root ("" for the root itself).
int dos_drive_holding(const std::string& host, std::string* rest);
std::string dos_drive_cwd_host(int drive);
// The identities of a host directory and of each directory above it, up to "/" (the
// directory itself first). Empty when the directory cannot be examined.
std::vector<DosDirId> dos_dir_id_chain(const std::string& host);
// Two drive roots, given as identity chains, overlap when one is the other or lies above
// it, whatever names reach them.
bool dos_id_chains_overlap(const std::vector<DosDirId>& a, const std::vector<DosDirId>& b);
void dos_paths_reset();
// A DOS path bound by dos_bind_file whose host path is still its file: *out as dos_resolve
// would give it and *st the file's state now. false (the binding dropped when its file is
// gone or another) otherwise.
bool dos_bound_resolve(const char* dos_path, DosResolved* out, struct stat* st);

// ---------------------------------------------------------------------------------------
// Files and handles (files.cpp).

int dos_handle_fd(DosHandle h);  // host fd or -1
bool dos_handle_is_file(DosHandle h);
// Hidden/system (and directory read-only) bits the layer remembers for a host path.
uint8_t dos_extra_attr(const std::string& host);
// Opens a DOS path for writing a stream (made when missing; appending or truncating): a
// host fd, or -1 with the DOS error number set. Like dos_create it refuses directories,
// read-only files, links and special files, also when one appears as it is opened.
int dos_open_stream_fd(const char* path, bool append);
bool dos_extra_attr_any();
void dos_files_reset();

// ---------------------------------------------------------------------------------------
// Files named by host path (host_files.cpp).

// Unlinks the temporary file dos_host_write_file is writing, if any: for the crash guard
// (only async-signal-safe calls).
void dos_host_temp_remove_now();

// ---------------------------------------------------------------------------------------
// Others.

void dos_search_reset();
// The run folder (run_folder.cpp) is hidden from the searches of the directory holding it.
bool dos_run_folder_hidden_in(const std::string& host_dir);
const std::string& dos_run_folder_name();
void dos_exec_reset();
void dos_environment_reset();
void dos_machine_reset();

// Worker threads: the layer's one pool, dos/threads.h.

// One line of the host's mount table.
struct DosMount {
    std::string root;         // what of its filesystem the mount shows ("/" the whole)
    std::string mount_point;  // where
    std::string type;         // the filesystem's type
};
// Calls visit for each mount in the table's order until it returns false. False when the
// table cannot be read.
bool dos_mounts_each(const std::function<bool(const DosMount&)>& visit);
