// The programs of the archive definitions: their command lines, and the runs that list an
// archive, extract a member and delete a member.
//
// Contract:
// - Parameters as typed hold placeholders: %1 the archive (or the marked file), %2 the
//   member (or the current file). Only the first %1 and the first %2 count, found by the
//   walk convert_template describes; every other character, '%' sequences included, is
//   passed as it is.
// - A command is the parameter text split at blanks into words; each placeholder is
//   replaced inside its word, so a path or member name is always exactly one argument,
//   whatever blanks, quotes or leading '-' it holds. No shell is involved.
// - Archive paths are DOS paths (a trailing backslash is dropped) and reach the program as
//   host paths. Member names are the names the archive itself uses ("DIR/SUB/NAME.TXT"),
//   passed unchanged.
// - The current drive and directory are the same before and after every run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/listing.h"
#include "archive/runner.h"

// Template conversion: dest (68 bytes) receives params with the placeholders' digits made
// 's'. required is 1 (%1) or 2 (%1 and %2). Returns 1 when %1 stands first (or alone),
// -1 when %2 stands first, 0 when a required placeholder is missing (dest unchanged).
int convert_template(char* dest, const char* params, int required);
// The argument words of a parameter text, first filling %1 and second filling %2.
std::vector<std::string> law_command_words(const char* params, int required, const char* first,
                                           const char* second);

// archive_extract and archive_delete: the member's name is not handed to the program, which
// does not run (see law_member_is_option; a name with a ".." component is refused too).
inline constexpr int16_t ARCHIVE_REFUSED = 3;
// archive_extract: the extraction program ran but made no whole copy: it ended with an exit
// code other than 0 (7z on an encrypted member, any extractor on a full disk), or its copy is
// not as long as the listing said. What it left is removed; out is "".
inline constexpr int16_t ARCHIVE_NOT_WHOLE = 4;

// True when member would reach the program of params as an option: its name begins with
// '-', %2 begins a word, and no "--" word of params comes before it.
bool law_member_is_option(const char* params, const char* member);

// A law that reads in-process (archive/reader.h) runs no program: the reader writes the copy
// into the target directory under the member's base name, never longer than length and only
// when the disk has room (else ARCHIVE_NOT_WHOLE), and any member name is taken.
// Runs the extraction program of definition law for member, in a folder of its own that it
// makes in the target directory (a DOS path) and removes again with all in it. The copy is
// the one regular file the run left, under the member's base name or at its inner path
// ("dir/sub/name", when the program keeps folders), with nothing else beside it but the
// folders of that path. It is moved into the target directory under its base name, and out
// (PATH_BUF bytes) receives its DOS path. A run that left anything else (a pattern that
// matched other members, a link), or nothing, makes no copy: out is "". A copy counts only
// when the program exited with 0 and the copy is length bytes long (the member's length as
// its archive listed it); else ARCHIVE_NOT_WHOLE. A file already under the copy's name is
// removed first, so the copy is only ever what this run made. Returns the run_program
// result, ARCHIVE_REFUSED or ARCHIVE_NOT_WHOLE (out "" for both).
int16_t archive_extract(RunMode mode, int law, const char* archive_path, const char* member,
                        uint64_t length, const char* target_dir, char* out);
int16_t archive_delete(RunMode mode, int law, const char* archive_path, const char* member);
// The archive as its program receives it: the host path, without the trailing backslash.
std::string archive_argument(const char* archive_path);
// With RUN_CAPTURED the listing is in the capture file afterwards.
int16_t archive_list(RunMode mode, int law, const char* archive_path);
// Lists the archive with the law: in-process when the law reads so (archive/reader.h), else
// with its list program into the capture file, whose listing is read back. READER_OK; or
// READER_CANT_OPEN (the program could not run), READER_DAMAGED (no listing of a known shape),
// or the reader's reason.
int16_t archive_list_members(int law, const char* archive_path, ListingSink sink, void* context);
// Deletes an extracted copy (made writable first); null or empty: nothing. Errors ignored.
void remove_temp_file(const char* path);

// The program search of the settings editors: a name without '.' (and shorter than 64
// characters) is tried with .COM, then .EXE; each try looks in the current directory,
// then along PATH, for an existing file (no wildcards). The bare name is tried last, as
// Linux programs have no extension. out (PATH_BUF bytes): the full DOS path. 1 found, 0 not.
int find_program(const char* typed, DosPathBuf& out);

// The ready archive definitions of the default ZEP.SAV installed with ZEP: the defaults,
// then complete laws, switched off (the user turns them on in the Archive dialog, or with
// /a for one run), for zip, 7z, tar and the compressed tar archives (TGZ, TBZ, TXZ, which
// .tar.gz, .tar.bz2 and .tar.xz answer to as well). ZEP's own reader (READER_NAME) lists
// them and reads their members; the delete and add programs pass member names as single
// arguments after "--" where the program reads options. programs_dir is the DOS directory
// of those programs, e.g. "Z:\\USR\\BIN"; the load looks each up again by name.
void laws_set_ready(const char* programs_dir);
