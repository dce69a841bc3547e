// The file list: one FileRecord per file, one DirRecord per directory (and per archive
// treated as a directory), and an index of FileRecord handles in the order found.
//
// Contract:
// - All three live in virtual memory stores, addressed by VmHandle; the store numbers are
//   variables (the Alias pass exchanges file_index and duplist_store).
// - file_list_clear() empties the list: dir_store gets its sentinel (handle 0) and
//   file_store its 10-byte filler (handle 0), so no FileRecord has handle 0.
// - A pointer to a record is valid until the next vm_alloc/vm_fetch on its store.
// - Whatever touches the stores (record_*, file_list_clear, the path builders) may not
//   return: a failed store file ends the program (vm_fatal).
#pragma once

#include <cstdint>
#include <string>

#include "base/limits.h"
#include "vm/vm.h"

#pragma pack(push, 1)
struct FileRecord {
    uint8_t attribute;
    uint16_t time;  // DOS packed time
    uint16_t date;  // DOS packed date
    uint32_t size;  // low 32 bits of the length; bits 32..35 are in flags bits 12..15
    char name[13];
    VmHandle directory;
    uint16_t flags;
};
struct DirRecord {
    VmHandle parent;  // 0 (the sentinel) for a drive root
    char name[13];
};
#pragma pack(pop)
static_assert(sizeof(FileRecord) == 28, "FileRecord is 28 bytes");
static_assert(sizeof(DirRecord) == 17, "DirRecord is 17 bytes");

// Flag bits of FileRecord::flags.
inline constexpr uint16_t FILE_TAGGED = 0x0001;
inline constexpr int FILE_DRIVE_SHIFT = 1;  // bits 1..5: drive number
inline constexpr uint16_t FILE_DRIVE_MASK = 0x003E;
inline constexpr int FILE_ARC_SHIFT = 6;  // bits 6..9: archive law index, 15 = none
inline constexpr uint16_t FILE_ARC_MASK = 0x03C0;
inline constexpr int FILE_NO_ARCHIVE = 15;
inline constexpr uint16_t FILE_ARC_SUBDIR = 0x0400;
inline constexpr uint16_t FILE_MATCHED = 0x0800;
inline constexpr int FILE_SIZE_HIGH_SHIFT = 12;  // bits 12..15: bits 32..35 of the length
inline constexpr uint16_t FILE_SIZE_HIGH_MASK = 0xF000;

inline int file_drive(const FileRecord* r) {
    return (r->flags & FILE_DRIVE_MASK) >> FILE_DRIVE_SHIFT;
}
inline int file_arc_index(const FileRecord* r) {
    return (r->flags & FILE_ARC_MASK) >> FILE_ARC_SHIFT;
}
// Exact length: up to 64 GiB.
inline uint64_t file_length(const FileRecord* r) {
    return r->size | (uint64_t((r->flags & FILE_SIZE_HIGH_MASK) >> FILE_SIZE_HIGH_SHIFT) << 32);
}

// Store numbers (created at start-up; -1 until then).
extern int16_t file_store;
extern int16_t dir_store;
extern int16_t file_index;
extern int16_t duplist_store;
// The files of the classes of a long run in the content pass (dupes/class_members.h).
extern int16_t class_store;

// Counters shown in the Scan Stats window. dir_count is the true count (not wrapped).
extern uint32_t dir_count;
extern uint32_t file_count;

// Creates the stores with the page sizes of the program (32 x 4096 for file_store,
// 64 x 1024 for dir_store, 5 x 1024 for duplist_store and file_index, 4 x 4096 for the
// real names of archive members, member_store of members.h, then 4096-byte pages for the
// host identities of the files, file_id_store of file_ids.h, then the host names of files
// and directories, host_name_store and dir_name_store of host_names.h, and 16 x 4096 for
// class_store), in that order.
// Returns 0, or the first failing vm_create result (VM_NO_MEMORY, VM_NO_FILE).
[[nodiscard]] int file_list_create_stores();
// Before the length sort of the content pass: file_store's cache (and file_id_store's beside
// it) grown to hold the whole store, up to 512 pages (2 MiB): the sort and the content pass
// read the records in the order of the sort's merge, each of its runs of 2,000 front to back, so
// with a page for every run each page is read about once. Without the memory for it the caches
// stay.
void file_list_fit_caches();
// The stores file_list_create_stores made (those that exist), for the lists of working files.
inline constexpr int FILE_LIST_STORES = 9;
int file_list_stores(int16_t out[FILE_LIST_STORES]);
void file_list_close_stores();
// Empties the file list. The duplicate list points into it: callers empty that too
// (duplist_clear), as the main driver and config_load do.
void file_list_clear();
// 1 when the DOS path names one of ZEP's working files or directories (the capture file,
// the store files, the two working directories), so no command writes over them.
int config_is_work_path(const char* path);

// Buffer size for paths built from the directory chain (archive paths may be longer
// than PATH_BUF).
inline constexpr int DIR_PATH_BUF = PATH_BUF + 64;
// Full path of a directory, ending with a backslash ("C:\DOS\"); empty for the sentinel.
std::string dir_path(VmHandle dir);
// The same into a buffer of DIR_PATH_BUF bytes.
void dir_path(char* buffer, VmHandle dir);
// Path shown for a file (dir_path of its directory; for a file in a directory inside an
// archive: archive path, " -> ", inner directory). Static buffer, overwritten next call.
const char* record_path(const FileRecord* r);
// Full path of a plain file for opening: dir_path + name. Static buffer.
const char* record_full_path(const FileRecord* r);

// Copies out of the stores: the FileRecord handle at index position p (0 past the end),
// and a FileRecord by handle (all zero for a bad handle). The copies outlive the next
// store access, which the record pointers do not.
VmHandle file_index_at(uint32_t position);
FileRecord file_record_copy(VmHandle handle);
// Place of a FileRecord handle among the records of file_store: 0 for the first record.
uint32_t file_record_ordinal(VmHandle handle);
// Place of a DirRecord handle among the records of dir_store: 0 for the sentinel.
uint32_t dir_record_ordinal(VmHandle handle);

void records_reset();  // counters and store numbers back to start (tests)
