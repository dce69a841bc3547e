// The in-process archive reader, on libarchive: the archive file reaches it as a file read
// by host path (dos/source_file.h), its members' names as the archive holds them and their
// bytes block by block. A walk takes memory with malloc only and calls nothing but what is
// safe on any thread, so that several archives are walked side by side on workers of the
// DOS layer (dos/side_jobs.h).
#include "archive/reader.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <numeric>
#include <vector>

#include "archive/laws.h"
#include "base/settings.h"
#include "dos/dos.h"
#include "dos/names83.h"
#include "dos/side_jobs.h"
#include "dos/source_file.h"

namespace {

constexpr size_t SOURCE_BLOCK = 64 * 1024;
constexpr size_t ZERO_BLOCK = 16 * 1024;
const unsigned char ZEROS[ZERO_BLOCK] = {};

// The result of a walk no worker began.
constexpr int16_t NOT_BEGUN = -1;

// The archive file as libarchive reads it: read where libarchive stands, a block at a time;
// the stop of the run it is read for ends the reads.
struct Source {
    DosSourceFile file;
    uint64_t at = 0;
    unsigned char* block = nullptr;  // SOURCE_BLOCK bytes, malloc'd
    int error = 0;                   // the errno of the open or of a failed read
    const DosSideRun* run = nullptr;
    bool stopped = false;
};

la_ssize_t on_read(struct archive* a, void* context, const void** out) {
    auto* s = static_cast<Source*>(context);
    if (dos_side_stopping(s->run)) {
        s->stopped = true;
        archive_set_error(a, ECANCELED, "stopped");
        return -1;
    }
    const int64_t n = dos_source_read(s->file, s->block, SOURCE_BLOCK, s->at);
    if (n < 0) {
        if (s->error == 0) s->error = errno;
        archive_set_error(a, EIO, "read error");
        return -1;
    }
    s->at += uint64_t(n);
    *out = s->block;
    return la_ssize_t(n);
}

la_int64_t on_seek(struct archive*, void* context, la_int64_t offset, int whence) {
    auto* s = static_cast<Source*>(context);
    const int64_t from = whence == SEEK_SET   ? 0
                         : whence == SEEK_CUR ? int64_t(s->at)
                                              : int64_t(s->file.length);
    const int64_t to = from + offset;
    if (to < 0) return ARCHIVE_FATAL;
    s->at = uint64_t(to);
    return to;
}

la_int64_t on_skip(struct archive*, void* context, la_int64_t request) {
    auto* s = static_cast<Source*>(context);
    if (request <= 0 || s->at >= s->file.length) return 0;
    const uint64_t left = s->file.length - s->at;
    const uint64_t skipped = uint64_t(request) < left ? uint64_t(request) : left;
    s->at += skipped;
    return la_int64_t(skipped);
}

// Names are converted (7z's UTF-16, a zip's flagged UTF-8) in the thread's locale: a UTF-8
// one while an archive is read, whatever the program's is, so that every name has its bytes.
// Made on the program's thread before any worker reads (reader_read_side_by_side).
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
        dos_source_close(&source.file);
        std::free(source.block);
        if (before != static_cast<locale_t>(0)) uselocale(before);
    }
    // READER_OK, or why the archive at the host path cannot be read.
    int16_t open(const char* host_path, const DosSideRun* run);
    // Why the last call failed: stopped, a password wanted, or damage.
    int16_t failure(struct archive_entry* e = nullptr) const;
};

int16_t Reader::failure(struct archive_entry* e) const {
    if (source.stopped) return READER_STOPPED;
    if (e != nullptr && archive_entry_is_encrypted(e)) return READER_ENCRYPTED;
    const char* text = archive_error_string(a);
    if (text != nullptr &&
        (strcasestr(text, "encrypt") != nullptr || strcasestr(text, "passphrase") != nullptr ||
         strcasestr(text, "password") != nullptr)) {
        return READER_ENCRYPTED;
    }
    return READER_DAMAGED;
}

int16_t Reader::open(const char* host_path, const DosSideRun* run) {
    source.run = run;
    source.block = static_cast<unsigned char*>(std::malloc(SOURCE_BLOCK));
    if (source.block == nullptr) {
        source.error = ENOMEM;
        return READER_CANT_OPEN;
    }
    source.error = dos_source_open(host_path, &source.file);
    if (source.error != 0) return READER_CANT_OPEN;
    a = archive_read_new();
    if (a == nullptr) {
        source.error = ENOMEM;
        return READER_CANT_OPEN;
    }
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
    return archive_read_open1(a) == ARCHIVE_OK ? int16_t(READER_OK) : failure();
}

// The host path of an archive's DOS path (separators at its end left out); false when it
// has none.
bool host_of(const char* dos_path, std::string* host) {
    std::string dos = dos_path;
    while (!dos.empty() && (dos.back() == '\\' || dos.back() == '/')) dos.pop_back();
    return dos_host_path(dos.c_str(), host) == 0;
}

// After a walk, on the program's thread: a want of memory is a failed allocation like any
// other; a failure of the archive file is reported as the layer's own are.
void after_walk(int error) {
    if (error == ENOMEM) {
        if (std::new_handler handler = std::get_new_handler()) handler();
    }
    dos_source_report(&error, 1);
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

// Sorts the members' indices by name (a name asked for more than once: its indices side by
// side, in index order). Allocates nothing.
void sort_by_name(const ReaderMember* members, uint32_t* by_name, size_t count) {
    std::iota(by_name, by_name + count, 0u);
    std::sort(by_name, by_name + count, [&](uint32_t x, uint32_t y) {
        if (members[x].name != members[y].name) return members[x].name < members[y].name;
        return x < y;
    });
}

// Hands one entry's data to take for each of the n members ks names (one name asked for
// more than once gets the same bytes), at most the listed length of each; sets their
// results.
void read_member(const Reader& reader, struct archive_entry* e, ReaderMember* members,
                 const uint32_t* ks, size_t n, ReaderTake take, void* context) {
    if (archive_entry_is_data_encrypted(e)) {
        for (size_t i = 0; i < n; i++) members[ks[i]].result = READER_ENCRYPTED;
        return;
    }
    for (size_t i = 0; i < n; i++) members[ks[i]].result = READER_OK;
    uint64_t at = 0;
    size_t going = n;
    // Hands bytes on, cut at each member's listed length; false once no member takes more.
    auto give = [&](const void* data, size_t size) {
        for (size_t i = 0; i < n; i++) {
            ReaderMember& m = members[ks[i]];
            if (m.result != READER_OK) continue;
            size_t part = size;
            if (at + part > m.length) part = size_t(m.length - at);
            if (part != 0 && !take(context, ks[i], at, data, part)) m.result = READER_STOPPED;
            m.read = at + part;
            if (m.result == READER_OK && part < size) m.result = READER_NOT_WHOLE;
            if (m.result != READER_OK) --going;
        }
        at += size;
        return going > 0;
    };
    // The members still being read end for the reason why.
    auto end_with = [&](int16_t why) {
        for (size_t i = 0; i < n; i++) {
            if (members[ks[i]].result == READER_OK) members[ks[i]].result = why;
        }
    };
    for (;;) {
        if (dos_side_stopping(reader.source.run)) return end_with(READER_STOPPED);
        const void* data = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int r = archive_read_data_block(reader.a, &data, &size, &offset);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN) return end_with(reader.failure(e));
        // A hole of a sparse member reads as zeros.
        while (offset >= 0 && uint64_t(offset) > at) {
            const uint64_t gap = uint64_t(offset) - at;
            if (!give(ZEROS, size_t(gap < ZERO_BLOCK ? gap : ZERO_BLOCK))) return;
        }
        if (!give(data, size)) return;
    }
    for (size_t i = 0; i < n; i++) {
        ReaderMember& m = members[ks[i]];
        if (m.result == READER_OK && at != m.length) m.result = READER_NOT_WHOLE;
    }
}

// Reads the count members of the archive at host_path (their indices sorted by name in
// by_name, their results READER_MISSING) in one walk in archive order, which ends once every
// member asked for has been read; returns the walk's result as reader_read does. *error gets
// the errno of the archive file's open or reads. Safe on any thread; run's stop ends it.
int16_t walk_members(const char* host_path, ReaderMember* members, const uint32_t* by_name,
                     size_t count, ReaderTake take, void* context, const DosSideRun* run,
                     int* error) {
    size_t left = 0;  // names asked for and not reached
    for (size_t i = 0; i < count; i++) {
        if (i == 0 || members[by_name[i]].name != members[by_name[i - 1]].name) left++;
    }
    Reader reader;
    int16_t walk = host_path != nullptr ? reader.open(host_path, run) : int16_t(READER_CANT_OPEN);
    while (walk == READER_OK && left > 0) {
        if (dos_side_stopping(run)) {
            walk = READER_STOPPED;
            break;
        }
        struct archive_entry* e = nullptr;
        const int r = archive_read_next_header(reader.a, &e);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN) {
            walk = reader.failure();
            break;
        }
        if (!entry_is_file(e)) continue;
        const std::string_view name = entry_name(e);
        const uint32_t* end = by_name + count;
        const uint32_t* lo =
            std::lower_bound(by_name, end, name,
                             [&](uint32_t k, std::string_view n) { return members[k].name < n; });
        // The first entry of a name is the member: a name read already is not read again.
        if (lo == end || members[*lo].name != name || members[*lo].result != READER_MISSING)
            continue;
        const uint32_t* hi = lo;
        while (hi != end && members[*hi].name == name) hi++;
        --left;
        read_member(reader, e, members, lo, size_t(hi - lo), take, context);
    }
    if (walk != READER_OK) {
        for (size_t k = 0; k < count; ++k) {
            if (members[k].result == READER_MISSING) members[k].result = walk;
        }
    }
    *error = reader.source.error;
    return walk;
}

// ---------------------------------------------------------------------------------------
// Walks side by side. Everything a worker touches is in one block taken with malloc (the
// archives' host paths, copies of the members and their names, the buffers' addresses),
// or is a member's buffer; when the workers are given up on, the block's dispose frees both.

struct WalkJob {
    const char* host = nullptr;  // nullptr: the archive has no host path
    ReaderMember* members = nullptr;
    uint32_t* by_name = nullptr;
    unsigned char** bytes = nullptr;
    size_t count = 0;
    size_t walk = 0;      // its ReaderWalk
    uint64_t weight = 0;  // the bytes it reads and hands on, about
    int16_t result = NOT_BEGUN;
    int error = 0;
};

struct WalkBlock {
    WalkJob* jobs = nullptr;
    size_t count = 0;
};

bool copy_bytes(void* context, size_t k, uint64_t offset, const void* data, size_t size) {
    std::memcpy(static_cast<unsigned char**>(context)[k] + offset, data, size);
    return true;
}

void walk_job(void* jobs, size_t k, const DosSideRun* run) {
    WalkJob& j = static_cast<WalkBlock*>(jobs)->jobs[k];
    j.result =
        walk_members(j.host, j.members, j.by_name, j.count, copy_bytes, j.bytes, run, &j.error);
}

// The block and the members' buffers (the walks given up on).
void dispose_walks(void* jobs) {
    auto* block = static_cast<WalkBlock*>(jobs);
    for (size_t i = 0; i < block->count; i++) {
        for (size_t k = 0; k < block->jobs[i].count; k++) std::free(block->jobs[i].bytes[k]);
    }
    std::free(block);
}

// Carves the pieces of the block out of one allocation.
class Carver {
   public:
    explicit Carver(unsigned char* base) : base_(base) {}
    template <typename T>
    T* take(size_t n) {
        at_ = (at_ + alignof(T) - 1) / alignof(T) * alignof(T);
        T* p = base_ != nullptr ? reinterpret_cast<T*>(base_ + at_) : nullptr;
        at_ += n * sizeof(T);
        return p;
    }
    size_t size() const { return at_; }

   private:
    unsigned char* base_;
    size_t at_ = 0;
};

// Lays the block out for the walks (base nullptr: only measures it); returns its size.
size_t lay_out(unsigned char* base, const ReaderWalk* walks, size_t count,
               const std::vector<std::string>& hosts) {
    Carver carve(base);
    auto* block = carve.take<WalkBlock>(1);
    auto* jobs = carve.take<WalkJob>(count);
    if (block != nullptr) new (block) WalkBlock{jobs, count};
    for (size_t w = 0; w < count; w++) {
        const ReaderWalk& walk = walks[w];
        auto* members = carve.take<ReaderMember>(walk.count);
        auto* by_name = carve.take<uint32_t>(walk.count);
        auto* bytes = carve.take<unsigned char*>(walk.count);
        char* host = hosts[w].empty() ? nullptr : carve.take<char>(hosts[w].size() + 1);
        if (block != nullptr) {
            WalkJob& j = *new (&jobs[w]) WalkJob{};
            j.members = members;
            j.by_name = by_name;
            j.bytes = bytes;
            j.count = walk.count;
            j.walk = w;
            if (host != nullptr) {
                std::memcpy(host, hosts[w].c_str(), hosts[w].size() + 1);
                j.host = host;
                const int64_t size = dos_source_size(host);
                j.weight = size > 0 ? uint64_t(size) : 0;
            }
        }
        for (size_t k = 0; k < walk.count; k++) {
            const std::string_view name = walk.members[k].name;
            char* copy = carve.take<char>(name.size());
            if (block == nullptr) continue;
            if (!name.empty()) std::memcpy(copy, name.data(), name.size());
            new (&members[k]) ReaderMember{};
            members[k].name = std::string_view(copy, name.size());
            members[k].length = walk.members[k].length;
            bytes[k] = walk.bytes[k];
            jobs[w].weight += walk.members[k].length;
        }
        if (block != nullptr) sort_by_name(members, by_name, walk.count);
    }
    return carve.size();
}

// Lists the archive at host_path with the reader given: sink gets every member (file,
// directory or link) as the archive holds it; after each, stop (when given) may say that
// the listing cannot go on. Safe on any thread; run's stop ends it.
int16_t list_members(Reader* reader, const char* host_path, const DosSideRun* run, ListingSink sink,
                     void* context, const bool* stop) {
    int16_t result = reader->open(host_path, run);
    while (result == READER_OK) {
        if (dos_side_stopping(run)) {
            result = READER_STOPPED;
            break;
        }
        struct archive_entry* e = nullptr;
        const int r = archive_read_next_header(reader->a, &e);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN) {
            result = reader->failure();
            break;
        }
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
        if (stop != nullptr && *stop) {
            result = READER_CANT_OPEN;
            break;
        }
    }
    return result;
}

// ---------------------------------------------------------------------------------------
// Listings read ahead: a worker lists the archive into records of its own (malloc and
// realloc only), which the program's thread hands to the sink in the order they came.

// A record: size (8 bytes), date and time (2 and 2), flags (1: directory, 2: link, 4:
// unreadable), the name's length (4), then the name.
constexpr size_t RECORD_HEAD = 17;
static_assert(READER_LISTS_AHEAD <= DOS_SIDE_BEGUN_MAX);

struct ListJob {
    char* host = nullptr;  // in the job's block
    unsigned char* records = nullptr;
    size_t used = 0;
    size_t room = 0;
    int16_t result = READER_STOPPED;
    int error = 0;
    bool full = false;  // no memory for more records
};

void add_record(const ListedMember& m, void* context) {
    auto* job = static_cast<ListJob*>(context);
    const size_t need = RECORD_HEAD + m.name.size();
    if (job->used + need > job->room) {
        size_t room = job->room < 4096 ? 4096 : job->room;
        while (room < job->used + need) room *= 2;
        auto* grown = static_cast<unsigned char*>(std::realloc(job->records, room));
        if (grown == nullptr) {
            job->full = true;
            return;
        }
        job->records = grown;
        job->room = room;
    }
    unsigned char* r = job->records + job->used;
    const unsigned char flags = (m.directory ? 1 : 0) | (m.link ? 2 : 0) | (m.unreadable ? 4 : 0);
    const auto length = uint32_t(m.name.size());
    std::memcpy(r, &m.size, 8);
    std::memcpy(r + 8, &m.date, 2);
    std::memcpy(r + 10, &m.time, 2);
    r[12] = flags;
    std::memcpy(r + 13, &length, 4);
    if (length != 0) std::memcpy(r + RECORD_HEAD, m.name.data(), length);
    job->used += need;
}

void list_job(void* jobs, size_t, const DosSideRun* run) {
    auto* job = static_cast<ListJob*>(jobs);
    Reader reader;
    job->result = list_members(&reader, job->host, run, add_record, job, &job->full);
    job->error = job->full ? ENOMEM : reader.source.error;
}

void dispose_listing(void* jobs) {
    auto* job = static_cast<ListJob*>(jobs);
    std::free(job->records);
    std::free(job);
}

// A listing begun: its job and its side job's number; serial tells a handle from an older
// one of the same slot.
struct Ahead {
    ListJob* job = nullptr;
    int side = -1;
    unsigned serial = 0;
};

// The module's state: the listings begun; reader_reset frees them and assigns a fresh one.
struct ReaderState {
    Ahead ahead[READER_LISTS_AHEAD];
    unsigned serial = 0;
    int most = READER_LISTS_AHEAD;  // tests
};
ReaderState state;

Ahead* ahead_of(int listing) {
    if (listing < 0) return nullptr;
    const int slot = listing % READER_LISTS_AHEAD;
    Ahead& a = state.ahead[slot];
    if (a.job == nullptr || int(a.serial % 4096) != listing / READER_LISTS_AHEAD) return nullptr;
    return &a;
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

ReaderBytes reader_bytes(uint64_t length) {
    const size_t size = length > 0 ? size_t(length) : 1;
    for (;;) {
        if (void* p = std::malloc(size)) return ReaderBytes(static_cast<unsigned char*>(p));
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) std::abort();
        handler();
    }
}

int16_t reader_list(const char* archive_path, ListingSink sink, void* context) {
    std::string host;
    if (!host_of(archive_path, &host)) return READER_CANT_OPEN;
    Reader reader;
    const int16_t result = list_members(&reader, host.c_str(), nullptr, sink, context, nullptr);
    after_walk(reader.source.error);
    return result;
}

int reader_list_begin(const char* archive_path) {
    std::string host;
    if (!host_of(archive_path, &host)) return -1;
    int slot = 0;
    while (slot < state.most && state.ahead[slot].job != nullptr) slot++;
    if (slot >= state.most) return -1;
    (void)utf8_locale();  // made here, not on a worker
    // The job and its host path in one block; a want of memory takes the way out.
    auto* job = static_cast<ListJob*>(std::malloc(sizeof(ListJob) + host.size() + 1));
    if (job == nullptr) {
        if (std::new_handler handler = std::get_new_handler()) handler();
        std::abort();
    }
    new (job) ListJob{};
    job->host = reinterpret_cast<char*>(job + 1);
    std::memcpy(job->host, host.c_str(), host.size() + 1);
    const int id = dos_side_begin(job, list_job, dispose_listing);
    if (id < 0) {
        dispose_listing(job);
        return -1;
    }
    state.serial++;
    state.ahead[slot] = Ahead{job, id, state.serial};
    return int(state.serial % 4096) * READER_LISTS_AHEAD + slot;
}

int16_t reader_list_end(int listing, ListingSink sink, void* context) {
    Ahead* a = ahead_of(listing);
    if (a == nullptr) return READER_STOPPED;
    ListJob* job = a->job;
    const int id = a->side;
    *a = Ahead{};
    if (dos_side_end(id, false, nullptr, DosLeft::LISTING) == DosSideEnd::GAVE_UP) {
        return READER_STOPPED;  // the job is the stuck worker's now
    }
    // The members in the order the worker met them.
    size_t at = 0;
    while (at < job->used) {
        ListedMember m;
        unsigned char flags = 0;
        uint32_t length = 0;
        std::memcpy(&m.size, job->records + at, 8);
        std::memcpy(&m.date, job->records + at + 8, 2);
        std::memcpy(&m.time, job->records + at + 10, 2);
        flags = job->records[at + 12];
        std::memcpy(&length, job->records + at + 13, 4);
        m.name = std::string_view(reinterpret_cast<const char*>(job->records) + at + RECORD_HEAD,
                                  length);
        m.directory = (flags & 1) != 0;
        m.link = (flags & 2) != 0;
        m.unreadable = (flags & 4) != 0;
        sink(m, context);
        at += RECORD_HEAD + length;
    }
    const int16_t result = job->result;
    const int error = job->error;
    dispose_listing(job);
    after_walk(error);
    return result;
}

void reader_list_free(int listing) {
    Ahead* a = ahead_of(listing);
    if (a == nullptr) return;
    ListJob* job = a->job;
    const int id = a->side;
    *a = Ahead{};
    if (dos_side_end(id, true, nullptr, DosLeft::LISTING) != DosSideEnd::GAVE_UP) {
        dispose_listing(job);
    }
}

int reader_lists_begun() {
    int n = 0;
    for (const Ahead& a : state.ahead) n += a.job != nullptr ? 1 : 0;
    return n;
}

void reader_set_lists_ahead(int most) {
    state.most = most < 0 ? 0 : (most > READER_LISTS_AHEAD ? READER_LISTS_AHEAD : most);
}

void reader_reset() {
    for (int slot = 0; slot < READER_LISTS_AHEAD; slot++) {
        if (state.ahead[slot].job == nullptr) continue;
        reader_list_free(int(state.ahead[slot].serial % 4096) * READER_LISTS_AHEAD + slot);
    }
    state = ReaderState{};
}

int16_t reader_read(const char* archive_path, ReaderMember* members, size_t count, ReaderTake take,
                    void* context) {
    for (size_t k = 0; k < count; ++k) {
        members[k].result = READER_MISSING;
        members[k].read = 0;
    }
    if (count == 0) return READER_OK;
    std::vector<uint32_t> by_name(count);
    sort_by_name(members, by_name.data(), count);
    std::string host;
    const bool found = host_of(archive_path, &host);
    int error = 0;
    const int16_t walk = walk_members(found ? host.c_str() : nullptr, members, by_name.data(),
                                      count, take, context, nullptr, &error);
    after_walk(error);
    return walk;
}

bool reader_read_side_by_side(ReaderWalk* walks, size_t count, bool (*poll)()) {
    std::vector<std::string> hosts(count);
    for (size_t w = 0; w < count; w++) {
        walks[w].result = READER_MISSING;
        for (size_t k = 0; k < walks[w].count; k++) {
            walks[w].members[k].result = READER_MISSING;
            walks[w].members[k].read = 0;
        }
        if (!host_of(walks[w].archive_path, &hosts[w])) hosts[w].clear();
    }
    if (count == 0) return true;
    (void)utf8_locale();  // made here, not on a worker
    const size_t size = lay_out(nullptr, walks, count, hosts);
    auto* base = static_cast<unsigned char*>(std::malloc(size));
    if (base == nullptr) {
        if (std::new_handler handler = std::get_new_handler()) handler();
        std::abort();
    }
    lay_out(base, walks, count, hosts);
    auto* block = reinterpret_cast<WalkBlock*>(base);
    // The longest walks first, so that no long one is left to the end while the other
    // workers have nothing to do.
    std::stable_sort(block->jobs, block->jobs + count,
                     [](const WalkJob& a, const WalkJob& b) { return a.weight > b.weight; });
    const DosSideEnd end =
        dos_side_run(block, count, walk_job, dispose_walks, poll, DosLeft::READS);
    if (end == DosSideEnd::GAVE_UP) {
        // The block and the buffers are the stuck workers' now.
        for (size_t w = 0; w < count; w++) {
            walks[w].result = READER_STOPPED;
            for (size_t k = 0; k < walks[w].count; k++) {
                walks[w].members[k].result = READER_STOPPED;
                walks[w].members[k].read = 0;
            }
        }
        return false;
    }
    std::vector<int> errors(count);
    for (size_t i = 0; i < count; i++) {
        const WalkJob& j = block->jobs[i];
        ReaderWalk& walk = walks[j.walk];
        walk.result = j.result == NOT_BEGUN ? int16_t(READER_STOPPED) : j.result;
        for (size_t k = 0; k < j.count; k++) {
            walk.members[k].result =
                j.result == NOT_BEGUN ? int16_t(READER_STOPPED) : j.members[k].result;
            walk.members[k].read = j.members[k].read;
        }
        if (j.error == ENOMEM) after_walk(ENOMEM);
        errors[i] = j.error;
    }
    std::free(block);
    dos_source_report(errors.data(), count);
    return true;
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
