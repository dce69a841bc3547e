// The window of "See Results".
#include "shell/captured_output.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/help_ids.h"
#include "dos/dos.h"
#include "shell/help.h"
#include "shell/messages.h"
#include "shell/screen.h"
#include "winlib/keyboard.h"
#include "winlib/window.h"

namespace {

// Pages through a text file five rows at a time without holding it in memory. A key that moves the
// view changes its offset or column, then the visible rows are read again from the file and
// painted over the old ones. Rows are found by reading forward only, so the offsets passed on the
// way down are kept for the way back up.
constexpr int ROWS = 5;
constexpr int ROW_CHARS = 58;
constexpr size_t ROW_MAX = 256;  // characters of a line on one row
constexpr int MAX_OFFSET = 198;  // ROW_MAX - ROW_CHARS
// 5 * 258 = 1290 bytes, room for five full rows and their line ends, so one full read covers the
// window however long the lines are.
constexpr uint32_t READ_SIZE = ROWS * (ROW_MAX + 2);

// One row read from the file: its text and where the next row starts.
struct Row {
    std::string text;
    int64_t next = 0;
};

// The rows from offset on; fewer than ROWS at the end of the file.
std::vector<Row> read_rows(DosHandle h, int64_t offset) {
    std::vector<Row> rows;
    std::vector<char> block(READ_SIZE);
    // A failed seek or read gives no rows, which fill() shows as an empty window.
    if (dos_seek(h, offset, DOS_SEEK_SET) != offset) return rows;
    int32_t n = dos_read(h, block.data(), READ_SIZE);
    if (n <= 0) return rows;
    size_t i = 0, end = size_t(n);
    while (rows.size() < size_t(ROWS) && i < end) {
        Row row;
        size_t start = i;
        while (i < end && block[i] != '\n' && row.text.size() < ROW_MAX) {
            // A CR enters the text, as a blank, only when a byte other than LF follows it; the CR
            // of a CR LF is skipped.
            if (block[i] != '\r' || (i + 1 < end && block[i + 1] != '\n')) {
                char c = block[i];
                row.text += (static_cast<unsigned char>(c) < 0x20) ? ' ' : c;
            }
            ++i;
        }
        if (i < end && block[i] == '\n') ++i;  // the line end belongs to its row
        if (i == start) break;
        // Counted in file bytes, not in characters shown: for "ab" CR LF at offset 0 the text is 2
        // long and next is 4.
        row.next = offset + int64_t(i);
        rows.push_back(row);
    }
    return rows;
}

struct View {
    DosHandle handle;
    int64_t top = 0;               // offset of the first row
    std::vector<int64_t> history;  // offsets of the rows above, nearest last
    int column = 0;                // horizontal offset
    std::vector<Row> rows;
};

void fill(View& v) {
    v.rows = read_rows(v.handle, v.top);
    for (int r = 0; r < ROWS; ++r) {
        if (r < int(v.rows.size())) {
            std::string text = v.rows[size_t(r)].text;
            // Padded to 256 so that the cut at any column up to 198 is 58 characters wide and
            // covers the old text.
            text.resize(ROW_MAX, ' ');
            (void)win_puts(win_output_viewer, 1, r + 1,
                           text.substr(size_t(v.column), ROW_CHARS).c_str());
        } else {
            (void)win_restore_line(win_output_viewer, r + 1);
        }
    }
}

}  // namespace

int show_captured_output(const char* path, const char* title) {
    if (path == nullptr || path[0] == '\0') return -1;
    DosHandle h = dos_open(path, DOS_OPEN_READ);
    if (h < 0) return -1;
    if (dos_file_length(h) <= 0) {
        (void)dos_close(h);
        return -2;
    }
    (void)win_show(win_output_viewer);
    status_line(title);
    View v{h};
    fill(v);
    for (;;) {
        KeyCode key = get_key();
        if (key == KEY_ESC) break;
        switch (key) {
            case KEY_F1:
                help_context(HELP_SEE_RESULTS);
                break;
            case KEY_LEFT:
                if (v.column > 0) --v.column;
                fill(v);
                break;
            case KEY_RIGHT:
                if (v.column < MAX_OFFSET) ++v.column;
                fill(v);
                break;
            case KEY_DOWN:
                // Moves only from a full window: a file of 6 rows goes down twice, leaving 4 rows
                // in view, and then stops.
                if (v.rows.size() == size_t(ROWS)) {
                    v.history.push_back(v.top);
                    v.top = v.rows[0].next;
                    fill(v);
                }
                break;
            case KEY_UP:
                if (!v.history.empty()) {
                    v.top = v.history.back();
                    v.history.pop_back();
                    fill(v);
                }
                break;
            default:
                break;
        }
    }
    (void)dos_close(h);
    status_line("");
    (void)win_hide(win_output_viewer);
    return 0;
}
