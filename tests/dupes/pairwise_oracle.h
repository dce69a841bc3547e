// The byte-by-byte walk of every pair that Alias mode used before its linear pass, kept as
// the oracle of the differential test: each file no earlier head has claimed becomes a head
// and is compared with every later file of its length; equal files are claimed (matched
// mark) and appended after their head.
#pragma once

#include <cstdint>

#include "archive/law_programs.h"
#include "base/globals.h"
#include "dos/dos.h"
#include "dupes/duplist.h"
#include "dupes/grouping.h"
#include "scan/records.h"
#include "startup/config.h"

namespace oracle {

inline void set_matched(VmHandle handle, bool on) {
    auto* p = static_cast<FileRecord*>(vm_fetch(file_store, handle));
    if (p == nullptr) return;
    p->flags = on ? uint16_t(p->flags | FILE_MATCHED) : uint16_t(p->flags & ~FILE_MATCHED);
    vm_mark_dirty(file_store, handle);
}

inline bool files_equal(const char* a_path, const char* b_path) {
    const DosHandle a = a_path[0] != '\0' ? dos_open(a_path, DOS_OPEN_READ) : DosHandle(-1);
    const DosHandle b = b_path[0] != '\0' ? dos_open(b_path, DOS_OPEN_READ) : DosHandle(-1);
    const bool equal = compare_open_files(a, b) == 1;
    if (a >= 0) dos_close(a);
    if (b >= 0) dos_close(b);
    return equal;
}

inline void add_equal(bool* open, VmHandle head_handle, const FileRecord& head, VmHandle h,
                      const FileRecord& candidate) {
    if (dup_entry_count >= duplist_entry_limit()) return;
    if (!*open) {
        if (dup_entry_count != 0) duplist_append(0);
        duplist_count_file(file_length(&head), file_drive(&head));
        duplist_append(head_handle);
        *open = true;
    }
    duplist_count_file(file_length(&candidate), file_drive(&candidate));
    duplist_append(h);
}

// The whole walk over the length-ordered index (no progress, no Esc).
inline void pairwise_group_by_contents() {
    dup_entry_count = 0;
    vm_reset(duplist_store);
    const uint32_t files = file_count;
    for (uint32_t i = 0; i < files; i++) {
        VmHandle head_handle = 0;
        FileRecord head{};
        for (; i < files; i++) {
            const VmHandle h = file_index_at(i);
            if (h == 0) continue;
            head = file_record_copy(h);
            if ((head.flags & FILE_MATCHED) == 0) {
                head_handle = h;
                break;
            }
            set_matched(h, false);
        }
        if (head_handle == 0) break;
        const uint64_t length = file_length(&head);
        char head_path[COMPARE_PATH_BUF] = "";
        char candidate_path[COMPARE_PATH_BUF];
        bool prepared = false;
        bool head_extracted = false;
        bool open = false;
        for (uint32_t j = i + 1; j < files; j++) {
            const VmHandle h = file_index_at(j);
            if (h == 0) continue;
            const FileRecord candidate = file_record_copy(h);
            if (file_length(&candidate) != length) break;
            if (!prepared) {
                head_extracted = prepare_compare_path(&head, work_dir_1, head_path);
                prepared = true;
            }
            const bool extracted = prepare_compare_path(&candidate, work_dir_2, candidate_path);
            const bool equal = length == 0 || files_equal(head_path, candidate_path);
            if (extracted) remove_temp_file(candidate_path);
            if (equal) {
                add_equal(&open, head_handle, head, h, candidate);
                set_matched(h, true);
            }
        }
        if (head_extracted) remove_temp_file(head_path);
    }
}

}  // namespace oracle
