// The in-process archive reader, on libarchive: the archive file reaches it through the DOS
// layer's handles, its members' names as the archive holds them and their bytes block by
// block.
#include "archive/reader.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>
#include <strings.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <unordered_map>
#include <vector>

#include "archive/laws.h"
#include "base/settings.h"
#include "dos/dos.h"
#include "dos/names83.h"

namespace {

constexpr size_t SOURCE_BLOCK = 64 * 1024;
constexpr size_t ZERO_BLOCK = 16 * 1024;
const unsigned char ZEROS[ZERO_BLOCK] = {};

// The archive file as libarchive reads it: a DOS handle and one block.
struct Source {
    DosHandle handle = -1;
    std::unique_ptr<unsigned char[]> block{new unsigned char[SOURCE_BLOCK]};
};

la_ssize_t on_read(struct archive* a, void* context, const void** out) {
    auto* s = static_cast<Source*>(context);
    const int32_t n = dos_read(s->handle, s->block.get(), uint32_t(SOURCE_BLOCK));
    if (n < 0) {
        archive_set_error(a, EIO, "read error");
        return -1;
    }
    *out = s->block.get();
    return n;
}

la_int64_t on_seek(struct archive*, void* context, la_int64_t offset, int whence) {
    auto* s = static_cast<Source*>(context);
    const int origin = whence == SEEK_SET   ? DOS_SEEK_SET
                       : whence == SEEK_CUR ? DOS_SEEK_CUR
                                            : DOS_SEEK_END;
    const int64_t at = dos_seek(s->handle, offset, origin);
    return at < 0 ? ARCHIVE_FATAL : at;
}

la_int64_t on_skip(struct archive*, void* context, la_int64_t request) {
    auto* s = static_cast<Source*>(context);
    const int64_t at = dos_seek(s->handle, 0, DOS_SEEK_CUR);
    const int64_t end = dos_file_length(s->handle);
    if (at < 0 || end < 0 || request <= 0) return 0;
    const int64_t to = at + request < end ? at + request : end;
    return dos_seek(s->handle, to, DOS_SEEK_SET) < 0 ? 0 : to - at;
}

// Names are converted (7z's UTF-16, a zip's flagged UTF-8) in the thread's locale: a UTF-8
// one while an archive is read, whatever the program's is, so that every name has its bytes.
locale_t utf8_locale() {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return utf8;
}

// One open archive; closed and freed with the object.
struct Reader {
    Source source;
    struct archive* a = nullptr;
    locale_t before = static_cast<locale_t>(0);
    Reader() {
        if (utf8_locale() != static_cast<locale_t>(0)) before = uselocale(utf8_locale());
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader() {
        if (a != nullptr) archive_read_free(a);
        if (source.handle >= 0) (void)dos_close(source.handle);
        if (before != static_cast<locale_t>(0)) uselocale(before);
    }
    // READER_OK, or why the archive cannot be read.
    int16_t open(const char* path);
};

// Why the last call failed: a password wanted, or damage.
int16_t failure(struct archive* a, struct archive_entry* e = nullptr) {
    if (e != nullptr && archive_entry_is_encrypted(e)) return READER_ENCRYPTED;
    const char* text = archive_error_string(a);
    if (text != nullptr &&
        (strcasestr(text, "encrypt") != nullptr || strcasestr(text, "passphrase") != nullptr ||
         strcasestr(text, "password") != nullptr)) {
        return READER_ENCRYPTED;
    }
    return READER_DAMAGED;
}

int16_t Reader::open(const char* path) {
    std::string dos = path;
    while (!dos.empty() && (dos.back() == '\\' || dos.back() == '/')) dos.pop_back();
    source.handle = dos_open(dos.c_str(), DOS_OPEN_READ);
    if (source.handle < 0) return READER_CANT_OPEN;
    a = archive_read_new();
    if (a == nullptr) return READER_CANT_OPEN;
    // The formats of the installed laws; the filters are libraries linked in, never programs.
    archive_read_support_format_zip(a);
    archive_read_support_format_7zip(a);
    archive_read_support_format_tar(a);
    archive_read_support_filter_gzip(a);
    archive_read_support_filter_bzip2(a);
    archive_read_support_filter_xz(a);
    archive_read_support_filter_lzma(a);
    archive_read_set_read_callback(a, on_read);
    archive_read_set_seek_callback(a, on_seek);
    archive_read_set_skip_callback(a, on_skip);
    archive_read_set_callback_data(a, &source);
    return archive_read_open1(a) == ARCHIVE_OK ? int16_t(READER_OK) : failure(a);
}

// The entry's name as the archive holds it ("" when it has none): the bytes of a zip or tar
// name; a 7z archive's UTF-16 names as UTF-8, as 7z writes them.
std::string_view entry_name(struct archive_entry* e) {
    const char* name = archive_entry_pathname(e);
    if (name == nullptr) name = archive_entry_pathname_utf8(e);
    return name != nullptr ? std::string_view(name) : std::string_view();
}

// A regular file (an entry without a type, as 7z stores one read from standard input, is
// one too), not a link.
bool entry_is_file(struct archive_entry* e) {
    const auto type = archive_entry_filetype(e);
    return (type == AE_IFREG || type == 0) && archive_entry_hardlink(e) == nullptr &&
           archive_entry_symlink(e) == nullptr;
}

void entry_time(struct archive_entry* e, uint16_t* date, uint16_t* time) {
    *date = 0;
    *time = 0;
    if (!archive_entry_mtime_is_set(e)) return;
    const time_t t = archive_entry_mtime(e);
    struct tm tm {};
    if (localtime_r(&t, &tm) == nullptr) return;
    const int year = tm.tm_year + 1900;
    dos_pack_datetime(year < 1980   ? 1980
                      : year > 2107 ? 2107
                                    : year,
                      tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, date, time);
}

// Hands one entry's data to take for each member ks names (one name asked for more than
// once gets the same bytes), at most the listed length of each; sets their results.
void read_member(struct archive* a, struct archive_entry* e, ReaderMember* members,
                 const std::vector<size_t>& ks, ReaderTake take, void* context) {
    if (archive_entry_is_data_encrypted(e)) {
        for (size_t k : ks) members[k].result = READER_ENCRYPTED;
        return;
    }
    for (size_t k : ks) members[k].result = READER_OK;
    uint64_t at = 0;
    size_t going = ks.size();
    // Hands bytes on, cut at each member's listed length; false once no member takes more.
    auto give = [&](const void* data, size_t size) {
        for (size_t k : ks) {
            ReaderMember& m = members[k];
            if (m.result != READER_OK) continue;
            size_t part = size;
            if (at + part > m.length) part = size_t(m.length - at);
            if (part != 0 && !take(context, k, at, data, part)) m.result = READER_STOPPED;
            m.read = at + part;
            if (m.result == READER_OK && part < size) m.result = READER_NOT_WHOLE;
            if (m.result != READER_OK) --going;
        }
        at += size;
        return going > 0;
    };
    for (;;) {
        const void* data = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int r = archive_read_data_block(a, &data, &size, &offset);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN) {
            const int16_t why = failure(a, e);
            for (size_t k : ks) {
                if (members[k].result == READER_OK) members[k].result = why;
            }
            return;
        }
        // A hole of a sparse member reads as zeros.
        while (offset >= 0 && uint64_t(offset) > at) {
            const uint64_t gap = uint64_t(offset) - at;
            if (!give(ZEROS, size_t(gap < ZERO_BLOCK ? gap : ZERO_BLOCK))) return;
        }
        if (!give(data, size)) return;
    }
    for (size_t k : ks) {
        if (members[k].result == READER_OK && at != members[k].length)
            members[k].result = READER_NOT_WHOLE;
    }
}

struct FileTake {
    DosHandle handle;
    bool failed = false;
};

bool write_block(void* context, size_t, uint64_t, const void* data, size_t size) {
    auto* t = static_cast<FileTake*>(context);
    if (dos_write(t->handle, data, uint32_t(size)) != int32_t(size)) t->failed = true;
    return !t->failed;
}

struct StringTake {
    std::string* out;
};

bool append_block(void* context, size_t, uint64_t, const void* data, size_t size) {
    static_cast<StringTake*>(context)->out->append(static_cast<const char*>(data), size);
    return true;
}

}  // namespace

bool reader_named(const char* program) {
    return program != nullptr && strncasecmp(program, READER_NAME, MAX_LAW_TEXT) == 0;
}

bool law_reads_in_process(int law) {
    return law >= 0 && law < ARCHIVE_LAW_COUNT &&
           reader_named(settings().archive_laws[law].list_program);
}

const char* reader_reason(int16_t result) {
    switch (result) {
        case READER_OK:
            return "read";
        case READER_CANT_OPEN:
            return "cannot be opened";
        case READER_DAMAGED:
            return "damaged";
        case READER_ENCRYPTED:
            return "encrypted";
        case READER_NOT_WHOLE:
            return "not read whole";
        case READER_MISSING:
            return "not in its archive";
        default:
            return "stopped";
    }
}

int16_t reader_list(const char* archive_path, ListingSink sink, void* context) {
    Reader reader;
    if (const int16_t opened = reader.open(archive_path)) return opened;
    for (;;) {
        struct archive_entry* e = nullptr;
        const int r = archive_read_next_header(reader.a, &e);
        if (r == ARCHIVE_EOF) return READER_OK;
        if (r < ARCHIVE_WARN) return failure(reader.a);
        ListedMember m;
        m.name = entry_name(e);
        entry_time(e, &m.date, &m.time);
        const auto type = archive_entry_filetype(e);
        const bool sized = archive_entry_size_is_set(e) && archive_entry_size(e) >= 0;
        if (!m.name.empty() && type == AE_IFDIR) {
            m.directory = true;
        } else if (!m.name.empty() && !entry_is_file(e)) {
            m.link = true;
        } else if (m.name.empty() || !sized) {
            m.unreadable = true;  // no name, or no size
        } else {
            m.size = uint64_t(archive_entry_size(e));
        }
        if (!m.directory && !m.link && !m.unreadable && m.name.back() == '/') m.directory = true;
        sink(m, context);
    }
}

int16_t reader_read(const char* archive_path, ReaderMember* members, size_t count, ReaderTake take,
                    void* context) {
    for (size_t k = 0; k < count; ++k) {
        members[k].result = READER_MISSING;
        members[k].read = 0;
    }
    if (count == 0) return READER_OK;
    // Members by name; one name may be asked for more than once.
    std::unordered_map<std::string_view, std::vector<size_t>> wanted;
    for (size_t k = 0; k < count; ++k) wanted[members[k].name].push_back(k);
    size_t left = wanted.size();
    Reader reader;
    int16_t walk = reader.open(archive_path);
    while (walk == READER_OK && left > 0) {
        struct archive_entry* e = nullptr;
        const int r = archive_read_next_header(reader.a, &e);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN) {
            walk = failure(reader.a);
            break;
        }
        if (!entry_is_file(e)) continue;
        auto it = wanted.find(entry_name(e));
        if (it == wanted.end()) continue;
        // The first entry of a name is the member.
        const std::vector<size_t> ks = std::move(it->second);
        wanted.erase(it);
        --left;
        read_member(reader.a, e, members, ks, take, context);
    }
    if (walk != READER_OK) {
        for (size_t k = 0; k < count; ++k) {
            if (members[k].result == READER_MISSING) members[k].result = walk;
        }
    }
    return walk;
}

int16_t reader_extract(const char* archive_path, std::string_view member, uint64_t length,
                       const char* copy) {
    // Never more than the listing claims, and only when the disk has room for it.
    const int drive = copy[0] != '\0' && copy[1] == ':' ? (copy[0] & ~0x20) - 'A' : dos_get_drive();
    DosDiskFree room{};
    if (dos_get_free_space(drive, &room) == 0) {
        const uint64_t avail =
            room.avail_clusters * room.bytes_per_sector * uint64_t(room.sectors_per_cluster);
        if (length > avail) return READER_NOT_WHOLE;
    }
    FileTake t{dos_create(copy, 0)};
    if (t.handle < 0) return READER_CANT_OPEN;
    ReaderMember m;
    m.name = member;
    m.length = length;
    (void)reader_read(archive_path, &m, 1, write_block, &t);
    const bool closed = dos_close(t.handle) == 0;
    int16_t result = m.result;
    if (result == READER_OK && (t.failed || !closed)) result = READER_NOT_WHOLE;
    if (result == READER_STOPPED) result = READER_NOT_WHOLE;  // the disk took no more
    if (result != READER_OK) (void)dos_delete(copy);
    return result;
}

int16_t reader_read_whole(const char* archive_path, std::string_view member, uint64_t length,
                          uint64_t limit, std::string* out) {
    out->clear();
    if (length > limit) return READER_NOT_WHOLE;
    out->reserve(size_t(length));
    StringTake t{out};
    ReaderMember m;
    m.name = member;
    m.length = length;
    (void)reader_read(archive_path, &m, 1, append_block, &t);
    if (m.result != READER_OK) out->clear();
    return m.result;
}
