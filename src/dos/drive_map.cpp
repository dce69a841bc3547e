// The drive map (ZEPDRIVES), start-up of the layer, drives and their free space.
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "dos/bulk_read.h"
#include "dos/dir_listing.h"
#include "dos/dos_internal.h"
#include "dos/read_ahead.h"
#include "dos/side_jobs.h"
#include "dos/tree_count.h"
#include "dos/waits.h"

namespace {

// The module's state; dos_reset assigns a fresh one.
struct DriveMapState {
    // Indexed by drive number, 0 for A: up to DOS_DRIVE_Z. An entry whose mapped flag is false is
    // an absent drive, and its root is empty.
    std::array<DosDrive, DOS_DRIVE_COUNT> drives;
    int current = 2;  // C:
};
DriveMapState state;

std::string drive_name(int d) {
    return std::string(1, static_cast<char>('A' + d)) + ":";
}

// Strips blanks and tabs only. Text made of nothing else comes back empty, which parse_map skips
// and dos_init takes as no map at all.
std::string trim(std::string_view s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return std::string();
    size_t e = s.find_last_not_of(" \t");
    return std::string(s.substr(b, e - b + 1));
}

// Strictly inside, by whole path components: "/home/me" holds "/home/me/x", but neither
// "/home/me2" nor itself. Both paths must be canonical, without a trailing slash. "/" needs its
// own case because it already ends in the separator that the general test looks for after the
// parent.
bool holds(const std::string& parent, const std::string& child) {
    if (parent == "/") return child != "/";
    return child.size() > parent.size() && child.compare(0, parent.size(), parent) == 0 &&
           child[parent.size()] == '/';
}

// Canonical form of a drive's directory: resolved links, and a directory. false with
// "<label>: <reason>".
bool canonical_dir(const std::string& label, const std::string& dir, std::string* out,
                   std::string* error) {
    char real[PATH_MAX];
    struct stat st;
    // stat must follow realpath directly, so that errno still tells why whichever of the two
    // failed.
    if (!realpath(dir.c_str(), real) || stat(real, &st) != 0) {
        *error = label + ": " + strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *error = label + ": " + strerror(ENOTDIR);
        return false;
    }
    *out = real;
    return true;
}

// No file may be reachable through two drives (Z: names everything and is never scanned).
// prefix starts the message ("ZEPDRIVES: " or "folders ").
bool check_overlaps(const std::string roots[DOS_DRIVE_COUNT], const char* prefix,
                    std::string* error) {
    // Compares each pair from C: to Y: once. The cheap text tests come first, so the host is asked
    // for directory ids only when the names show no overlap.
    for (int a = 2; a < DOS_DRIVE_Z; ++a) {
        for (int b = a + 1; b < DOS_DRIVE_Z; ++b) {
            if (roots[a].empty() || roots[b].empty()) continue;
            // By name, and by device and inode: a bind mount reaches the same directory
            // (or one inside another drive) under a name of its own.
            if (roots[a] == roots[b] || holds(roots[a], roots[b]) || holds(roots[b], roots[a]) ||
                dos_id_chains_overlap(dos_dir_id_chain(roots[a]), dos_dir_id_chain(roots[b]))) {
                *error = prefix + drive_name(a) + " (" + roots[a] + ") and " + drive_name(b) +
                         " (" + roots[b] + ") overlap: one drive may not hold another";
                return false;
            }
        }
    }
    return true;
}

DosDirId id_of(const struct stat& st) {
    return DosDirId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// Parses the ZEPDRIVES text into canonical roots. false with a one-line reason.
bool parse_map(const char* map_text, std::string roots[DOS_DRIVE_COUNT], std::string* error) {
    std::string_view rest(map_text);
    while (!rest.empty()) {
        size_t semi = rest.find(';');
        std::string entry = trim(rest.substr(0, semi));
        // Without a further semicolon the entry was the whole remainder, and an empty view ends
        // the loop.
        rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
        // Empty entries are allowed, so "C=/a;;D=/b;" maps two drives.
        if (entry.empty()) continue;
        char letter = entry[0];
        if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
        // The length test has to stand before entry[1] is read. It also refuses "C=", which names
        // no directory.
        if (entry.size() < 3 || entry[1] != '=' || letter < 'A' || letter > 'Z') {
            *error = "ZEPDRIVES: bad entry \"" + entry +
                     "\": expected a drive letter, '=' and a directory (C=/home/me;D=/mnt/usb)";
            return false;
        }
        int d = letter - 'A';
        if (d < 2) {
            *error = "ZEPDRIVES: drive " + drive_name(d) +
                     " cannot be mapped: A: and B: are never mapped";
            return false;
        }
        // A filled root doubles as the mark that the letter was seen, since canonical_dir stores a
        // non-empty path on success.
        if (!roots[d].empty()) {
            *error = "ZEPDRIVES: drive " + drive_name(d) + " is mapped twice";
            return false;
        }
        // On failure the roots filled so far stay in the array; dos_init returns without using
        // them.
        if (!canonical_dir("ZEPDRIVES: " + entry, entry.substr(2), &roots[d], error)) return false;
    }
    return check_overlaps(roots, "ZEPDRIVES: ", error);
}

// Folders given on the command line: C:, D:, ... in order, as ZEPDRIVES would map them.
bool map_folders(const std::vector<std::string>& folders, std::string roots[DOS_DRIVE_COUNT],
                 std::string* error) {
    if (folders.size() > size_t(DOS_DRIVE_Z - 2)) {
        *error = "at most " + std::to_string(DOS_DRIVE_Z - 2) + " folders (C: to Y:)";
        return false;
    }
    for (size_t i = 0; i < folders.size(); ++i) {
        // The first folder becomes C: (index 2), the next D:, and so on. The size check above
        // keeps the last index below Z:.
        if (!canonical_dir("folder " + folders[i], folders[i], &roots[2 + i], error)) return false;
    }
    return check_overlaps(roots, "folders ", error);
}

int init_with_roots(std::string roots[DOS_DRIVE_COUNT], std::string* error);

}  // namespace

// Ids of the directory itself and then of each parent up to "/": "/mnt/usb" yields those of
// /mnt/usb, /mnt and /. The climb ends at the first stat that fails, so an unreachable path gives
// an empty chain.
std::vector<DosDirId> dos_dir_id_chain(const std::string& host) {
    std::vector<DosDirId> chain;
    std::string path = host;
    for (;;) {
        struct stat st;
        if (stat(path.c_str(), &st) != 0) break;
        chain.push_back(id_of(st));
        if (path == "/" || path.empty()) break;
        size_t slash = path.rfind('/');
        // The parent of "/mnt" is "/"; cutting at slash 0 would leave an empty path instead.
        path = slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
    }
    return chain;
}

// The front of a chain is the directory itself, the others lie above it. Only a front is looked
// for in the other chain, because chains of separate directories still share entries such as "/".
// With fronts 5 and 9, chains 5,3,1 and 9,5,3,1 overlap: the second directory lies inside the
// first.
bool dos_id_chains_overlap(const std::vector<DosDirId>& a, const std::vector<DosDirId>& b) {
    if (a.empty() || b.empty()) return false;
    for (const DosDirId& above : b)
        if (above == a.front()) return true;
    for (const DosDirId& above : a)
        if (above == b.front()) return true;
    return false;
}

int dos_dir_id(const char* path, DosDirId* id) {
    DosResolved r;
    if (dos_resolve(path, false, &r) != 0) {
        dos_fail(errno);
        return -1;
    }
    struct stat st;
    // A path that exists but is a file fails with ENOENT too. The id is written only on success.
    if (!r.exists || r.kind != DOS_KIND_DIR || stat(r.host.c_str(), &st) != 0 ||
        !S_ISDIR(st.st_mode)) {
        dos_fail(ENOENT);
        return -1;
    }
    *id = id_of(st);
    return 0;
}

// The mapped drive with the longest root that equals or holds the host path; Z: counts only when
// no other drive does. With D: at /mnt/usb, "/mnt/usb/a/b" gives D: and the rest "a/b", and the
// root itself gives an empty rest. When no drive fits, the result is -1 and rest stays untouched.
int dos_drive_holding(const std::string& host, std::string* rest) {
    int best = -1;
    size_t best_len = 0;
    for (int d = 0; d < DOS_DRIVE_COUNT; ++d) {
        const DosDrive& dr = state.drives[d];
        if (!dr.mapped || d == DOS_DRIVE_Z) continue;
        if ((dr.root == host || holds(dr.root, host)) && (best < 0 || dr.root.size() > best_len)) {
            best = d;
            best_len = dr.root.size();
        }
    }
    if (best < 0 && state.drives[DOS_DRIVE_Z].mapped) {
        const std::string& z = state.drives[DOS_DRIVE_Z].root;
        if (z == host || holds(z, host)) best = DOS_DRIVE_Z;
    }
    if (best >= 0 && rest) {
        // Skips the root and its separator; for "/" these are the same single character.
        const std::string& root = state.drives[best].root;
        *rest = host.size() > root.size() ? host.substr(root == "/" ? 1 : root.size() + 1) : "";
    }
    return best;
}

// Builds the path from the host names of the components, not their DOS names. The drive number is
// not checked, so it must be in range.
std::string dos_drive_cwd_host(int drive) {
    std::string h = state.drives[drive].root;
    for (const DosComp& c : state.drives[drive].cwd) h = dos_host_join(h, c.host);
    return h;
}

// Null or blank text maps C: to the host's current directory. A map that fails to parse returns
// before init_with_roots runs, so the drives mapped earlier stay as they were.
int dos_init(const char* map_text, std::string* error) {
    std::string err;
    std::string roots[DOS_DRIVE_COUNT];
    std::string text = map_text ? trim(map_text) : std::string();
    if (text.empty()) {
        char cwd[PATH_MAX], real[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) {
            if (error)
                *error = std::string("cannot read the current directory: ") + strerror(errno);
            return -1;
        }
        roots[2] = realpath(cwd, real) ? real : cwd;
    } else if (!parse_map(text.c_str(), roots, &err)) {
        if (error) *error = dos_printable(err);  // the text came from outside
        return -1;
    }
    return init_with_roots(roots, error);
}

// An empty list is no error: C: to Y: stay unmapped and init_with_roots adds Z:.
int dos_init_folders(const std::vector<std::string>& folders, std::string* error) {
    std::string err;
    std::string roots[DOS_DRIVE_COUNT];
    if (!map_folders(folders, roots, &err)) {
        if (error) *error = dos_printable(err);  // the names came from outside
        return -1;
    }
    return init_with_roots(roots, error);
}

// 1 for a directory, 0 for anything else that exists, -1 for null or a failed stat. Links are
// followed.
int dos_host_kind(const char* host_path) {
    struct stat st;
    if (host_path == nullptr || stat(host_path, &st) != 0) return -1;
    return S_ISDIR(st.st_mode) ? 1 : 0;
}

// 1 for the same directory, 0 for two different ones, -1 unless both are reachable directories.
// Device and inode decide, so two names that lead to one directory count as the same.
int dos_host_same_dir(const char* a, const char* b) {
    struct stat sa, sb;
    if (a == nullptr || b == nullptr || stat(a, &sa) != 0 || stat(b, &sb) != 0 ||
        !S_ISDIR(sa.st_mode) || !S_ISDIR(sb.st_mode))
        return -1;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino ? 1 : 0;
}

namespace {

// Expects canonical roots, empty for unmapped drives. Drives left from an earlier start are
// cleared first, and the new ones must all be in place before the start directory is looked up
// through them. Any failure leaves no drive mapped.
int init_with_roots(std::string roots[DOS_DRIVE_COUNT], std::string* error) {
    for (DosDrive& d : state.drives) d = DosDrive{};
    dos_paths_reset();
    dos_cache_reset();
    dos_search_reset();
    dos_environment_reset();
    (void)dos_ticks();  // the tick counter starts with the layer

    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) {
        if (error) *error = std::string("cannot read the current directory: ") + strerror(errno);
        return -1;
    }
    // Z: covers the whole host unless the map gave it a directory.
    if (roots[DOS_DRIVE_Z].empty())
        roots[DOS_DRIVE_Z].assign(1, '/');  // GCC 12 warns falsely on = "/"
    for (int d = 0; d < DOS_DRIVE_COUNT; ++d) {
        if (roots[d].empty()) continue;
        struct stat st;
        if (stat(roots[d].c_str(), &st) != 0) {
            if (error)
                *error = dos_printable("ZEPDRIVES: " + drive_name(d) + " " + roots[d] + ": " +
                                       strerror(errno));
            for (DosDrive& dr : state.drives) dr = DosDrive{};
            return -1;
        }
        state.drives[d].mapped = true;
        state.drives[d].root = roots[d];
        state.drives[d].dev = st.st_dev;
    }

    // Start drive and directory: the drive holding the host's current directory.
    char real[PATH_MAX];
    // Resolved the same way as the roots, since dos_drive_holding compares them as text. With C:
    // at /home/me, a start in /home/me/src gives drive C: with the current directory src.
    std::string here = realpath(cwd, real) ? real : cwd;
    std::string dos_path;
    state.current = 2;
    if (dos_drive_holding(here, nullptr) >= 0 && dos_path_from_host(here.c_str(), &dos_path) == 0) {
        DosResolved r;
        int d = dos_path_drive(dos_path.c_str());
        // The drive is taken even if the directory does not resolve below; its current directory
        // is then the root.
        if (d >= 0) state.current = d;
        if (dos_resolve(dos_path.c_str(), false, &r) == 0 && r.exists && r.kind == DOS_KIND_DIR) {
            // A current directory longer than a DOS path may be: keep the deepest that fits.
            while (!r.comps.empty() && dos_resolved_dos_path(r).size() > MAX_PATH_LEN) {
                r.comps.pop_back();
            }
            state.drives[r.drive].cwd = r.comps;
        }
    } else {
        // No drive holds the host directory, or it has no DOS path: start in the root of the first
        // mapped drive from C: on.
        for (int d = 2; d < DOS_DRIVE_COUNT; ++d) {
            if (state.drives[d].mapped) {
                state.current = d;
                break;
            }
        }
    }
    return 0;
}

}  // namespace

void dos_reset() {
    // Every worker first (the tree count, the read-ahead, the bulk reads, the side jobs
    // begun): their ends wait for them, and a wait may note an end of the program
    // or meet a failure; the errors are cleared last, so that a reset ends with none set.
    dos_tree_count_stop();
    dos_read_ahead_end();
    dos_bulk_reset();
    dos_side_reset();
    // No drive is mapped from here on, not even Z:, until dos_init or dos_init_folders runs again.
    state = DriveMapState{};
    dos_paths_reset();
    dos_cache_reset();
    dos_stat_windows_reset();
    dos_names_reset();
    dos_search_reset();
    dos_files_reset();
    dos_exec_reset();
    dos_environment_reset();
    dos_machine_reset();
    dos_waits_reset();
    dos_set_listing_observer(nullptr);
    dos_errors_reset();
}

// Gives up cached data only; the drives and their current directories stay. The read-ahead ends
// before the cache is cleared, as in dos_reset.
void dos_release_memory() {
    dos_read_ahead_end();
    dos_cache_reset();
}

// The number is not checked. The reference shows the live entry, so later mapping, unmapping or a
// reset changes what it reads.
const DosDrive& dos_drive(int d) {
    return state.drives[d];
}

// Stores the components unchecked; dos_get_cwd is where one that is too long for a DOS path fails.
void dos_drive_set_cwd(int d, std::vector<DosComp> cwd) {
    state.drives[d].cwd = std::move(cwd);
}

// Replaces the whole entry, so the current directory returns to the root. No overlap check runs
// here, and the root must be canonical for the text comparisons in holds.
void dos_drive_map_root(int d, const std::string& root, dev_t dev) {
    state.drives[d] = DosDrive{true, root, dev, {}};
}

void dos_drive_unmap(int d) {
    state.drives[d] = DosDrive{};
}

// The pointer belongs to the drive's entry and lasts only until that drive is mapped anew,
// unmapped or reset. Null for an absent drive or a number out of range.
const char* dos_drive_host_root(int drive) {
    if (drive < 0 || drive >= DOS_DRIVE_COUNT || !state.drives[drive].mapped) return nullptr;
    return state.drives[drive].root.c_str();
}

int dos_get_drive() {
    return state.current;
}

// Returns the number of drives whether or not the change took place. An unmapped or invalid drive
// leaves the current one, so a caller learns the outcome from dos_get_drive.
int dos_set_drive(int drive) {
    if (drive >= 0 && drive < DOS_DRIVE_COUNT && state.drives[drive].mapped) state.current = drive;
    return DOS_DRIVE_COUNT;
}

int dos_get_cwd(int drive, DosPathBuf& buf) {
    if (drive < 0 || drive >= DOS_DRIVE_COUNT || !state.drives[drive].mapped) {
        dos_fail(EINVAL);
        return -1;
    }
    std::string s = drive_name(drive) + "\\";
    for (size_t i = 0; i < state.drives[drive].cwd.size(); ++i) {
        // The prefix already ends in a backslash, so only later components need one: a and b give
        // "C:\a\b", and the root stays "C:\".
        if (i) s += '\\';
        s += state.drives[drive].cwd[i].dos;
    }
    if (s.size() > MAX_PATH_LEN) {
        dos_fail(ENAMETOOLONG);
        return -1;
    }
    // Copies the terminating zero too, so up to MAX_PATH_LEN + 1 bytes are written. On failure the
    // buffer is left alone.
    memcpy(buf, s.c_str(), s.size() + 1);
    return 0;
}

// Free space: 512-byte sectors, clusters of the host's fragment size.
int dos_get_free_space(int drive, DosDiskFree* out) {
    // A non-zero fault stands in for the host's answer and is reported like a real error, even for
    // a valid drive.
    int fault = dos_fault_take("free");
    int e = 0;
    struct statvfs vf;
    if (fault) {
        e = fault;
    } else if (drive < 0 || drive >= DOS_DRIVE_COUNT || !state.drives[drive].mapped ||
               drive == DOS_DRIVE_Z) {
        e = EINVAL;  // absent drive, or Z:, which is never available
    } else if (statvfs(state.drives[drive].root.c_str(), &vf) != 0) {
        e = errno;
    }
    if (e) {
        // out may be null on this path, but a successful call writes through it.
        if (out) *out = DosDiskFree{0, 0, 0, 0xFFFF, 0};
        dos_fail(e);
        return -1;
    }
    // f_blocks and the free counts are in units of f_frsize; f_bsize serves when the host reports
    // that as 0.
    uint64_t frsize = vf.f_frsize ? vf.f_frsize : vf.f_bsize;
    uint32_t spc = static_cast<uint32_t>(frsize / 512);
    // Fragments under 512 bytes still need one sector per cluster. The counts below are scaled to
    // match: 1000 fragments of 256 bytes become 500 clusters. With 4096 bytes a cluster has 8
    // sectors and the counts stay the same.
    if (spc == 0) spc = 1;
    uint64_t cluster = static_cast<uint64_t>(spc) * 512;
    out->bytes_per_sector = 512;
    out->sectors_per_cluster = spc;
    out->total_clusters = static_cast<uint64_t>(vf.f_blocks) * frsize / cluster;
    out->avail_clusters = static_cast<uint64_t>(vf.f_bavail) * frsize / cluster;
    // Capped at the total, so that the unsigned subtraction below cannot wrap.
    uint64_t free_blocks = vf.f_bfree < vf.f_blocks ? vf.f_bfree : vf.f_blocks;
    // Used space comes from all free blocks, available space from those open to ordinary users.
    // With 1000 blocks, 200 free and 150 available, 800 are used, and used plus available falls 50
    // short of the total.
    out->used_clusters = static_cast<uint64_t>(vf.f_blocks - free_blocks) * frsize / cluster;
    return 0;
}
