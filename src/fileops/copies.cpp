// Copies of a file proven now: compared byte by byte, and held still while they were read.
#include "fileops/copies.h"

#include <cstring>

#include "base/globals.h"
#include "dupes/duplist.h"
#include "dupes/grouping.h"
#include "dupes/hard_links.h"
#include "fileops/archive_members.h"
#include "fileops/entry_path.h"
#include "scan/file_ids.h"
#include "scan/members.h"
#include "scan/records.h"

namespace {

// The module's state; copies_reset assigns a fresh one.
struct CopiesState {
    CopyProbe probe = nullptr;
};
CopiesState state;

// The path of the host file behind an entry whose state tells whether it held still: the
// file itself, or a member's archive (without the trailing backslash).
bool anchor_of(uint16_t entry, const FileRecord& rec, std::string* anchor) {
    char path[ENTRY_PATH_BUF];
    if (!record_in_archive(rec)) {
        if (dup_entry_file_path(entry, path) != 0) return false;
        *anchor = path;
        return true;
    }
    char archive[DIR_PATH_BUF];
    std::string member;
    if (member_source(rec, archive, &member) != 0) return false;
    *anchor = archive;
    while (!anchor->empty() && anchor->back() == '\\') anchor->pop_back();
    return !anchor->empty();
}

// True when the other entry is the same host file as the one of identity self, with no
// name to spare: deleting self's name would take the bytes from both.
bool same_file_without_spare_name(const DosFileId& self, const DosFileState& other) {
    return self.known() && other.id.dev == self.dev && other.id.ino == self.ino && other.links < 2;
}

// Compares the opened copy of a file (at path; its length and identity given) with the
// entry partner. On success *out (may be null) receives the partner's anchor and state.
bool partner_holds_bytes(const char* path, uint64_t length, const DosFileId& self, uint16_t partner,
                         ProvenCopy* out) {
    FileRecord rec{};
    if (!dup_entry_record(partner, &rec) || file_length(&rec) != length) return false;
    std::string anchor;
    if (!anchor_of(partner, rec, &anchor)) return false;
    DosFileState before;
    if (dos_path_state(anchor.c_str(), &before) != 0) return false;
    if (same_file_without_spare_name(self, before)) return false;
    CompareSide side;
    if (compare_side_prepare(partner, rec, work_dir_2, &side) != SideResult::ready) return false;
    const DosHandle a = dos_open(path, DOS_OPEN_READ);
    if (a < 0) return false;
    const DosHandle b = dos_open(side.path, DOS_OPEN_READ);
    if (b < 0) {
        (void)dos_close(a);
        return false;
    }
    // A plain partner opened must be the file whose state was taken.
    DosFileState opened;
    bool same =
        side.extracted || (dos_handle_state(b, &opened) == 0 && opened.id.dev == before.id.dev &&
                           opened.id.ino == before.id.ino);
    same = same && compare_open_files(a, b) == 1;
    (void)dos_close(a);
    (void)dos_close(b);
    if (!same) return false;
    if (state.probe != nullptr) state.probe(partner, CopyProbeStage::compared);
    DosFileState after;
    if (dos_path_state(anchor.c_str(), &after) != 0 || !(after == before)) return false;
    if (out != nullptr) {
        out->entry = partner;
        out->anchor = anchor;
        out->state = after;
    }
    return true;
}

DosFileId identity_of(uint16_t entry, const FileRecord& rec) {
    DosFileId id{};
    if (record_in_archive(rec) || !file_id_of(duplist_entry(entry), &id)) id = DosFileId{};
    return id;
}

}  // namespace

bool copy_find(uint16_t entry, CopyRule rule, ProvenCopy* found) {
    FileRecord rec{};
    if (!dup_entry_record(entry, &rec)) return false;
    const DosFileId self_id = identity_of(entry, rec);
    CompareSide self;
    if (compare_side_prepare(entry, rec, work_dir_1, &self) != SideResult::ready) return false;
    uint16_t first = 0;
    uint16_t end = 0;
    dup_group_bounds(entry, &first, &end);
    for (uint16_t k = first; k < end; k++) {
        if (k == entry) continue;
        FileRecord other{};
        if (!dup_entry_record(k, &other)) continue;
        if (rule == CopyRule::untagged_only && (other.flags & FILE_TAGGED) != 0) continue;
        if (partner_holds_bytes(self.path, file_length(&rec), self_id, k, found)) return true;
    }
    return false;
}

bool copy_same_bytes(uint16_t a, uint16_t b) {
    FileRecord rec{};
    if (!dup_entry_record(a, &rec)) return false;
    CompareSide self;
    if (compare_side_prepare(a, rec, work_dir_1, &self) != SideResult::ready) return false;
    return partner_holds_bytes(self.path, file_length(&rec), identity_of(a, rec), b, nullptr);
}

bool copy_still_holds(const ProvenCopy& copy) {
    if (state.probe != nullptr) state.probe(copy.entry, CopyProbeStage::looking_again);
    DosFileState now;
    return dos_path_state(copy.anchor.c_str(), &now) == 0 && now == copy.state;
}

void copy_set_probe(CopyProbe probe) {
    state.probe = probe;
}

void copies_reset() {
    state = CopiesState{};
}
