// The viewer's buffer: reading a window of the file and indexing its lines.
#include <algorithm>
#include <cstring>
#include <new>

#include "viewer/viewer_state.h"
#include "winlib/sound.h"

namespace {

constexpr uint8_t CR = 13;
constexpr uint8_t LF = 10;

// First CR or LF in [from, to), or `to` when there is none.
int find_line_end(const uint8_t* data, int from, int to) {
    if (from >= to) return to;
    const size_t n = size_t(to - from);
    const void* lf = std::memchr(data + from, LF, n);
    const size_t lf_at = lf ? size_t(static_cast<const uint8_t*>(lf) - (data + from)) : n;
    const void* cr = lf_at == 0 ? nullptr : std::memchr(data + from, CR, lf_at);
    const size_t cr_at = cr ? size_t(static_cast<const uint8_t*>(cr) - (data + from)) : n;
    return from + int(std::min(lf_at, cr_at));
}

void add_line(int start, int length) {
    viewer_view().lines[viewer_view().line_count++] = LineEntry{uint16_t(start), uint16_t(length)};
}

}  // namespace

// Lines end at CR, LF or CR LF. A line that would grow past 256 bytes is cut at the last
// multiple of 256 not beyond the byte that would make it longer: buffer offsets and file
// offsets agree modulo 256, so the cut falls on the same file offset in every window.
// A full buffer leaves its unfinished last line (also one whose CR might be followed by
// an LF in the next window) unindexed; at the end of the file the rest is a last line.
void viewer_index_lines() {
    const uint8_t* data = viewer_view().buffer;
    const int n = viewer_view().bytes_in_buffer;
    const bool full = n == VIEW_BUFFER_SIZE;
    viewer_view().line_count = 0;
    int start = 0;  // of the current line
    int scan = 0;   // next byte not yet examined
    for (;;) {
        // The byte at start + 256 would be the 257th of the line: a line end there is fine.
        const int limit = std::min(n, start + VIEW_CUT + 1);
        const int end = find_line_end(data, scan, limit);
        if (end < limit) {
            int next = end + 1;
            if (data[end] == CR) {
                if (next == n && full) break;  // its LF may be in the next window
                if (next < n && data[next] == LF) ++next;
            }
            add_line(start, end - start);
            start = scan = next;
            continue;
        }
        if (limit == n) break;  // the data ends inside the line
        const int cut = (start + VIEW_CUT) / VIEW_CUT * VIEW_CUT;
        add_line(start, cut - start);
        start = cut;
        scan = limit;
    }
    if (!full) add_line(start, n - start);
    viewer_view().indexed_end = uint16_t(start);
}

namespace {

// Reads up to count bytes at a file offset. A failed read sounds the refusal tone and
// counts as the end of the data: the view ends where the file could still be read, and
// End and Down stop there.
int32_t read_at(uint64_t position, uint8_t* into, uint32_t count) {
    int32_t got = -1;
    if (dos_seek(viewer_view().file, int64_t(position), DOS_SEEK_SET) >= 0) {
        got = dos_read(viewer_view().file, into, count);
    }
    if (got >= 0) return got;
    viewer_view().read_failed = 1;
    refuse_beep();
    return 0;
}

// Where the buffer's bytes come from while End walks through the file: a larger window of
// the file read in one go, so a walk through gigabytes takes a few thousand reads instead
// of hundreds of thousands. The buffer pointer then points into it.
struct ReadAhead {
    uint8_t* data = nullptr;
    uint8_t* own_buffer = nullptr;  // the view's buffer, given back at the end
    uint64_t start = 0;
    uint32_t size = 0;
    bool loaded = false;
};
ReadAhead ahead;

}  // namespace

void viewer_fill_buffer() {
    viewer_view().end_of_file = 0;
    int32_t got;
    if (ahead.data == nullptr) {
        got = read_at(viewer_view().buffer_position, viewer_view().buffer, VIEW_BUFFER_SIZE);
    } else {
        const uint64_t p = viewer_view().buffer_position;
        const bool short_read = ahead.size < VIEW_READ_AHEAD;
        if (!ahead.loaded || p < ahead.start ||
            (p + VIEW_BUFFER_SIZE > ahead.start + ahead.size && !short_read)) {
            ahead.start = p;
            ahead.size = uint32_t(read_at(p, ahead.data, VIEW_READ_AHEAD));
            ahead.loaded = true;
        }
        const uint64_t have = ahead.start + ahead.size > p ? ahead.start + ahead.size - p : 0;
        got = int32_t(std::min<uint64_t>(have, VIEW_BUFFER_SIZE));
        viewer_view().buffer = ahead.data + (p - ahead.start);
    }
    viewer_view().bytes_in_buffer = uint16_t(got);
    viewer_index_lines();
    if (viewer_view().bytes_in_buffer < VIEW_BUFFER_SIZE) viewer_view().end_of_file = 1;
}

bool viewer_read_ahead_begin() {
    ahead.data = new (std::nothrow) uint8_t[VIEW_READ_AHEAD];
    if (ahead.data == nullptr) return false;
    ahead.own_buffer = viewer_view().buffer;
    ahead.loaded = false;
    return true;
}

void viewer_read_ahead_end() {
    if (ahead.data == nullptr) return;
    std::memcpy(ahead.own_buffer, viewer_view().buffer, viewer_view().bytes_in_buffer);
    viewer_view().buffer = ahead.own_buffer;
    delete[] ahead.data;
    ahead = ReadAhead{};
}

uint16_t viewer_find_line(uint16_t offset) {
    const LineEntry* first = viewer_view().lines;
    const LineEntry* last = viewer_view().lines + viewer_view().line_count;
    const LineEntry* at = std::lower_bound(
        first, last, offset, [](const LineEntry& e, uint16_t off) { return e.start < off; });
    if (at == last || at->start > offset) {
        if (at != first) --at;
    }
    if (at == last)
        return viewer_view().line_count == 0 ? 0 : uint16_t(viewer_view().line_count - 1);
    return uint16_t(at - first);
}

uint16_t viewer_next_start(uint16_t k) {
    if (k + 1 < viewer_view().line_count) return viewer_view().lines[k + 1].start;
    return viewer_view().indexed_end;
}
