// Alias mode: files of equal length compared byte by byte along the length-ordered index.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/formats.h"
#include "base/globals.h"
#include "base/report.h"
#include "dupes/duplist.h"
#include "dupes/grouping.h"
#include "dupes/sort.h"
#include "scan/records.h"

int16_t compare_status = 0;

namespace {

inline constexpr uint32_t FIRST_BLOCK = 512;
inline constexpr uint32_t BLOCK = 16384;

void set_matched(VmHandle handle, bool on) {
    auto* p = static_cast<FileRecord*>(vm_fetch(file_store, handle));
    if (p == nullptr) return;
    if (on) {
        p->flags |= FILE_MATCHED;
    } else {
        p->flags &= static_cast<uint16_t>(~FILE_MATCHED);
    }
    vm_mark_dirty(file_store, handle);
}

// Removes an extracted copy, making it writable first.
void discard_compare_copy(const char* path) {
    const int attr = dos_get_attr(path);
    if (attr >= 0 && (attr & DOS_ATTR_READONLY) != 0) {
        (void)dos_set_attr(path, uint8_t(attr & ~DOS_ATTR_READONLY));
    }
    (void)dos_delete(path);
}

// 1 when the two files have the same contents.
bool files_equal(const char* head_path, const char* candidate_path) {
    const DosHandle a = head_path[0] != '\0' ? dos_open(head_path, DOS_OPEN_READ) : DosHandle(-1);
    const DosHandle b =
        candidate_path[0] != '\0' ? dos_open(candidate_path, DOS_OPEN_READ) : DosHandle(-1);
    const bool equal = compare_open_files(a, b) == 1;
    if (a >= 0) dos_close(a);
    if (b >= 0) dos_close(b);
    return equal;
}

// Matched marks left on files the walk has not reached (an aborted pass) are cleared so
// that a later pass over the same records takes them as heads again.
void clear_marks_from(uint32_t position, uint32_t files) {
    for (uint32_t i = position; i < files; i++) {
        const VmHandle h = file_index_at(i);
        if (h == 0) continue;
        if ((file_record_copy(h).flags & FILE_MATCHED) != 0) set_matched(h, false);
    }
}

void check_marks_clear(uint32_t files) {
#ifndef NDEBUG
    for (uint32_t i = 0; i < files; i++) {
        const VmHandle h = file_index_at(i);
        if (h != 0 && (file_record_copy(h).flags & FILE_MATCHED) != 0) {
            dupes_check(false, "no matched mark outlives the content pass");
        }
    }
#else
    (void)files;
#endif
}

// Adds an equal candidate (and, for a new group, its head) to the list.
void add_equal(bool* group_open, VmHandle head_handle, const FileRecord& head,
               VmHandle candidate_handle, const FileRecord& candidate) {
    if (dup_entry_count >= duplist_entry_limit) {
        duplist_dropped += *group_open ? 1 : 2;  // the head too, when its group is new
        *group_open = true;
        return;
    }
    if (!*group_open) {
        if (dup_entry_count != 0) duplist_append(0);
        duplist_count_file(file_length(&head), file_drive(&head));
        duplist_append(head_handle);
        *group_open = true;
    }
    duplist_count_file(file_length(&candidate), file_drive(&candidate));
    duplist_append(candidate_handle);
    duplist_show_counts();
}

// Compares the head at index position i with every later file of its length.
void compare_head(uint32_t i, uint32_t files, VmHandle head_handle, const FileRecord& head) {
    const uint64_t length = file_length(&head);
    char head_path[COMPARE_PATH_BUF] = "";
    char candidate_path[COMPARE_PATH_BUF];
    bool head_prepared = false;
    bool head_extracted = false;
    bool group_open = false;
    for (uint32_t j = i + 1; j < files; j++) {
        const VmHandle h = file_index_at(j);
        if (h == 0) continue;
        const FileRecord candidate = file_record_copy(h);
        if (file_length(&candidate) != length) break;  // the index is in length order
        if (!head_prepared) {
            head_extracted = prepare_compare_path(&head, work_dir_1, head_path);
            head_prepared = true;
        }
        const bool candidate_extracted =
            prepare_compare_path(&candidate, work_dir_2, candidate_path);
        bool equal = true;  // files of length 0 are equal without being opened
        if (length != 0) {
            progress_message("Comparing %s byte files...", format_long_commas(length));
            equal = files_equal(head_path, candidate_path);
        }
        if (candidate_extracted) discard_compare_copy(candidate_path);
        progress_message(nullptr);
        if (equal) {
            add_equal(&group_open, head_handle, head, h, candidate);
            set_matched(h, true);
            progress_done++;
        }
        dupes_poll(DupesPhase::COMPARE);
        if (abort_requested) break;
    }
    if (head_extracted) discard_compare_copy(head_path);
}

}  // namespace

bool prepare_compare_path(const FileRecord* rec, const char* work_dir, char* out) {
    (void)work_dir;
    out[0] = '\0';
    if (file_arc_index(rec) != FILE_NO_ARCHIVE) {
        // A member is compared through a copy extracted into work_dir; until archives can be
        // extracted it has no path, cannot be opened and so differs from every file.
        return false;
    }
    char dir[DIR_PATH_BUF];
    dir_path(dir, rec->directory);
    char name[sizeof rec->name + 1];
    std::memcpy(name, rec->name, sizeof rec->name);
    name[sizeof rec->name] = '\0';
    std::snprintf(out, COMPARE_PATH_BUF, "%s%s", dir, name);
    return false;
}

int compare_open_files(DosHandle first, DosHandle second) {
    compare_status = 0;
    if (first < 0 || second < 0) {
        compare_status = 1;
        return 0;
    }
    auto* a = static_cast<unsigned char*>(std::malloc(BLOCK));
    auto* b = static_cast<unsigned char*>(std::malloc(BLOCK));
    if (a == nullptr || b == nullptr) {
        compare_status = 2;
        std::free(a);
        std::free(b);
        return 0;
    }
    int result = 0;
    int32_t na = dos_read(first, a, FIRST_BLOCK);
    int32_t nb = dos_read(second, b, FIRST_BLOCK);
    if (na >= 0 && na == nb && std::memcmp(a, b, size_t(na)) == 0) {
        if (uint32_t(na) < FIRST_BLOCK) {
            result = 1;
        } else {
            for (;;) {
                na = dos_read(first, a, BLOCK);
                nb = dos_read(second, b, BLOCK);
                if (na < 0 || na != nb) break;
                if (na == 0) {
                    result = 1;
                    break;
                }
                if (std::memcmp(a, b, size_t(na)) != 0) break;
            }
        }
    }
    std::free(a);
    std::free(b);
    return result;
}

void group_by_contents() {
    dup_entry_count = 0;
    vm_reset(duplist_store);  // it may still hold the former index
    const uint32_t files = file_count;
    if (files < 2) {
        abort_requested = 0;
        return;
    }
    status_line("Identifying duplicates by file contents");
    progress_open();
    progress_total = files;
    progress_done = 0;
    abort_requested = 0;
    for (uint32_t i = 0; i < files; i++) {
        if (abort_requested) {
            clear_marks_from(i, files);
            break;
        }
        // The next file no earlier head has claimed; claimed files lose their mark here.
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
        progress_done++;
        dupes_poll(DupesPhase::COMPARE);
        compare_head(i, files, head_handle, head);
    }
    abort_requested = 0;
    progress_hide();
    status_line("");
    check_marks_clear(files);
    duplist_check_counts();
}
