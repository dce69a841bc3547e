// DOS paths: parsing, resolution to host paths through directory snapshots, the way back
// from host paths, and the directory calls.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "dos/dos_internal.h"

namespace {

// The parts are views into the string given to parse, so that string must outlive this struct. For
// "C:\A\\B\" the drive is 2, absolute and trailing_separator are true, and the parts are "A" and
// "B".
struct Parsed {
    int drive = -1;
    bool absolute = false;
    bool trailing_separator = false;
    std::vector<std::string_view> parts;
};

bool is_sep(char c) {
    return c == '\\' || c == '/';
}

int parse(const char* path, Parsed* p) {
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    const char* s = path;
    p->drive = dos_path_drive(path);
    if (p->drive < 0) {
        errno = EINVAL;
        return -1;
    }
    if (s[0] && s[1] == ':') s += 2;
    if (!dos_drive(p->drive).mapped) {
        errno = ENOENT;
        return -1;
    }
    if (!*path) {
        errno = ENOENT;
        return -1;
    }
    p->absolute = is_sep(*s);
    size_t len = strlen(s);
    p->trailing_separator = len > 0 && is_sep(s[len - 1]);
    const char* start = s;
    for (const char* q = s;; ++q) {
        if (*q == 0 || is_sep(*q)) {
            if (q > start) p->parts.emplace_back(start, static_cast<size_t>(q - start));
            if (*q == 0) break;
            start = q + 1;
        }
    }
    return 0;
}

// Cuts the last component: "/a/b" becomes "/a", and "/a" becomes "/" rather than an empty string.
// The path must contain a slash, since resize would throw on npos.
void host_pop(std::string* host) {
    size_t pos = host->rfind('/');
    host->resize(pos == 0 ? 1 : pos);
}

// Looks a component up in the snapshot of the host directory dir, as every path resolution
// does: *e the entry, or nullptr when there is none. -1 with errno when the directory cannot
// be examined, or could not be read for a hardware-type failure.
int look_up(const std::string& dir, std::string_view component, DosSnapshot** s,
            const DosEntry** e) {
    *s = dos_cache_get(dir, false);
    if (!*s) return -1;
    if ((*s)->read_errno && dos_errno_is_hardware((*s)->read_errno)) {
        errno = (*s)->read_errno;
        return -1;
    }
    *e = dos_snapshot_lookup(*s, component);
    return 0;
}

// Walks parts[0..count) from the drive's root or current directory; all must be directories.
int walk(const Parsed& p, size_t count, std::vector<DosComp>* comps, std::string* host) {
    const DosDrive& dr = dos_drive(p.drive);
    *comps = p.absolute ? std::vector<DosComp>() : dr.cwd;
    *host = dr.root;
    for (const DosComp& c : *comps) *host = dos_host_join(*host, c.host);
    for (size_t i = 0; i < count; ++i) {
        std::string_view part = p.parts[i];
        if (part == ".") continue;
        if (part == "..") {
            if (comps->empty()) {
                errno = ENOENT;
                return -1;
            }
            comps->pop_back();
            host_pop(host);
            continue;
        }
        DosSnapshot* s = nullptr;
        const DosEntry* e = nullptr;
        if (look_up(*host, part, &s, &e) != 0) return -1;
        if (!e) {
            errno = ENOENT;
            return -1;
        }
        if (e->kind != DOS_KIND_DIR) {
            errno = ENOTDIR;
            return -1;
        }
        comps->push_back(DosComp{std::string(s->host_name(*e)), e->dos});
        *host = dos_host_join(*host, comps->back().host);
    }
    return 0;
}

// Canonical form of an absolute host path: symbolic links resolved in every directory part
// (and in the whole when it names a directory), "." and ".." removed.
std::string canonical_host(const std::string& path) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string c = path.substr(i, j - i);
        if (c == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!c.empty() && c != ".") {
            parts.push_back(c);
        }
        i = j + 1;
    }
    // base joined with parts[from, to).
    const auto join = [&parts](std::string base, size_t from, size_t to) {
        for (size_t m = from; m < to; ++m) base = dos_host_join(base, parts[m]);
        return base;
    };
    char real[PATH_MAX];
    struct stat st;
    std::string whole = join("/", 0, parts.size());
    if (realpath(whole.c_str(), real) && stat(real, &st) == 0 && S_ISDIR(st.st_mode)) return real;
    for (size_t k = parts.size(); k-- > 0;) {
        if (realpath(join("/", 0, k).c_str(), real)) return join(real, k, parts.size());
    }
    return whole;
}

// DOS paths bound to host files (dos_bind_file), the oldest replaced first.
constexpr size_t BINDINGS = 16;
struct Binding {
    std::string key;  // the DOS path upper-cased, with backslashes
    DosResolved resolved;
    DosFileId id;
};

// The module's state: the bindings; dos_bindings_clear (and so dos_paths_reset) assigns a
// fresh one.
struct PathsState {
    std::array<Binding, BINDINGS> bindings;
    size_t next_binding = 0;
    bool any_binding = false;  // a binding was made since the last clear
};
PathsState state;

// The key of an absolute DOS path with its drive ("C:\..."), else "".
std::string binding_key(const char* path) {
    if (path == nullptr || path[0] == 0 || path[1] != ':' || !is_sep(path[2])) return {};
    std::string key = dos_upper(path);
    for (char& c : key) {
        if (c == '/') c = '\\';
    }
    return key;
}

bool same_regular(const struct stat& st, const DosFileId& id) {
    return S_ISREG(st.st_mode) && uint64_t(st.st_dev) == id.dev && uint64_t(st.st_ino) == id.ino;
}

}  // namespace

int dos_bind_file(const char* path, const std::string& host_path, const DosFileId& id) {
    const std::string key = binding_key(path);
    Parsed p;
    if (key.empty() || !id.known() || parse(path, &p) != 0 || p.parts.empty()) return 1;
    const std::string& root = dos_drive(p.drive).root;
    std::string_view rest(host_path);
    if (rest.substr(0, root.size()) != root) return 1;
    rest.remove_prefix(root.size());
    DosResolved r;
    r.drive = p.drive;
    r.host = root;
    for (std::string_view part : p.parts) {
        while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
        const size_t cut = std::min(rest.find('/'), rest.size());
        const std::string_view name = rest.substr(0, cut);
        if (name.empty() || name == "." || name == ".." || part == "." || part == "..") return 1;
        rest.remove_prefix(cut);
        r.parent_host = r.host;
        r.host = dos_host_join(r.host, name);
        char dos[DOS_NAME_SIZE];
        dos_plain_name(dos_upper(part), dos);
        r.comps.push_back(DosComp{std::string(name), dos});
    }
    if (!rest.empty()) return 1;
    struct stat st;
    if (lstat(r.host.c_str(), &st) != 0 || !same_regular(st, id)) return 1;
    r.exists = true;
    r.kind = DOS_KIND_FILE;
    for (Binding& b : state.bindings) {
        if (b.key == key) b.key.clear();
    }
    Binding& b = state.bindings[state.next_binding];
    state.next_binding = (state.next_binding + 1) % BINDINGS;
    b = Binding{key, std::move(r), id};
    state.any_binding = true;
    return 0;
}

void dos_bindings_clear() {
    state = PathsState{};
}

bool dos_bound_resolve(const char* dos_path, DosResolved* out, struct stat* st) {
    if (!state.any_binding) return false;
    const std::string key = binding_key(dos_path);
    if (key.empty()) return false;
    for (Binding& b : state.bindings) {
        if (b.key.empty() || b.key != key) continue;
        if (lstat(b.resolved.host.c_str(), st) != 0 || !same_regular(*st, b.id)) {
            b.key.clear();  // gone or another file: resolved by its directories now
            return false;
        }
        *out = b.resolved;
        return true;
    }
    return false;
}

// The slash is added only when missing, so joining to the root "/" gives "/name" and not "//name".
std::string dos_host_join(const std::string& dir, std::string_view name) {
    std::string s = dir;
    if (s.empty() || s.back() != '/') s += '/';
    s += name;
    return s;
}

int dos_path_drive(const char* path) {
    if (path && path[0] && path[1] == ':') {
        char c = path[0];
        if (c >= 'a' && c <= 'z') return c - 'a';
        if (c >= 'A' && c <= 'Z') return c - 'A';
        return -1;
    }
    return dos_get_drive();
}

int dos_resolve(const char* dos_path, bool upper_new_name, DosResolved* out) {
    struct stat bound_st;
    if (dos_bound_resolve(dos_path, out, &bound_st)) return 0;
    Parsed p;
    if (parse(dos_path, &p) != 0) return -1;
    *out = DosResolved{};
    out->drive = p.drive;
    std::string_view last = p.parts.empty() ? std::string_view(".") : p.parts.back();
    if (last == "." || last == "..") {
        if (walk(p, p.parts.size(), &out->comps, &out->host) != 0) return -1;
        out->exists = true;
        out->kind = DOS_KIND_DIR;
        out->is_root = out->comps.empty();
        out->parent_host = out->host;
        if (!out->is_root) host_pop(&out->parent_host);
        return 0;
    }
    if (walk(p, p.parts.size() - 1, &out->comps, &out->parent_host) != 0) return -1;
    DosSnapshot* s = nullptr;
    const DosEntry* e = nullptr;
    if (look_up(out->parent_host, last, &s, &e) != 0) return -1;
    if (e) {
        out->comps.push_back(DosComp{std::string(s->host_name(*e)), e->dos});
        out->exists = true;
        out->kind = e->kind;
    } else {
        std::string name = upper_new_name ? dos_upper(last) : std::string(last);
        char dos[DOS_NAME_SIZE];
        dos_plain_name(name, dos);
        out->comps.push_back(DosComp{name, dos});
    }
    out->host = dos_host_join(out->parent_host, out->comps.back().host);
    return 0;
}

// Splits a path into an existing directory and an unchecked last component, which may therefore
// hold wildcards: "C:\A\*.*" gives A and "*.*", while "C:\A\" gives A and an empty last.
int dos_resolve_dir(const char* dos_path, DosResolved* dir, std::string* last) {
    Parsed p;
    if (parse(dos_path, &p) != 0) return -1;
    *dir = DosResolved{};
    dir->drive = p.drive;
    size_t n = p.parts.size();
    if (n == 0 || p.trailing_separator) {
        last->clear();
    } else {
        *last = std::string(p.parts.back());
        --n;
    }
    if (walk(p, n, &dir->comps, &dir->host) != 0) return -1;
    dir->exists = true;
    dir->is_root = dir->comps.empty();
    return 0;
}

std::string dos_resolved_dos_path(const DosResolved& r) {
    std::string s(1, static_cast<char>('A' + r.drive));
    s += ":\\";
    for (size_t i = 0; i < r.comps.size(); ++i) {
        // Separators go only between components, so a root comes out as "C:\" and a deeper path
        // has no trailing backslash.
        if (i) s += '\\';
        s += r.comps[i].dos;
    }
    return s;
}

bool dos_is_current_dir_anywhere(const std::string& host) {
    for (int d = 0; d < DOS_DRIVE_COUNT; ++d) {
        if (dos_drive(d).mapped && dos_drive_cwd_host(d) == host) return true;
    }
    return false;
}

void dos_paths_reset() {
    dos_bindings_clear();
}

int dos_host_path(const char* dos_path, std::string* host_path) {
    DosResolved r;
    if (dos_resolve(dos_path, false, &r) != 0) {
        dos_fail(errno);
        return -1;
    }
    *host_path = r.host;
    return 0;
}

int dos_path_from_host(const char* host_path, std::string* dos_path) {
    if (!host_path || host_path[0] != '/') {
        dos_fail(EINVAL);
        return -1;
    }
    std::string host = canonical_host(host_path);
    std::string rest;
    int d = dos_drive_holding(host, &rest);
    if (d < 0) {
        dos_fail(ENOENT);
        return -1;
    }
    std::string out(1, static_cast<char>('A' + d));
    out += ":\\";
    std::string cur = dos_drive(d).root;
    bool present = true;  // the directory walked so far exists
    size_t i = 0;
    bool first = true;
    while (i < rest.size()) {
        size_t j = rest.find('/', i);
        if (j == std::string::npos) j = rest.size();
        std::string_view c(rest.data() + i, j - i);
        char dos[DOS_NAME_SIZE];
        const DosEntry* e = nullptr;
        DosSnapshot* s = present ? dos_cache_get(cur, false) : nullptr;
        if (s) e = dos_snapshot_find_host(s, c);
        if (e) {
            memcpy(dos, e->dos, DOS_NAME_SIZE);
            present = e->kind == DOS_KIND_DIR;
        } else {
            dos_plain_name(c, dos);
            present = false;
        }
        if (!first) out += '\\';
        out += dos;
        first = false;
        cur = dos_host_join(cur, c);
        i = j + 1;
    }
    *dos_path = out;
    return 0;
}

namespace {

// The start of a directory call: the operation's injected fault, then the path resolved
// into *r. 0, or the errno the call fails with.
int begin_dir_call(const char* operation, const char* path, bool upper_new_name, DosResolved* r) {
    if (int f = dos_fault_take(operation)) return f;
    return dos_resolve(path, upper_new_name, r) != 0 ? errno : 0;
}

// The end of one: 0, or -1 with the DOS error number e.
int end_dir_call(int e) {
    if (e == 0) return 0;
    dos_fail(e);
    return -1;
}

// Calls change(parent, name) on the last component of r, through its parent directory
// opened with no link on its way (dos_open_parent); 0, or the errno.
template <class Change>
int in_parent(const DosResolved& r, Change change) {
    std::string name;
    const int parent = dos_open_parent(r, &name);
    const int e = parent < 0 || change(parent, name.c_str()) != 0 ? errno : 0;
    if (parent >= 0) close(parent);
    return e;
}

// Why the resolved path names no directory (0: it names one). Links and special files are
// not there for DOS.
int no_directory(const DosResolved& r) {
    if (!r.exists || r.kind == DOS_KIND_LINK || r.kind == DOS_KIND_OTHER) return ENOENT;
    return r.kind != DOS_KIND_DIR ? ENOTDIR : 0;
}

// Why DOS would refuse to make the resolved directory current (0: it may be).
int chdir_refusal(const DosResolved& r) {
    if (int e = no_directory(r)) return e;
    // The host would refuse every path inside it.
    return dos_resolved_dos_path(r).size() > MAX_PATH_LEN || r.host.size() >= PATH_MAX
               ? ENAMETOOLONG
               : 0;
}

// Why DOS would refuse to remove the resolved directory (0: it may go).
int rmdir_refusal(const DosResolved& r) {
    if (int e = no_directory(r)) return e;
    // DOS refuses to remove a root or a current directory.
    return r.is_root || dos_is_current_dir_anywhere(r.host) ? EBUSY : 0;
}

}  // namespace

int dos_chdir(const char* path) {
    DosResolved r;
    int e = begin_dir_call("chdir", path, false, &r);
    if (e == 0) e = chdir_refusal(r);
    if (end_dir_call(e) != 0) return -1;
    dos_drive_set_cwd(r.drive, std::move(r.comps));
    return 0;
}

// Returns a descriptor the caller must close, or -1 with errno set. Working relative to it with
// the bare name keeps the parent path from being looked up again between this check and the
// operation.
int dos_open_parent(const DosResolved& r, std::string* name) {
    if (r.comps.empty()) {
        errno = EACCES;  // a drive's root has no parent inside the drive
        return -1;
    }
    *name = r.comps.back().host;
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    int fd =
        static_cast<int>(syscall(SYS_openat2, AT_FDCWD, r.parent_host.c_str(), &how, sizeof how));
    if (fd < 0 && (errno == ENOSYS || errno == EPERM))  // an older kernel, or filtered
        fd = open(r.parent_host.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // A symbolic link in the parent path is reported as access denied.
    if (fd < 0 && errno == ELOOP) errno = EACCES;
    return fd;
}

bool dos_name_taken(const char* path) {
    DosResolved r;
    if (dos_resolve(path, true, &r) != 0) return false;
    if (r.exists) return true;
    // What a create would make, looked at on the host itself.
    struct stat st;
    return lstat(r.host.c_str(), &st) == 0;
}

int dos_mkdir(const char* path) {
    DosResolved r;
    int e = begin_dir_call("mkdir", path, true, &r);
    if (e == 0 && r.exists) e = EEXIST;
    if (e == 0)
        e = in_parent(r, [](int dir, const char* name) { return mkdirat(dir, name, 0777); });
    if (end_dir_call(e) != 0) return -1;
    dos_cache_invalidate(r.parent_host);
    return 0;
}

int dos_rmdir(const char* path) {
    DosResolved r;
    int e = begin_dir_call("rmdir", path, false, &r);
    if (e == 0) e = rmdir_refusal(r);
    if (e == 0) {
        e = in_parent(r,
                      [](int dir, const char* name) { return unlinkat(dir, name, AT_REMOVEDIR); });
    }
    if (end_dir_call(e) != 0) return -1;
    dos_cache_invalidate(r.parent_host);
    dos_cache_invalidate(r.host);
    return 0;
}
