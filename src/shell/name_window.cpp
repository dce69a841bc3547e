// The real-name window of the duplicate window's Enter key.
#include "shell/name_window.h"

#include <cstring>
#include <utility>

#include "dos/dos.h"
#include "dupes/duplist.h"
#include "dupes/hard_links.h"
#include "dupes/resolved_entry.h"
#include "scan/records.h"
#include "winlib/cp437.h"
#include "winlib/keyboard.h"
#include "winlib/screen_image.h"
#include "winlib/sound.h"
#include "winlib/video.h"
#include "winlib/wide_text.h"
#include "winlib/window.h"

namespace {

// Shows the host name behind a duplicate-list entry in a framed pop-up until a key is struck.
// real_name_lines builds the unwrapped text, real_name_rows converts a line to code page 437 and
// wraps it, and show_real_name lays the rows into a ScreenImage and opens that as a window. An
// entry without text, or a window that cannot be opened, gives a beep instead.
constexpr int WINDOW_WIDTH = 78;
constexpr int TEXT_WIDTH = WINDOW_WIDTH - 4;  // a blank either side inside the frame
constexpr int MAX_TEXT_ROWS = 21;             // the window fits the 25-row screen
constexpr uint8_t FRAME_ATTR = 0x47;          // as the message box
constexpr uint8_t TEXT_ATTR = 0x0F;
constexpr uint8_t LABEL_ATTR = 0x0E;
constexpr uint16_t REFUSE_HZ = 2000;

using Cells = std::vector<TextCell>;

// Puts a row of cells into the image, and returns the glyphs to lay over them once shown.
void put_row(ScreenImage& image, int row, const Cells& text, uint8_t attr,
             std::vector<std::pair<int, char32_t>>* glyphs) {
    for (size_t i = 0; i < text.size() && int(i) < TEXT_WIDTH; ++i) {
        image.cells[size_t(row) * size_t(image.width) + 2 + i] = screen_cell(text[i].byte, attr);
        if (text[i].glyph != 0) glyphs->push_back({int(2 + i), text[i].glyph});
    }
}

// A host path to show, or the DOS path and why when there is none.
std::string shown_host(const std::string& host, const std::string& dos_path) {
    return host.empty() ? dos_path + "  (no host name)" : host;
}

}  // namespace

std::vector<std::vector<TextCell>> real_name_cell_rows(const std::string& host_path, int width,
                                                       TextForm form) {
    const Cells text = text_cells(host_path, form);
    std::vector<Cells> rows;
    size_t start = 0;
    auto rfind = [&](uint8_t byte, size_t from) {
        for (size_t i = from + 1; i-- > start;)
            if (text[i].byte == byte && text[i].glyph == 0) return i;
        return std::string::npos;
    };
    while (start < text.size()) {
        size_t length = text.size() - start;
        if (length > size_t(width)) {
            length = size_t(width);
            // Break after the row's last '/', so a name that fits a row stays whole; else
            // after a blank in the row's second half; else where the row ends (never
            // between the halves of a wide character).
            size_t slash = rfind('/', start + length - 1);
            size_t blank = rfind(' ', start + length - 1);
            if (slash != std::string::npos && slash > start) {
                length = slash - start + 1;
            } else if (blank != std::string::npos && blank >= start + size_t(width) / 2) {
                length = blank - start + 1;
            } else if (text[start + length].glyph == GLYPH_CONTINUATION && length > 1) {
                --length;
            }
        }
        rows.emplace_back(text.begin() + long(start), text.begin() + long(start + length));
        start += length;
    }
    if (rows.empty()) rows.emplace_back();
    return rows;
}

std::vector<std::string> real_name_rows(const std::string& host_path, int width, TextForm form) {
    std::vector<std::string> rows;
    for (const Cells& row : real_name_cell_rows(host_path, width, form))
        rows.push_back(text_cell_bytes(row));
    return rows;
}

std::vector<std::string> real_name_lines(DupIndex entry) {
    ResolvedFile f;
    if (!dup_resolve(entry, &f)) return {};
    if (!f.member) {
        // As the scan saw it, else as the DOS path resolves now.
        const int32_t first_name = dup_link_of(entry);
        const std::string host = shown_host(f.host_path, f.dos_path);
        if (first_name < 0) return {host};
        // A hard link: which file listed earlier in the group it is another name of.
        ResolvedFile other;
        if (!dup_resolve(DupIndex(first_name), &other)) return {host};
        return {"File:", host, LINK_LABEL, shown_host(other.host_path, other.dos_path)};
    }
    // A member: the archive's host path, then the member's name as the archive knows it
    // (the name its programs are given), not the 8.3 name of the list.
    const std::string member =
        f.member_known
            ? f.member_name
            : std::string(f.record.name, strnlen(f.record.name, sizeof f.record.name - 1)) +
                  "  (no member name)";
    return {"Archive:", shown_host(f.archive_host, f.archive_dos), "Member:", member};
}

void show_real_name(DupIndex entry) {
    const std::vector<std::string> lines = real_name_lines(entry);
    if (lines.empty()) {
        beep(REFUSE_HZ);
        return;
    }
    struct Row {
        Cells text;
        uint8_t attr;
    };
    std::vector<Row> rows;
    const TextForm form = screen_text_form();
    const bool labelled = lines.size() > 1;
    for (size_t k = 0; k < lines.size(); ++k) {
        if (labelled && k % 2 == 0) {
            rows.push_back({text_cells(lines[k], form), LABEL_ATTR});
            continue;
        }
        for (Cells& s : real_name_cell_rows(lines[k], TEXT_WIDTH, form))
            rows.push_back({std::move(s), TEXT_ATTR});
    }
    if (rows.size() > size_t(MAX_TEXT_ROWS)) {
        // Only a name of over 1,500 characters gets here: its end matters most.
        rows.erase(rows.begin(), rows.end() - MAX_TEXT_ROWS);
        Cells& first = rows[0].text;
        for (size_t i = 0; i < 3 && i < first.size(); ++i) first[i] = {'.', 0};
        if (first.size() > 3 && first[3].glyph == GLYPH_CONTINUATION) first[3] = {'?', 0};
    }

    const int height = int(rows.size()) + 2;
    static ScreenImage image;
    image = screen_image_frame(WINDOW_WIDTH, height, FRAME_DOUBLE, FRAME_ATTR, TEXT_ATTR,
                               " Host name ");
    std::vector<std::vector<std::pair<int, char32_t>>> glyphs(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        put_row(image, int(i) + 1, rows[i].text, rows[i].attr, &glyphs[i]);
    const char* footer = "[ Hit any key ]";
    const int footer_column = (WINDOW_WIDTH - int(std::strlen(footer))) / 2;
    for (int i = 0; footer[i] != '\0'; ++i) {
        image.cells[size_t(height - 1) * size_t(WINDOW_WIDTH) + size_t(footer_column) + size_t(i)] =
            screen_cell(uint8_t(footer[i]), FRAME_ATTR);
    }
    WinHandle win = win_open(0, (25 - height) / 2, WINDOW_WIDTH, height, 1, 0x08, &image);
    if (win < 0) {
        beep(REFUSE_HZ);
        return;
    }
    (void)win_show(win);
    // Characters code page 437 lacks are drawn over their cells (wide ones over two).
    const int top = (25 - height) / 2;
    for (size_t i = 0; i < glyphs.size(); ++i)
        for (const auto& [column, glyph] : glyphs[i])
            video_put_glyph(column, top + 1 + int(i), glyph);
    (void)get_key();
    (void)win_hide(win);  // the glyphs under it come back with their cells
    (void)win_close(win);
}
