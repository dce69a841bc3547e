// The shapes of the list programs' output, read line by line.
#include "archive/listing.h"

#include <cstring>
#include <string>
#include <vector>

#include "dos/names83.h"

namespace {

// Finds out from the first lines which program wrote a listing, then turns its member lines into
// ListedMember records for the caller's sink. LineReader cuts the file into lines; listing_read
// probes them for a shape and passes the rest to the line function of that shape. Those functions
// share helpers such as Cursor, number and date_time, and finish in emit or emit_unreadable. Names
// reach the sink as views of memory that is reused or freed afterwards, so a sink has to copy what
// it wants to keep.
constexpr size_t READ_BLOCK = 64 * 1024;

// Lines of a DOS file, without their CR and LF.
class LineReader {
   public:
    explicit LineReader(DosHandle handle) : handle_(handle), block_(READ_BLOCK) {}

    // False at the end of the file. Over-long lines are passed over.
    bool next(std::string_view* line) {
        // Each turn gathers one line, which may span several blocks; an over-long one leads to
        // another turn. The view handed out points into line_ and holds only until the next call.
        for (;;) {
            bool too_long = false;
            line_.clear();
            for (;;) {
                if (pos_ == end_ && !fill()) {
                    // Text at the end of the file without a newline still counts as a line. An
                    // over-long last line goes round once more and then ends here.
                    if (line_.empty() && !too_long) return false;
                    break;
                }
                const char* start = block_.data() + pos_;
                const void* nl = std::memchr(start, '\n', end_ - pos_);
                size_t n = nl ? size_t(static_cast<const char*>(nl) - start) : end_ - pos_;
                if (!too_long && line_.size() + n <= LISTING_LINE_MAX) {
                    line_.append(start, n);
                } else {
                    // Stays set up to the newline, so that the tail of the line is not taken for a
                    // line of its own.
                    too_long = true;
                    line_.clear();
                }
                pos_ += n;
                if (nl) {
                    ++pos_;
                    break;
                }
            }
            if (too_long) continue;
            while (!line_.empty() && line_.back() == '\r') line_.pop_back();
            *line = line_;
            return true;
        }
    }

   private:
    bool fill() {
        int32_t n = dos_read(handle_, block_.data(), uint32_t(block_.size()));
        pos_ = 0;
        // A count of zero or less leaves the block empty, which next takes as the end of the file.
        end_ = n > 0 ? size_t(n) : 0;
        return end_ > 0;
    }

    DosHandle handle_;
    std::vector<char> block_;
    size_t pos_ = 0, end_ = 0;
    std::string line_;
};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Parsing cursor over one line.
struct Cursor {
    std::string_view s;
    size_t i = 0;
    void blanks() {
        while (i < s.size() && s[i] == ' ') ++i;
    }
    // Past the end of the line this gives an empty word, which number and date_time reject, so a
    // line cut short needs no test of its own.
    std::string_view word() {
        blanks();
        size_t start = i;
        while (i < s.size() && s[i] != ' ') ++i;
        return s.substr(start, i - start);
    }
    // Blanks are left as they are, so a name with blanks inside it or at its ends stays whole.
    std::string_view rest() const { return i <= s.size() ? s.substr(i) : std::string_view(); }
};

bool number(std::string_view w, uint64_t* out) {
    // Nineteen digits reach at most 9999999999999999999, which is below 2^64, so v cannot
    // overflow.
    if (w.empty() || w.size() > 19) return false;
    uint64_t v = 0;
    for (char c : w) {
        if (!is_digit(c)) return false;
        v = v * 10 + uint64_t(c - '0');
    }
    *out = v;
    return true;
}

// Text that is too short or holds something other than digits gives -1, which the range tests in
// date_time turn away.
int digits(std::string_view w, size_t at, size_t count) {
    if (at + count > w.size()) return -1;
    int v = 0;
    for (size_t k = at; k < at + count; ++k) {
        if (!is_digit(w[k])) return -1;
        v = v * 10 + (w[k] - '0');
    }
    return v;
}

// "2026-12-24", "12-24-2026" or "12-24-26", and "06:00" or "06:00:14" (fractions ignored).
bool date_time(std::string_view date, std::string_view time, uint16_t* d, uint16_t* t) {
    int year = -1, month = -1, day = -1;
    if (date.size() == 10 && date[4] == '-' && date[7] == '-') {
        year = digits(date, 0, 4), month = digits(date, 5, 2), day = digits(date, 8, 2);
    } else if (date.size() == 10 && date[2] == '-' && date[5] == '-') {
        month = digits(date, 0, 2), day = digits(date, 3, 2), year = digits(date, 6, 4);
    } else if (date.size() == 8 && date[2] == '-' && date[5] == '-') {
        month = digits(date, 0, 2), day = digits(date, 3, 2), year = digits(date, 6, 2);
        // 79 becomes 2079 and 80 becomes 1980. Without the test a failed -1 would turn into 1999
        // and pass as a year.
        if (year >= 0) year += year < 80 ? 2000 : 1900;
    }
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31) return false;
    if (time.size() < 5 || time[2] != ':') return false;
    int hour = digits(time, 0, 2), minute = digits(time, 3, 2), second = 0;
    if (time.size() >= 8 && time[5] == ':') second = digits(time, 6, 2);
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
        return false;
    }
    dos_pack_datetime(year, month, day, hour, minute, second, d, t);
    return true;
}

bool dashes(std::string_view line) {
    return line.size() >= 4 && line.substr(0, 4) == "----";
}

bool contains(std::string_view line, const char* word) {
    return line.find(word) != std::string_view::npos;
}

void emit(ListingSink sink, void* context, std::string_view name, uint64_t size, uint16_t date,
          uint16_t time, bool directory) {
    // This also keeps name.back() below from being called on an empty name.
    if (name.empty()) return;
    ListedMember m;
    m.name = name;
    m.size = size;
    m.date = date;
    m.time = time;
    m.directory = directory || name.back() == '/';
    sink(m, context);
}

// A member line that could not be read.
void emit_unreadable(ListingSink sink, void* context) {
    ListedMember m;
    m.unreadable = true;
    sink(m, context);
}

// unzip -l: "     6  2026-12-24 06:00   a.txt"; -v: size, method, packed size, ratio,
// date, time, CRC, then two blanks and the name.
void unzip_line(std::string_view line, bool verbose, ListingSink sink, void* context) {
    Cursor c{line};
    uint64_t size = 0, skip = 0;
    if (!number(c.word(), &size)) return emit_unreadable(sink, context);
    if (verbose) {
        c.word();  // method
        // The packed size is tested but not kept.
        if (!number(c.word(), &skip)) return emit_unreadable(sink, context);
        c.word();  // ratio
    }
    std::string_view date = c.word();
    std::string_view time = c.word();
    uint16_t d = 0, t = 0;
    if (!date_time(date, time, &d, &t)) return emit_unreadable(sink, context);
    if (verbose) c.word();  // CRC
    // Exactly this many blanks are taken, however many there are: with -l, four blanks before
    // b.txt mean that the name itself starts with a blank.
    size_t gap = verbose ? 2 : 3;
    if (c.s.substr(c.i, gap) != std::string_view("   ", gap)) return emit_unreadable(sink, context);
    c.i += gap;
    emit(sink, context, c.rest(), size, d, t, false);
}

// 7z l: columns found from the header line.
struct SevenColumns {
    size_t attr = 0, size_end = 0, name = 0;
};

void seven_line(std::string_view line, const SevenColumns& col, ListingSink sink, void* context) {
    // Keeps the cuts below inside the line: substr throws when its start lies past the end, and
    // date and time fill the first 19 characters.
    if (line.size() <= col.name || line.size() < 19) return emit_unreadable(sink, context);
    uint16_t d = 0, t = 0;
    // A member without a time stamp shows blanks there; anything else must be a date.
    if (!date_time(line.substr(0, 10), line.substr(11, 8), &d, &t) &&
        line.substr(0, 19).find_first_not_of(' ') != std::string_view::npos) {
        return emit_unreadable(sink, context);
    }
    std::string_view attr = line.substr(col.attr, 5);
    // Sizes are right-aligned under their heading, so the size is the last word before the end of
    // that column. The packed size lies further right and is cut off.
    std::string_view size_field = line.substr(0, col.size_end);
    size_t last = size_field.find_last_not_of(' ');
    size_t first = size_field.find_last_of(' ', last);
    uint64_t size = 0;
    // A folder may show no size; a size that is there must be a number.
    if (last != std::string_view::npos &&
        !number(size_field.substr(first + 1, last - first), &size)) {
        return emit_unreadable(sink, context);
    }
    emit(sink, context, line.substr(col.name), size, d, t, !attr.empty() && attr[0] == 'D');
}

// 7z l -slt: "Key = Value" blocks, one per member, after a line of ten dashes.
struct SevenBlock {
    std::string path;
    uint64_t size = 0;
    uint16_t date = 0, time = 0;
    bool directory = false;
    bool have = false;
    bool unreadable = false;  // its size or time is not one
};

void seven_block_line(std::string_view line, SevenBlock* b, ListingSink sink, void* context) {
    // A blank line closes a block. A block without a Path line reports nothing, so several blank
    // lines in a row add no member.
    if (line.empty()) {
        if (b->have && b->unreadable) {
            emit_unreadable(sink, context);
        } else if (b->have) {
            emit(sink, context, b->path, b->size, b->date, b->time, b->directory);
        }
        *b = SevenBlock{};
        return;
    }
    // The first " = " divides the line, so "Path = a = b" gives the path "a = b".
    size_t eq = line.find(" = ");
    std::string_view key = eq == std::string_view::npos ? line : line.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? "" : line.substr(eq + 3);
    if (key == "Path") {
        b->path.assign(value);
        b->have = true;
    } else if (key == "Size") {
        // An empty value leaves the size at 0; only text that is not a number spoils the block.
        if (!value.empty() && !number(value, &b->size)) b->unreadable = true;
    } else if (key == "Modified" && !value.empty()) {
        // Ten characters of date, one blank and eight of time make 19; what follows, such as
        // fractions of a second, is ignored.
        if (value.size() < 19 ||
            !date_time(value.substr(0, 10), value.substr(11, 8), &b->date, &b->time)) {
            b->unreadable = true;
        }
    } else if (key == "Folder") {
        b->directory = value == "+";
    } else if (key == "Attributes") {
        // This only ever sets the mark, so a "+" from an earlier Folder line stands whatever the
        // attributes say.
        if (!value.empty() && value[0] == 'D') b->directory = true;
    }
}

bool mode_string(std::string_view w) {
    if (w.size() < 10) return false;
    if (std::strchr("-dlhcbpsC", w[0]) == nullptr) return false;
    for (size_t k = 1; k < 10; ++k) {
        if (std::strchr("rwxsStTl-", w[k]) == nullptr) return false;
    }
    // After the type letter and nine permission letters at most one mark may follow, as in
    // "drwxr-xr-x+".
    return w.size() == 10 || (w.size() == 11 && (w[10] == '.' || w[10] == '+'));
}

// GNU tar's escapes undone.
std::string tar_unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t k = 0; k < s.size(); ++k) {
        // A backslash at the very end has nothing to escape and is kept.
        if (s[k] != '\\' || k + 1 >= s.size()) {
            out += s[k];
            continue;
        }
        char e = s[++k];
        if (e >= '0' && e <= '7') {
            // Up to three octal digits make one byte: \303\251 gives 195 and 169, which are 0xC3
            // and 0xA9, one two-byte UTF-8 letter.
            int v = 0, n = 0;
            while (n < 3 && k < s.size() && s[k] >= '0' && s[k] <= '7')
                v = v * 8 + (s[k++] - '0'), ++n;
            // The digit loop stops one past the last digit and the for loop steps on again, so
            // this goes back one.
            --k;
            out += char(v);
            continue;
        }
        switch (e) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'a':
                out += '\a';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'v':
                out += '\v';
                break;
            default:
                out += e;
                break;
        }
    }
    return out;
}

// tar -tvf: mode, owner/group, size (or major,minor), date, time, one blank, name.
// counted: the listing is known to be tar's, so a member line that cannot be read is
// reported as unreadable (the first line only tells the shape).
bool tar_line(std::string_view line, ListingSink sink, void* context, bool counted) {
    Cursor c{line};
    std::string_view mode = c.word();
    if (!mode_string(mode)) return false;
    std::string_view owner = c.word();
    if (owner.empty()) return false;
    std::string_view size_word = c.word();
    uint64_t size = 0;
    // From here on the line is a member's: one that cannot be read is counted.
    const bool member = mode[0] == '-' || mode[0] == 'd';
    if (size_word.find(',') != std::string_view::npos) {
        c.word();  // "major, minor": a device
    } else if (!number(size_word, &size)) {
        // While the shape is still being probed counted is false and nothing is sent, so output
        // that is not tar's leaves no member behind.
        if (member && counted) emit_unreadable(sink, context);
        return member && counted;
    }
    std::string_view date = c.word();
    std::string_view time = c.word();
    uint16_t d = 0, t = 0;
    if (!date_time(date, time, &d, &t)) {
        if (member && counted) emit_unreadable(sink, context);
        return member && counted;
    }
    if (c.i >= line.size() || line[c.i] != ' ') return false;
    // Only the one separating blank is passed over; further blanks belong to the name.
    ++c.i;
    // A link is not reported but still returns true, so a link on the first line is enough to tell
    // the shape.
    if (member) {
        std::string name = tar_unescape(c.rest());
        emit(sink, context, name, size, d, t, mode[0] == 'd');
    }
    return true;
}

}  // namespace

ListingShape listing_read(DosHandle handle, ListingSink sink, void* context) {
    LineReader reader(handle);
    std::string_view line;
    ListingShape shape = LISTING_NONE;
    SevenColumns columns;
    // Headings count only after the program's own opening line, so a text that merely holds words
    // like Length and Name is not taken for a listing.
    bool zip_archive_line = false;
    bool seven_banner = false;

    // The shape, from the first lines.
    for (int n = 0; shape == LISTING_NONE && n < LISTING_PROBE_LINES && reader.next(&line); ++n) {
        if (line.substr(0, 8) == "Archive:") {
            zip_archive_line = true;
        } else if (zip_archive_line && contains(line, "Length") && contains(line, "Name")) {
            shape = contains(line, "Method") ? LISTING_UNZIP_V : LISTING_UNZIP_L;
            // The dashes under the headings are used up here, so the second loop starts at the
            // first member.
            if (!reader.next(&line) || !dashes(line)) return LISTING_NONE;
        } else if (line.substr(0, 5) == "7-Zip") {
            seven_banner = true;
        } else if (seven_banner && contains(line, "Date") && contains(line, "Attr") &&
                   contains(line, "Size") && contains(line, "Name")) {
            columns.attr = line.find("Attr");
            columns.size_end = line.find("Size") + 4;
            columns.name = line.find("Name");
            shape = LISTING_7Z_L;
            if (!reader.next(&line) || !dashes(line)) return LISTING_NONE;
        } else if (seven_banner && line == "----------") {
            // The archive's own Path line comes before these dashes and so is not taken for a
            // member's.
            shape = LISTING_7Z_SLT;
        } else if (!zip_archive_line && !seven_banner && n == 0 &&
                   tar_line(line, sink, context, false)) {
            // tar prints no headings: the first line is an entry already, and tar_line has just
            // dealt with it.
            shape = LISTING_TAR;
        }
    }

    SevenBlock block;
    while (shape != LISTING_NONE && reader.next(&line)) {
        switch (shape) {
            case LISTING_UNZIP_L:
            case LISTING_UNZIP_V:
                // The closing dashes come before the totals, which must not be read as a member.
                if (dashes(line)) return shape;
                unzip_line(line, shape == LISTING_UNZIP_V, sink, context);
                break;
            case LISTING_7Z_L:
                if (dashes(line)) return shape;
                seven_line(line, columns, sink, context);
                break;
            case LISTING_7Z_SLT:
                seven_block_line(line, &block, sink, context);
                break;
            case LISTING_TAR:
                (void)tar_line(line, sink, context, true);
                break;
            default:
                break;
        }
    }
    // The last block may have no blank line after it, so an empty line is passed in to close it.
    // If it was closed already, the block is empty and nothing is sent twice.
    if (shape == LISTING_7Z_SLT) seven_block_line("", &block, sink, context);
    return shape;
}
