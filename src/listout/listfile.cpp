// The list command: asks for a name, checks it, and writes the duplicate list as text.
#include "listout/listfile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "archive/laws.h"
#include "base/globals.h"
#include "base/help_ids.h"
#include "base/report.h"
#include "base/settings.h"
#include "dos/dos.h"
#include "dos/streams.h"
#include "dupes/duplist.h"
#include "dupes/resolved_entry.h"
#include "dupes/scan_modes.h"
#include "scan/drives.h"
#include "scan/records.h"
#include "winlib/keyboard.h"
#include "winlib/sound.h"
#include "winlib/video.h"
#include "winlib/window.h"

char list_file_name[69] = "ZEPLIST.LOG";
const char LIST_NAME_CHARS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789@`!#$%&'()-^_{}~?.*\\:";
const char LIST_HOST_CHARS[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789@`!#$%&'()-^_{}~?.*\\:"
    "abcdefghijklmnopqrstuvwxyz/+,;=[]";

int list_name_valid(const char* name) {
    size_t length = std::strlen(name);
    if (length == 0 || length > size_t(LIST_FIELD_WIDTH) || std::strpbrk(name, "*?")) return 0;
    const char* allowed = name[0] == '/' ? LIST_HOST_CHARS : LIST_NAME_CHARS;
    for (const char* p = name; *p; ++p)
        if (std::strchr(allowed, *p) == nullptr) return 0;
    return 1;
}

namespace {

constexpr const char* NO_DUPLICATES = "No duplicate files in list.  Function cancelled.";
constexpr const char* LINK_REFUSED = "That is a LINK. Hit a key...";
constexpr const char* EXISTS_QUESTION = "File exists. (A)ppend, (W)rite over or (R)e-enter ?";

void help_list() {
    help_context(HELP_WRITE_LIST);
}

// A key the field refuses: beep and go on editing.
int refuse_key(int) {
    refuse_beep();
    return 0;
}

// The banner's format text; its length as written centres it.
constexpr const char* BANNER_FORMAT = " ZEP - V%d.%02d%c - Duplicate File Finder ";

// 12-hour clock of a DOS time: hour 0 shows as 12, 13..23 as hour - 12.
// Appends value as printf's %<width>d (zero_pad: %0<width>d) would write it.
char* put_int(char* out, long long value, int width, bool zero_pad) {
    if (value < 0) return out + std::sprintf(out, zero_pad ? "%0*lld" : "%*lld", width, value);
    char digits[24];
    int n = 0;
    // Digits come out lowest first and are copied in reverse below. The loop runs at least once,
    // so 0 still gives one digit. With width 2, 7 becomes "07" or " 7"; a value wider than the
    // field is not cut.
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = n; i < width; i++) *out++ = zero_pad ? '0' : ' ';
    while (n > 0) *out++ = digits[--n];
    return out;
}

// Appends text without its terminating zero (the line is written by length).
char* put_text(char* out, const char* text) {
    while (*text != '\0') *out++ = *text++;
    return out;
}

// The hour is in the top five bits and the minute in the next six; seconds are dropped. Hour 0
// gives 12 a, hour 12 gives 12 p and hour 13 gives 1 p.
void clock12(uint16_t time, int* hour, int* minute, char* half) {
    int h = time >> 11;
    *minute = (time >> 5) & 0x3F;
    *half = h < 12 ? 'a' : 'p';
    if (h == 0)
        h = 12;
    else if (h > 12)
        h -= 12;
    *hour = h;
}

// The module's state; listfile_reset assigns a fresh one (list_file_name is shared by
// name).
struct ListfileState {
    WinHandle dialog = -1;  // the list-file dialog of the catalog
    // The field being edited: a letter typed is made upper case unless the name is a host
    // path (begins with '/').
    // The first key typed replaces the whole field, so a letter then starts a DOS name.
    const char* editing_field = nullptr;
    int field_keys = 0;
};
ListfileState state;

KeyCode list_field_key(int unused) {
    KeyCode key = win_read_key(unused);
    const int c = key & 0xFF;
    const bool replaces = state.field_keys++ == 0;
    if ((key & 0xFF00) == 0 && c >= 'a' && c <= 'z' && state.editing_field != nullptr &&
        (replaces || state.editing_field[0] != '/'))
        key = KeyCode(c - 'a' + 'A');
    return key;
}

// A host path ("/home/me/Dupes.txt") named at the prompt: is it one the list may go to?
// 1 to write it (*exists when there is a file to append to or write over), 0 refused
// with a message.
int check_host_list_path(const char* path, bool* exists) {
    std::string dos;
    if (dos_path_from_host(path, &dos) == 0 && config_is_work_path(dos.c_str())) {
        msg_box("That is a ZEP working file. Hit a key...");
        return 0;
    }
    int kind = dos_host_kind(path);
    if (kind == 1) {
        msg_box("That is a DIRECTORY. Hit a key...");
        return 0;
    }
    if (dos_host_check_writable(path) != 0) {
        msg_box(kind == 0 ? "That is a READ ONLY file. Hit a key..."
                          : "Unable to open the file. Hit a key...");
        return 0;
    }
    *exists = kind == 0;
    return 1;
}

// Asks the question for a list file that exists: 'A', 'W' or 'R'.
int ask_exists() {
    int answer = 0;
    while (!answer) {
        status_line(EXISTS_QUESTION);
        KeyCode k = get_key();
        int c = (k & 0xFF00) ? 0 : (k & 0xDF);
        if (c == 'A' || c == 'W' || c == 'R')
            answer = c;
        else if (k == KEY_F1)
            help_context(HELP_WRITE_LIST);
        else if (unattended_mode)  // no person to answer: report and end the run
            msg_box(EXISTS_QUESTION);
        else
            refuse_beep();
    }
    status_line(nullptr);
    return answer;
}

// Asks for the name and opens the stream. nullptr when the user left with Esc.
FILE* prompt_and_open(bool* append) {
    char field[LIST_FIELD_WIDTH + 1];
    for (;;) {
        // The field shows as much of the last name as fits.
        std::memcpy(field, list_file_name, LIST_FIELD_WIDTH);
        field[LIST_FIELD_WIDTH] = '\0';
        cursor_show();
        state.editing_field = field;
        state.field_keys = 0;
        int16_t r = win_edit_field(state.dialog, field, LIST_FIELD_WIDTH, 3, 2, LIST_HOST_CHARS, 0,
                                   help_list, list_field_key, refuse_key);
        state.editing_field = nullptr;
        cursor_hide();
        if (r <= 0) return nullptr;  // Esc (or a window fault: never loop on it)
        if (!list_name_valid(field)) {
            refuse_beep();
            continue;
        }
        if (field[0] == '/') {
            std::memcpy(list_file_name, field, sizeof field);
            bool exists = false;
            if (!check_host_list_path(list_file_name, &exists)) continue;
            int answer = exists ? ask_exists() : 'W';
            if (answer == 'R') continue;
            *append = answer == 'A';
            FILE* stream = dos_host_fopen(list_file_name, *append ? "a" : "w");
            if (!stream) {
                msg_box("Unable to open the file. Hit a key...");
                continue;
            }
            return stream;
        }
        if (field[1] == ':') {
            char letter = static_cast<char>(field[0] & ~0x20);
            if ((letter == 'A' || letter == 'B') && floppy_count < 2)
                dos_set_single_floppy_byte(static_cast<uint8_t>(letter - 'A'));
        }
        std::memcpy(list_file_name, field, sizeof field);

        critical_error_flag = 0;
        const uint8_t search =
            DOS_ATTR_READONLY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY;
        FILE* stream = nullptr;
        *append = false;
        if (dos_find_first(list_file_name, search) == 0) {
            uint8_t attr = dos_get_dta()->attribute;
            if (attr & DOS_ATTR_DIRECTORY) {
                msg_box("That is a DIRECTORY. Hit a key...");
                continue;
            }
            if (attr & DOS_ATTR_READONLY) {
                msg_box("That is a READ ONLY file. Hit a key...");
                continue;
            }
            if (attr & (DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM)) {
                msg_box("That is a HIDDEN or SYSTEM file. Hit a key...");
                continue;
            }
            if (config_is_work_path(list_file_name)) {
                msg_box("That is a ZEP working file. Hit a key...");
                continue;
            }
            int answer = ask_exists();
            if (answer == 'R') continue;
            *append = answer == 'A';
            stream = dos_fopen(list_file_name, *append ? "a" : "w");
        } else {
            stream = dos_fopen(list_file_name, "w");
        }
        if (critical_error_flag || !stream) {
            const bool link = !stream && dos_error_number() == DOS_ERR_LINK;
            if (stream) dos_fclose(stream);
            // A link holds the name outside the DOS view: it is never written through.
            msg_box(link ? LINK_REFUSED : "Unable to open the file. Hit a key...");
            continue;
        }
        return stream;
    }
}

}  // namespace

void write_list_header(FILE* stream) {
    int month, day, year, hour, minute, second;
    dos_get_date(&month, &day, &year);
    dos_get_time(&hour, &minute, &second);
    const char* mode = scan_mode_current().list_sentence;

    int margin = (80 - static_cast<int>(std::strlen(BANNER_FORMAT))) / 2;
    std::fprintf(stream, "%*s", margin, " ");
    std::fprintf(stream, BANNER_FORMAT, ZEP_VERSION_MAJOR, ZEP_VERSION_MINOR, ZEP_VERSION_SUFFIX);
    std::fprintf(stream, "\n\n");
    std::fprintf(stream, "Duplicate file list %s created on %d/%d/%d at %02d:%02d:%02d\n\n%s\n\n",
                 list_file_name, month, day, year, hour, minute, second, mode);

    bool any = false;
    for (const ArchiveLaw& law : settings().archive_laws)
        if (law.enabled && !law_text(law.list_program, sizeof law.list_program).empty()) any = true;
    if (any) {
        std::fprintf(stream, "The following archive formats were enabled:\n\n");
        for (const ArchiveLaw& law : settings().archive_laws)
            if (law.enabled && !law_text(law.list_program, sizeof law.list_program).empty())
                std::fprintf(stream, "  %s\n",
                             law_text(law.type_name, sizeof law.type_name).c_str());
        std::fprintf(stream, "\n\n");
    }
    std::fprintf(stream,
                 "  Filename    Filelength    Date     Time   Arc   Pathname ('->' Arc Path)\n");
    std::fprintf(stream, "%s\n", std::string(74, '-').c_str());
}

namespace {

// One file's line, as "%-12s  %10llu  %2d-%02d-%02d  %2d:%02d%c   %c    %s\n" writes it.
void format_line(const ResolvedFile& f, std::string* line) {
    const FileRecord& rec = f.record;
    int hour, minute;
    char half;
    clock12(rec.time, &hour, &minute, &half);
    int year = (rec.date >> 9) + 80;
    if (year > 99) year -= 100;
    const char arc = f.member ? '*' : ' ';
    char head[64];
    char name[sizeof rec.name];
    std::memcpy(name, rec.name, sizeof name);
    name[sizeof name - 1] = '\0';
    char* out = put_text(head, name);
    for (size_t i = std::strlen(name); i < 12; i++) *out++ = ' ';
    out = put_text(out, "  ");
    out = put_int(out, static_cast<long long>(file_length(&rec)), 10, false);
    out = put_text(out, "  ");
    out = put_int(out, (rec.date >> 5) & 0x0F, 2, false);
    *out++ = '-';
    out = put_int(out, rec.date & 0x1F, 2, true);
    *out++ = '-';
    out = put_int(out, year, 2, true);
    out = put_text(out, "  ");
    out = put_int(out, hour, 2, false);
    *out++ = ':';
    out = put_int(out, minute, 2, true);
    *out++ = half;
    out = put_text(out, "   ");
    *out++ = arc;
    out = put_text(out, "    ");
    line->assign(head, size_t(out - head));
    *line += f.folder;
    *line += '\n';
}

}  // namespace

int write_list_body(FILE* stream) {
    int result = LIST_WRITTEN;
    progress_open();
    progress_total = dup_entry_count;
    progress_done = 0;
    // The DOS side of each file is all the text list shows: no host names are read.
    EntryResolver resolver(false, true);
    ResolvedFile file;  // filled anew for each entry
    std::string line;
    for (DupIndex k = 0; k < dup_entry_count; ++k) {
        ++progress_done;
        if (!resolver.resolve(k, &file)) {
            std::fputs("\n", stream);
            continue;
        }
        format_line(file, &line);
        if (std::fwrite(line.data(), 1, line.size(), stream) != line.size() ||
            std::ferror(stream)) {
            msg_boxf("Problem writing %s", list_file_name);
            result = LIST_WRITE_ERROR;
            break;
        }
        progress_poll();
        if (abort_requested) {
            abort_requested = 0;
            std::fputs("\n\nAborted by user.\n", stream);
            result = LIST_ABORTED;
            break;
        }
    }
    progress_hide();
    return result;
}

namespace {

// The status line names the list file written, as a DOS path and as a host path (each cut
// from its start to the box's 60 columns).
void show_where_written() {
    std::string host, dos = list_file_name;
    if (list_file_name[0] == '/') {
        host = list_file_name;
    } else if (dos_host_path(list_file_name, &host) != 0) {
        host.clear();
    }
    if (!host.empty()) (void)dos_path_from_host(host.c_str(), &dos);
    std::string line = "List written to " + dos;
    if (line.size() > 60) line = "List written to ..." + dos.substr(dos.size() - 41);
    status_line(line.c_str());
    if (host.empty()) return;
    if (host.size() > 60) host = "..." + host.substr(host.size() - 57);
    for (char& c : host)  // the box shows code page 437: other bytes as '?'
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
    status_line_second(host.c_str());
}

}  // namespace

void write_duplicate_list() {
    // An unattended run always gets its file, with the header alone when nothing was found.
    if (dup_entry_count == 0 && !unattended_mode) {
        msg_box(NO_DUPLICATES);
        return;
    }
    DosDta* saved_dta = dos_get_dta();
    DosDta dta{};
    dos_set_dta(&dta);

    active_drive = static_cast<uint8_t>(start_drive);
    if (log_disk()) {
        if (dos_chdir(start_dir) != 0) msg_box("Use caution in selecting an output path");
    } else {
        msg_box("Use caution in selecting an output path");
    }

    win_show(state.dialog);
    bool append = false;
    FILE* stream = prompt_and_open(&append);
    win_hide(state.dialog);
    if (stream) {
        status_line("List of duplicate files being written.");
        std::setvbuf(stream, reinterpret_cast<char*>(screen_save_area), _IOFBF,
                     sizeof screen_save_area);
        if (append) std::fputc('\f', stream);
        write_list_header(stream);
        int body = write_list_body(stream);
        bool closed = dos_fclose(stream) == 0;
        if (!closed && body == LIST_WRITTEN) msg_boxf("Problem writing %s", list_file_name);
        status_line(nullptr);
        if (closed && body == LIST_WRITTEN) show_where_written();
    }
    dos_set_dta(saved_dta);
}

void list_dialog_attach(WinHandle window) {
    state.dialog = window;
}

WinHandle list_dialog_window() {
    return state.dialog;
}

void listfile_reset() {
    std::strcpy(list_file_name, "ZEPLIST.LOG");
    state = ListfileState{};
}
