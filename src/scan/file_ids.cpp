// Host identities of the recorded files, in file_id_store beside file_store.
#include "scan/file_ids.h"

#include "scan/records.h"

namespace {

// The module's state; file_ids_reset assigns a fresh one.
struct FileIdsState {
    int16_t store = -1;
};
FileIdsState state;

#pragma pack(push, 1)
// Packed to 8 + 8 + 8 + 4 + 4 = 32 bytes. An ino of 0 marks the identity and link count as
// unknown, while name can still hold a handle.
struct FileIdEntry {
    uint64_t dev;
    uint64_t ino;
    int64_t change_ns;
    uint32_t links;  // link count at the scan
    uint32_t name;   // handle of the host name in host_name_store(), 0 none
};
#pragma pack(pop)
static_assert(sizeof(FileIdEntry) == FILE_ID_ENTRY_BYTES, "entries never lie across a page");

// An entry's place follows from its record alone: ordinal 3 gives 3 x 32 = 96.
VmHandle entry_handle(VmHandle record) {
    return VmHandle(file_record_ordinal(record)) * sizeof(FileIdEntry);
}

// A failed fetch gives an all-zero entry, which the callers take as no identity, no links and no
// name.
FileIdEntry entry_copy(VmHandle at) {
    const auto* p = static_cast<const FileIdEntry*>(vm_fetch(state.store, at));
    return p != nullptr ? *p : FileIdEntry{};
}

void entry_store(VmHandle at, const FileIdEntry& entry) {
    auto* p = static_cast<FileIdEntry*>(vm_fetch(state.store, at));
    if (p == nullptr) return;
    *p = entry;
    vm_mark_dirty(state.store, at);
}

}  // namespace

// A place that already exists is overwritten. When an allocation fails, the entry is not written,
// and the next call takes up the gap again.
void file_id_record(VmHandle record, const DosFileId& id, uint32_t links, VmHandle host_name) {
    if (state.store < 0 || !vm_store_exists(state.store)) return;
    const VmHandle at = entry_handle(record);
    // Records appear in handle order; a gap (a record whose entry could not be written)
    // gets empty entries, so every entry stays at its record's place.
    while (vm_alloc_pointer(state.store) <= at) {
        // With the allocation pointer at 64 and a place of 128, three rounds add 64, 96 and 128.
        VmHandle h = 0;
        if (vm_alloc(state.store, &h, sizeof(FileIdEntry)) == nullptr) return;
        vm_mark_dirty(state.store, h);
    }
    entry_store(at, FileIdEntry{id.dev, id.ino, id.change_ns, links, host_name});
}

bool file_id_of(VmHandle record, DosFileId* id) {
    if (state.store < 0 || !vm_store_exists(state.store)) return false;
    const FileIdEntry entry = entry_copy(entry_handle(record));
    // On false, *id keeps what the caller had in it.
    if (entry.ino == 0) return false;
    *id = DosFileId{entry.dev, entry.ino, entry.change_ns};
    return true;
}

uint32_t file_links_of(VmHandle record) {
    if (state.store < 0 || !vm_store_exists(state.store)) return 0;
    const FileIdEntry entry = entry_copy(entry_handle(record));
    return entry.ino != 0 ? entry.links : 0;
}

VmHandle file_id_name(VmHandle record) {
    if (state.store < 0 || !vm_store_exists(state.store)) return 0;
    const VmHandle at = entry_handle(record);
    // A place at or behind the allocation pointer has no entry yet, so it must not be fetched.
    if (at >= vm_alloc_pointer(state.store)) return 0;
    return entry_copy(at).name;
}

// One fetch serves all three facts. The name is given even when ino is 0, but id and links then
// keep their defaults.
FileIdFacts file_id_facts(VmHandle record) {
    FileIdFacts facts;
    if (state.store < 0 || !vm_store_exists(state.store)) return facts;
    const VmHandle at = entry_handle(record);
    if (at >= vm_alloc_pointer(state.store)) return facts;
    const FileIdEntry entry = entry_copy(at);
    facts.name = entry.name;
    if (entry.ino != 0) {
        facts.id = DosFileId{entry.dev, entry.ino, entry.change_ns};
        facts.links = entry.links;
    }
    return facts;
}

// Both entries are copied before either is written; otherwise the second write would put back what
// the first had just stored. Link counts and host name handles move along with the identities.
void file_ids_exchange(VmHandle a, VmHandle b) {
    if (state.store < 0 || !vm_store_exists(state.store)) return;
    const VmHandle at_a = entry_handle(a);
    const VmHandle at_b = entry_handle(b);
    const FileIdEntry ea = entry_copy(at_a);
    const FileIdEntry eb = entry_copy(at_b);
    entry_store(at_a, eb);
    entry_store(at_b, ea);
}

int16_t file_id_store() {
    return state.store;
}

// Only the number is kept here: making and closing the store is up to the caller.
void file_id_store_set(int16_t store) {
    state.store = store;
}

void file_ids_reset() {
    state = FileIdsState{};
}
