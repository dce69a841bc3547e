// Copies of a file in the duplicate list, proven now: another file of the group that holds
// the same bytes at this moment, and held still while it was read.
//
// Contract:
// - A copy is read as the very file the scan saw (a plain file by its identity, a member
//   through a fresh extraction that its program finished whole); one removed, replaced,
//   rewritten or unreadable is no copy.
// - A copy counts only if its state (identity, length, change time) is the same before
//   and after the compare: a file written while it is read holds nothing for the other.
//   For a member the state is its archive's.
// - Two entries of one device and inode are one file: the other name is a copy only while
//   the file's link count shows that a name survives the one deleted (a file bound onto
//   another name by a mount has two entries and one link).
// - What reads the stores may not return: callers copy what they keep.
#pragma once

#include <cstdint>
#include <string>

#include "dos/dos.h"
#include "dupes/resolved_entry.h"

// Which files of a group may stand for a file.
enum class CopyRule {
    any_other,     // every other file of the group
    untagged_only  // the files a tagged delete keeps
};

// A copy found, to be looked at again just before the file goes: the path of its host
// file (the archive's for a member) and that file's state after the compare.
struct ProvenCopy {
    DupIndex entry = 0;
    std::string anchor;  // the path of the copy's host file now
    DosFileState state;
};

// True when a file of the group of file (under the rule) holds its bytes now; *found
// (may be null) receives the first one found.
// loose_only: a copy inside an archive does not count (a link or a clone needs a file).
bool copy_find(const ResolvedFile& file, CopyRule rule, ProvenCopy* found, bool loose_only = false);
// True when files a and b hold the same bytes now (each read as the file the scan saw, b
// held still while it was read).
bool copy_same_bytes(const ResolvedFile& a, const ResolvedFile& b);
// True when the copy's host file is still as it was after the compare.
bool copy_still_holds(const ProvenCopy& copy);

// Tests: called after a partner was compared and before its state is taken again
// (compared), and before copy_still_holds looks at a copy (looking_again), to change the
// partner there; nullptr none.
enum class CopyProbeStage { compared, looking_again };
using CopyProbe = void (*)(DupIndex partner, CopyProbeStage stage);
void copy_set_probe(CopyProbe probe);
void copies_reset();
