// The duplicate list as CSV for spreadsheets and scripts: a row per file.
#include "listout/csv_list.h"

#include <algorithm>
#include <charconv>

#include "dupes/duplist.h"
#include "dupes/resolved_entry.h"
#include "listout/json_list.h"
#include "listout/list_flush.h"

namespace {

// The module's state; csv_list_reset assigns a fresh one.
struct CsvListState {
    std::string path;  // the /lc= file
};
CsvListState state;

// The column order must match the order in which put_row appends its fields.
constexpr const char* HEADER =
    "group,size,host_path,dos_path,archive,member,device,inode,links,keep\n";
// List entries whose host names are read from the store together.

void put_field(std::string* out, std::string_view text) {
    // Text without special characters goes out bare. Otherwise it is wrapped in quotes and each
    // inner quote is doubled: a"b becomes "a""b".
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out->append(text);
        return;
    }
    *out += '"';
    for (char c : text) {
        if (c == '"') *out += '"';
        *out += c;
    }
    *out += '"';
}

void put_number(std::string* out, uint64_t value) {
    // The largest 64-bit value has 20 digits, so to_chars always has room. It writes no
    // terminating zero, hence the append by length.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out->append(digits, size_t(end - digits));
}

// Every row has nine commas; a value that does not apply leaves its field empty so later columns
// stay in place.
void put_row(std::string* out, uint32_t group, const ResolvedFile& f) {
    put_number(out, group);
    *out += ',';
    put_number(out, f.length());
    *out += ',';
    if (!f.member) put_field(out, f.host_path);
    *out += ',';
    put_field(out, f.dos_path);
    *out += ',';
    // Falls back to the archive's DOS path when its host path is empty.
    if (f.member) put_field(out, f.archive_host.empty() ? f.archive_dos : f.archive_host);
    *out += ',';
    if (f.member) put_field(out, f.member_name);
    *out += ',';
    // Both branches add two commas, keeping keep in the tenth column.
    if (!f.member && f.id.known()) {
        put_number(out, f.id.dev);
        *out += ',';
        put_number(out, f.id.ino);
        *out += ',';
        put_number(out, f.links);
    } else {
        *out += ",,";
    }
    *out += f.on_keep_drive ? ",true\n" : ",false\n";
}

void build_table(std::string& out, const ListFlush& flush) {
    out += HEADER;
    EntryResolver resolver(true, true);
    ResolvedFile file;  // filled anew for each entry
    uint32_t group = 0;
    bool in_group = false;
    for (DupIndex k = 0; k < dup_entry_count; ++k) {
        if (!resolver.resolve(k, &file)) {
            in_group = false;
            continue;
        }
        // The number rises only at the first file of a run, so adjacent separators skip none:
        // file, file, separator, separator, file gives 1, 1, 2.
        if (!in_group) group++;
        in_group = true;
        put_row(&out, group, file);
        // Checked only after a whole row, so a block can exceed the limit by part of a row;
        // fill_file reserves extra room for that.
        if (out.size() >= LIST_FLUSH_BYTES) flush(&out);
    }
    // Hands over the remainder, which is just the header when the list is empty.
    flush(&out);
}

void fill_file(void*, DosHostWrite write, void* sink) {
    std::string out;
    out.reserve(LIST_FLUSH_BYTES + 4096);
    build_table(out, ListFlush{write, sink});
}

}  // namespace

const std::string& csv_list_path() {
    return state.path;
}

void csv_list_set_path(std::string_view host_path) {
    state.path = host_path;
}

std::string csv_list_text() {
    std::string out;
    // A default ListFlush has no write function, so its calls leave the text in out.
    build_table(out, ListFlush{});
    return out;
}

int csv_list_write(const char* host_path, std::string* error) {
    return list_write_whole(host_path, fill_file, nullptr, error);
}

void csv_list_reset() {
    state = CsvListState{};
}
