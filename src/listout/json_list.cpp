// The duplicate list as JSON for scripts: groups of files with DOS and host paths.
#include "listout/json_list.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "base/globals.h"
#include "dos/dos.h"
#include "dos/run_folder.h"
#include "dupes/duplist.h"
#include "dupes/hard_links.h"
#include "dupes/resolved_entry.h"
#include "dupes/scan_modes.h"
#include "fileops/delete.h"
#include "listout/list_flush.h"
#include "scan/drives.h"
#include "scan/file_ids.h"
#include "scan/host_names.h"
#include "scan/members.h"
#include "scan/records.h"
#include "scan/scan.h"

namespace {

// The module's state; json_list_reset assigns a fresh one.
struct JsonListState {
    std::string path;  // the /lj= file
};
JsonListState state;

constexpr int FORMAT_VERSION = 1;
// List entries whose host names are read from the store together.
constexpr uint16_t DRIVE_SCANNABLE = DRIVE_AVAILABLE | DRIVE_SELECTED;

// Length of the UTF-8 sequence starting at s[i], or 0 when it is not a valid one
// (overlong forms, surrogates and code points past U+10FFFF are not valid).
size_t utf8_length(std::string_view s, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    size_t n = 0;
    uint32_t cp = 0;
    if (c < 0x80) return 1;
    // C0 and C1 are left out because they could only start overlong forms of values below 0x80.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid, and the loop below must not read past
    // it.
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        // Each following byte adds six bits: C3 A9 starts with 3 and becomes 3 * 64 + 41 = 233,
        // U+00E9.
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // The shortest form is required: E0 80 80 yields 0, below 0x800, and is refused. F4 90 80 80
    // yields 0x110000 and is refused as too large.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    return n;
}

// True for a byte that stands for itself inside a JSON string.
bool plain_byte(unsigned char c) {
    return c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
}

// The bytes as the body of a JSON string, appended to out (see json_escape).
void append_escaped(std::string* out, std::string_view bytes, bool* exact) {
    size_t i = 0;
    while (i < bytes.size()) {
        // A run of plain bytes goes in whole.
        size_t run = i;
        while (run < bytes.size() && plain_byte(static_cast<unsigned char>(bytes[run]))) ++run;
        out->append(bytes.data() + i, run - i);
        i = run;
        if (i >= bytes.size()) break;
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        const size_t n = utf8_length(bytes, i);
        if (n == 0) {
            *out += "\\ufffd";
            if (exact) *exact = false;
            ++i;
            continue;
        }
        if (n > 1) {
            out->append(bytes.substr(i, n));
        } else if (c == '"' || c == '\\') {
            *out += '\\';
            *out += char(c);
        } else if (c == '\n') {
            *out += "\\n";
        } else if (c == '\r') {
            *out += "\\r";
        } else if (c == '\t') {
            *out += "\\t";
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            *out += esc;
        }
        i += n;
    }
}

void put_string(std::string* out, std::string_view text) {
    *out += '"';
    append_escaped(out, text, nullptr);
    *out += '"';
}

// "key": "path"[, "key_base64": "..."] for host bytes (paths, and member names).
void put_host_path(std::string* out, const char* key, std::string_view path) {
    bool exact = true;
    *out += '"';
    *out += key;
    *out += "\": \"";
    append_escaped(out, path, &exact);
    *out += '"';
    if (!exact) {
        *out += ", \"";
        *out += key;
        *out += "_base64\": \"" + base64_encode(path) + '"';
    }
}

void append_number(std::string* out, uint64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out->append(digits, size_t(end - digits));
}

void append_two_digits(std::string* out, unsigned value) {
    *out += char('0' + value / 10 % 10);
    *out += char('0' + value % 10);
}

// The packed date and time as an ISO 8601 local date and time.
void append_date_time(std::string* out, uint16_t date, uint16_t time) {
    append_number(out, 1980u + (date >> 9));
    *out += '-';
    append_two_digits(out, (date >> 5) & 0x0Fu);
    *out += '-';
    append_two_digits(out, date & 0x1Fu);
    *out += 'T';
    append_two_digits(out, unsigned(time >> 11));
    *out += ':';
    append_two_digits(out, (time >> 5) & 0x3Fu);
    *out += ':';
    append_two_digits(out, (time & 0x1Fu) * 2);
}

void put_file(std::string* out, const ResolvedFile& f) {
    const FileRecord& r = f.record;
    *out += "        {";
    *out += "\"dos_path\": ";
    put_string(out, f.dos_path);
    *out += ", ";
    if (!f.member) {
        put_host_path(out, "host_path", f.host_path);
        *out += ", ";
    }
    *out += "\"size\": ";
    append_number(out, f.length());
    *out += ", \"modified\": \"";
    append_date_time(out, r.date, r.time);
    *out += '"';
    *out += ", \"archive\": ";
    if (!f.member) {
        *out += "null";
    } else {
        // A member: its archive's DOS and host path, and its name inside the archive.
        *out += "{\"dos_path\": ";
        put_string(out, f.archive_dos);
        *out += ", ";
        put_host_path(out, "host_path", f.archive_host);
        *out += ", ";
        put_host_path(out, "member", f.member_name);  // archive bytes too: exact through base64
        *out += ", \"law\": " + std::to_string(f.law) + "}";
    }
    // The host file: names with the same device and inode are hard links of one file.
    if (!f.member && f.id.known()) {
        *out += ", \"device\": ";
        append_number(out, f.id.dev);
        *out += ", \"inode\": ";
        append_number(out, f.id.ino);
        *out += ", \"links\": ";
        append_number(out, f.links);
    }
    if (f.on_keep_drive) *out += ", \"keep\": true";
    // What a script's action (/x=) did to the file.
    if (const ActDone done = act_result_of(f.handle); done.tried) {
        *out += ", \"action\": ";
        put_string(out, file_action_name(done.action));
        *out += ", \"result\": ";
        put_string(out, done.result);
    }
    *out += "}";
}

// Closes a group's file list with what cleaning it up frees.
void close_group(std::string* out, ReclaimTally* tally) {
    *out += "\n    ], \"reclaimable_bytes\": " + std::to_string(tally->total()) + "}";
}

}  // namespace

std::string json_escape(std::string_view bytes, bool* exact) {
    std::string out;
    out.reserve(bytes.size() + 8);
    append_escaped(&out, bytes, exact);
    return out;
}

std::string base64_encode(std::string_view bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Three bytes form 24 bits, read out as four digits of six bits. Bytes past the end count
        // as zero bits and their digits become '=': the single byte "M" gives "TQ==".
        uint32_t v = uint32_t(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size()) v |= uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) v |= uint32_t(static_cast<unsigned char>(bytes[i + 2]));
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[v & 63] : '=';
    }
    return out;
}

namespace {

void build_list(std::string& out, const ListFlush& flush) {
    out += "{\n";
    out += "  \"format\": \"zep-duplicates\",\n";
    out += "  \"version\": " + std::to_string(FORMAT_VERSION) + ",\n";
    char program[32];
    std::snprintf(program, sizeof program, "ZEP V%d.%02d%c", ZEP_VERSION_MAJOR, ZEP_VERSION_MINOR,
                  ZEP_VERSION_SUFFIX);
    out += "  \"program\": \"" + std::string(program) + "\",\n";
    int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
    dos_get_date(&month, &day, &year);
    dos_get_time(&hour, &minute, &second);
    char created[32];
    std::snprintf(created, sizeof created, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour,
                  minute, second);
    out += "  \"created\": \"" + std::string(created) + "\",\n";
    out += "  \"mode\": \"" + std::string(scan_mode_current().json_word) + "\",\n";

    out += "  \"drives\": [";
    bool first = true;
    for (int d = 2; d < DOS_DRIVE_COUNT; ++d) {
        const char* root = dos_drive_host_root(d);
        if (root == nullptr) continue;
        out += first ? "\n" : ",\n";
        first = false;
        out += "    {\"drive\": \"" + std::string(1, char('A' + d)) + ":\", ";
        put_host_path(&out, "host_path", root);
        const bool private_drive = dos_drive_is_private(d);
        const bool scanned = drive_flags[d] == DRIVE_SCANNABLE && !private_drive;
        out += std::string(", \"scanned\": ") + (scanned ? "true" : "false");
        out += std::string(", \"working\": ") + (d == work_disk ? "true" : "false");
        out += std::string(", \"private\": ") + (private_drive ? "true" : "false") + "}";
    }
    out += "\n  ],\n";

    // Kept for readers of the first lists: the list has no limit to reach any more.
    out += "  \"entry_limit_reached\": false,\n";
    out += "  \"left_out\": {";
    out += "\"unreadable\": " + std::to_string(scan_left_out().unreadable + duplist_unreadable());
    out += ", \"too_deep\": " + std::to_string(scan_left_out().too_deep);
    out += ", \"too_large\": " + std::to_string(scan_left_out().too_large);
    out += ", \"link_or_special\": " + std::to_string(scan_left_out().links);
    out += ", \"other_filesystem\": " + std::to_string(scan_left_out().other_fs);
    out += ", \"scanned_already\": " + std::to_string(scan_left_out().seen_before);
    out += ", \"unsafe_name\": " + std::to_string(duplist_refused() + scan_left_out().unsafe_names);
    out += ", \"stalled_archive\": " + std::to_string(scan_left_out().stalled);
    out += ", \"given_up\": " + std::to_string(scan_left_out().given_up);
    out += ", \"unreadable_in_listing\": " + std::to_string(scan_left_out().bad_listings);
    out += ", \"damaged_archive\": " + std::to_string(scan_left_out().damaged_archives);
    out += ", \"encrypted_archive\": " + std::to_string(scan_left_out().encrypted_archives);
    out += ", \"outside_size_range\": " + std::to_string(scan_left_out().outside_sizes);
    out += ", \"excluded\": " + std::to_string(scan_left_out().excluded);
    out += ", \"hidden\": " + std::to_string(scan_left_out().hidden);
    out += ", \"empty\": " + std::to_string(scan_left_out().empty);
    out += ", \"not_extracted_whole\": " + std::to_string(duplist_not_whole());
    out += ", \"also_a_folder\": " + std::to_string(duplist_also_folder());
    out += ", \"past_list_limit\": " + std::to_string(duplist_dropped());
    out += "},\n";
    out += "  \"file_count\": " + std::to_string(dup_file_count) + ",\n";

    out += "  \"groups\": [";
    bool group_open = false;
    bool any_group = false;
    ReclaimTally tally;
    EntryResolver resolver(true, true);
    ResolvedFile file;  // filled anew for each entry
    for (DupIndex k = 0; k < dup_entry_count; ++k) {
        const VmHandle h = duplist_entry(k);
        if (h == 0) {
            if (group_open) close_group(&out, &tally);
            group_open = false;
            continue;
        }
        if (!group_open) {
            out += any_group ? ",\n" : "\n";
            out += "    {\"files\": [\n";
            group_open = true;
            any_group = true;
        } else {
            out += ",\n";
        }
        if (resolver.resolve(DupIndex(k), &file)) {
            put_file(&out, file);
            tally.add(file.id.dev, file.id.ino, file.links, file.length(), file.on_keep_drive);
        }
        if (out.size() >= LIST_FLUSH_BYTES) flush(&out);
    }
    if (group_open) close_group(&out, &tally);
    out += any_group ? "\n  ]\n}\n" : "]\n}\n";
    flush(&out);
}

// Writes the list into its file as it is made, a block at a time.
void fill_file(void*, DosHostWrite write, void* sink) {
    std::string out;
    out.reserve(LIST_FLUSH_BYTES + 4096);
    build_list(out, ListFlush{write, sink});
}

}  // namespace

std::string json_list_text() {
    std::string out;
    build_list(out, ListFlush{});
    return out;
}

int json_list_write(const char* host_path, std::string* error) {
    return list_write_whole(host_path, fill_file, nullptr, error);
}

int list_write_whole(const char* host_path, DosHostFill fill, void* context, std::string* error) {
    const int written = dos_host_write_file_by(host_path, fill, context);
    // A signal that came while the file was written ends the run now, with its code (an
    // unfinished file is removed already): the keys queued after the list never look.
    dos_check_signals();
    if (written == 0) return 0;
    if (error) {
        const char* reason = dos_error_text(dos_error_number());
        *error = "Can't write " + dos_printable(host_path) + ": " +
                 (reason ? reason : "cannot be written");
    }
    return -1;
}

const std::string& json_list_path() {
    return state.path;
}

void json_list_set_path(std::string_view host_path) {
    state.path = host_path;
}

void json_list_reset() {
    state = JsonListState{};
}
