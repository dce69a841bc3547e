// Deleting duplicate files through the DOS layer.
#include "fileops/delete.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/globals.h"
#include "base/report.h"
#include "dos/dos.h"
#include "dupes/duplist.h"
#include "dupes/grouping.h"
#include "dupes/hard_links.h"
#include "dupes/resolved_entry.h"
#include "fileops/archive_members.h"
#include "fileops/copies.h"
#include "fileops/entry_path.h"
#include "fileops/file_now.h"
#include "fileops/tag_groups.h"
#include "fileops/tags.h"
#include "scan/drives.h"
#include "scan/records.h"
#include "winlib/keyboard.h"

namespace {

// The module's state; delete_reset assigns a fresh one.
struct DeleteState {
    DeleteKept kept;                                // by the last tagged action
    std::unordered_map<VmHandle, ActDone> results;  // by the last unattended action
};
DeleteState state;

// The words of each action: its questions and what it says when it stops or is refused.
struct ActionWords {
    const char* tagged_question;
    const char* single_question;
    const char* every_copy_question;  // groups, "s" or ""
    const char* last_copy_question;   // files, "s" or "", "its" or "their"
    const char* stopped;
    const char* keep_refusal;  // the drive letter
    const char* refused;       // the reason
};

const ActionWords& words_of(FileAction action) {
    static const ActionWords REMOVE = {"Delete all tagged files ? ", "Delete this file ?",
                                       EVERY_COPY_QUESTION,          LAST_COPY_QUESTION,
                                       DELETE_STOPPED_TEXT,          KEEP_DELETE_TEXT,
                                       "File delete request failed"};
    static const ActionWords LINK = {"Link all tagged files to their kept copies ? ",
                                     "Link this file to its kept copy ?",
                                     nullptr,
                                     nullptr,
                                     "Linking stopped: the files left stay tagged",
                                     "Drive %c: is a keep drive (/k=): not linked",
                                     "Not linked: %s"};
    static const ActionWords CLONE = {"Replace all tagged files by clones of their kept copies ? ",
                                      "Replace this file by a clone of its kept copy ?",
                                      nullptr,
                                      nullptr,
                                      "Cloning stopped: the files left stay tagged",
                                      "Drive %c: is a keep drive (/k=): not cloned",
                                      "Not cloned: %s"};
    static const ActionWords TRASH = {"Move all tagged files to the trash ? ",
                                      "Move this file to the trash ?",
                                      "Every copy of %u group%s would go.  Move them all ? ",
                                      "%u file%s would lose %s last copy.  Move anyway ? ",
                                      "Trashing stopped: the files left stay tagged",
                                      "Drive %c: is a keep drive (/k=): not moved",
                                      "Not moved to the trash: %s"};
    switch (action) {
        case FileAction::link:
            return LINK;
        case FileAction::clone:
            return CLONE;
        case FileAction::trash:
            return TRASH;
        case FileAction::remove:
            break;
    }
    return REMOVE;
}

// A link or a clone needs a loose copy to stand for the file; nothing is lost by either.
bool replaces(FileAction action) {
    return action == FileAction::link || action == FileAction::clone;
}

// Why a link, clone or trash was refused, in words a user reads.
const char* refusal_reason(FileAction action, int error) {
    if (error == EXDEV) {
        return action == FileAction::trash ? "no trash on this filesystem"
                                           : "the kept copy is on another filesystem";
    }
    if (error == EOPNOTSUPP) return "this filesystem cannot share extents";
    if (error == EPERM || error == EMLINK) return "the filesystem refuses another name";
    return dos_error_text(error);
}

bool answered_yes(KeyCode key) {
    return key == 'y' || key == 'Y';
}

// Deletes the file of a list entry if it is still the file of the scan. 0 deleted, else
// the reason. Unpartnered: no other file of the group that stays holds the file's bytes
// now, so it may be the last copy.
enum class Outcome { Deleted, Gone, Changed, Refused, Unpartnered, Member };

// Which files of a group may stand for a file about to go: a file is deleted only while
// another file of its group, one this command keeps, holds the same bytes at that moment.
enum class Partners {
    none_needed,   // the user confirmed that the file's last copy goes
    any_other,     // the single delete: every other file of the group
    untagged_only  // the tagged delete: the files it does not delete
};

// Looks for a copy of the file under the rule; *copy receives it. A link or a clone needs
// a loose copy, whatever the user let go.
bool has_partner(const ResolvedFile& file, Partners rule, FileAction action, ProvenCopy* copy) {
    if (rule == Partners::none_needed && !replaces(action)) return true;
    const CopyRule copies =
        rule == Partners::untagged_only ? CopyRule::untagged_only : CopyRule::any_other;
    return copy_find(file, copies, copy, replaces(action));
}

// The copy found before is still as it was compared, just before the file goes.
bool partner_still_there(Partners rule, FileAction action, const ProvenCopy& copy) {
    return (rule == Partners::none_needed && !replaces(action)) || copy_still_holds(copy);
}

// The one executor of every action: the file must still be the one the scan saw, and a
// file the command keeps must hold its bytes now (unless the user let its last copy go);
// then the action is carried out through the DOS layer's safe call. *error: the host's
// reason when the action was refused.
Outcome act_on_file(const ResolvedFile& file, Partners rule, FileAction action, int* error) {
    *error = 0;
    // Only delete applies to a member: its archive's delete program.
    if (file.member && action != FileAction::remove) return Outcome::Member;
    std::string path;
    switch (file_now(file, &path)) {
        case FileNow::gone:
            return Outcome::Gone;
        case FileNow::changed:
            return Outcome::Changed;
        case FileNow::shared:
            return Outcome::Refused;  // its delete program would take the others too
        case FileNow::same:
            break;
    }
    // (A read-only file is refused as it is unlinked, whatever changed it.)
    if (!file.member && dos_access_write(path.c_str()) == 0 && file_written_since(path, file.id)) {
        return Outcome::Changed;
    }
    ProvenCopy copy;
    if (!has_partner(file, rule, action, &copy)) return Outcome::Unpartnered;
    if (!partner_still_there(rule, action, copy)) return Outcome::Unpartnered;
    if (file.member) return delete_resolved(file) == 0 ? Outcome::Deleted : Outcome::Refused;
    // Each acts only if the name still reaches that very file as it does.
    int result = -1;
    switch (action) {
        case FileAction::remove:
            result = dos_delete_same(path.c_str(), file.id);
            break;
        case FileAction::link:
            result = dos_link_same(path.c_str(), file.id, copy.anchor.c_str(), copy.state.id);
            break;
        case FileAction::clone:
            result = dos_clone_same(path.c_str(), file.id, copy.anchor.c_str(), copy.state.id);
            break;
        case FileAction::trash:
            result = dos_trash(path.c_str(), file.id, nullptr);
            break;
    }
    if (result == 0) return Outcome::Deleted;
    if (result == 1) return Outcome::Changed;
    *error = dos_error_number();
    return Outcome::Refused;
}

// Bookkeeping of a deleted file whose entry is still in the list.
void forget_deleted(const ResolvedFile& file, FileAction action) {
    rescan_needed = 1;
    const uint64_t length = file.length();
    dup_byte_total -= length;
    drive_dup_bytes[file.drive()] -= length;
    // A linked or cloned file is still there, as another name of its copy or sharing it.
    if (file_count > 0 && !replaces(action)) file_count--;
    // The record stays in the file list until the next scan: it keeps no tag.
    auto* stored = static_cast<FileRecord*>(vm_fetch(file_store, file.handle));
    if (stored != nullptr && (stored->flags & FILE_TAGGED) != 0) {
        stored->flags &= static_cast<uint16_t>(~FILE_TAGGED);
        vm_mark_dirty(file_store, file.handle);
        if (tagged_count > 0) tagged_count--;
    }
    duplist_remove_entry(file.entry);
}

// Groups every file of which is tagged: the tagged delete would leave them no copy.
uint32_t groups_losing_every_copy() {
    uint32_t groups = 0;
    bool all_tagged = true;
    bool any = false;
    for (uint32_t k = 0; k <= dup_entry_count; k++) {
        const VmHandle handle = k < dup_entry_count ? duplist_entry(DupIndex(k)) : 0;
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
bool group_all_tagged(DupIndex entry) {
    DupIndex first = 0;
    DupIndex end = 0;
    dup_group_bounds(entry, &first, &end);
    for (DupIndex k = first; k < end; k++) {
        if ((file_record_copy(duplist_entry(k)).flags & FILE_TAGGED) == 0) return false;
    }
    return true;
}

// The rule of a tagged file: a group the user let go whole (the second question), or a
// file whose last copy the user let go (the last-copy question), has no partner to keep.
Partners tagged_rule(DupIndex entry, const std::vector<bool>& confirmed) {
    if (entry < confirmed.size() && confirmed[entry]) return Partners::none_needed;
    return group_all_tagged(entry) ? Partners::none_needed : Partners::untagged_only;
}

// Before the tagged delete: the tagged files that no file staying in their group holds a
// copy of now (groups tagged whole left out: the second question asks for those).
// *lonely[k] is set for each. False when Esc stopped the look.
bool find_last_copies(std::vector<bool>* lonely, uint32_t* count) {
    lonely->assign(dup_entry_count, false);
    *count = 0;
    status_line(LAST_COPY_LOOK_TEXT);
    progress_open();
    progress_total = tagged_count;
    progress_done = 0;
    bool stopped = false;
    EntryResolver resolver;
    for (uint32_t k = 0; k < dup_entry_count && !stopped; k++) {
        const auto entry = DupIndex(k);
        ResolvedFile file;
        if (!resolver.resolve(entry, &file) || !file.tagged()) continue;
        progress_done++;
        if (!file.on_keep_drive && !group_all_tagged(entry) && file_as_scanned(file) &&
            !copy_find(file, CopyRule::untagged_only, nullptr)) {
            (*lonely)[k] = true;
            (*count)++;
        }
        (void)progress_poll();
        if (abort_requested != 0) {
            abort_requested = 0;
            stopped = true;
        }
    }
    progress_hide();
    status_line("");
    return !stopped;
}

// Asks the last-copy question for files: true only for y or Y.
bool last_copy_confirmed(uint32_t files, FileAction action) {
    status_linef(words_of(action).last_copy_question, unsigned(files), files == 1 ? "" : "s",
                 files == 1 ? "its" : "their");
    const KeyCode key = get_key();
    status_line("");
    return answered_yes(key);
}

}  // namespace

int act_on_tagged(FileAction action) {
    state.kept = DeleteKept{};
    state.kept.action = action;
    if (tagged_count == 0) return 1;
    const ActionWords& words = words_of(action);
    status_line(words.tagged_question);
    // What the yes would take, those off the screen too.
    char totals[96];
    tagged_totals_text(totals, sizeof totals);
    status_line_second(totals);
    const KeyCode key = get_key();
    status_line("");
    if (!answered_yes(key)) return 1;
    // A link or a clone loses nothing: files with no loose copy to stand for them are left.
    std::vector<bool> lonely;
    if (!replaces(action)) {
        // Taking every copy of a group takes a second yes; any other key cancels it all.
        if (const uint32_t whole = groups_losing_every_copy(); whole != 0) {
            status_linef(words.every_copy_question, unsigned(whole), whole == 1 ? "" : "s");
            const KeyCode again = get_key();
            if (again != 'y' && again != 'Y') {
                status_line("Delete request cancelled");
                return 2;
            }
            status_line("");
        }
        // A tagged file no file that stays holds a copy of now takes a last yes too.
        uint32_t last_copies = 0;
        if (!find_last_copies(&lonely, &last_copies) ||
            (last_copies != 0 && !last_copy_confirmed(last_copies, action))) {
            status_line("Delete request cancelled");
            return 2;
        }
    }
    marked_entry = MARK_NONE;
    // Each file is checked (and read against a partner) before it goes: progress is
    // shown, and Esc stops between files.
    progress_open();
    progress_total = tagged_count;
    progress_done = 0;
    // Back to front: removing an entry moves only entries already visited.
    for (int32_t k = int32_t(dup_entry_count) - 1; k >= 0; k--) {
        const auto entry = DupIndex(k);
        ResolvedFile file;
        if (!dup_resolve(entry, &file) || !file.tagged()) continue;
        if (file.on_keep_drive) {
            state.kept.keep++;
            progress_done++;
            continue;
        }
        const Partners rule =
            replaces(action) ? Partners::untagged_only : tagged_rule(entry, lonely);
        int error = 0;
        const Outcome outcome = act_on_file(file, rule, action, &error);
        if (outcome == Outcome::Changed) state.kept.changed++;
        if (outcome == Outcome::Unpartnered) state.kept.unpartnered++;
        if (outcome == Outcome::Member) state.kept.members++;
        if (outcome == Outcome::Refused) {
            state.kept.refused++;
            if (state.kept.refusal == 0) state.kept.refusal = error != 0 ? error : EIO;
        }
        if (outcome == Outcome::Deleted) forget_deleted(file, action);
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

int delete_tagged_files() {
    return act_on_tagged(FileAction::remove);
}

namespace {

constexpr const char* ACTION_NAMES[] = {"delete", "link", "clone", "trash"};

const char* result_text(Outcome outcome) {
    switch (outcome) {
        case Outcome::Deleted:
            return "done";
        case Outcome::Gone:
            return "kept: gone since the scan";
        case Outcome::Changed:
            return "kept: changed since the scan";
        case Outcome::Unpartnered:
            return "kept: no copy that stays holds its bytes now";
        case Outcome::Member:
            return "kept: an archive member can only be deleted";
        case Outcome::Refused:
            break;
    }
    return "refused";
}

}  // namespace

const char* file_action_name(FileAction action) {
    return ACTION_NAMES[size_t(action)];
}

bool file_action_of(const char* name, FileAction* action) {
    for (size_t i = 0; i < std::size(ACTION_NAMES); i++) {
        if (strcasecmp(name, ACTION_NAMES[i]) == 0) {
            *action = FileAction(i);
            return true;
        }
    }
    return false;
}

uint32_t act_on_tagged_unattended(FileAction action, bool dry_run) {
    state.results.clear();
    uint32_t not_done = 0;
    EntryResolver resolver;
    for (uint32_t k = 0; k < dup_entry_count; k++) {
        ResolvedFile file;
        if (!resolver.resolve(DupIndex(k), &file) || !file.tagged()) continue;
        ActDone done;
        done.tried = true;
        done.action = action;
        Outcome outcome = Outcome::Deleted;
        if (file.on_keep_drive) {
            outcome = Outcome::Refused;
            done.result = "kept: on a keep drive";
        } else if (file.member && action != FileAction::remove) {
            outcome = Outcome::Member;
        } else if (dry_run) {
            // Checked as the action would check it, and left as it is.
            if (!file_as_scanned(file)) {
                outcome = Outcome::Changed;
            } else if (!copy_find(file, CopyRule::untagged_only, nullptr, replaces(action))) {
                outcome = Outcome::Unpartnered;
            }
        } else {
            int error = 0;
            outcome = act_on_file(file, Partners::untagged_only, action, &error);
            if (outcome == Outcome::Deleted) rescan_needed = 1;
            if (outcome == Outcome::Refused) {
                done.result = std::string("refused: ") +
                              (action == FileAction::remove && error == 0
                                   ? "the delete failed"
                                   : refusal_reason(action, error != 0 ? error : EIO));
            }
        }
        done.done = outcome == Outcome::Deleted;
        if (done.result.empty())
            done.result = done.done && dry_run ? "would be done" : result_text(outcome);
        if (!done.done) not_done++;
        state.results[file.handle] = done;
        (void)progress_poll();
        if (abort_requested != 0) break;
    }
    return not_done;
}

ActDone act_result_of(VmHandle record) {
    const auto it = state.results.find(record);
    return it == state.results.end() ? ActDone{} : it->second;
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
    const ActionWords& words = words_of(state.kept.action);
    if (state.kept.stopped) add(words.stopped);
    char refused[96];
    if (state.kept.refused != 0 && state.kept.action != FileAction::remove) {
        (void)std::snprintf(refused, sizeof refused, words.refused,
                            refusal_reason(state.kept.action, state.kept.refusal));
        add(refused);
    }
    char members[64];
    if (state.kept.members != 0) {
        (void)std::snprintf(members, sizeof members, MEMBERS_ONLY_DELETED_TEXT,
                            unsigned(state.kept.members), state.kept.members == 1 ? "" : "s");
        add(members);
    }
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

int act_on_current(DupIndex entry, FileAction action) {
    ResolvedFile file;
    if (!dup_resolve(entry, &file)) {
        if (tagged_count == 0) msg_box(NOT_A_FILE_TEXT);
        return 0;
    }
    const ActionWords& words = words_of(action);
    marked_entry = MARK_NONE;
    if (file.on_keep_drive) {
        status_linef(words.keep_refusal, char('A' + file.drive()));
        return 0;
    }
    if (file.member && action != FileAction::remove) {
        status_line(MEMBER_ONLY_DELETED_TEXT);
        return 0;
    }
    if (!file.member) {
        std::string path;
        const FileNow now = file_now(file, &path);
        if (now == FileNow::gone) {
            status_line("File does not exist");
            return 0;
        }
        if (dos_access_write(path.c_str()) != 0) {
            status_line("File is write protected");
            return 0;
        }
        if (now == FileNow::changed) {
            status_line(FILE_CHANGED_TEXT);
            return 0;
        }
    }
    status_line(words.single_question);
    if (!answered_yes(get_key())) {
        status_line("Delete request cancelled");
        return 0;
    }
    // With no other file holding its bytes now, the file is its last copy: a last yes. (A
    // file changed meanwhile has no copy either: that is said below, without a question.)
    // A link or a clone needs that copy, and loses nothing without one.
    Partners rule = Partners::any_other;
    if (!replaces(action) && file_as_scanned(file) &&
        !copy_find(file, CopyRule::any_other, nullptr)) {
        if (!last_copy_confirmed(1, action)) {
            status_line("Delete request cancelled");
            return 0;
        }
        rule = Partners::none_needed;
    }
    // Checked again: the file may have changed while the questions waited.
    int error = 0;
    char reason[96];
    switch (act_on_file(file, rule, action, &error)) {
        case Outcome::Deleted:
            break;
        case Outcome::Gone:
            status_line("File does not exist");
            return 0;
        case Outcome::Changed:
            status_line(FILE_CHANGED_TEXT);
            return 0;
        case Outcome::Refused:
            if (action == FileAction::remove) {
                status_line(words.refused);
            } else {
                (void)std::snprintf(reason, sizeof reason, words.refused,
                                    refusal_reason(action, error != 0 ? error : EIO));
                status_line(reason);
            }
            return 0;
        case Outcome::Unpartnered:
            status_line(UNPARTNERED_TEXT);
            return 0;
        case Outcome::Member:
            status_line(MEMBER_ONLY_DELETED_TEXT);
            return 0;
    }
    status_line("");
    forget_deleted(file, action);
    duplist_compact();
    return 1;
}

int delete_current_file(DupIndex entry) {
    return act_on_current(entry, FileAction::remove);
}

const DeleteKept& delete_last_kept() {
    return state.kept;
}

void delete_reset() {
    state = DeleteState{};
}
