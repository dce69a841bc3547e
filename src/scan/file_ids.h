// The host identity of every file the scan recorded: device, inode and change time, as its
// directory was read. A FileRecord says which name and which length and time the file had; only the
// identity tells whether a path still reaches that very file (a name can come to stand for
// another file when the files around it change).
//
// Contract:
// - file_id_store holds one 32-byte entry per FileRecord, at 32 x the record's ordinal in
//   file_store (file_record_ordinal), written as the record is appended. Archive members
//   and records made without a directory search have no identity (ino 0).
// - Beside the identity the entry keeps the file's link count as the scan saw it (its
//   names on its filesystem; 0 when not known).
// - The identity travels with the record: whoever exchanges FileRecord contents between
//   handles (the run sort) exchanges their identities too (file_ids_exchange).
// - The entry also holds the handle of the file's host name (host_names.h), 0 when none.
// - Without the store (tests that make only the four list stores) every call does nothing
//   and no record has an identity.
#pragma once

#include "dos/dos.h"
#include "vm/vm.h"

// The store's handle, kept by the module: file_list_create_stores makes the store and sets
// it, -1 before and after (file_list_close_stores, file_ids_reset).
int16_t file_id_store();
void file_id_store_set(int16_t store);
void file_ids_reset();  // no store (tests)
inline constexpr size_t FILE_ID_ENTRY_BYTES = 32;

// The identity and link count of the FileRecord just appended at handle record, and the
// handle of its host name (0: none).
void file_id_record(VmHandle record, const DosFileId& id, uint32_t links = 1,
                    VmHandle host_name = 0);
// The handle of the host name of record's file; 0 when it is not known.
VmHandle file_id_name(VmHandle record);
// The identity of the file of record. False when it is not known.
bool file_id_of(VmHandle record, DosFileId* id);
// The link count of the file of record when the scan saw it; 0 when not known.
uint32_t file_links_of(VmHandle record);
// All the entry holds, read once: what the three calls above give.
struct FileIdFacts {
    DosFileId id;  // ino 0: not known
    uint32_t links = 0;
    VmHandle name = 0;
};
FileIdFacts file_id_facts(VmHandle record);
// The identities of two records whose contents changed places.
void file_ids_exchange(VmHandle a, VmHandle b);
