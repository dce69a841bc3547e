// Virtual memory stores: a page cache in front of a working file per store.
//
// Each store keeps n page slots and an LRU chain of n + 2 words: words 0..n-1 give the
// slot after slot i (-1 after the last), word n is the head (least recently used) and
// word n + 1 the tail (most recently used). Page 0 always lands in slot 0 and nothing is
// evicted while an empty slot (bytes used 0) remains, so a lookup by page base never
// mistakes an empty slot (base 0) for page 0.
//
// So that no operation walks every slot, each store also keeps the chain's back links, a
// hash table from page base to the slot of every slot in use (bytes used above 0), and the
// lowest slot that may be empty. They answer each "first slot in slot order that ..." of
// the cache exactly as a walk over the slots would.
#include "vm/vm.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/exit.h"
#include "base/globals.h"

namespace {

struct PageSlot {
    uint32_t base = 0;  // file offset of the page held, a multiple of the page size
    uint32_t used = 0;  // bytes occupied by records; the page size after a read
    uint16_t dirty = 0;
    uint8_t* buffer = nullptr;
};

struct VmStore {
    bool exists = false;
    int page_count = 0;
    uint32_t page_size = 0;
    uint32_t page_mask = 0;
    DosHandle file = -1;
    char name[PATH_BUF] = {};
    PageSlot* slots = nullptr;
    // The slots' pages, one mapping: a page the store never fills stays untouched, so a
    // cache bigger than its store costs only what the store holds.
    uint8_t* buffers = nullptr;
    size_t buffer_bytes = 0;
    int16_t* chain = nullptr;  // n + 2 words
    int16_t* back = nullptr;   // n words: the slot before slot i in the chain, -1 for the head
    int16_t* table = nullptr;  // table_size words: slot numbers, -1 for a free place
    uint32_t table_size = 0;   // a power of two, at least twice n
    int page_shift = 0;        // log2 of the page size
    int first_empty = 0;       // every slot below it is in use
    int last_hit = 0;
    VmHandle alloc_pointer = 0;
    int page_writes = 0;
};

// The module's state; vm_reset_all closes every store and assigns a fresh one.
struct VmState {
    VmStore stores[VM_MAX_STORES];
    int store_count = 0;
    VmFatalObserver fatal_observer = nullptr;
    VmFatalHandler fatal_handler = nullptr;
};
VmState state;

const char* const FATAL_MESSAGES[6] = {
    "Virtual memory file SEEK error...",          "Virtual memory file READ error...",
    "Virtual memory file WRITE error...",         "Virtual memory file CRITICAL SEEK error...",
    "Virtual memory file CRITICAL READ error...", "Virtual memory file CRITICAL WRITE error...",
};

VmStore* store_of(int16_t store) {
    if (store < 0 || store >= VM_MAX_STORES || !state.stores[store].exists) return nullptr;
    return &state.stores[store];
}

void release_cache(VmStore& s) {
    dos_unmap_pages(s.buffers, s.buffer_bytes);
    s.buffers = nullptr;
    s.buffer_bytes = 0;
    delete[] s.slots;
    delete[] s.chain;
    delete[] s.back;
    delete[] s.table;
    s.slots = nullptr;
    s.chain = nullptr;
    s.back = nullptr;
    s.table = nullptr;
}

// The hash table: open addressing with linear probing over the page numbers.
uint32_t table_home(const VmStore& s, uint32_t base) {
    return ((base >> s.page_shift) * 2654435761u) & (s.table_size - 1);
}

// Slot in use that holds the page at base; -1 when none does.
int table_find(const VmStore& s, uint32_t base) {
    for (uint32_t at = table_home(s, base);; at = (at + 1) & (s.table_size - 1)) {
        const int slot = s.table[at];
        if (slot < 0) return -1;
        if (s.slots[slot].base == base) return slot;
    }
}

void table_insert(VmStore& s, int slot) {
    uint32_t at = table_home(s, s.slots[slot].base);
    while (s.table[at] >= 0) at = (at + 1) & (s.table_size - 1);
    s.table[at] = static_cast<int16_t>(slot);
}

// Takes slot out of the table (it must be there), moving later entries of its probe
// sequence back so that every lookup still finds them.
void table_remove(VmStore& s, int slot) {
    const uint32_t mask = s.table_size - 1;
    uint32_t hole = table_home(s, s.slots[slot].base);
    while (s.table[hole] != slot) hole = (hole + 1) & mask;
    s.table[hole] = -1;
    for (uint32_t at = (hole + 1) & mask; s.table[at] >= 0; at = (at + 1) & mask) {
        const int other = s.table[at];
        const uint32_t home = table_home(s, s.slots[other].base);
        // Moves back unless its home lies cyclically in (hole, at].
        const bool stays = hole <= at ? (home > hole && home <= at) : (home > hole || home <= at);
        if (stays) continue;
        s.table[hole] = static_cast<int16_t>(other);
        s.table[at] = -1;
        hole = at;
    }
}

void table_clear(VmStore& s) {
    for (uint32_t i = 0; i < s.table_size; i++) s.table[i] = -1;
}

// The first slot in slot order whose base is base: the table, or for base 0 (which empty
// slots share) a walk over the slots when page 0 is not in use.
int slot_with_base(const VmStore& s, uint32_t base) {
    const int slot = table_find(s, base);
    if (slot >= 0 || base != 0) return slot;
    for (int i = 0; i < s.page_count; i++) {
        if (s.slots[i].base == 0) return i;
    }
    return -1;
}

// A slot's bytes used change from used_before: keeps the table and first_empty in step.
void slot_changed(VmStore& s, int slot, uint32_t base_before, uint32_t used_before) {
    PageSlot& p = s.slots[slot];
    if (used_before > 0) {
        const uint32_t base_now = p.base;
        p.base = base_before;
        table_remove(s, slot);
        p.base = base_now;
    }
    if (p.used > 0) {
        table_insert(s, slot);
    } else if (slot < s.first_empty) {
        s.first_empty = slot;
    }
}

int16_t& chain_head(VmStore& s) {
    return s.chain[s.page_count];
}
int16_t& chain_tail(VmStore& s) {
    return s.chain[s.page_count + 1];
}

// Moves slot to the tail of the chain (most recently used).
void lru_touch(VmStore& s, int slot) {
    if (chain_tail(s) == slot) return;
    const int16_t next = s.chain[slot];  // not -1: slot is not the tail
    if (chain_head(s) == slot) {
        chain_head(s) = next;
    } else {
        s.chain[s.back[slot]] = next;
    }
    s.back[next] = s.back[slot];
    const int16_t tail = chain_tail(s);
    s.chain[slot] = -1;
    s.chain[tail] = static_cast<int16_t>(slot);
    s.back[slot] = tail;
    chain_tail(s) = static_cast<int16_t>(slot);
}

int lru_victim(VmStore& s) {
    return chain_head(s);
}

void write_page(VmStore& s, PageSlot& slot) {
    bool seek_failed = false;
    if (dos_write_at(s.file, slot.buffer, s.page_size, slot.base, &seek_failed) !=
        static_cast<int32_t>(s.page_size)) {
        vm_fatal(seek_failed ? VM_FATAL_SEEK : VM_FATAL_WRITE);
    }
    slot.dirty = 0;
    s.page_writes++;
}

// The allocation pointer moved to the next page boundary unless it is on one.
void align_pointer(VmStore& s) {
    if ((s.alloc_pointer & ~s.page_mask) != 0) {
        s.alloc_pointer = (s.alloc_pointer + s.page_size) & s.page_mask;
    }
}

// Starts a new page at the (aligned) allocation pointer in slot and puts the record there.
void* start_page(VmStore& s, int number, VmHandle* handle, uint16_t size) {
    PageSlot& slot = s.slots[number];
    const uint32_t base_before = slot.base;
    const uint32_t used_before = slot.used;
    align_pointer(s);
    slot.base = s.alloc_pointer;
    *handle = s.alloc_pointer;
    s.alloc_pointer += size;
    slot.used += size;
    slot_changed(s, number, base_before, used_before);
    return slot.buffer;
}

// The first slot in slot order whose page ends at the allocation pointer; -1 when none.
int append_slot(const VmStore& s) {
    const uint32_t pointer = s.alloc_pointer;
    if (pointer == 0) {
        for (int i = 0; i < s.page_count; i++) {
            if (s.slots[i].base + s.slots[i].used == 0) return i;
        }
        return -1;
    }
    // A page in use ends at the pointer only when it holds the pointer's page with the
    // pointer inside it, or, with the pointer on a boundary, is the full page before it.
    const bool boundary = (pointer & ~s.page_mask) == 0;
    const uint32_t base = boundary ? pointer - s.page_size : pointer & s.page_mask;
    const int slot = table_find(s, base);
    if (slot >= 0 && s.slots[slot].base + s.slots[slot].used == pointer) return slot;
    return -1;
}

}  // namespace

namespace {

// The empty cache of page_count slots for a store of page_size pages, in place of the
// store's; false (nothing changed) when there is no memory for it.
bool make_cache(VmStore& s, int page_count, uint32_t page_size) {
    VmStore fresh;
    fresh.page_count = page_count;
    fresh.table_size = 1;
    while (fresh.table_size < 2u * uint32_t(page_count)) fresh.table_size *= 2;
    fresh.chain = new (std::nothrow) int16_t[page_count + 2];
    fresh.back = new (std::nothrow) int16_t[page_count];
    fresh.table = new (std::nothrow) int16_t[fresh.table_size];
    fresh.slots = new (std::nothrow) PageSlot[page_count];
    fresh.buffer_bytes = size_t(page_count) * size_t(page_size);
    if (fresh.chain != nullptr && fresh.back != nullptr && fresh.table != nullptr &&
        fresh.slots != nullptr) {
        fresh.buffers = static_cast<uint8_t*>(dos_map_pages(fresh.buffer_bytes));  // zero-filled
    }
    if (fresh.buffers == nullptr) {
        fresh.buffer_bytes = 0;
        release_cache(fresh);
        return false;
    }
    release_cache(s);
    s.page_count = page_count;
    s.table_size = fresh.table_size;
    s.chain = fresh.chain;
    s.back = fresh.back;
    s.table = fresh.table;
    s.slots = fresh.slots;
    s.buffers = fresh.buffers;
    s.buffer_bytes = fresh.buffer_bytes;
    for (int i = 0; i < page_count; i++) {
        s.slots[i].buffer = s.buffers + size_t(i) * size_t(page_size);
        s.chain[i] = static_cast<int16_t>(i + 1);
        s.back[i] = static_cast<int16_t>(i - 1);
    }
    table_clear(s);
    s.first_empty = 0;
    s.chain[page_count - 1] = -1;
    chain_head(s) = 0;
    chain_tail(s) = static_cast<int16_t>(page_count - 1);
    s.last_hit = 0;
    return true;
}

}  // namespace

int16_t vm_create(int page_count, int page_size, uint32_t page_mask) {
    if (state.store_count >= VM_MAX_STORES) return VM_ALL_STORES;
    if (page_count < 1 || page_size < 1) return VM_NO_MEMORY;
    VmStore& s = state.stores[state.store_count];
    s = VmStore{};
    if (page_count > 0x4000 || !make_cache(s, page_count, uint32_t(page_size))) return VM_NO_MEMORY;
    s.page_size = static_cast<uint32_t>(page_size);
    s.page_mask = page_mask;
    s.page_shift = 0;
    while ((uint32_t(1) << s.page_shift) < s.page_size) s.page_shift++;
    if (make_work_name(s.name, "VIRT%d.ZEP") != 1) {
        release_cache(s);
        return VM_NO_FILE;
    }
    s.file = dos_create(s.name, DOS_ATTR_NORMAL);
    if (s.file < 0) {
        release_cache(s);
        s.file = -1;
        return VM_NO_FILE;
    }
    s.exists = true;
    return static_cast<int16_t>(state.store_count++);
}

int vm_set_page_count(int16_t store, int page_count) {
    VmStore* sp = store_of(store);
    if (sp == nullptr) return VM_NO_FILE;
    if (page_count < 1 || page_count > 0x4000) return VM_NO_MEMORY;
    if (page_count == sp->page_count) return 0;
    // The pages written back first: the new cache starts empty and reads them again.
    for (int i = 0; i < sp->page_count; i++) {
        if (sp->slots[i].dirty != 0) write_page(*sp, sp->slots[i]);
    }
    if (!make_cache(*sp, page_count, sp->page_size)) return VM_NO_MEMORY;
    // Page 0 in slot 0, as always in a cache, and the page appends go on in: read again.
    VmStore& s = *sp;
    const auto load = [&s](int slot, uint32_t base, uint32_t used) {
        PageSlot& p = s.slots[slot];
        bool seek_failed = false;
        if (dos_read_at(s.file, p.buffer, s.page_size, base, &seek_failed) !=
            static_cast<int32_t>(s.page_size)) {
            vm_fatal(seek_failed ? VM_FATAL_SEEK : VM_FATAL_READ);
        }
        const uint32_t base_before = p.base;
        const uint32_t used_before = p.used;
        p.base = base;
        p.used = used;
        slot_changed(s, slot, base_before, used_before);
        lru_touch(s, slot);
    };
    if (s.alloc_pointer == 0) return 0;
    load(0, 0, s.alloc_pointer < s.page_size ? s.alloc_pointer : s.page_size);
    // A cache of one page holds the page appends go on in, in place of page 0.
    const uint32_t tail = s.alloc_pointer & s.page_mask;
    if (tail != 0 && tail != s.alloc_pointer)
        load(page_count > 1 ? 1 : 0, tail, s.alloc_pointer - tail);
    return 0;
}

int vm_page_count(int16_t store) {
    VmStore* sp = store_of(store);
    return sp == nullptr ? 0 : sp->page_count;
}

void* vm_alloc(int16_t store, VmHandle* handle, uint16_t size) {
    VmStore* sp = store_of(store);
    if (sp == nullptr) return nullptr;
    VmStore& s = *sp;
    critical_error_flag = 0;
    if (size > s.page_size) return nullptr;

    // Append to the page that ends at the allocation pointer.
    const int current = append_slot(s);
    if (current >= 0 && s.slots[current].used + size <= s.page_size) {
        PageSlot& slot = s.slots[current];
        const uint32_t used_before = slot.used;
        *handle = s.alloc_pointer;
        void* address = slot.buffer + slot.used;
        s.alloc_pointer += size;
        slot.used += size;
        if (used_before == 0) slot_changed(s, current, slot.base, used_before);
        return address;
    }
    // A new page in the first empty slot.
    while (s.first_empty < s.page_count && s.slots[s.first_empty].used != 0) s.first_empty++;
    if (s.first_empty < s.page_count) return start_page(s, s.first_empty, handle, size);
    // Evict: a dirty victim writes back every dirty page at once.
    int victim = lru_victim(s);
    lru_touch(s, victim);
    PageSlot& slot = s.slots[victim];
    if (slot.dirty != 0) {
        for (int i = 0; i < s.page_count; i++) {
            if (s.slots[i].dirty != 0) write_page(s, s.slots[i]);
        }
    }
    const uint32_t used_before = slot.used;
    slot.used = 0;
    slot.dirty = 0;
    if (used_before > 0) {
        table_remove(s, victim);
        s.first_empty = victim < s.first_empty ? victim : s.first_empty;
    }
    std::memset(slot.buffer, 0, s.page_size);
    return start_page(s, victim, handle, size);
}

void* vm_fetch(int16_t store, VmHandle handle) {
    VmStore* sp = store_of(store);
    if (sp == nullptr) return nullptr;
    VmStore& s = *sp;
    critical_error_flag = 0;
    if (handle >= s.alloc_pointer) return nullptr;
    uint32_t base = handle & s.page_mask;
    uint32_t offset = handle & ~s.page_mask;

    if (s.slots[s.last_hit].base == base) {
        lru_touch(s, s.last_hit);
        return s.slots[s.last_hit].buffer + offset;
    }
    const int hit = slot_with_base(s, base);
    if (hit >= 0) {
        lru_touch(s, hit);
        s.last_hit = hit;
        return s.slots[hit].buffer + offset;
    }
    // Miss: only the victim is written back.
    int victim = lru_victim(s);
    lru_touch(s, victim);
    PageSlot& slot = s.slots[victim];
    if (slot.dirty != 0) write_page(s, slot);
    const uint32_t base_before = slot.base;
    const uint32_t used_before = slot.used;
    slot.base = base;
    slot.dirty = 0;
    s.last_hit = victim;
    bool seek_failed = false;
    int32_t got = dos_read_at(s.file, slot.buffer, s.page_size, base, &seek_failed);
    if (got != static_cast<int32_t>(s.page_size)) {
        vm_fatal(seek_failed ? VM_FATAL_SEEK : VM_FATAL_READ);
    }
    slot.used = static_cast<uint32_t>(got);
    slot_changed(s, victim, base_before, used_before);
    return slot.buffer + offset;
}

void vm_mark_dirty(int16_t store, VmHandle handle) {
    VmStore* sp = store_of(store);
    if (sp == nullptr || handle > sp->alloc_pointer) return;
    const int slot = slot_with_base(*sp, handle & sp->page_mask);
    if (slot >= 0) sp->slots[slot].dirty = 1;
}

void vm_reset(int16_t store) {
    VmStore* sp = store_of(store);
    if (sp == nullptr) return;
    for (int i = 0; i < sp->page_count; i++) {
        PageSlot& slot = sp->slots[i];
        // A slot that never held a page is zero still: its memory stays untouched.
        if (slot.used != 0 || slot.base != 0 || slot.dirty != 0) {
            std::memset(slot.buffer, 0, sp->page_size);
        }
        slot.base = 0;
        slot.used = 0;
        slot.dirty = 0;
    }
    table_clear(*sp);
    sp->first_empty = 0;
    sp->last_hit = 0;
    sp->alloc_pointer = 0;
}

void vm_close(int16_t store) {
    VmStore* sp = store_of(store);
    if (sp == nullptr) return;
    release_cache(*sp);
    if (sp->file >= 0) {
        (void)dos_close(sp->file);
        (void)dos_delete(sp->name);
        sp->file = -1;
    }
    sp->exists = false;
}

bool vm_store_exists(int16_t store) {
    return store_of(store) != nullptr;
}

VmHandle vm_alloc_pointer(int16_t store) {
    VmStore* sp = store_of(store);
    return sp == nullptr ? 0 : sp->alloc_pointer;
}

const char* vm_file_name(int16_t store) {
    VmStore* sp = store_of(store);
    return sp == nullptr ? "" : sp->name;
}

DosHandle vm_file_handle(int16_t store) {
    VmStore* sp = store_of(store);
    return sp == nullptr ? DosHandle(-1) : sp->file;
}

void vm_set_file_handle(int16_t store, DosHandle handle) {
    VmStore* sp = store_of(store);
    if (sp != nullptr) sp->file = handle;
}

int vm_page_writes(int16_t store) {
    VmStore* sp = store_of(store);
    return sp == nullptr ? 0 : sp->page_writes;
}

void vm_set_fatal_handler(VmFatalHandler handler) {
    state.fatal_handler = handler;
}

void vm_set_fatal_observer(VmFatalObserver observer) {
    state.fatal_observer = observer;
}

const char* vm_fatal_message(int kind) {
    if (kind < 0 || kind > 5) return "";
    return FATAL_MESSAGES[kind];
}

void vm_fatal(int kind) {
    if (critical_error_flag != 0) kind += 3;
    const char* message = vm_fatal_message(kind);
    int error_number = dos_error_number();

    // Almost no room left: say so instead of the failing call's own text.
    bool disk_full = false;
    DosDiskFree free_space{};
    if (dos_get_free_space(work_disk, &free_space) == 0 && free_space.avail_clusters < 2) {
        disk_full = true;
        error_number = 0;
        dos_set_error_zero_text("Your disk may be full");
    }
    dos_set_error_number(error_number);
    if (state.fatal_observer != nullptr) state.fatal_observer(kind, message, error_number);

    const char* error_text = dos_error_text(error_number);
    int code = error_number;
    if (code == 0) code = disk_full ? ENOSPC : EIO;
    if (state.fatal_handler != nullptr) state.fatal_handler(message, error_text, code);
    std::fprintf(stderr, "ZEP: %s%s%s\n", message, error_text ? " " : "",
                 error_text ? error_text : "");
    program_exit(code);
}

void vm_reset_all() {
    for (int16_t i = 0; i < VM_MAX_STORES; i++) vm_close(i);
    state = VmState{};
}
