// Host names of the recorded files and directories, in host_name_store and dir_name_store.
#include "scan/host_names.h"

#include <cstring>
#include <vector>

#include "dos/dos.h"
#include "scan/file_ids.h"

namespace {

// The module's state; host_names_reset assigns a fresh one.
struct HostNamesState {
    int16_t names = -1;      // the files' host names
    int16_t dir_names = -1;  // the name handles of the directories
};
HostNamesState state;

constexpr uint16_t UNIT = 16;
constexpr size_t NAME_MAX_BYTES = 1024;  // longer host names are not kept
// A chain deeper than this cannot come from a scan (every level adds at least two
// characters to a path shorter than PATH_BUF); it guards against a damaged chain looping.
constexpr int MAX_DEPTH = PATH_BUF / 2 + 2;

// Handles are -1 until the stores are made, and the sign test keeps a negative number from
// reaching vm_store_exists.
bool usable(int16_t store) {
    return store >= 0 && vm_store_exists(store);
}

// A 20-byte name plus its two length bytes is 22, rounded up to 32. The longest name kept gives
// 1026, rounded to 1040, well inside 16 bits.
uint16_t round_up(size_t n) {
    return uint16_t((n + UNIT - 1) / UNIT * UNIT);
}

// Appends the host name of handle name to *out; the 8.3 name stands for HOST_NAME_AS_DOS.
bool append_name(VmHandle name, const char* dos_name, std::string* out) {
    // Both special handles are settled before the fetch: 0 and 1 lie inside the filler unit, so
    // neither is the start of a record.
    if (name == 0) return false;
    if (name == HOST_NAME_AS_DOS) {
        out->append(dos_name, strnlen(dos_name, 12));
        return true;
    }
    const auto* p = static_cast<const uint8_t*>(vm_fetch(state.names, name));
    if (p == nullptr) return false;
    // Low byte first, as host_name_add writes it: 0x2C, 0x01 is 300.
    const size_t length = size_t(p[0]) | (size_t(p[1]) << 8);
    out->append(reinterpret_cast<const char*>(p + 2), length);
    return true;
}

void append_separator(std::string* out) {
    // A drive root that already ends in '/' gets no second one.
    if (out->empty() || out->back() != '/') out->push_back('/');
}

VmHandle dir_entry_handle(VmHandle dir) {
    return VmHandle(dir_record_ordinal(dir)) * sizeof(VmHandle);
}

VmHandle dir_name_handle(VmHandle dir) {
    if (!usable(state.dir_names)) return 0;
    const VmHandle at = dir_entry_handle(dir);
    // The store reaches only as far as the last directory given a name, so a later ordinal has no
    // slot and counts as unknown.
    if (at >= vm_alloc_pointer(state.dir_names)) return 0;
    const auto* p = static_cast<const VmHandle*>(vm_fetch(state.dir_names, at));
    return p != nullptr ? *p : 0;
}

}  // namespace

VmHandle host_name_add(std::string_view host, const char* dos_name) {
    if (!usable(state.names) || host.empty() || host.size() > NAME_MAX_BYTES) return 0;
    // The comparison is byte for byte: "readme.txt" beside "README.TXT" still gets its own record.
    if (host == std::string_view(dos_name, strnlen(dos_name, 12))) return HOST_NAME_AS_DOS;
    // An empty store first gives up its unit 0, so the first real name gets handle 16 and cannot
    // be confused with 0 or HOST_NAME_AS_DOS. This happens again after each host_names_clear.
    if (vm_alloc_pointer(state.names) == 0) {
        VmHandle filler = 0;
        if (vm_alloc(state.names, &filler, UNIT) == nullptr) return 0;
        vm_mark_dirty(state.names, filler);
    }
    VmHandle h = 0;
    auto* p = static_cast<uint8_t*>(vm_alloc(state.names, &h, round_up(host.size() + 2)));
    if (p == nullptr) return 0;
    p[0] = uint8_t(host.size() & 0xFF);
    p[1] = uint8_t(host.size() >> 8);
    std::memcpy(p + 2, host.data(), host.size());
    vm_mark_dirty(state.names, h);
    return h;
}

void dir_host_name_record(VmHandle dir, std::string_view host) {
    if (!usable(state.dir_names)) return;
    // A copy, so that record.name does not depend on the page staying in memory while
    // host_name_add allocates. If the fetch fails the 8.3 name is empty, and the host name is then
    // written out in full.
    const DirRecord record = [&] {
        DirRecord r{};
        const auto* p = static_cast<const DirRecord*>(vm_fetch(dir_store, dir));
        if (p != nullptr) r = *p;
        return r;
    }();
    const VmHandle name = host_name_add(host, record.name);
    if (name == 0) return;
    const VmHandle at = dir_entry_handle(dir);
    // Directories appear in handle order; those between without a name get 0.
    while (vm_alloc_pointer(state.dir_names) <= at) {
        // With two slots present (pointer 8) and ordinal 4 (offset 16), three zero-filled slots
        // are added, at 8, 12 and 16; the last is the one filled below.
        VmHandle h = 0;
        if (vm_alloc(state.dir_names, &h, sizeof(VmHandle)) == nullptr) return;
        vm_mark_dirty(state.dir_names, h);
    }
    auto* p = static_cast<VmHandle*>(vm_fetch(state.dir_names, at));
    if (p == nullptr) return;
    *p = name;
    vm_mark_dirty(state.dir_names, at);
}

// Climbs the parent links to the drive's record, noting a name handle and 8.3 name per level, then
// writes the path from the root down. One unknown level fails the whole path.
bool dir_host_path(VmHandle dir, std::string* host) {
    host->clear();
    if (!usable(state.names) || !usable(state.dir_names)) return false;
    struct Level {
        VmHandle name;
        char dos[13];
    };
    std::vector<Level> chain;
    int drive = -1;
    for (VmHandle h = dir;;) {
        if (h == 0 || chain.size() >= size_t(MAX_DEPTH)) return false;
        DirRecord d{};
        // A failed fetch leaves the record zeroed, which looks like a root with an empty name and
        // is turned down by the drive letter test.
        if (const auto* p = static_cast<const DirRecord*>(vm_fetch(dir_store, h))) d = *p;
        if (d.parent == 0) {  // a drive's root: "C:"
            const char letter = d.name[0];
            if (d.name[1] != ':' || letter < 'A' || letter > 'Z') return false;
            drive = letter - 'A';
            break;
        }
        Level level{dir_name_handle(h), {}};
        if (level.name == 0) return false;
        // The array is zeroed and one byte longer than the copy, so a full 12-character name still
        // ends in a zero.
        std::memcpy(level.dos, d.name, 12);
        chain.push_back(level);
        h = d.parent;
    }
    const char* root = drive >= 0 ? dos_drive_host_root(drive) : nullptr;
    if (root == nullptr) return false;
    *host = root;
    // The chain starts with the deepest directory, hence the backward walk: root "/data" with
    // levels "b", "a" gives "/data/a/b".
    for (size_t i = chain.size(); i-- > 0;) {
        append_separator(host);
        if (!append_name(chain[i].name, chain[i].dos, host)) return false;
    }
    return true;
}

// A caller climbs by passing *parent back in until it comes back 0 with a true result. *parent is
// set before the name is looked up, so it can be nonzero when the result is false.
bool dir_host_step(VmHandle dir, VmHandle* parent, std::string* text) {
    text->clear();
    *parent = 0;
    if (dir == 0 || !usable(state.names) || !usable(state.dir_names)) return false;
    DirRecord d{};
    if (const auto* p = static_cast<const DirRecord*>(vm_fetch(dir_store, dir))) d = *p;
    if (d.parent == 0) {  // a drive's root: "C:"
        const char letter = d.name[0];
        if (d.name[1] != ':' || letter < 'A' || letter > 'Z') return false;
        const char* root = dos_drive_host_root(letter - 'A');
        if (root == nullptr) return false;
        *text = root;
        return true;
    }
    *parent = d.parent;
    char dos[13] = {};
    std::memcpy(dos, d.name, 12);
    return append_name(dir_name_handle(dir), dos, text);
}

// The handle comes from the identity entry of record and the 8.3 name from r, so both must
// describe the same file.
bool record_host_name(VmHandle record, const FileRecord& r, std::string* name) {
    name->clear();
    if (file_arc_index(&r) != FILE_NO_ARCHIVE || !usable(state.names)) return false;
    return append_name(file_id_name(record), r.name, name);
}

bool host_name_read(VmHandle name, const char* dos_name, std::string* out) {
    out->clear();
    return usable(state.names) && append_name(name, dos_name, out);
}

bool record_host_path(VmHandle record, std::string* host) {
    host->clear();
    // A copy, because the directory walk below makes further fetches.
    const FileRecord r = file_record_copy(record);
    if (file_arc_index(&r) != FILE_NO_ARCHIVE) return false;
    const VmHandle name = file_id_name(record);
    if (name == 0 || !dir_host_path(r.directory, host)) return false;
    append_separator(host);
    if (append_name(name, r.name, host)) return true;
    // Without this the directory's path would be left in *host and could be taken for the file's.
    host->clear();
    return false;
}

// The stores stay open and keep their handles. Name handles held in identity entries mean nothing
// afterwards, so file_list_clear empties file_id_store in the same go.
void host_names_clear() {
    if (usable(state.names)) vm_reset(state.names);
    if (usable(state.dir_names)) vm_reset(state.dir_names);
}

int16_t host_name_store() {
    return state.names;
}

int16_t dir_name_store() {
    return state.dir_names;
}

void host_names_set_stores(int16_t names, int16_t dir_names) {
    state = HostNamesState{names, dir_names};
}

// Only forgets the handles; no store is closed here.
void host_names_reset() {
    state = HostNamesState{};
}
