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
#include "winlib/scroll_view.h"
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

// The output as the view reads it: the file offsets of the rows met so far, and the rows
// read from the view's top.
struct Output {
    DosHandle handle = -1;
    std::vector<int64_t> starts{0};  // starts[k]: where row k begins, up to one past the top
    int32_t rows_top = -1;           // the top `rows` were read from
    std::vector<Row> rows;
};

// Reads the rows from the view's top (once for each top) and sets how far the view goes:
// Down only while all five rows are filled.
void read_top(ScrollView& view) {
    Output& out = *static_cast<Output*>(view.owner);
    if (out.rows_top == view.top) return;
    out.rows = read_rows(out.handle, out.starts[size_t(view.top)]);
    out.rows_top = view.top;
    const bool full = out.rows.size() == size_t(ROWS);
    if (full && out.starts.size() == size_t(view.top) + 1) out.starts.push_back(out.rows[0].next);
    view.count = view.top + int32_t(out.rows.size());
    view.max_top = full ? view.top + 1 : view.top;
}

// The part of a row from the view's column, padded with blanks.
void draw_output_row(const ScrollView& view, int row, int32_t line) {
    const Output& out = *static_cast<const Output*>(view.owner);
    std::string text = out.rows[size_t(line - view.top)].text;
    text.resize(ROW_MAX, ' ');
    (void)win_puts(view.window, 1, view.first_row + row,
                   text.substr(view.column, ROW_CHARS).c_str());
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
    (void)win_show(screen_windows().output_viewer);
    status_line(title);
    Output out;
    out.handle = h;
    ScrollView view;
    view.window = screen_windows().output_viewer;
    view.first_row = 1;
    view.rows = ROWS;
    view.moves = SCROLL_LINES | SCROLL_SIDEWAYS;
    view.column_max = MAX_OFFSET;
    view.draw_row = draw_output_row;
    view.owner = &out;
    read_top(view);
    scroll_draw(view);
    for (;;) {
        const KeyCode key = get_key();
        if (key == KEY_ESC) break;
        if (key == KEY_F1) {
            help_context(HELP_SEE_RESULTS);
            continue;
        }
        // Keys that are not moves are ignored, without a beep.
        if (scroll_key(view, key).draw == ScrollDraw::none) continue;
        read_top(view);
        scroll_draw(view);
    }
    (void)dos_close(h);
    status_line("");
    (void)win_hide(screen_windows().output_viewer);
    return 0;
}
