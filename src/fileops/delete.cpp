// Deleting duplicate files through the DOS layer.
#include "fileops/delete.h"

#include <cstdio>
#include <string>

#include "archive/law_programs.h"
#include "archive/listing.h"
#include "archive/runner.h"
#include "base/globals.h"
#include "base/report.h"
#include "base/settings.h"
#include "dos/dos.h"
#include "dupes/duplist.h"
#include "dupes/grouping.h"
#include "fileops/archive_members.h"
#include "fileops/entry_path.h"
#include "fileops/tag_groups.h"
#include "fileops/tags.h"
#include "scan/drives.h"
#include "scan/file_ids.h"
#include "scan/members.h"
#include "scan/records.h"
#include "winlib/keyboard.h"

namespace {

// The module's state; delete_reset assigns a fresh one.
struct DeleteState {
    DeleteKept kept;  // by the last delete_tagged_files
};
DeleteState state;

// What the disk holds at a file's path, against its record. Shared: an archive lists more
// than one member under the name, and a delete by that name would take them all.
enum class OnDisk { Same, Gone, Changed, Shared };

constexpr uint8_t FIND_FILES = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM;

OnDisk look_at_path(const char* path, const FileRecord& rec) {
    DosDta dta{};
    DosDta* saved = dos_get_dta();
    dos_set_dta(&dta);
    const int found = dos_find_first(path, FIND_FILES);
    dos_set_dta(saved);
    if (found != 0 || (dta.attribute & DOS_ATTR_DIRECTORY) != 0) return OnDisk::Gone;
    if (dos_dta_size(dta) != file_length(&rec) || dta.time != rec.time || dta.date != rec.date) {
        return OnDisk::Changed;
    }
    return OnDisk::Same;
}

// A member as its archive lists it now.
struct ListedNow {
    const std::string* name;
    bool found = false;
    int count = 0;  // members listed under the name
    uint64_t size = 0;
    uint16_t date = 0;
    uint16_t time = 0;
};

void find_listed(const ListedMember& m, void* context) {
    auto* look = static_cast<ListedNow*>(context);
    if (m.directory || m.name != *look->name) return;
    look->count++;
    if (look->found) return;
    look->found = true;
    look->size = m.size;
    look->date = m.date;
    look->time = m.time;
}

// What the archive holds under a member's name, against its record: the archive is listed
// again by its list program. An archive that cannot be listed, or a listing without the
// member, counts as gone.
OnDisk look_in_archive(const FileRecord& rec) {
    char archive[DIR_PATH_BUF];
    std::string member;
    if (member_source(rec, archive, &member) != 0) return OnDisk::Gone;
    if (archive_list(RUN_CAPTURED, file_arc_index(&rec), archive) != 0) return OnDisk::Gone;
    ListedNow look{&member};
    const ListingShape shape = listing_read(settings().capture_handle, find_listed, &look);
    (void)dos_seek(settings().capture_handle, 0, DOS_SEEK_SET);
    if (shape == LISTING_NONE || !look.found) return OnDisk::Gone;
    if (look.count > 1) return OnDisk::Shared;
    if (look.size != file_length(&rec) || look.date != rec.date || look.time != rec.time) {
        return OnDisk::Changed;
    }
    return OnDisk::Same;
}

// A plain file as the disk holds it now. *path receives the path of the file the scan saw
// (its 8.3 name follows the names around it), or the entry's own path when that file is
// not there: a path that now reaches another file (one put in its place, or a case variant
// whose name it took over) is Changed, whatever its length and time.
OnDisk look_on_disk(uint16_t entry, const FileRecord& rec, DosFileId* id, std::string* path) {
    char entry_path[ENTRY_PATH_BUF];
    if (dup_entry_path(entry, entry_path) != 0) return OnDisk::Gone;
    *path = entry_path;
    // Every scanned file has its identity; without it nothing says which file this is.
    if (!file_id_of(duplist_entry(entry), id)) return OnDisk::Changed;
    std::string now;
    const int where = locate_record_file(duplist_entry(entry), entry_path, *id, &now);
    if (where < 0) return OnDisk::Gone;
    if (where > 0) return OnDisk::Changed;
    *path = now;
    return look_at_path(now.c_str(), rec);
}

bool answered_yes(KeyCode key) {
    return key == 'y' || key == 'Y';
}

// Deletes the file of a list entry if it is still the file of the scan. 0 deleted, else
// the reason. Unpartnered: Alias mode found no other file of the group that still holds
// the file's bytes, so it may be the last copy.
enum class Outcome { Deleted, Gone, Changed, Refused, Unpartnered };

// Which files of a group may stand for a file about to go: in Alias mode a file is
// deleted only while another file of its group, one this command keeps, holds the same
// bytes at that moment.
enum class Partners {
    none_needed,   // not Alias mode, or the user confirmed that every copy goes
    any_other,     // the single delete: every other file of the group
    untagged_only  // the tagged delete: the files it does not delete
};

// The entries [first, end) of the group holding entry.
void group_bounds(uint16_t entry, uint16_t* first, uint16_t* end) {
    uint16_t a = entry;
    while (a > 0 && duplist_entry(uint16_t(a - 1)) != 0) a--;
    uint16_t b = entry;
    while (b < dup_entry_count && duplist_entry(b) != 0) b++;
    *first = a;
    *end = b;
}

// True when the opened copy of the file (at path) and the partner entry hold the same
// bytes now. The partner is reached as the very file the scan saw (a member through a
// fresh extraction): one removed, replaced or rewritten holds nothing for the file.
bool partner_holds_bytes(const char* path, uint64_t length, uint16_t partner) {
    FileRecord rec{};
    if (!dup_entry_record(partner, &rec) || file_length(&rec) != length) return false;
    CompareSide side;
    if (compare_side_prepare(partner, rec, work_dir_2, &side) != SideResult::ready) return false;
    const DosHandle a = dos_open(path, DOS_OPEN_READ);
    if (a < 0) return false;
    const DosHandle b = dos_open(side.path, DOS_OPEN_READ);
    if (b < 0) {
        (void)dos_close(a);
        return false;
    }
    const bool same = compare_open_files(a, b) == 1;
    (void)dos_close(a);
    (void)dos_close(b);
    return same;
}

// Looks for a partner of entry's file under the rule.
bool has_partner(uint16_t entry, const FileRecord& rec, Partners rule) {
    if (rule == Partners::none_needed) return true;
    CompareSide self;
    if (compare_side_prepare(entry, rec, work_dir_1, &self) != SideResult::ready) return false;
    uint16_t first = 0;
    uint16_t end = 0;
    group_bounds(entry, &first, &end);
    for (uint16_t k = first; k < end; k++) {
        if (k == entry) continue;
        FileRecord other{};
        if (!dup_entry_record(k, &other)) continue;
        if (rule == Partners::untagged_only && (other.flags & FILE_TAGGED) != 0) continue;
        if (partner_holds_bytes(self.path, file_length(&rec), k)) return true;
    }
    return false;
}

Outcome delete_entry_file(uint16_t entry, const FileRecord& rec, Partners rule) {
    // A member is deleted by its archive's delete program, if the archive still holds it
    // as the scan found it.
    if (record_in_archive(rec)) {
        switch (look_in_archive(rec)) {
            case OnDisk::Gone:
                return Outcome::Gone;
            case OnDisk::Changed:
                return Outcome::Changed;
            case OnDisk::Shared:
                return Outcome::Refused;  // its delete program would take the others too
            case OnDisk::Same:
                break;
        }
        if (!has_partner(entry, rec, rule)) return Outcome::Unpartnered;
        return delete_member(entry) == 0 ? Outcome::Deleted : Outcome::Refused;
    }
    DosFileId id{};
    std::string path;
    switch (look_on_disk(entry, rec, &id, &path)) {
        case OnDisk::Gone:
            return Outcome::Gone;
        case OnDisk::Changed:
        case OnDisk::Shared:  // (only an archive lists names)
            return Outcome::Changed;
        case OnDisk::Same:
            break;
    }
    if (!has_partner(entry, rec, rule)) return Outcome::Unpartnered;
    // Deleted only if the name still reaches that very file as it is unlinked.
    switch (dos_delete_same(path.c_str(), id)) {
        case 0:
            return Outcome::Deleted;
        case 1:
            return Outcome::Changed;
        default:
            return Outcome::Refused;
    }
}

// Bookkeeping of a deleted file whose entry is still in the list.
void forget_deleted(uint16_t entry, const FileRecord& rec) {
    rescan_needed = 1;
    const uint64_t length = file_length(&rec);
    dup_byte_total -= length;
    drive_dup_bytes[file_drive(&rec)] -= length;
    if (file_count > 0) file_count--;
    // The record stays in the file list until the next scan: it keeps no tag.
    const VmHandle handle = duplist_entry(entry);
    auto* stored = static_cast<FileRecord*>(vm_fetch(file_store, handle));
    if (stored != nullptr && (stored->flags & FILE_TAGGED) != 0) {
        stored->flags &= static_cast<uint16_t>(~FILE_TAGGED);
        vm_mark_dirty(file_store, handle);
        if (tagged_count > 0) tagged_count--;
    }
    duplist_remove_entry(entry);
}

// Groups every file of which is tagged: the tagged delete would leave them no copy.
uint32_t groups_losing_every_copy() {
    uint32_t groups = 0;
    bool all_tagged = true;
    bool any = false;
    for (uint32_t k = 0; k <= dup_entry_count; k++) {
        const VmHandle handle = k < dup_entry_count ? duplist_entry(uint16_t(k)) : 0;
        if (handle == 0) {
            if (any && all_tagged) groups++;
            all_tagged = true;
            any = false;
            continue;
        }
        any = true;
        if ((file_record_copy(handle).flags & FILE_TAGGED) == 0) all_tagged = false;
    }
    return groups;
}

// True when every file of entry's group is tagged.
bool group_all_tagged(uint16_t entry) {
    uint16_t first = 0;
    uint16_t end = 0;
    group_bounds(entry, &first, &end);
    for (uint16_t k = first; k < end; k++) {
        if ((file_record_copy(duplist_entry(k)).flags & FILE_TAGGED) == 0) return false;
    }
    return true;
}

Partners tagged_rule(uint16_t entry) {
    if (scan_mode != SCAN_ALIAS) return Partners::none_needed;
    // A group the user let go whole (the second question) has no partner to keep.
    return group_all_tagged(entry) ? Partners::none_needed : Partners::untagged_only;
}

}  // namespace

int delete_tagged_files() {
    state.kept = DeleteKept{};
    if (tagged_count == 0) return 1;
    status_line("Delete all tagged files ? ");
    // What the yes would take, those off the screen too.
    char totals[96];
    tagged_totals_text(totals, sizeof totals);
    status_line_second(totals);
    const KeyCode key = get_key();
    status_line("");
    if (!answered_yes(key)) return 1;
    // Deleting every copy of a group takes a second yes; any other key cancels it all.
    if (const uint32_t whole = groups_losing_every_copy(); whole != 0) {
        status_linef(EVERY_COPY_QUESTION, unsigned(whole), whole == 1 ? "" : "s");
        const KeyCode again = get_key();
        if (again != 'y' && again != 'Y') {
            status_line("Delete request cancelled");
            return 2;
        }
        status_line("");
    }
    marked_entry = MARK_NONE;
    // Each file is checked (and in Alias mode read against a partner) before it goes:
    // progress is shown, and Esc stops between files.
    progress_open();
    progress_total = tagged_count;
    progress_done = 0;
    // Back to front: removing an entry moves only entries already visited.
    for (int32_t k = int32_t(dup_entry_count) - 1; k >= 0; k--) {
        const auto entry = uint16_t(k);
        FileRecord rec{};
        if (!dup_entry_record(entry, &rec) || (rec.flags & FILE_TAGGED) == 0) continue;
        if (drive_is_keep(file_drive(&rec))) {
            state.kept.keep++;
            progress_done++;
            continue;
        }
        const Outcome outcome = delete_entry_file(entry, rec, tagged_rule(entry));
        if (outcome == Outcome::Changed) state.kept.changed++;
        if (outcome == Outcome::Unpartnered) state.kept.unpartnered++;
        if (outcome == Outcome::Deleted) forget_deleted(entry, rec);
        progress_done++;
        (void)progress_poll();
        if (abort_requested != 0) {
            abort_requested = 0;
            state.kept.stopped = true;
            break;
        }
    }
    progress_hide();
    duplist_compact();
    return 0;
}

void delete_show_outcome() {
    const char* first = nullptr;
    const char* second = nullptr;
    char kept[64];
    auto add = [&](const char* text) {
        if (first == nullptr) {
            first = text;
        } else if (second == nullptr) {
            second = text;
        }
    };
    if (state.kept.stopped) add(DELETE_STOPPED_TEXT);
    if (state.kept.unpartnered != 0) {
        (void)std::snprintf(kept, sizeof kept, UNPARTNERED_TAGGED_TEXT,
                            unsigned(state.kept.unpartnered),
                            state.kept.unpartnered == 1 ? "" : "s");
        add(kept);
    }
    if (state.kept.changed != 0) add(FILE_CHANGED_TEXT);
    char keep[64];
    if (state.kept.keep != 0) {
        (void)std::snprintf(keep, sizeof keep, KEEP_TAGGED_TEXT, unsigned(state.kept.keep),
                            state.kept.keep == 1 ? "" : "s");
        add(keep);
    }
    if (first == nullptr) return;
    status_line(first);
    if (second != nullptr) status_line_second(second);
}

int delete_current_file(uint16_t entry) {
    FileRecord rec{};
    if (!dup_entry_record(entry, &rec)) {
        if (tagged_count == 0) msg_box(NOT_A_FILE_TEXT);
        return 0;
    }
    marked_entry = MARK_NONE;
    if (drive_is_keep(file_drive(&rec))) {
        status_linef(KEEP_DELETE_TEXT, char('A' + file_drive(&rec)));
        return 0;
    }
    if (!record_in_archive(rec)) {
        DosFileId id{};
        std::string path;
        const OnDisk on_disk = look_on_disk(entry, rec, &id, &path);
        if (on_disk == OnDisk::Gone) {
            status_line("File does not exist");
            return 0;
        }
        if (dos_access_write(path.c_str()) != 0) {
            status_line("File is write protected");
            return 0;
        }
        if (on_disk == OnDisk::Changed) {
            status_line(FILE_CHANGED_TEXT);
            return 0;
        }
    }
    status_line("Delete this file ?");
    if (!answered_yes(get_key())) {
        status_line("Delete request cancelled");
        return 0;
    }
    // Checked again: the file may have changed while the question waited.
    const Partners rule = scan_mode == SCAN_ALIAS ? Partners::any_other : Partners::none_needed;
    switch (delete_entry_file(entry, rec, rule)) {
        case Outcome::Deleted:
            break;
        case Outcome::Gone:
            status_line("File does not exist");
            return 0;
        case Outcome::Changed:
            status_line(FILE_CHANGED_TEXT);
            return 0;
        case Outcome::Refused:
            status_line("File delete request failed");
            return 0;
        case Outcome::Unpartnered:
            status_line(UNPARTNERED_TEXT);
            return 0;
    }
    status_line("");
    forget_deleted(entry, rec);
    duplist_compact();
    return 1;
}

const DeleteKept& delete_last_kept() {
    return state.kept;
}

void delete_reset() {
    state = DeleteState{};
}
