// Binary compare of the marked file and the current file. A member whose law reads
// in-process is read into memory; any other member is compared through its extracted copy.
#include "fileops/binary_compare.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "archive/law_programs.h"
#include "archive/reader.h"
#include "base/globals.h"
#include "dos/dos.h"
#include "dupes/duplist.h"
#include "dupes/grouping.h"
#include "fileops/archive_members.h"
#include "fileops/entry_path.h"
#include "fileops/tags.h"

namespace {

// Indexed directly by the BC_ code, so the order must follow the enum: entry 0 answers BC_SAME and
// entry 11 BC_EMPTY_LIST. A new code needs its text at the same position.
constexpr const char* RESULT_TEXTS[] = {
    "Files are the same.",
    "Files are not equal.",
    NOT_A_FILE_TEXT,
    "Problem extracting marked file.",
    "Problem extracting current file.",
    "Not enough memory.",
    "No file is marked.",
    "Why compare a file to itself ?",
    "Different size files can't be the same.",
    "Can't open marked file.",
    "Can't open current file.",
    NO_DUPLICATES_TEXT,
};

// A side's result as the command's code (-1: ready).
int side_code(SideResult r, int extract_failed, int path_failed) {
    // Both failure codes come from the caller, so one mapping serves the marked and the current
    // side. A missing path is reported as a failed open of that side.
    switch (r) {
        case SideResult::ready:
            return -1;
        case SideResult::not_a_file:
            return BC_NOT_A_FILE;
        case SideResult::no_memory:
            return BC_NO_MEMORY;
        case SideResult::extract_failed:
            return extract_failed;
        case SideResult::no_path:
            break;
    }
    return path_failed;
}

// Members its law reads in-process are compared from memory up to this length (no copy).
constexpr uint64_t IN_MEMORY_MAX = 64ull * 1024 * 1024;

// One side of the compare: a file open for reading, or a member's bytes in memory.
struct Side {
    CompareSide file;
    std::string bytes;
    bool in_memory = false;
    DosHandle handle = -1;
    uint64_t at = 0;
    Side() = default;
    Side(const Side&) = delete;
    Side& operator=(const Side&) = delete;
    ~Side() {
        if (handle >= 0) (void)dos_close(handle);
    }
    int32_t read(unsigned char* buf, uint32_t count) {
        if (!in_memory) return dos_read(handle, buf, count);
        const uint64_t left = bytes.size() - at;
        const uint32_t n = left < count ? uint32_t(left) : count;
        std::memcpy(buf, bytes.data() + at, n);
        at += n;
        return int32_t(n);
    }
};

// The side of file: a member of a law that reads in-process read into memory, else a file
// (a member's copy extracted) opened. -1 ready, else the command's code.
int side_open(const ResolvedFile& file, const char* work_dir, int extract_failed, int open_failed,
              Side* side) {
    if (file.member && law_reads_in_process(file.law) && file.length() <= IN_MEMORY_MAX) {
        if (!file.member_known) return BC_NOT_A_FILE;
        if (file.member_is_folder) return extract_failed;  // never read, as never extracted
        side->in_memory = true;
        return reader_read_whole(file.archive_dos.c_str(), file.member_name, file.length(),
                                 IN_MEMORY_MAX, &side->bytes) == READER_OK
                   ? -1
                   : extract_failed;
    }
    const int code =
        side_code(compare_side_prepare(file, work_dir, &side->file), extract_failed, open_failed);
    if (code >= 0) return code;
    side->handle = dos_open(side->file.path, DOS_OPEN_READ);
    return side->handle < 0 ? open_failed : -1;
}

// 1 when the two sides hold the same bytes, 0 when not; -1 for want of memory.
int compare_sides(Side* a, Side* b) {
    if (!a->in_memory && !b->in_memory) {
        const int equal = compare_open_files(a->handle, b->handle);
        return equal == 1 ? 1 : compare_status == 2 ? -1 : 0;
    }
    constexpr uint32_t BLOCK = 16384;
    std::string x(BLOCK, '\0'), y(BLOCK, '\0');
    auto* px = reinterpret_cast<unsigned char*>(x.data());
    auto* py = reinterpret_cast<unsigned char*>(y.data());
    for (;;) {
        const int32_t na = a->read(px, BLOCK);
        const int32_t nb = b->read(py, BLOCK);
        if (na < 0 || na != nb || std::memcmp(px, py, size_t(na)) != 0) return 0;
        if (na == 0) return 1;
    }
}

}  // namespace

int binary_compare(DupIndex marked, DupIndex current) {
    if (dup_entry_count == 0) return BC_EMPTY_LIST;
    if (mark_is_none(marked)) return BC_NOTHING_MARKED;
    if (marked == current) return BC_ITSELF;
    ResolvedFile cur;
    ResolvedFile mark;
    if (!dup_resolve(current, &cur) || !dup_resolve(marked, &mark)) return BC_NOT_A_FILE;
    if (mark.length() != cur.length()) return BC_SIZES_DIFFER;

    Side mark_side;
    Side cur_side;
    int code = side_open(mark, work_dir_1, BC_EXTRACT_MARKED, BC_OPEN_MARKED, &mark_side);
    if (code >= 0) return code;
    code = side_open(cur, work_dir_2, BC_EXTRACT_CURRENT, BC_OPEN_CURRENT, &cur_side);
    if (code >= 0) return code;
    const int equal = compare_sides(&mark_side, &cur_side);
    if (equal == 1) return BC_SAME;
    return equal < 0 ? BC_NO_MEMORY : BC_NOT_EQUAL;
}

const char* binary_compare_text(int code) {
    // The count follows the table, now 12 entries, so codes such as -1 or 12 give nullptr and
    // never index outside it.
    constexpr int count = int(sizeof RESULT_TEXTS / sizeof RESULT_TEXTS[0]);
    return code >= 0 && code < count ? RESULT_TEXTS[code] : nullptr;
}
