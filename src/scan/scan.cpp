// The directory tree scan: a depth-first walk of a logged drive that writes a DirRecord
// per directory and a FileRecord (and index entry) per file the mask lets through.
#include "scan/scan.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "archive/law_programs.h"
#include "archive/laws.h"
#include "archive/list_runs.h"
#include "archive/listing.h"
#include "archive/reader.h"
#include "archive/runner.h"
#include "base/formats.h"
#include "base/globals.h"
#include "base/report.h"
#include "base/settings.h"
#include "dos/names83.h"
#include "dos/read_ahead.h"
#include "dos/tree_count.h"
#include "scan/drives.h"
#include "scan/file_ids.h"
#include "scan/filters.h"
#include "scan/host_names.h"
#include "scan/mask.h"
#include "scan/members.h"
#include "scan/records.h"

namespace {

constexpr uint8_t SEARCH_ATTRS = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY;
constexpr uint8_t MAX_SIZE_HIGH = 0x0F;  // flags bits 12..15 hold bits 32..35 of a length

struct DirIdHash {
    size_t operator()(const DosDirId& id) const {
        return size_t(id.ino * 0x9E3779B97F4A7C15u ^ id.dev);
    }
};
// The scan's own state; scan_reset puts back a fresh one.
struct ScanState {
    // The host identity of every directory scanned into the file list.
    std::unordered_set<DosDirId, DirIdHash> seen_dirs;
    // Files count their clusters (true) or 1 each (false) in the current drive's scan.
    bool count_clusters = true;
    uint64_t bytes_per_cluster = 1;
    // Entries mode: the count of the tree runs beside the walk until it is complete.
    bool counting = false;
    ScanLeftOut left_out;                        // since the file list was last cleared
    int16_t progress_mode = SCAN_PROGRESS_AUTO;  // forced by tests
    bool file_mounts = false;  // a file was bound onto another name when a drive was scanned
    std::string dir_host;      // the host path of the folder being walked, when filters need it
};
ScanState state;

// Counts what a filter left out; true when it was left out.
bool filtered(FilterVerdict verdict) {
    switch (verdict) {
        case FilterVerdict::keep:
            return false;
        case FilterVerdict::size:
            state.left_out.outside_sizes++;
            break;
        case FilterVerdict::excluded:
            state.left_out.excluded++;
            break;
        case FilterVerdict::hidden:
            state.left_out.hidden++;
            break;
        case FilterVerdict::empty:
            state.left_out.empty++;
            break;
    }
    return true;
}

// True the first time a directory is met; false (and counted as left out) when it was
// scanned already under another name. A directory whose identity cannot be read is
// scanned as before.
// found: the transfer area that found the directory, when a search did.
bool first_visit(const char* path, const DosDta* found = nullptr) {
    DosDirId id;
    if ((found == nullptr || dos_found_dir_id(found, &id) != 0) && dos_dir_id(path, &id) != 0)
        return true;
    if (state.seen_dirs.insert(id).second) return true;
    state.left_out.seen_before++;
    return false;
}

uint32_t clamp32(uint64_t v) {
    return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(v);
}

// While the count runs, the total is what it has counted so far (the count runs ahead of
// the walk), and at least twice the work done: nothing says how much is left, and a count
// that falls behind must not show the walk as nearly done. Once complete, the exact total.
void update_total() {
    DosTreeCount count{};
    const bool done = dos_tree_count_poll(&count);
    const uint64_t counted = 1 + count.dirs + count.files;  // the root too
    const uint64_t floor = 2 * uint64_t(progress_done) + 1;
    progress_total = clamp32(done || counted > floor ? counted : floor);
    if (done) state.counting = false;
}

void progress_add(uint64_t units) {
    progress_done = clamp32(uint64_t(progress_done) + units);
    if (state.counting) update_total();
}

// A name field of 13 bytes as a string, cut at 12 characters when its zero is missing.
void copy_name(char* out, const char* field) {
    size_t length = strnlen(field, 12);
    std::memcpy(out, field, length);
    out[length] = '\0';
}

// Names of the working files and directories in the root of every drive.
struct RootSkips {
    const char* files[FILE_LIST_STORES + 1];
    int file_count;
    const char* dirs[2];
};

RootSkips root_skips() {
    RootSkips s{};
    s.files[s.file_count++] = base_name(capture_path);
    int16_t stores[FILE_LIST_STORES];
    for (int i = 0, n = file_list_stores(stores); i < n; i++) {
        const char* name = vm_file_name(stores[i]);
        if (name != nullptr) s.files[s.file_count++] = base_name(name);
    }
    s.dirs[0] = base_name(work_dir_1);
    s.dirs[1] = base_name(work_dir_2);
    return s;
}

bool name_in(const char* name, const char* const* names, int count) {
    for (int i = 0; i < count; i++) {
        if (names[i][0] != '\0' && std::strcmp(name, names[i]) == 0) return true;
    }
    return false;
}

// What the search told of a file when it found it, kept for records made later.
struct Found {
    DosFileId id{};
    uint32_t links = 0;
    std::string host;  // empty when the search knows no host name
};

void append_file(VmHandle dir, const DosDta* entry, int law, bool inner_dir, const Found& found);

Found found_of(const DosDta* entry) {
    Found f;
    if (dos_found_id(entry, &f.id) != 0) f.id = DosFileId{};
    f.links = dos_found_links(entry);
    if (dos_found_host_name(entry, &f.host) != 0) f.host.clear();
    return f;
}

// A file entry of a folder, with what it answers to; run is its archive's listing when
// that runs beside the walk, ahead its listing by ZEP's reader when read ahead of the walk
// (-1: none).
struct FileEntry {
    DosDta entry{};
    Found found;
    int law = 0;
    bool matched = false;
    int run = -1;
    int ahead = -1;
};

FileEntry file_entry(const DosDta* entry) {
    FileEntry f;
    f.entry = *entry;
    f.found = found_of(entry);
    f.matched = archive_match(entry->name, &f.law) == 1;
    // "backup.tar.gz" (an alias, as every name with two dots) answers to a law as BACKUP.TGZ.
    char short_form[13];
    if (!f.matched && std::strchr(entry->name, '~') != nullptr && !f.found.host.empty() &&
        mask_double_extension(f.found.host.c_str(), short_form))
        f.matched = archive_match(short_form, &f.law) == 1;
    return f;
}

int record_listed_archive(VmHandle dir, FileEntry& file);

// A file entry: recorded (as an archive or an ordinary file) when the mask lets it
// through; it counts towards the progress in any case.
void scan_file(VmHandle dir, FileEntry& file) {
    const DosDta* entry = &file.entry;
    bool as_directory = file.matched && record_listed_archive(dir, file) != 0;
    if (!as_directory &&
        (mask_matches_all || mask_match(entry->name, mask_name_pattern, mask_ext_pattern))) {
        const uint64_t length = uint64_t(entry->size) | (uint64_t(entry->size_high) << 32);
        const std::string_view host_name =
            file.found.host.empty() ? std::string_view(entry->name) : file.found.host;
        if (entry->size_high > MAX_SIZE_HIGH) {
            state.left_out.too_large++;
        } else if (!filtered(scan_filter_file(host_name, state.dir_host, length))) {
            append_file(dir, entry, FILE_NO_ARCHIVE, false, file.found);
        }
    }
    uint64_t size = uint64_t(entry->size) | (uint64_t(entry->size_high) << 32);
    progress_add(
        state.count_clusters ? (size + state.bytes_per_cluster - 1) / state.bytes_per_cluster : 1);
    (void)progress_poll();
}

// The file entries of one folder that wait for the listing of an archive before them, in
// the order the search found them. Whatever is left when the folder's walk ends early
// (Esc) is dropped with its listings.
struct Waiting {
    std::deque<FileEntry> entries;
    Waiting() = default;
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;
    ~Waiting() {
        for (const FileEntry& f : entries) {
            archive_list_free(f.run);
            reader_list_free(f.ahead);
        }
    }
};

// Records waiting entries in order: all of them, or (one_run) up to the first whose
// listing ran beside the walk, which frees a place for another.
void record_waiting(VmHandle dir, Waiting& waiting, bool one_run) {
    while (!waiting.entries.empty() && abort_requested == 0) {
        FileEntry file = std::move(waiting.entries.front());
        waiting.entries.pop_front();
        const bool had_run = file.run >= 0 || file.ahead >= 0;
        scan_file(dir, file);
        archive_list_free(file.run);
        reader_list_free(file.ahead);
        if (one_run && had_run) return;
    }
}

// Waiting entries beyond this are recorded before the walk goes on, so memory stays small
// in a folder of many files behind a slow listing.
constexpr size_t MAX_WAITING = 4096;

// A file entry met by the walk: recorded at once, or, while listings run or are read ahead,
// after the entries before it. A matching archive's listing starts here when several may
// run, or is read ahead when ZEP's reader lists it.
void walk_file(VmHandle dir, const DosDta* entry, Waiting& waiting) {
    FileEntry file = file_entry(entry);
    const bool reads = file.matched && law_reads_in_process(file.law);
    if (list_runs_limit() <= 1 && !reads && waiting.entries.empty()) {
        scan_file(dir, file);
        return;
    }
    if (file.matched && (reads || list_runs_limit() > 1)) {
        if (reads ? reader_lists_begun() >= READER_LISTS_AHEAD
                  : list_runs_active() >= list_runs_limit())
            record_waiting(dir, waiting, true);
        if (abort_requested != 0) return;
        std::string path = dir_path(dir);
        char name[13];
        copy_name(name, entry->name);
        path += name;
        if (path.size() < size_t(DIR_PATH_BUF)) {
            if (reads) {
                file.ahead = reader_list_begin(path.c_str());
            } else {
                file.run = archive_list_begin(file.law, path.c_str());
            }
        }
    }
    if (file.run < 0 && file.ahead < 0 && waiting.entries.empty()) {
        scan_file(dir, file);
        return;
    }
    waiting.entries.push_back(std::move(file));
    if (waiting.entries.size() >= MAX_WAITING) record_waiting(dir, waiting, true);
}

// The progress total of drive d; also chooses how files count.
uint32_t progress_total_for(int drive) {
    int16_t mode = state.progress_mode;
    if (mode == SCAN_PROGRESS_AUTO) {
        mode = dos_drive_is_fs_root(drive) == 1 ? SCAN_PROGRESS_CLUSTERS : SCAN_PROGRESS_ENTRIES;
    }
    if (mode == SCAN_PROGRESS_CLUSTERS &&
        (!disk_stats().valid || disk_stats().bytes_per_cluster == 0)) {
        mode = SCAN_PROGRESS_ENTRIES;
    }
    uint64_t total = 0;
    if (mode == SCAN_PROGRESS_CLUSTERS) {
        state.count_clusters = true;
        state.bytes_per_cluster = disk_stats().bytes_per_cluster;
        const DosDiskFree& info = disk_stats().info;
        // The clusters files really use: the reserved blocks that the available figure
        // leaves out would keep the bar from ever reaching its end.
        total = info.used_clusters;
    } else {
        state.count_clusters = false;
        state.bytes_per_cluster = 1;
        // The working files the walk skips are left out of the count too.
        RootSkips skips = root_skips();
        const char* names[sizeof skips.files / sizeof skips.files[0] + 2];
        int n = 0;
        for (int i = 0; i < skips.file_count; i++) names[n++] = skips.files[i];
        for (const char* dir : skips.dirs) names[n++] = dir;
        total = 1;  // the root; the count beside the walk raises it
        // The count only moves the bar: without a terminal nobody sees it, and the walk
        // itself gives the exact total when it ends.
        state.counting = console_shown() && dos_tree_count_start(drive, names, n) == 0;
    }
    // A total of 0 would switch the progress poll (and so Esc) off.
    if (total == 0) total = 1;
    return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(total);
}

// A FileRecord and its index entry: the found entry's 22 bytes, the directory and flags.
void append_file(VmHandle dir, const DosDta* entry, int law, bool inner_dir, const Found& found) {
    VmHandle handle = 0;
    auto* record = static_cast<FileRecord*>(vm_alloc(file_store, &handle, sizeof(FileRecord)));
    if (record == nullptr) return;
    VmHandle index_handle = 0;
    auto* index = static_cast<VmHandle*>(vm_alloc(file_index, &index_handle, sizeof(VmHandle)));
    if (index != nullptr) {
        *index = handle;
        vm_mark_dirty(file_index, index_handle);
    }

    // Attribute, time, date, size and name: the found entry's 22 bytes as they are.
    static_assert(offsetof(FileRecord, directory) == 22, "22 bytes of the found entry");
    std::memcpy(record, &entry->attribute, 22);
    record->directory = dir;
    record->flags = uint16_t((law << FILE_ARC_SHIFT) & FILE_ARC_MASK) |
                    uint16_t((active_drive << FILE_DRIVE_SHIFT) & FILE_DRIVE_MASK) |
                    uint16_t((entry->size_high & MAX_SIZE_HIGH) << FILE_SIZE_HIGH_SHIFT) |
                    (inner_dir ? FILE_ARC_SUBDIR : 0);
    vm_mark_dirty(file_store, handle);
    // The host name as the directory holds it: the 8.3 name does not give it back.
    VmHandle host_name = 0;
    if (law == FILE_NO_ARCHIVE && !found.host.empty()) {
        host_name = host_name_add(found.host, entry->name);
    }
    // Which host file the search found (none for an archive member).
    file_id_record(handle, found.id, found.links, host_name);

    file_count++;
    if (file_count % 8 == 0) status_refresh_files();
}

bool mask_lets_through(const char* name) {
    return mask_matches_all || mask_match(name, mask_name_pattern, mask_ext_pattern);
}

// The members of one archive as its listing gave them: real names in blocks that never
// move, and the directories inside the archive by their paths (id 0 is the archive
// itself). Nothing here grows by copying, so a huge listing costs its size and no more.
struct Listing {
    static constexpr size_t BLOCK = 1 << 20;  // bytes of a name block (names are shorter)
    struct Member {
        uint32_t dir;
        uint32_t offset;  // of the real name: block * BLOCK + place in the block
        uint16_t length;
        uint16_t base;  // offset of the last component within the name
        uint16_t date, time;
        uint64_t size;
    };
    std::vector<std::unique_ptr<char[]>> blocks;
    size_t used = BLOCK;  // of the last block
    std::deque<Member> members;
    std::vector<std::string> dir_paths{""};  // host form "a/b"
    std::unordered_map<std::string, uint32_t> dir_ids{{"", 0}};
    // Every folder the listing names or that holds a listed name ("d" for "d/x", whether
    // or not "d/x" is recorded), in host form; and the last folder noted.
    std::unordered_set<std::string> folders;
    std::string last_folder;

    // Keeps a name; false when the offsets would overflow.
    bool keep(std::string_view name, uint32_t* offset) {
        if (used + name.size() > BLOCK) {
            if ((blocks.size() + 1) * BLOCK > 0xFFFFFFFFu) return false;
            blocks.emplace_back(new char[BLOCK]);
            used = 0;
        }
        std::memcpy(blocks.back().get() + used, name.data(), name.size());
        *offset = uint32_t((blocks.size() - 1) * BLOCK + used);
        used += name.size();
        return true;
    }
    std::string_view name(const Member& m) const {
        return std::string_view(blocks[m.offset / BLOCK].get() + m.offset % BLOCK, m.length);
    }
};

// Directory part and last component of a member name, "." and empty components dropped.
// False for a name that climbs out of its archive (a ".." component): an extraction
// program that keeps paths could write it outside ZEP's working directory.
bool split_member(std::string_view name, std::string* dir, std::string_view* base) {
    dir->clear();
    *base = std::string_view();
    size_t i = 0;
    while (i <= name.size()) {
        size_t j = name.find('/', i);
        if (j == std::string_view::npos) j = name.size();
        std::string_view c = name.substr(i, j - i);
        if (c == "..") return false;
        if (!c.empty() && c != ".") {
            if (!base->empty()) {
                if (!dir->empty()) *dir += '/';
                dir->append(base->data(), base->size());
            }
            *base = c;
        }
        i = j + 1;
    }
    return true;
}

// A member name's path in host form ("d/x"): split_member's folder and name joined.
std::string member_path(const std::string& dir, std::string_view base) {
    std::string path = dir;
    if (!path.empty() && !base.empty()) path += '/';
    path.append(base.data(), base.size());
    return path;
}

// Notes the folders on the way to a listed name, and the name itself when the listing
// gives it as a folder: a program handed a member of such a name takes what is under it
// too. The folder path is cut at a ".." (the programs refuse such names or climb out).
void note_folders(Listing* listing, std::string_view name, bool is_folder) {
    std::string folder;
    size_t i = 0;
    while (i <= name.size()) {
        size_t j = name.find('/', i);
        if (j == std::string_view::npos) j = name.size();
        const std::string_view c = name.substr(i, j - i);
        i = j + 1;
        if (c.empty() || c == ".") continue;
        if (c == "..") break;
        if (j == name.size() && !is_folder) break;  // the last name is the file's own
        if (!folder.empty()) folder += '/';
        folder.append(c.data(), c.size());
    }
    // Members come folder by folder, mostly: a folder seen last time is noted already.
    if (folder.empty() || folder == listing->last_folder) return;
    listing->last_folder = folder;
    // A folder noted before has its own folders noted too.
    while (listing->folders.insert(folder).second) {
        const size_t slash = folder.rfind('/');
        if (slash == std::string::npos) break;
        folder.resize(slash);
    }
}

void collect_member(const ListedMember& m, void* context) {
    auto* listing = static_cast<Listing*>(context);
    // Never silently missing: a member not recorded is counted as left out.
    if (m.unreadable) {
        state.left_out.bad_listings++;
        return;
    }
    if (m.link) {
        state.left_out.links++;  // never read, as a link on disk is never followed
        return;
    }
    note_folders(listing, m.name, m.directory);
    if (m.directory) return;
    if (m.name.size() > MEMBER_NAME_MAX) {
        state.left_out.bad_listings++;
        return;
    }
    if ((m.size >> 32) > MAX_SIZE_HIGH) {  // too long for a FileRecord
        state.left_out.too_large++;
        return;
    }
    std::string dir;
    std::string_view base;
    if (!split_member(m.name, &dir, &base)) {
        state.left_out.unsafe_names++;  // never silently missing: counted as left out
        return;
    }
    uint32_t offset = 0;
    if (base.empty() || !listing->keep(m.name, &offset)) return;
    if (filtered(scan_filter_member(m.size))) return;
    auto found = listing->dir_ids.find(dir);
    uint32_t id = 0;
    if (found == listing->dir_ids.end()) {
        id = uint32_t(listing->dir_paths.size());
        listing->dir_ids.emplace(dir, id);
        listing->dir_paths.push_back(dir);
    } else {
        id = found->second;
    }
    Listing::Member member{};
    member.dir = id;
    member.offset = offset;
    member.length = uint16_t(m.name.size());
    member.base = uint16_t(base.data() - m.name.data());
    member.size = m.size;
    member.date = m.date;
    member.time = m.time;
    listing->members.push_back(member);
}

// The name a directory inside an archive shows: its components' 8.3 names joined with
// backslashes, or only the last one when that would not fit 12 characters.
void inner_dir_name(const std::string& path, char out[13]) {
    std::string shown;
    char last[DOS_NAME_SIZE] = "";
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        dos_plain_name(std::string_view(path).substr(i, j - i), last);
        if (!shown.empty()) shown += '\\';
        shown += last;
        i = j + 1;
    }
    if (shown.size() > 12) shown = last;
    std::snprintf(out, 13, "%s", shown.c_str());
}

}  // namespace

void scan_seen_clear() {
    state.seen_dirs.clear();
    state.file_mounts = false;
}

bool scan_saw_file_mounts() {
    return state.file_mounts;
}

namespace {

// The walk's poll for the waits on the layer's workers: Esc stops them.
bool walk_stopped() {
    (void)progress_poll();
    return abort_requested != 0;
}

}  // namespace

void scan_drive(int drive) {
    state.file_mounts = state.file_mounts || dos_file_mounts_exist();
    progress_open();
    progress_total = progress_total_for(drive);
    progress_done = 0;
    char root_path[4] = {char('A' + drive), ':', '\\', '\0'};
    if (!first_visit(root_path)) return;  // the whole drive was scanned as another

    char root_name[3] = {char('A' + drive), ':', '\0'};
    VmHandle root = record_dir(0, root_name);

    DosDta* caller_dta = dos_get_dta();
    const DosSearchSkips before = dos_search_skips();
    // A worker stuck in the host (a network folder gone) gives way to Esc; what the walk
    // then goes without is counted.
    const DosAbandoned given_up = dos_abandoned();
    dos_set_wait_poll(walk_stopped);
    dos_read_ahead_begin(drive);
    scan_tree(root, "");
    dos_read_ahead_end();
    const DosSearchSkips after = dos_search_skips();
    state.left_out.links += uint32_t(after.links - before.links);
    state.left_out.unreadable += uint32_t(after.unreadable - before.unreadable);
    state.left_out.other_fs += uint32_t(after.other_fs - before.other_fs);
    dos_set_dta(caller_dta);
    // A whole walk has met every unit: that is the exact total, whether or not the count
    // beside it is done (it is stopped, never waited for).
    if (!state.count_clusters && !abort_requested) progress_total = clamp32(progress_done);
    state.counting = false;
    dos_tree_count_stop();
    dos_read_ahead_end();
    dos_set_wait_poll(nullptr);
    const DosAbandoned now = dos_abandoned();
    state.left_out.given_up += uint32_t(now.listings - given_up.listings);
}

void scan_left_out_reset() {
    state.left_out = ScanLeftOut{};
}

const ScanLeftOut& scan_left_out() {
    return state.left_out;
}

void scan_set_progress_mode(int16_t mode) {
    state.progress_mode = mode;
}

const char* scan_left_out_text(uint32_t unreadable_files, uint32_t unsafe_names, uint32_t not_whole,
                               uint32_t also_folder) {
    static char text[512];
    const struct {
        uint32_t count;
        const char* reason;
    } parts[] = {
        {state.left_out.too_deep, "too deep"},
        {state.left_out.unreadable + unreadable_files, "unreadable"},
        {state.left_out.too_large, "too large"},
        {state.left_out.links, "links or special"},
        {state.left_out.other_fs, "other filesystem"},
        {state.left_out.seen_before, "scanned already"},
        {unsafe_names + state.left_out.unsafe_names, "unsafe names"},
        {state.left_out.stalled, "archives stalled"},
        {state.left_out.given_up, "given up (stuck)"},
        {state.left_out.bad_listings, "unreadable in listings"},
        {state.left_out.damaged_archives, "archives damaged"},
        {state.left_out.encrypted_archives, "archives encrypted"},
        {state.left_out.outside_sizes, "outside the size range"},
        {state.left_out.excluded, "excluded"},
        {state.left_out.hidden, "hidden"},
        {state.left_out.empty, "empty"},
        {not_whole, "not extracted whole"},
        {also_folder, "also a folder"},
    };
    int n = 0;
    text[0] = '\0';
    for (const auto& p : parts) {
        if (p.count == 0) continue;
        n += std::snprintf(text + n, sizeof text - size_t(n), "%s%s %s",
                           n == 0 ? "Left out: " : ", ", format_long_commas(p.count), p.reason);
    }
    if (n > 0) std::snprintf(text + n, sizeof text - size_t(n), ".");
    return text;
}

void scan_tree(VmHandle dir, const char* parent_path) {
    const auto* record = static_cast<const DirRecord*>(vm_fetch(dir_store, dir));
    if (record == nullptr) return;
    char name[13];
    copy_name(name, record->name);

    // On the heap: the walk goes as deep as the host lets it.
    std::string path = std::string(parent_path) + name;
    if (path.size() >= size_t(PATH_BUF)) {  // recorded, not entered
        state.left_out.too_deep++;
        return;
    }

    bool in_root = parent_path[0] == '\0';
    // log_disk has made the root current, and the parent's walk its own folder, so the
    // name alone leads in (no walk from the root). A directory that cannot be made current
    // is not searched: "*.*" would otherwise search the parent again. One whose path the
    // host refuses as too long is too deep.
    if (!in_root && dos_chdir(name) != 0) {
        if (critical_error_flag) {
            abort_requested = 1;
        } else if (dos_error_number() == ENAMETOOLONG) {
            state.left_out.too_deep++;
        } else {
            state.left_out.unreadable++;
        }
        return;
    }
    path += '\\';

    RootSkips skips{};
    if (in_root) skips = root_skips();
    // Patterns on host paths and hidden names need the folder's host path.
    std::string here;
    if (scan_filters_need_paths() && !dir_host_path(dir, &here)) here.clear();
    state.dir_host = here;

    Waiting waiting;  // entries behind a listing that runs beside the walk
    DosDta dta{};
    dos_set_dta(&dta);
    int found = dos_find_first("*.*", SEARCH_ATTRS);
    for (;;) {
        if (critical_error_flag) {
            abort_requested = 1;
            return;
        }
        if (found != 0) break;
        if (dta.attribute & DOS_ATTR_DIRECTORY) {
            std::string host;
            const bool named = dta.name[0] != '.' && dos_found_host_name(&dta, &host) == 0;
            if (dta.name[0] != '.' && !(in_root && name_in(dta.name, skips.dirs, 2)) &&
                !(scan_filters_need_paths() &&
                  filtered(scan_filter_folder(
                      named ? std::string_view(host) : std::string_view(dta.name), here))) &&
                first_visit(dta.name, &dta)) {
                record_waiting(dir, waiting, false);  // the entries before it come first
                if (abort_requested) return;
                VmHandle sub = record_dir(dir, dta.name);
                if (named) dir_host_name_record(sub, host);
                if (abort_requested) return;
                scan_tree(sub, path.c_str());
                state.dir_host = here;
            }
        } else if (!(in_root && name_in(dta.name, skips.files, skips.file_count))) {
            walk_file(dir, &dta, waiting);
        }
        if (abort_requested) return;  // the current directory stays where it is
        dos_set_dta(&dta);            // a nested search or archive lister used its own
        found = dos_find_next();
    }
    record_waiting(dir, waiting, false);
    if (abort_requested) return;

    // Back to the parent: one level up from here, which needs no walk from the root.
    if (in_root) return;
    (void)dos_chdir("..");
}

VmHandle record_dir(VmHandle parent, const char* name) {
    VmHandle handle = 0;
    auto* record = static_cast<DirRecord*>(vm_alloc(dir_store, &handle, sizeof(DirRecord)));
    if (record == nullptr) return 0;
    record->parent = parent;
    copy_name(record->name, name);
    vm_mark_dirty(dir_store, handle);

    progress_add(1);
    (void)progress_poll();
    progress_message("%s", name);

    dir_count++;
    status_refresh_dirs();
    return handle;
}

void record_file(VmHandle dir, const DosDta* entry) {
    append_file(dir, entry, FILE_NO_ARCHIVE, false, found_of(entry));
}

int archive_match(const char* name, int* index) {
    for (int i = 0; i < ARCHIVE_LAW_COUNT; i++) {
        const ArchiveLaw& law = settings().archive_laws[i];
        if (!law.enabled) continue;
        // The masks come from ZEP.SAV: never read past their fields.
        char name_mask[sizeof law.name_mask];
        char ext_mask[sizeof law.ext_mask];
        size_t n = strnlen(law.name_mask, sizeof name_mask - 1);
        std::memcpy(name_mask, law.name_mask, n);
        name_mask[n] = '\0';
        size_t e = strnlen(law.ext_mask, sizeof ext_mask - 1);
        std::memcpy(ext_mask, law.ext_mask, e);
        ext_mask[e] = '\0';
        if (mask_match(name, name_mask, ext_mask) == 1) {
            *index = i;
            return 1;
        }
    }
    return 0;
}

int record_archive(VmHandle dir, const DosDta* entry, int law_index) {
    FileEntry file = file_entry(entry);
    file.law = law_index;
    return record_listed_archive(dir, file);
}

namespace {

int record_read_archive(VmHandle dir, FileEntry& file, const char* path);
int record_members(VmHandle dir, FileEntry& file, Listing& listing);

// The archive's members as its listing gives them, when it has any; 0 to record it as an
// ordinary file. The listing ran beside the walk (file.run, freed here) or runs now.
int record_listed_archive(VmHandle dir, FileEntry& file) {
    const DosDta* entry = &file.entry;
    const int law_index = file.law;
    std::string path = dir_path(dir);
    char name[13];
    copy_name(name, entry->name);
    path += name;
    if (path.size() >= size_t(DIR_PATH_BUF)) {
        archive_list_free(file.run);
        file.run = -1;
        reader_list_free(file.ahead);
        file.ahead = -1;
        return 0;
    }
    if (law_reads_in_process(law_index)) return record_read_archive(dir, file, path.c_str());
    DosHandle output = settings().capture_handle;
    int16_t ran = 0;
    if (file.run >= 0) {
        ran = archive_list_end(file.run, &output);
    } else {
        ran = archive_list(RUN_CAPTURED, law_index, path.c_str());
    }

    // A lister ended for showing no progress: the archive stays a file, and is counted.
    if (ran == LIST_RUN_STALLED || (file.run < 0 && ran != 0 && run_stalled())) {
        state.left_out.stalled++;
    }
    Listing listing;
    ListingShape shape = ran == 0 ? listing_read(output, collect_member, &listing) : LISTING_NONE;
    if (file.run >= 0) {
        archive_list_free(file.run);
        file.run = -1;
    } else if (ran == 0) {
        (void)dos_seek(settings().capture_handle, 0, DOS_SEEK_SET);
    }
    if (shape == LISTING_NONE) return 0;
    return record_members(dir, file, listing);
}

// The archive's members as ZEP's reader lists them (read ahead of the walk, or now); an
// archive it cannot read whole is recorded as a plain file, and counted.
int record_read_archive(VmHandle dir, FileEntry& file, const char* path) {
    Listing listing;
    const int16_t read = file.ahead >= 0 ? reader_list_end(file.ahead, collect_member, &listing)
                                         : reader_list(path, collect_member, &listing);
    file.ahead = -1;
    if (read == READER_ENCRYPTED) state.left_out.encrypted_archives++;
    if (read == READER_DAMAGED) state.left_out.damaged_archives++;
    if (read != READER_OK) return 0;
    return record_members(dir, file, listing);
}

// Records the listed members under the archive's DirRecord, made for the first of them that
// the mask lets through. 1 when there was one.
int record_members(VmHandle dir, FileEntry& file, Listing& listing) {
    if (listing.members.empty()) return 0;
    const DosDta* entry = &file.entry;
    const int law_index = file.law;
    char name[13];
    copy_name(name, entry->name);
    const std::string& host = file.found.host;

    // The members directory by directory; in each, host names in byte order give the
    // 8.3 names, as for a host directory.
    std::vector<uint32_t> order(listing.members.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = uint32_t(k);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const Listing::Member& x = listing.members[a];
        const Listing::Member& y = listing.members[b];
        if (x.dir != y.dir) return x.dir < y.dir;
        std::string_view xs = listing.name(x).substr(x.base), ys = listing.name(y).substr(y.base);
        return xs != ys ? xs < ys : a < b;
    });

    VmHandle archive = 0;
    std::vector<std::string_view> hosts;
    std::vector<std::array<char, DOS_NAME_SIZE>> aliases;
    std::vector<uint32_t> kept;  // members of the group that the mask lets through
    for (size_t start = 0; start < order.size();) {
        uint32_t id = listing.members[order[start]].dir;
        size_t end = start;
        while (end < order.size() && listing.members[order[end]].dir == id) ++end;
        hosts.clear();
        for (size_t k = start; k < end; ++k) {
            const Listing::Member& m = listing.members[order[k]];
            hosts.push_back(listing.name(m).substr(m.base));
        }
        aliases.assign(hosts.size(), {});
        dos_assign_names(hosts.data(), hosts.size(),
                         reinterpret_cast<char(*)[DOS_NAME_SIZE]>(aliases.data()));

        VmHandle holder = 0;
        kept.clear();
        for (size_t k = start; k < end; ++k) {
            const char* alias = aliases[k - start].data();
            if (!mask_lets_through(alias)) continue;
            if (archive == 0) {
                archive = record_dir(dir, name);
                if (!host.empty()) dir_host_name_record(archive, host);
            }
            if (holder == 0) {
                char shown[13];
                if (id != 0) inner_dir_name(listing.dir_paths[id], shown);
                holder = id == 0 ? archive : record_dir(archive, shown);
            }
            const Listing::Member& m = listing.members[order[k]];
            DosDta found{};
            found.attribute = DOS_ATTR_ARCHIVE;
            found.time = m.time;
            found.date = m.date;
            found.size = uint32_t(m.size);
            found.size_high = uint8_t(m.size >> 32);
            std::memcpy(found.name, alias, DOS_NAME_SIZE);
            append_file(holder, &found, law_index, id != 0, found_of(&found));
            kept.push_back(uint32_t(k));
        }
        if (holder != 0) {
            (void)member_names_add(
                holder, kept.size(),
                [&](size_t j, const char** alias, std::string_view* real, bool* folder) {
                    *alias = aliases[kept[j] - start].data();
                    *real = listing.name(listing.members[order[kept[j]]]);
                    std::string inner;
                    std::string_view base;
                    *folder = !listing.folders.empty() && split_member(*real, &inner, &base) &&
                              listing.folders.count(member_path(inner, base)) != 0;
                });
        }
        start = end;
    }
    dos_assign_names(nullptr, 0, nullptr);  // gives back the table of a huge directory
    return archive != 0 ? 1 : 0;
}

}  // namespace

const char* base_name(const char* path) {
    const char* slash = std::strrchr(path, '\\');
    if (slash == nullptr) slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

void scan_reset() {
    scan_left_out_reset();  // also part of clearing the file list
    state = ScanState{};
    dos_tree_count_stop();
    dos_read_ahead_end();
}
