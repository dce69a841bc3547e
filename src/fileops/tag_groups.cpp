// G: every file but one of each group tagged; the totals of the tagged files.
#include "fileops/tag_groups.h"

#include <strings.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "base/formats.h"
#include "base/globals.h"
#include "base/report.h"
#include "dupes/duplist.h"
#include "dupes/hard_links.h"
#include "dupes/resolved_entry.h"
#include "dupes/scan_modes.h"
#include "fileops/copies.h"
#include "fileops/tags.h"
#include "scan/records.h"

namespace {

// Sets or clears the tag of the entry's file; keeps tagged_count right.
void set_tag(DupIndex entry, bool tag) {
    const VmHandle handle = duplist_entry(entry);
    auto* rec = static_cast<FileRecord*>(vm_fetch(file_store, handle));
    if (rec == nullptr || ((rec->flags & FILE_TAGGED) != 0) == tag) return;
    rec->flags = tag ? uint16_t(rec->flags | FILE_TAGGED) : uint16_t(rec->flags & ~FILE_TAGGED);
    vm_mark_dirty(file_store, handle);
    if (tag) {
        tagged_count++;
    } else if (tagged_count > 0) {
        tagged_count--;
    }
}

}  // namespace

TaggedTotals tagged_totals() {
    TaggedTotals totals;
    for (uint32_t k = 0; k < dup_entry_count; k++) {
        const VmHandle handle = duplist_entry(DupIndex(k));
        if (handle == 0) continue;
        const FileRecord rec = file_record_copy(handle);
        if ((rec.flags & FILE_TAGGED) == 0) continue;
        totals.files++;
        totals.bytes += file_length(&rec);
    }
    return totals;
}

void tagged_totals_text(char* buffer, size_t size) {
    const TaggedTotals totals = tagged_totals();
    const std::string files = format_long_commas(totals.files);
    (void)std::snprintf(buffer, size, TAGGED_TOTALS_TEXT, files.c_str(),
                        totals.files == 1 ? "" : "s", format_long_commas(totals.bytes));
}

namespace {

// The module's state; tag_groups_reset assigns a fresh one.
struct TagGroupsState {
    uint32_t differing = 0;  // files the last G left untagged: not the kept copy's bytes
    bool stopped = false;    // Esc stopped the last G
    KeepRule rule = KeepRule::first;
    bool shown_rule = false;  // the last G ran: its totals name the rule
};

constexpr const char* RULE_NAMES[] = {"first", "oldest", "newest", "shortest", "deepest"};

// The modification time as one number: date and time of the record.
uint32_t stamp_of(const ResolvedFile& f) {
    return uint32_t(f.record.date) << 16 | f.record.time;
}

size_t depth_of(const ResolvedFile& f) {
    size_t n = 0;
    for (char c : f.host_path) n += c == '/';
    return n;
}

// True when a is kept before b under the rule (strictly better; ties keep the earlier).
bool better(const ResolvedFile& a, const ResolvedFile& b, KeepRule rule) {
    switch (rule) {
        case KeepRule::oldest:
            return stamp_of(a) < stamp_of(b);
        case KeepRule::newest:
            return stamp_of(a) > stamp_of(b);
        case KeepRule::shortest:
            return a.host_path.size() < b.host_path.size();
        case KeepRule::deepest:
            return depth_of(a) > depth_of(b);
        case KeepRule::first:
            break;
    }
    return false;
}
TagGroupsState state;

// The file G keeps in a group without keep drives: the first file that is no archive
// member, else the first.
size_t kept_file(const std::vector<ResolvedFile>& files) {
    size_t kept = files.size();
    for (size_t i = 0; i < files.size(); i++) {
        if (files[i].member) continue;
        if (kept == files.size() || better(files[i], files[kept], state.rule)) kept = i;
    }
    return kept == files.size() ? 0 : kept;
}

// True when file holds the bytes of one of the kept files now.
bool equals_a_kept_file(const ResolvedFile& file, const std::vector<ResolvedFile>& files,
                        bool keep_drives, size_t kept) {
    if (!keep_drives) return copy_same_bytes(files[kept], file);
    for (const ResolvedFile& f : files) {
        if (f.on_keep_drive && copy_same_bytes(f, file)) return true;
    }
    return false;
}

// Tags the files of one group that G lets go.
void tag_group(DupIndex first, DupIndex end) {
    std::vector<ResolvedFile> files;
    EntryResolver resolver;
    bool keep_drives = false;
    for (DupIndex e = first; e < end; e++) {
        ResolvedFile f;
        if (!resolver.resolve(e, &f)) continue;
        keep_drives = keep_drives || f.on_keep_drive;
        files.push_back(std::move(f));
    }
    if (files.empty()) return;
    const size_t kept = kept_file(files);
    // A mode that did not group by contents leaves the bytes to be compared now.
    const bool compare = !scan_mode_current().groups_by_contents;
    for (size_t i = 0; i < files.size(); i++) {
        const ResolvedFile& f = files[i];
        // A member goes only when the user tags it by hand: G leaves its tag as it is.
        if (f.member) continue;
        const bool is_kept = keep_drives ? f.on_keep_drive : i == kept;
        // Deleting an empty file frees nothing, and what needs it breaks.
        bool tag = !is_kept && f.length() != 0;
        if (tag && compare && !equals_a_kept_file(f, files, keep_drives, kept)) {
            tag = false;
            state.differing++;
        }
        set_tag(f.entry, tag);
        if (compare) {
            progress_done++;
            (void)progress_poll();
        }
    }
}

}  // namespace

int tag_groups() {
    state.differing = 0;
    state.stopped = false;
    state.shown_rule = true;
    if (dup_entry_count == 0) {
        msg_box(NO_DUPLICATES_TEXT);
        return 0;
    }
    const bool compare = !scan_mode_current().groups_by_contents;
    if (compare) {
        status_line(TAG_GROUPS_COMPARING_TEXT);
        progress_open();
        progress_total = dup_file_count;
        progress_done = 0;
    }
    for (uint32_t k = 0; k < dup_entry_count;) {
        if (duplist_entry(DupIndex(k)) == 0) {
            k++;
            continue;
        }
        DupIndex first = 0;
        DupIndex end = 0;
        dup_group_bounds(DupIndex(k), &first, &end);
        tag_group(first, end);
        k = end;
        if (abort_requested != 0) {
            abort_requested = 0;
            state.stopped = true;
            break;
        }
    }
    if (compare) {
        progress_hide();
        status_line("");
    }
    return 1;
}

void tagged_totals_show() {
    char text[128];
    const TaggedTotals totals = tagged_totals();
    const std::string files = format_long_commas(totals.files);
    (void)std::snprintf(text, sizeof text, TAG_GROUPS_TOTALS_TEXT, files.c_str(),
                        totals.files == 1 ? "" : "s", format_long_commas(totals.bytes),
                        keep_rule_name(state.rule));
    status_line(text);
    char second[96];
    if (state.stopped) {
        status_line_second(TAG_GROUPS_STOPPED_TEXT);
    } else if (state.differing != 0) {
        const std::string differing = format_long_commas(state.differing);
        (void)std::snprintf(second, sizeof second, TAG_GROUPS_DIFFER_TEXT, differing.c_str(),
                            state.differing == 1 ? "" : "s");
        status_line_second(second);
    }
}

uint32_t tag_groups_differing() {
    return state.differing;
}

void tag_groups_reset() {
    state = TagGroupsState{};
}

void tag_groups_set_rule(KeepRule rule) {
    state.rule = rule;
}

KeepRule tag_groups_rule() {
    return state.rule;
}

const char* keep_rule_name(KeepRule rule) {
    return RULE_NAMES[size_t(rule)];
}

bool keep_rule_of(const char* name, KeepRule* rule) {
    for (size_t i = 0; i < std::size(RULE_NAMES); i++) {
        if (strcasecmp(name, RULE_NAMES[i]) == 0) {
            *rule = KeepRule(i);
            return true;
        }
    }
    return false;
}
