// The host view of the duplicate window: line cells from host names, the glyphs laid over
// the page, and the remembered choice.
#include "shell/host_view.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/program_path.h"
#include "dupes/duplist.h"
#include "dupes/resolved_entry.h"
#include "scan/members.h"
#include "scan/records.h"
#include "shell/dupwin.h"

namespace {

constexpr size_t TEXT_COLUMN = 1;   // after the tag
constexpr size_t TAIL_COLUMN = 51;  // the length, date and time, as in the DOS view
constexpr uint8_t TAG_CHAR = 0x10;
constexpr TextCell CUT_MARK = {'~', U'\u2026'};
constexpr TextCell BLANK = {' ', 0};

// The module's state; host_view_reset assigns a fresh one.
struct HostViewState {
    bool view_on = false;  // the list shows host names
};
HostViewState state;

using Cells = std::vector<TextCell>;

void put_text(Cells* line, size_t column, const char* text) {
    for (size_t i = 0; text[i] != '\0' && column + i < line->size(); ++i)
        (*line)[column + i] = {uint8_t(text[i]), 0};
}

void put_cells(Cells* line, size_t column, const Cells& text) {
    for (size_t i = 0; i < text.size() && column + i < line->size(); ++i)
        (*line)[column + i] = text[i];
}

// The part of a host path below its drive's folder, with the drive letter: "C:/a/b/".
std::string relative_folder(int drive, const std::string& host_folder) {
    std::string root = dos_drive_host_root(drive) != nullptr ? dos_drive_host_root(drive) : "";
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    std::string rest = host_folder;
    if (!root.empty() && rest.compare(0, root.size(), root) == 0 &&
        (rest.size() == root.size() || rest[root.size()] == '/' || root == "/"))
        rest.erase(0, root == "/" ? 0 : root.size());
    if (rest.empty() || rest[0] != '/') rest.insert(rest.begin(), '/');
    if (rest.back() != '/') rest += '/';
    return std::string(1, char('A' + drive)) + ":" + rest;
}

// The host file name and folder of a list entry (a member: its name, and the archive's
// folder with the archive and the member's folders). False when they cannot be told.
bool host_name_and_folder(const ResolvedFile& f, std::string* name, std::string* folder) {
    const int drive = f.drive();
    if (!f.member) {
        if (f.host_path.empty()) return false;
        const std::string& host = f.host_path;
        const size_t slash = host.rfind('/');
        *name = host.substr(slash + 1);
        *folder = relative_folder(drive, host.substr(0, slash == 0 ? 1 : slash));
        return true;
    }
    if (!f.member_known || f.archive_host.empty()) return false;
    const std::string& member = f.member_name;
    const size_t slash = member.rfind('/');
    *name = slash == std::string::npos ? member : member.substr(slash + 1);
    *folder = relative_folder(drive, f.archive_host);
    if (slash != std::string::npos) *folder += member.substr(0, slash + 1);
    return true;
}

// Length, date and time as the DOS view writes them, from column 51 on.
void put_length_and_time(Cells* line, const FileRecord& rec) {
    char tail[48];
    dup_length_and_time(rec, tail, sizeof tail);
    char text[64];
    std::snprintf(text, sizeof text, " %s", tail);
    put_text(line, TAIL_COLUMN, text);
}

bool wide_lead(const TextCell& c) {
    return c.glyph != 0 && c.glyph != GLYPH_CONTINUATION && glyph_width(c.glyph) == 2;
}

// A folder cut to width cells from the left, so that its last folders show: the drive
// ("C:"), the mark, and the end.
Cells cut_left(const Cells& path, size_t width) {
    if (path.size() <= width) return path;
    if (width == 0) return {};
    const size_t head = width >= 4 && path.size() > 2 && path[1].byte == ':' ? 2 : 0;
    Cells out(path.begin(), path.begin() + long(head));
    out.push_back(CUT_MARK);
    Cells end(path.end() - long(width - out.size()), path.end());
    if (!end.empty() && end.front().glyph == GLYPH_CONTINUATION) end.front() = BLANK;
    out.insert(out.end(), end.begin(), end.end());
    return out;
}

void save_choice() {
    // Only its own line: the file holds the user's other settings too.
    (void)dos_user_settings_set("view", {state.view_on ? "host" : "dos"});
}

}  // namespace

Cells host_view_cut_middle(const Cells& text, size_t width) {
    if (text.size() <= width) return text;
    if (width == 0) return {};
    const size_t head = (width - 1) / 2;
    const size_t tail = width - 1 - head;
    Cells out(text.begin(), text.begin() + long(head));
    // Never half a wide character on either side of the mark.
    if (!out.empty() && wide_lead(out.back())) out.back() = BLANK;
    out.push_back(CUT_MARK);
    Cells end(text.end() - long(tail), text.end());
    if (!end.empty() && end.front().glyph == GLYPH_CONTINUATION) end.front() = BLANK;
    out.insert(out.end(), end.begin(), end.end());
    return out;
}

Cells host_view_name_and_path(const Cells& name, char mark, const Cells& path, uint16_t* offset) {
    Cells text = name;
    text.insert(text.end(), {BLANK, {uint8_t(mark), 0}, BLANK});
    const size_t gap = text.size() - name.size();
    text.insert(text.end(), path.begin(), path.end());
    if (text.size() <= *offset) *offset = text.empty() ? 0 : uint16_t(text.size() - 1);
    Cells out;
    if (text.size() <= HOST_TEXT_CELLS) {
        out = text;
    } else if (*offset == 0) {
        // The folder gives way first, down to HOST_PATH_MIN cells; then the name is cut
        // in the middle, where its start and its extension stay.
        const size_t room = HOST_TEXT_CELLS - gap;
        const size_t wanted = name.size() < room ? room - name.size() : 0;
        const size_t path_room = std::min(path.size(), std::max(HOST_PATH_MIN, wanted));
        const size_t name_room = room - path_room;
        out = host_view_cut_middle(name, name_room);
        out.resize(name_room, BLANK);
        out.insert(out.end(), text.begin() + long(name.size()),
                   text.begin() + long(name.size() + gap));
        const Cells shown = cut_left(path, path_room);
        out.insert(out.end(), shown.begin(), shown.end());
    } else {
        // Scrolled sideways: the whole line of name and folder from the offset on, as the
        // DOS view shows its path, the mark where it goes on.
        out.assign(text.begin() + *offset, text.end());
        if (!out.empty() && out.front().glyph == GLYPH_CONTINUATION) out.front() = BLANK;
        if (out.size() > HOST_TEXT_CELLS) {
            out.resize(HOST_TEXT_CELLS);
            if (wide_lead(out[HOST_TEXT_CELLS - 2])) out[HOST_TEXT_CELLS - 2] = BLANK;
            out.back() = CUT_MARK;
        }
    }
    out.resize(HOST_TEXT_CELLS, BLANK);
    return out;
}

bool host_view_on() {
    return state.view_on;
}

Cells host_view_cells(DupIndex entry, uint16_t* offset) {
    Cells line(DUP_LINE_WIDTH, BLANK);
    ResolvedFile file;
    if (!dup_resolve(entry, &file)) return line;
    const FileRecord& rec = file.record;

    std::string name;
    std::string folder;
    if (!host_name_and_folder(file, &name, &folder)) {
        // No host name to be had: the DOS names, as the other view shows them.
        name = std::string(rec.name, strnlen(rec.name, sizeof rec.name));
        folder = record_path(&rec);
    }
    const TextForm form = screen_text_form();
    if (rec.flags & FILE_TAGGED) line[0] = {TAG_CHAR, 0};
    put_cells(&line, TEXT_COLUMN,
              host_view_name_and_path(text_cells(name, form), dup_name_mark(entry, rec),
                                      text_cells(folder, form), offset));
    put_length_and_time(&line, rec);
    return line;
}

const char* host_view_line(DupIndex entry, uint16_t* offset) {
    static char text[DUP_LINE_WIDTH + 1];
    const std::string bytes = text_cell_bytes(host_view_cells(entry, offset));
    std::memcpy(text, bytes.data(), DUP_LINE_WIDTH);
    text[DUP_LINE_WIDTH] = '\0';
    return text;
}

int host_view_command() {
    state.view_on = !state.view_on;
    save_choice();
    dup_reset_wide_offset();
    dup_draw_page();
    dup_request_redraw(1);
    return 0;
}

void host_view_load() {
    const std::vector<std::string> view = dos_user_settings("view");
    state.view_on = !view.empty() && view.front() == "host";
}

void host_view_reset() {
    state = HostViewState{};
}
