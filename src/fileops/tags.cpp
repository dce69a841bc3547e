// Tags and the mark on the duplicate list.
#include "fileops/tags.h"

#include "base/globals.h"
#include "base/report.h"
#include "dupes/duplist.h"
#include "scan/drives.h"
#include "scan/records.h"
#include "winlib/sound.h"
#include "winlib/window.h"

// The tag bit and tagged_count change together here, and each refusal returns before either is
// touched.
int toggle_tag(DupIndex entry) {
    if (dup_entry_count == 0) {
        msg_box(NO_DUPLICATES_TEXT);
        return 0;
    }
    // The range test comes first, so duplist_entry is never asked for an index past the end.
    // Handle 0 is a separator and ends in the same beep as a record that can't be fetched.
    const VmHandle handle = entry < dup_entry_count ? duplist_entry(entry) : 0;
    auto* rec = handle != 0 ? static_cast<FileRecord*>(vm_fetch(file_store, handle)) : nullptr;
    if (rec == nullptr) {
        refuse_beep();
        return 0;
    }
    if (drive_is_keep(file_drive(rec))) {
        refuse_beep();
        status_linef(KEEP_TAG_TEXT, char('A' + file_drive(rec)));
        return TAG_REFUSED_KEEP;
    }
    rec->flags ^= FILE_TAGGED;
    const bool tagged = (rec->flags & FILE_TAGGED) != 0;
    // The flag was changed in place in the fetched record, so the store has to be told.
    vm_mark_dirty(file_store, handle);
    if (tagged) {
        tagged_count++;
    } else if (tagged_count > 0) {
        tagged_count--;
    }
    return 1;
}

void untag_all() {
    if (dup_entry_count == 0) return;
    status_line(UNTAG_TEXT);
    progress_open();
    progress_total = dup_entry_count;
    progress_done = 0;
    for (uint32_t k = 0; k < dup_entry_count; k++) {
        // Counted before separators are skipped, so progress_done ends equal to progress_total.
        progress_done++;
        const VmHandle handle = duplist_entry(DupIndex(k));
        if (handle == 0) continue;
        auto* rec = static_cast<FileRecord*>(vm_fetch(file_store, handle));
        if (rec != nullptr && (rec->flags & FILE_TAGGED) != 0) {
            // The complement is computed as an int, hence the cast back to the 16-bit width of the
            // flags.
            rec->flags &= static_cast<uint16_t>(~FILE_TAGGED);
            vm_mark_dirty(file_store, handle);
        }
        (void)progress_poll();
    }
    tagged_count = 0;
    progress_hide();
    // The pass is not interruptible: an Esc struck during it must not cancel what follows.
    abort_requested = 0;
}

int remove_all_tags() {
    if (dup_entry_count == 0) {
        msg_box(NO_DUPLICATES_TEXT);
        return 0;
    }
    // Trusts the counter instead of walking the records, so tagged_count must stay in step with
    // the flags.
    if (tagged_count == 0) {
        msg_box("No files have been tagged.  Function cancelled.");
        return 0;
    }
    untag_all();
    return 1;
}

int toggle_mark(DupIndex entry) {
    if (dup_entry_count == 0) {
        msg_box(NO_DUPLICATES_TEXT);
        return 0;
    }
    if (entry >= dup_entry_count || duplist_entry(entry) == 0) {
        msg_box(NOT_A_FILE_TEXT);
        return 0;
    }
    // The no-mark test precedes the comparison, so MARK_NONE is never taken for an index. With the
    // mark on 5, toggling 5 clears it and toggling 8 moves it to 8.
    if (!mark_is_none(marked_entry) && marked_entry == entry) {
        marked_entry = MARK_NONE;
    } else {
        marked_entry = entry;
    }
    return 1;
}
