// The archive reader inside ZEP: zip, 7z, tar and compressed tar archives listed and their
// members read in-process, without a program per archive and without copies on disk.
//
// Contract:
// - A law reads in-process when its List program is READER_NAME, a name no DOS program path
//   can be (law_reads_in_process). Its listing and its members' bytes then come from here;
//   its delete and add programs still run as programs.
// - The archive file is read through the DOS layer (a DOS path, a DosHandle), seeking where
//   the format allows it (a zip's central directory, a 7z's header), once from its start to
//   its end otherwise (tar, compressed tar).
// - Member names come from the archive as bytes and are never handed to a program. Links
//   and special files are reported as links (ListedMember::link), never read.
// - reader_read reads several members of one archive in one walk over it, in archive order,
//   and ends the walk once every member asked for has been read. A member gives at most the
//   length its listing claimed: more is not read (READER_NOT_WHOLE), so a bomb costs no more
//   than its listing says; fewer bytes are READER_NOT_WHOLE too.
// - Results say why nothing (or not everything) was read: a damaged or truncated archive,
//   an encrypted one or member, a member the archive no longer holds. Nothing here waits on
//   anything but the archive's own reads, which always end.
#pragma once

#include <cstddef>
#include <cstdint>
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

// Writes member (length bytes by its listing) into a new file at the DOS path copy (an
// existing file is replaced), never more than length bytes, and only when the copy's drive
// has room for them. The copy is removed again unless the result is READER_OK.
int16_t reader_extract(const char* archive_path, std::string_view member, uint64_t length,
                       const char* copy);

// Reads member (length bytes by its listing) into out; refused (READER_NOT_WHOLE) above
// limit bytes.
int16_t reader_read_whole(const char* archive_path, std::string_view member, uint64_t length,
                          uint64_t limit, std::string* out);
