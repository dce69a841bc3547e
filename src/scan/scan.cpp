// The directory tree scan: a depth-first walk of a logged drive that writes a DirRecord
// per directory and a FileRecord (and index entry) per file the mask lets through.
#include "scan/scan.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "archive/laws.h"
#include "base/formats.h"
#include "base/globals.h"
#include "base/report.h"
#include "dos/tree_count.h"
#include "scan/drives.h"
#include "scan/mask.h"
#include "scan/records.h"

int16_t scan_progress_mode = SCAN_PROGRESS_AUTO;
ScanLeftOut scan_left_out;

namespace {

constexpr uint8_t SEARCH_ATTRS = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY;
// A level's path: a parent path of up to 68 characters (67 and its backslash), a name of
// up to 12, a backslash and the zero.
constexpr int LEVEL_PATH_BUF = PATH_BUF + 16;
constexpr uint8_t MAX_SIZE_HIGH = 0x0F;  // flags bits 12..15 hold bits 32..35 of a length

struct DirIdHash {
    size_t operator()(const DosDirId& id) const {
        return size_t(id.ino * 0x9E3779B97F4A7C15u ^ id.dev);
    }
};
// The host identity of every directory scanned into the file list.
std::unordered_set<DosDirId, DirIdHash> seen_dirs;

// True the first time a directory is met; false (and counted as left out) when it was
// scanned already under another name. A directory whose identity cannot be read is
// scanned as before.
bool first_visit(const char* path) {
    DosDirId id;
    if (dos_dir_id(path, &id) != 0) return true;
    if (seen_dirs.insert(id).second) return true;
    scan_left_out.seen_before++;
    return false;
}

// Files count their clusters (true) or 1 each (false) in the current drive's scan.
bool count_clusters = true;
uint64_t bytes_per_cluster = 1;
// Entries mode: the count of the tree runs beside the walk until it is complete.
bool counting = false;

uint32_t clamp32(uint64_t v) {
    return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(v);
}

// While the count runs, the total is what it has counted so far (the count runs ahead of
// the walk), never less than the work done; once complete, the exact total.
void update_total() {
    DosTreeCount count{};
    const bool done = dos_tree_count_poll(&count);
    const uint64_t counted = 1 + count.dirs + count.files;  // the root too
    const uint64_t floor = uint64_t(progress_done) + 1;
    progress_total = clamp32(done || counted > floor ? counted : floor);
    if (done) counting = false;
}

void progress_add(uint64_t units) {
    progress_done = clamp32(uint64_t(progress_done) + units);
    if (counting) update_total();
}

// A name field of 13 bytes as a string, cut at 12 characters when its zero is missing.
void copy_name(char* out, const char* field) {
    size_t length = strnlen(field, 12);
    std::memcpy(out, field, length);
    out[length] = '\0';
}

// Names of the working files and directories in the root of every drive.
struct RootSkips {
    const char* files[5];
    int file_count;
    const char* dirs[2];
};

RootSkips root_skips() {
    RootSkips s{};
    s.files[s.file_count++] = base_name(capture_path);
    for (int16_t store : {file_store, dir_store, file_index, duplist_store}) {
        if (store < 0 || !vm_store_exists(store)) continue;
        const char* name = vm_file_name(store);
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

// A file entry: recorded (as an archive or an ordinary file) when the mask lets it
// through; it counts towards the progress in any case.
void scan_file(VmHandle dir, const DosDta* entry) {
    int law = 0;
    bool as_directory = archive_match(entry->name, &law) == 1 && record_archive(dir, entry, law);
    if (!as_directory &&
        (mask_matches_all || mask_match(entry->name, mask_name_pattern, mask_ext_pattern))) {
        if (entry->size_high <= MAX_SIZE_HIGH) {
            record_file(dir, entry);
        } else {
            scan_left_out.too_large++;
        }
    }
    uint64_t size = uint64_t(entry->size) | (uint64_t(entry->size_high) << 32);
    progress_add(count_clusters ? (size + bytes_per_cluster - 1) / bytes_per_cluster : 1);
    (void)progress_poll();
}

// The progress total of drive d; also chooses how files count.
uint32_t progress_total_for(int drive) {
    int16_t mode = scan_progress_mode;
    if (mode == SCAN_PROGRESS_AUTO) {
        mode = dos_drive_is_fs_root(drive) == 1 ? SCAN_PROGRESS_CLUSTERS : SCAN_PROGRESS_ENTRIES;
    }
    if (mode == SCAN_PROGRESS_CLUSTERS &&
        (!disk_stats.valid || disk_stats.bytes_per_cluster == 0)) {
        mode = SCAN_PROGRESS_ENTRIES;
    }
    uint64_t total = 0;
    if (mode == SCAN_PROGRESS_CLUSTERS) {
        count_clusters = true;
        bytes_per_cluster = disk_stats.bytes_per_cluster;
        const DosDiskFree& info = disk_stats.info;
        // The clusters files really use: the reserved blocks that the available figure
        // leaves out would keep the bar from ever reaching its end.
        total = info.used_clusters;
    } else {
        count_clusters = false;
        bytes_per_cluster = 1;
        // The working files the walk skips are left out of the count too.
        RootSkips skips = root_skips();
        const char* names[7];
        int n = 0;
        for (int i = 0; i < skips.file_count; i++) names[n++] = skips.files[i];
        for (const char* dir : skips.dirs) names[n++] = dir;
        total = 1;  // the root; the count beside the walk raises it
        counting = dos_tree_count_start(drive, names, n) == 0;
    }
    // A total of 0 would switch the progress poll (and so Esc) off.
    if (total == 0) total = 1;
    return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(total);
}

}  // namespace

void scan_seen_clear() {
    seen_dirs.clear();
}

void scan_drive(int drive) {
    progress_open();
    progress_total = progress_total_for(drive);
    progress_done = 0;
    char root_path[4] = {char('A' + drive), ':', '\\', '\0'};
    if (!first_visit(root_path)) return;  // the whole drive was scanned as another

    char root_name[3] = {char('A' + drive), ':', '\0'};
    VmHandle root = record_dir(0, root_name);

    DosDta* caller_dta = dos_get_dta();
    const DosSearchSkips before = dos_search_skips();
    scan_tree(root, "");
    const DosSearchSkips after = dos_search_skips();
    scan_left_out.links += uint32_t(after.links - before.links);
    scan_left_out.unreadable += uint32_t(after.unreadable - before.unreadable);
    scan_left_out.other_fs += uint32_t(after.other_fs - before.other_fs);
    dos_set_dta(caller_dta);
    if (counting && !abort_requested) {
        dos_tree_count_wait();  // the walk is seldom faster: then the exact total
        update_total();
    }
    counting = false;
    dos_tree_count_stop();
}

void scan_left_out_reset() {
    scan_left_out = ScanLeftOut{};
}

const char* scan_left_out_text(uint32_t list_full) {
    static char text[200];
    const struct {
        uint32_t count;
        const char* reason;
    } parts[] = {
        {scan_left_out.too_deep, "too deep"},
        {scan_left_out.unreadable, "unreadable"},
        {scan_left_out.too_large, "too large"},
        {scan_left_out.links, "links or special"},
        {scan_left_out.other_fs, "other filesystem"},
        {scan_left_out.seen_before, "scanned already"},
        {list_full, "past the list limit"},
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

    char path[LEVEL_PATH_BUF];
    std::snprintf(path, sizeof path, "%s%s", parent_path, name);
    size_t length = std::strlen(path);
    if (length >= size_t(PATH_BUF)) {  // recorded, not entered
        scan_left_out.too_deep++;
        return;
    }

    bool in_root = parent_path[0] == '\0';
    // log_disk has made the root current. A directory that cannot be made current is
    // not searched: "*.*" would otherwise search the parent again.
    if (!in_root && dos_chdir(path) != 0) {
        if (critical_error_flag) {
            abort_requested = 1;
        } else {
            scan_left_out.unreadable++;
        }
        return;
    }
    path[length++] = '\\';
    path[length] = '\0';

    RootSkips skips{};
    if (in_root) skips = root_skips();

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
            if (dta.name[0] != '.' && !(in_root && name_in(dta.name, skips.dirs, 2)) &&
                first_visit(dta.name)) {
                VmHandle sub = record_dir(dir, dta.name);
                if (abort_requested) return;
                scan_tree(sub, path);
            }
        } else if (!(in_root && name_in(dta.name, skips.files, skips.file_count))) {
            scan_file(dir, &dta);
        }
        if (abort_requested) return;  // the current directory stays where it is
        dos_set_dta(&dta);            // a nested search or archive lister used its own
        found = dos_find_next();
    }

    // Back to the parent ("C:\" stays whole: it names the root).
    if (in_root) return;
    char back[LEVEL_PATH_BUF];
    std::snprintf(back, sizeof back, "%s", parent_path);
    size_t n = std::strlen(back);
    if (n >= 2 && back[n - 2] != ':') back[n - 1] = '\0';
    (void)dos_chdir(back);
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
    record->flags = uint16_t(FILE_NO_ARCHIVE << FILE_ARC_SHIFT) |
                    uint16_t((active_drive << FILE_DRIVE_SHIFT) & FILE_DRIVE_MASK) |
                    uint16_t((entry->size_high & MAX_SIZE_HIGH) << FILE_SIZE_HIGH_SHIFT);
    vm_mark_dirty(file_store, handle);

    file_count++;
    if (file_count % 8 == 0) status_refresh_files();
}

int archive_match(const char* name, int* index) {
    for (int i = 0; i < ARCHIVE_LAW_COUNT; i++) {
        const ArchiveLaw& law = archive_laws[i];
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
    // Listing an archive's members is not available yet: the archive is an ordinary file.
    (void)dir;
    (void)entry;
    (void)law_index;
    return 0;
}

const char* base_name(const char* path) {
    const char* slash = std::strrchr(path, '\\');
    if (slash == nullptr) slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

void scan_reset() {
    scan_progress_mode = SCAN_PROGRESS_AUTO;
    scan_left_out_reset();
    scan_seen_clear();
    count_clusters = true;
    bytes_per_cluster = 1;
    counting = false;
    dos_tree_count_stop();
}
