// Names of one host file in the duplicate list, and what a clean-up of a group frees.
//
// Contract:
// - Two entries are names of one file (hard links) when their identities (file_ids.h)
//   have the same device and inode; so are a file and a name a mount bound it onto. Archive members
//   and records without an identity are never names of another file.
// - The files a clean-up keeps are those the G command keeps: every file on a keep drive
//   (drives.h), or, in a group without one, the group's first file.
// - Entries are read through duplist_entry; groups are [first, end) ranges of entries
//   between separators. What reads the stores may not return.
#pragma once

#include <cstdint>
#include <vector>

#include "dupes/duplist.h"

// The entries [first, end) of the group holding entry (a file entry).
void dup_group_bounds(DupIndex entry, DupIndex* first, DupIndex* end);
// True when the file of entry lies on a keep drive.
bool dup_entry_on_keep_drive(DupIndex entry);
// True when a file of the group [first, end) lies on a keep drive.
bool dup_group_has_keep(DupIndex first, DupIndex end);
// The entry of the first file listed before entry in its group that is the same host
// file, or -1 when there is none.
int32_t dup_link_of(DupIndex entry);
// The bytes that keeping the kept files of the group [first, end) and deleting the rest
// would free: each distinct file (device and inode) once, and only when none of its names
// is kept and the group holds all of its names (its link count at the scan). A member of
// an archive counts with its length.
uint64_t dup_group_reclaimable(DupIndex first, DupIndex end);

// dup_group_reclaimable for a group whose files are handed over one by one, in list order,
// as a writer reads them. Only files that may have another name in the group are held.
class ReclaimTally {
   public:
    // A file of the group: its identity (ino 0: a member, or none known), its link count
    // at the scan, its length, and whether it lies on a keep drive.
    void add(uint64_t dev, uint64_t ino, uint32_t links, uint64_t size, bool on_keep_drive);
    uint64_t total();  // the group's reclaimable bytes; the tally is empty again
   private:
    struct Name {
        uint64_t dev;
        uint64_t ino;
        uint64_t size;
        uint32_t links;
        bool on_keep;
        bool first;
    };
    std::vector<Name> names_;
    uint64_t not_first_ = 0;    // lengths of the single-name files after the first
    uint64_t not_on_keep_ = 0;  // lengths of the single-name files off the keep drives
    bool any_keep_ = false;
    bool started_ = false;
};
