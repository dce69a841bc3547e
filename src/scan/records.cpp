// The file list: its stores, emptying it, and paths rebuilt from the DirRecord chain.
#include "scan/records.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/globals.h"
#include "dos/dos.h"
#include "scan/file_ids.h"
#include "scan/host_names.h"
#include "scan/members.h"
#include "scan/scan.h"

int16_t file_store = -1;
int16_t dir_store = -1;
int16_t file_index = -1;
int16_t duplist_store = -1;
int16_t class_store = -1;

uint32_t dir_count = 0;
uint32_t file_count = 0;

namespace {

// Cached pages: file_store's few while the scan appends (file_list_fit_caches grows them for
// the content pass); the directories' enough for the folders of a whole disk (some 15,000 records
// and 32,000 name handles), taken only as the stores fill them, so a small tree costs no
// more. file_index and duplist_store are read and written front to back (the run sort
// reads ahead), so a few pages serve them.
constexpr int FILE_PAGE_COUNT = 32;
// At most, for the length sort and the content pass (file_list_fit_caches).
constexpr int FILE_PAGE_MAX = 512;
constexpr int FILE_PAGE_SIZE = 4096;
constexpr uint32_t FILE_PAGE_MASK = 0xFFFFF000u;
constexpr int MEMBER_PAGE_COUNT = 4;
constexpr int DIR_PAGE_COUNT = 256;
constexpr int SMALL_PAGE_COUNT = 5;
constexpr int SMALL_PAGE_SIZE = 1024;
// The host names are looked up in the order of the sorts, not of the scan that wrote them:
// a cache that holds a tree's whole store (2 MiB, some 60,000 long names) spares a read for
// nearly every look-up; its pages are taken only as the store fills them.
constexpr int NAME_PAGE_COUNT = 512;
constexpr int DIR_NAME_PAGE_COUNT = 32;
// Read front to back in blocks, written once, merged a page of each block at a time.
constexpr int CLASS_PAGE_COUNT = 16;
constexpr uint32_t SMALL_PAGE_MASK = 0xFFFFFC00u;

constexpr uint16_t FILLER_SIZE = 10;
constexpr uint32_t RECORDS_PER_PAGE = FILE_PAGE_SIZE / sizeof(FileRecord);
constexpr uint32_t RECORDS_ON_FIRST_PAGE = (FILE_PAGE_SIZE - FILLER_SIZE) / sizeof(FileRecord);
// file_id_store caches the identities of as many records as file_store's cache holds (and
// one page more: the two seldom start on a page boundary together), so a sort run that
// fits the one fits the other.
constexpr int ID_PAGE_COUNT =
    int(FILE_PAGE_COUNT * RECORDS_PER_PAGE * FILE_ID_ENTRY_BYTES / FILE_PAGE_SIZE) + 1;

// A chain deeper than this cannot come from a scan (every level adds at least two
// characters to a path shorter than PATH_BUF); it guards against a damaged chain looping.
constexpr size_t MAX_CHAIN_DEPTH = size_t(PATH_BUF) / 2 + 2;

std::string path_buffer;
std::string full_path_buffer;

// Name field of a DirRecord as a zero-terminated string (the field may lack its zero).
void dir_name(const DirRecord* d, char* out) {
    size_t length = strnlen(d->name, sizeof d->name - 1);
    std::memcpy(out, d->name, length);
    out[length] = '\0';
}

}  // namespace

int file_list_create_stores() {
    struct Plan {
        int16_t* store;
        int pages;
        int size;
        uint32_t mask;
    };
    // The last four are kept by their modules, which are handed them once all are made.
    int16_t members = -1, ids = -1, names = -1, dir_names = -1;
    const Plan plans[] = {
        {&file_store, FILE_PAGE_COUNT, FILE_PAGE_SIZE, FILE_PAGE_MASK},
        {&dir_store, DIR_PAGE_COUNT, SMALL_PAGE_SIZE, SMALL_PAGE_MASK},
        {&duplist_store, SMALL_PAGE_COUNT, SMALL_PAGE_SIZE, SMALL_PAGE_MASK},
        {&file_index, SMALL_PAGE_COUNT, SMALL_PAGE_SIZE, SMALL_PAGE_MASK},
        {&members, MEMBER_PAGE_COUNT, FILE_PAGE_SIZE, FILE_PAGE_MASK},
        {&ids, ID_PAGE_COUNT, FILE_PAGE_SIZE, FILE_PAGE_MASK},
        {&names, NAME_PAGE_COUNT, FILE_PAGE_SIZE, FILE_PAGE_MASK},
        {&dir_names, DIR_NAME_PAGE_COUNT, FILE_PAGE_SIZE, FILE_PAGE_MASK},
        {&class_store, CLASS_PAGE_COUNT, FILE_PAGE_SIZE, FILE_PAGE_MASK},
    };
    int result = 0;
    for (const Plan& p : plans) {
        int16_t number = vm_create(p.pages, p.size, p.mask);
        if (number < 0) {
            result = number;
            break;
        }
        *p.store = number;
    }
    member_store_set(members);
    file_id_store_set(ids);
    host_names_set_stores(names, dir_names);
    return result;
}

void file_list_fit_caches() {
    // Whole stores up to FILE_PAGE_MAX pages, never fewer than the scan's.
    const auto pages_for = [](int16_t store) {
        return int(vm_alloc_pointer(store) / FILE_PAGE_SIZE) + 1;
    };
    int pages = std::min(FILE_PAGE_MAX, std::max(FILE_PAGE_COUNT, pages_for(file_store)));
    if (vm_page_count(file_store) < pages) (void)vm_set_page_count(file_store, pages);
    const int16_t ids = file_id_store();
    if (ids >= 0 && vm_store_exists(ids)) {
        const int id_pages = int(int64_t(vm_page_count(file_store)) * RECORDS_PER_PAGE *
                                 FILE_ID_ENTRY_BYTES / FILE_PAGE_SIZE) +
                             1;
        if (vm_page_count(ids) < id_pages) (void)vm_set_page_count(ids, id_pages);
    }
}

int file_list_stores(int16_t out[FILE_LIST_STORES]) {
    int n = 0;
    for (int16_t store : {file_store, dir_store, duplist_store, file_index, member_store(),
                          file_id_store(), host_name_store(), dir_name_store(), class_store}) {
        if (store >= 0 && vm_store_exists(store) && n < FILE_LIST_STORES) out[n++] = store;
    }
    return n;
}

void file_list_close_stores() {
    for (int16_t* store : {&file_store, &dir_store, &file_index, &duplist_store, &class_store}) {
        if (*store >= 0 && vm_store_exists(*store)) vm_close(*store);
        *store = -1;
    }
    for (int16_t store : {member_store(), file_id_store(), host_name_store(), dir_name_store()}) {
        if (store >= 0 && vm_store_exists(store)) vm_close(store);
    }
    member_store_set(-1);
    file_id_store_set(-1);
    host_names_set_stores(-1, -1);
}

void file_list_clear() {
    vm_reset(file_store);
    vm_reset(file_index);
    vm_reset(dir_store);
    vm_reset(file_id_store());
    member_names_clear();
    host_names_clear();
    dos_bindings_clear();

    VmHandle sentinel = 0;
    if (vm_alloc(dir_store, &sentinel, sizeof(DirRecord)) != nullptr) {
        vm_mark_dirty(dir_store, sentinel);  // zero-filled: parent 0, empty name
    }
    file_count = 0;
    dir_count = 0;
    scan_seen_clear();
    rescan_needed = 1;
    scan_left_out_reset();

    VmHandle filler = 0;
    if (vm_alloc(file_store, &filler, FILLER_SIZE) != nullptr) vm_mark_dirty(file_store, filler);
}

int config_is_work_path(const char* path) {
    std::string target;
    if (dos_host_path(path, &target) != 0) return 0;
    std::vector<const char*> names = {capture_path, work_dir_1, work_dir_2};
    int16_t stores[FILE_LIST_STORES];
    for (int i = 0, n = file_list_stores(stores); i < n; i++)
        names.push_back(vm_file_name(stores[i]));
    for (const char* name : names) {
        std::string host;
        if (name != nullptr && name[0] != '\0' && dos_host_path(name, &host) == 0 && host == target)
            return 1;
    }
    return 0;
}

std::string dir_path(VmHandle dir) {
    std::string path;
    // Walk up to the sentinel, then write the names from the root down. Each record is
    // fetched again on the way down: the walk up may have evicted its page.
    std::vector<VmHandle> chain;
    for (VmHandle h = dir; h != 0 && chain.size() < MAX_CHAIN_DEPTH;) {
        const auto* d = static_cast<const DirRecord*>(vm_fetch(dir_store, h));
        if (d == nullptr) break;
        chain.push_back(h);
        h = d->parent;
    }
    for (size_t i = chain.size(); i-- > 0;) {
        const auto* d = static_cast<const DirRecord*>(vm_fetch(dir_store, chain[i]));
        if (d == nullptr) continue;
        char name[sizeof d->name];
        dir_name(d, name);
        path += name;
        path += '\\';
    }
    return path;
}

void dir_path(char* buffer, VmHandle dir) {
    std::snprintf(buffer, DIR_PATH_BUF, "%s", dir_path(dir).c_str());
}

const char* record_path(const FileRecord* r) {
    if ((r->flags & FILE_ARC_SUBDIR) == 0) {
        path_buffer = dir_path(r->directory);
        return path_buffer.c_str();
    }
    // A directory inside an archive: the archive's path, an arrow, the inner directory.
    const auto* inner = static_cast<const DirRecord*>(vm_fetch(dir_store, r->directory));
    if (inner == nullptr) {
        path_buffer.clear();
        return path_buffer.c_str();
    }
    VmHandle archive = inner->parent;
    char name[sizeof inner->name];
    dir_name(inner, name);
    path_buffer = dir_path(archive);
    path_buffer += " -> ";
    path_buffer += name;
    return path_buffer.c_str();
}

const char* record_full_path(const FileRecord* r) {
    full_path_buffer = dir_path(r->directory);
    full_path_buffer.append(r->name, strnlen(r->name, sizeof r->name - 1));
    return full_path_buffer.c_str();
}

void records_reset() {
    file_store = -1;
    dir_store = -1;
    file_index = -1;
    duplist_store = -1;
    members_reset();
    file_ids_reset();
    host_names_reset();
    dir_count = 0;
    file_count = 0;
    path_buffer.clear();
    full_path_buffer.clear();
}

uint32_t file_record_ordinal(VmHandle handle) {
    const uint32_t page = handle / FILE_PAGE_SIZE;
    const uint32_t offset = handle % FILE_PAGE_SIZE;
    if (page == 0) return offset < FILLER_SIZE ? 0 : (offset - FILLER_SIZE) / sizeof(FileRecord);
    return RECORDS_ON_FIRST_PAGE + (page - 1) * RECORDS_PER_PAGE + offset / sizeof(FileRecord);
}

uint32_t dir_record_ordinal(VmHandle handle) {
    constexpr uint32_t per_page = SMALL_PAGE_SIZE / sizeof(DirRecord);
    return handle / SMALL_PAGE_SIZE * per_page + handle % SMALL_PAGE_SIZE / sizeof(DirRecord);
}

VmHandle file_index_at(uint32_t position) {
    const auto* p = static_cast<const VmHandle*>(vm_fetch(file_index, position * 4));
    return p != nullptr ? *p : 0;
}

FileRecord file_record_copy(VmHandle handle) {
    FileRecord r{};
    const auto* p = static_cast<const FileRecord*>(vm_fetch(file_store, handle));
    if (p != nullptr) r = *p;
    return r;
}
