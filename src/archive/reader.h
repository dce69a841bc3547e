// The archive reader inside ZEP: zip, 7z, tar and compressed tar archives listed and their
// members read in-process, without a program per archive and without copies on disk.
//
// Contract:
// - A law reads in-process when its List program is READER_NAME, a name no DOS program path
//   can be (law_reads_in_process). Its listing and its members' bytes then come from here;
//   its delete and add programs still run as programs.
// - The archive file is named by its DOS path and read by its host path through the DOS
//   layer's sources (dos/source_file.h: links and special files refused as it opens),
//   seeking where the format allows it (a zip's central directory, a 7z's header), once from
//   its start to its end otherwise (tar, compressed tar). A failure of the file itself is
//   reported as the DOS layer's calls report theirs.
// - Member names come from the archive as bytes and are never handed to a program. Links
//   and special files are reported as links (ListedMember::link), never read.
// - reader_read reads several members of one archive in one walk over it, in archive order,
//   and ends the walk once every member asked for has been read. A member gives at most the
//   length its listing claimed: more is not read (READER_NOT_WHOLE), so a bomb costs no more
//   than its listing says; fewer bytes are READER_NOT_WHOLE too.
// - A listing may also be read ahead: begun on a worker, the members handed to the sink
//   later on the program's thread in the archive's order, as reader_list gives them.
// - Results say why nothing (or not everything) was read: a damaged or truncated archive,
//   an encrypted one or member, a member the archive no longer holds. Nothing here waits on
//   anything but the archive's own reads, which always end, and, side by side, on workers,
//   whose wait gives way to Esc and to an end of the program.
// - reader_read_side_by_side reads the members of several archives into memory, each
//   archive in one walk as reader_read does, the walks side by side on workers of the DOS
//   layer (dos/side_jobs.h), the longest archives first. A walk there takes memory with
//   malloc only and reads the archive through calls safe on any thread; what it needs is
//   copied before the workers begin, and its results are put in place once they are back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "archive/listing.h"

inline constexpr const char* READER_NAME = "ZEP:READ";

// True when program (a law's program field) is the reader's name.
bool reader_named(const char* program);
// True when definition law (0..9) is listed and read by the reader.
bool law_reads_in_process(int law);

enum ReaderResult : int16_t {
    READER_OK = 0,
    READER_CANT_OPEN = 1,  // the archive file could not be opened
    READER_DAMAGED = 2,    // not an archive of a known format, damaged or cut short
    READER_ENCRYPTED = 3,  // needs a password
    READER_NOT_WHOLE = 4,  // the member's bytes are not as long as its listing said
    READER_MISSING = 5,    // no such member (any more)
    READER_STOPPED = 6,    // the taker asked to stop
};

// The reason as the left-out line and the messages name it.
const char* reader_reason(int16_t result);

// Lists the archive: the sink gets every member (file, directory or link) with its name as
// the archive holds it. Members reported before a failure stay reported; the result tells
// the failure.
int16_t reader_list(const char* archive_path, ListingSink sink, void* context);

// The same read ahead on a worker of the DOS layer (dos/side_jobs.h), up to
// READER_LISTS_AHEAD at once: reader_list_begin returns the listing's number, or -1 when it
// cannot be begun (none free, no worker): list it with reader_list then. reader_list_end
// waits for it (giving way to the DOS layer's wait poll: READER_STOPPED then), hands the
// sink every member as reader_list would, in the archive's order, and returns what
// reader_list would; reader_list_free stops one not ended. Every listing begun is ended or
// freed (reader_reset frees those left).
inline constexpr int READER_LISTS_AHEAD = 4;
int reader_list_begin(const char* archive_path);
int16_t reader_list_end(int listing, ListingSink sink, void* context);
void reader_list_free(int listing);
int reader_lists_begun();  // begun and not ended or freed
// Tests: at most this many listings ahead (0: none; every archive is listed when met), until
// reader_reset.
void reader_set_lists_ahead(int most);
void reader_reset();

// A member asked for, and what became of it.
struct ReaderMember {
    std::string_view name;  // as the listing gave it
    uint64_t length = 0;    // as the listing gave it
    int16_t result = READER_MISSING;
    uint64_t read = 0;  // bytes handed to the taker
};

// Gets member k's bytes in order, offset first; false stops the read (READER_STOPPED for that
// member, the others go on).
using ReaderTake = bool (*)(void* context, size_t k, uint64_t offset, const void* data,
                            size_t size);

// Reads the count members of one archive in one walk, each handed to take block by block.
// Returns READER_OK when the walk reached every member or the archive's end (each member's
// own result tells how it went), else why the walk stopped early (members not reached keep
// READER_MISSING or get that reason).
int16_t reader_read(const char* archive_path, ReaderMember* members, size_t count, ReaderTake take,
                    void* context);

// A member's bytes in memory for reader_read_side_by_side: taken with malloc, on the
// program's thread (reader_bytes: a want of memory takes the way out, as a failed new does).
struct ReaderFree {
    void operator()(unsigned char* p) const { std::free(p); }
};
using ReaderBytes = std::unique_ptr<unsigned char[], ReaderFree>;
ReaderBytes reader_bytes(uint64_t length);  // length bytes, 1 at least

// One archive's members for reader_read_side_by_side, each read into its own buffer.
struct ReaderWalk {
    const char* archive_path = nullptr;  // DOS path
    ReaderMember* members = nullptr;     // name and listed length; result and bytes read
    unsigned char** bytes = nullptr;     // member k's buffer: its listed length, from reader_bytes
    size_t count = 0;
    int16_t result = READER_MISSING;  // as reader_read returns it
};

// Reads the walks, side by side, member k of a walk into its bytes[k]. poll is called while
// the walks go (the job's Esc): once it returns true they stop, a member not read whole
// getting READER_STOPPED. Returns false when the workers had to be given up on (stuck in
// the kernel, or an end of the program): every member then is READER_STOPPED, and every
// buffer handed in belongs to the walks from then on (freed once their workers come back):
// the caller lets go of them without freeing them.
bool reader_read_side_by_side(ReaderWalk* walks, size_t count, bool (*poll)());

// Writes member (length bytes by its listing) into a new file at the DOS path copy (an
// existing file is replaced), never more than length bytes, and only when the copy's drive
// has room for them. The copy is removed again unless the result is READER_OK.
int16_t reader_extract(const char* archive_path, std::string_view member, uint64_t length,
                       const char* copy);

// Reads member (length bytes by its listing) into out; refused (READER_NOT_WHOLE) above
// limit bytes.
int16_t reader_read_whole(const char* archive_path, std::string_view member, uint64_t length,
                          uint64_t limit, std::string* out);
