// Whether a file of the duplicate list is still the very file the scan saw: the checks
// every action on it makes first, in one place.
//
// Contract:
// - A plain file is looked for by its identity under its name (its 8.3 name follows the
//   names around it, entry_path.h); a name that now reaches another file, or none, is no
//   longer it. Its length and DOS time must be the record's, and its change time the one
//   the scan saw (a write that kept length and time shows there), unless the file has
//   other names (taking one of them changes it too; the unlink tells those apart).
// - A member is looked for by listing its archive again with its list program: the
//   archive must list it once, with the record's length and time. A name listed more than
//   once is shared (a delete by that name would take them all).
#pragma once

#include <string>

#include "dos/dos.h"
#include "dupes/resolved_entry.h"

enum class FileNow { same, gone, changed, shared };

// The file as the disk (or its archive) holds it now, by length, time and identity. For a
// plain file *path (may be null) receives the path of the file the scan saw, or its DOS
// path when that file is not there.
FileNow file_now(const ResolvedFile& file, std::string* path);
// True when the plain file at path (of identity id) was written since the scan though its
// length and times say otherwise.
bool file_written_since(const std::string& path, const DosFileId& id);
// file_now is same, and a plain file was not written since the scan: what an action takes
// as "still the file of the scan" before it asks anything.
bool file_as_scanned(const ResolvedFile& file);
