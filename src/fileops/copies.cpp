// Copies of a file proven now: compared byte by byte, and held still while they were read.
#include "fileops/copies.h"

#include <cstring>

#include "base/globals.h"
#include "dupes/duplist.h"
#include "dupes/grouping.h"
#include "dupes/hard_links.h"
#include "fileops/archive_members.h"
#include "fileops/entry_path.h"
#include "scan/records.h"

namespace {

// The module's state; copies_reset assigns a fresh one.
struct CopiesState {
    CopyProbe probe = nullptr;
};
CopiesState state;

// The path of the host file behind a file whose state tells whether it held still: the
// file itself, or a member's archive.
bool anchor_of(const ResolvedFile& file, std::string* anchor) {
    if (file.member) {
        *anchor = file.archive_dos;
        return !anchor->empty();
    }
    return locate_resolved(file, anchor) == 0;
}

// True when the other entry is the same host file as the one of identity self, with no
// name to spare: deleting self's name would take the bytes from both.
bool same_file_without_spare_name(const DosFileId& self, const DosFileState& other) {
    return self.known() && other.id.dev == self.dev && other.id.ino == self.ino && other.links < 2;
}

// Compares the opened copy of a file (at path; its length and identity given) with the
// partner. On success *out (may be null) receives the partner's anchor and state.
bool partner_holds_bytes(const char* path, uint64_t length, const DosFileId& self,
                         const ResolvedFile& partner, ProvenCopy* out) {
    if (partner.length() != length) return false;
    std::string anchor;
    if (!anchor_of(partner, &anchor)) return false;
    DosFileState before;
    if (dos_path_state(anchor.c_str(), &before) != 0) return false;
    if (same_file_without_spare_name(self, before)) return false;
    CompareSide side;
    if (compare_side_prepare(partner, work_dir_2, &side) != SideResult::ready) return false;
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
    if (state.probe != nullptr) state.probe(partner.entry, CopyProbeStage::compared);
    DosFileState after;
    if (dos_path_state(anchor.c_str(), &after) != 0 || !(after == before)) return false;
    if (out != nullptr) {
        out->entry = partner.entry;
        out->anchor = anchor;
        out->state = after;
    }
    return true;
}

}  // namespace

bool copy_find(const ResolvedFile& file, CopyRule rule, ProvenCopy* found, bool loose_only) {
    CompareSide self;
    if (compare_side_prepare(file, work_dir_1, &self) != SideResult::ready) return false;
    DupIndex first = 0;
    DupIndex end = 0;
    dup_group_bounds(file.entry, &first, &end);
    EntryResolver resolver;
    for (DupIndex k = first; k < end; k++) {
        if (k == file.entry) continue;
        ResolvedFile other;
        if (!resolver.resolve(k, &other)) continue;
        if (rule == CopyRule::untagged_only && other.tagged()) continue;
        if (loose_only && other.member) continue;
        if (partner_holds_bytes(self.path, file.length(), file.id, other, found)) return true;
    }
    return false;
}

bool copy_same_bytes(const ResolvedFile& a, const ResolvedFile& b) {
    CompareSide self;
    if (compare_side_prepare(a, work_dir_1, &self) != SideResult::ready) return false;
    return partner_holds_bytes(self.path, a.length(), a.id, b, nullptr);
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
