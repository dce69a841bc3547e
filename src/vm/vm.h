// Virtual memory stores: records appended to a working file and fetched through a small
// cache of fixed-size pages.
//
// Contract:
// - vm_create makes a store and its file "VIRT%d.ZEP" in the current directory of the
//   current drive (the root of the working disk). At most VM_MAX_STORES stores.
// - An address returned by vm_alloc or vm_fetch is valid only until the next vm_alloc or
//   vm_fetch on the same store. After writing into a record, call vm_mark_dirty with its
//   handle before the next vm_alloc/vm_fetch on that store (vm_alloc does not mark).
// - A failed seek, read or write of a store file is fatal: vm_alloc and vm_fetch (which
//   write pages back and read them) may not return; vm_fatal ends the program.
#pragma once

#include <cstdint>

#include "dos/dos.h"

using VmHandle = uint32_t;  // byte offset of a record in its store's file
inline constexpr int VM_MAX_STORES = 9;

// Failures of vm_create (a store number 0..5 otherwise).
inline constexpr int16_t VM_NO_MEMORY = -1;
inline constexpr int16_t VM_NO_FILE = -2;     // the store file could not be created
inline constexpr int16_t VM_ALL_STORES = -3;  // VM_MAX_STORES stores exist
[[nodiscard]] int16_t vm_create(int page_count, int page_size, uint32_t page_mask);
// New zero-filled record of size bytes; nullptr when size exceeds the page size.
void* vm_alloc(int16_t store, VmHandle* handle, uint16_t size);
// A cache of page_count pages for the store from now on (its dirty pages written back
// first; every address handed out before is invalid). 0, or VM_NO_MEMORY with the cache as
// it was.
[[nodiscard]] int vm_set_page_count(int16_t store, int page_count);
int vm_page_count(int16_t store);
// The record at handle; nullptr when handle is not below the allocation pointer.
void* vm_fetch(int16_t store, VmHandle handle);
void vm_mark_dirty(int16_t store, VmHandle handle);
void vm_reset(int16_t store);
void vm_close(int16_t store);  // releases the cache, closes and deletes the file

// Inspection for the DOS shell and tests.
bool vm_store_exists(int16_t store);
VmHandle vm_alloc_pointer(int16_t store);
const char* vm_file_name(int16_t store);
DosHandle vm_file_handle(int16_t store);
void vm_set_file_handle(int16_t store, DosHandle handle);  // reopened after the DOS shell
int vm_page_writes(int16_t store);                         // pages written back (tests)

// Kinds of vm_fatal.
inline constexpr int VM_FATAL_SEEK = 0;
inline constexpr int VM_FATAL_READ = 1;
inline constexpr int VM_FATAL_WRITE = 2;
// Does not return. Works out the final kind (plus 3 when critical_error_flag is set), its
// message, the error text and the exit code (the error number, never 0: ENOSPC when the
// disk is full, EIO when the failing transfer set no number), and hands them to the
// installed fatal handler (start-up's shows them and ends the screen). Without a handler,
// or when it returns, the texts go to standard error and the process exits with the code.
[[noreturn]] void vm_fatal(int kind);
// error_text may be nullptr (no text for the number).
using VmFatalHandler = void (*)(const char* message, const char* error_text, int exit_code);
void vm_set_fatal_handler(VmFatalHandler handler);  // nullptr: the default above
// Message of a kind 0..5 ("" for any other).
const char* vm_fatal_message(int kind);
// Tests: told the final kind, its message and the error number just before vm_fatal shows
// them and exits (nullptr: none). vm_reset_all clears it.
using VmFatalObserver = void (*)(int kind, const char* message, int error_number);
void vm_set_fatal_observer(VmFatalObserver observer);

// Full path of the first free working name: pattern holds one %d; the number is the
// smallest whose name is free at the same path on every available drive. Returns 1, or
// 0 (buffer empty) when the full path would not fit MAX_PATH_LEN characters.
[[nodiscard]] int make_work_name(char* buffer, const char* pattern);
// directory + name with one backslash between them; shared 84-byte buffer.
const char* join_path(const char* directory, const char* name);

// Closes every store and forgets them (tests).
void vm_reset_all();
