// Reading the listing an archive's list program wrote into the capture file.
//
// Contract:
// - listing_read recognises the output by its shape, from its first lines: Info-ZIP
//   "unzip -l" and "unzip -v", 7-Zip "7z l" and "7z l -slt", and GNU "tar -tvf". It calls
//   the sink once per member (file or directory) with the name exactly as the archive
//   knows it, its size, its DOS date and time, and whether it is a directory.
// - Anything else is no listing: LISTING_NONE, no member reported, and nothing is read
//   after the first LISTING_PROBE_LINES lines.
// - The file is read in blocks from its current offset to its end, one line at a time, so
//   memory does not grow with the listing. Lines longer than LISTING_LINE_MAX bytes are
//   skipped. A line of the members' part that cannot be read as a member (its size or
//   date is not one) is reported as unreadable, so that no member goes missing without a
//   count. tar's escapes (\\, \ooo, \n ...) are undone; links and special files are
//   not reported.
#pragma once

#include <cstdint>
#include <string_view>

#include "dos/dos.h"

enum ListingShape : int16_t {
    LISTING_NONE = 0,
    LISTING_UNZIP_L = 1,
    LISTING_UNZIP_V = 2,
    LISTING_7Z_L = 3,
    LISTING_7Z_SLT = 4,
    LISTING_TAR = 5,
};

inline constexpr int LISTING_PROBE_LINES = 64;
inline constexpr size_t LISTING_LINE_MAX = 8192;

struct ListedMember {
    std::string_view name;
    uint64_t size = 0;
    uint16_t date = 0;
    uint16_t time = 0;
    bool directory = false;
    // A line in the members' part of the listing that names no member ZEP can take: a
    // size past 19 digits or negative, a date or time that is none. Only the name (as far
    // as it was found, maybe empty) is set; the sink counts it.
    bool unreadable = false;
    // A link or special file (the in-process reader reports them; a listing leaves them out).
    bool link = false;
};

using ListingSink = void (*)(const ListedMember& member, void* context);

ListingShape listing_read(DosHandle handle, ListingSink sink, void* context);
