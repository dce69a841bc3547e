// A file of the duplicate list resolved once: everything the commands, the list writers
// and the delete executor need of it, read from the stores in one go.
//
// Contract:
// - dup_resolve fills a ResolvedFile for a file entry of the list (false for a separator
//   or an index past the end, *out then untouched). Every field is set anew, so one value
//   can serve a whole list; it is a copy: it outlives every later store access.
// - For a plain file: its DOS path ("C:\DIR\NAME.EXT"), the host path the scan kept for it
//   (the DOS path resolved when the scan kept none), its identity and link count. For an archive
//   member: the DOS path under the archive's directory record (which nothing on disk answers to),
//   the archive's DOS path (without the trailing backslash) and host path, the member's real name
//   and its law, and whether its name is also a folder of other members.
// - EntryResolver resolves many entries with the folders they share read once: what the
//   list writers use. Its results are those of dup_resolve.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dos/dos.h"
#include "dupes/duplist.h"
#include "scan/records.h"

struct ResolvedFile {
    DupIndex entry = 0;
    VmHandle handle = 0;
    FileRecord record{};
    std::string dos_path;
    // Its folder as the lists show it: the DOS folder with its backslash; for a member in a
    // folder of its archive, the archive's path, " -> " and that folder's name.
    std::string folder;
    std::string host_path;  // the scan's, else the DOS path resolved; "" none
    DosFileId id;           // ino 0: none (a member)
    uint32_t links = 0;     // as the scan saw them; 0 not known
    bool member = false;
    int law = FILE_NO_ARCHIVE;
    std::string archive_dos;   // a member's archive, without the trailing backslash
    std::string archive_host;  // its host path; "" when not known
    // The member's name as its archive knows it; when the scan did not keep it
    // (member_known false), its folder and 8.3 name.
    std::string member_name;
    bool member_known = false;
    bool member_is_folder = false;
    bool on_keep_drive = false;

    uint64_t length() const { return file_length(&record); }
    int drive() const { return file_drive(&record); }
    bool tagged() const { return (record.flags & FILE_TAGGED) != 0; }
};

bool dup_resolve(DupIndex entry, ResolvedFile* out);

class EntryResolver {
   public:
    // host_paths false: the host paths (of files and archives) are left empty, and no host
    // name is read (the text list shows only the DOS side). in_blocks: a writer going
    // through the whole list; each entry outside the block read ahead reads the next
    // block of entries first (prefetch).
    explicit EntryResolver(bool host_paths = true, bool in_blocks = false);
    ~EntryResolver();
    EntryResolver(const EntryResolver&) = delete;
    EntryResolver& operator=(const EntryResolver&) = delete;
    bool resolve(DupIndex entry, ResolvedFile* out);

   private:
    // Entries read ahead at a time: enough that most pages of the stores are read once a
    // block, few enough that the block stays a few MiB.
    static constexpr uint32_t BLOCK_ENTRIES = 32768;
    // Reads ahead the records, identities and host names of the files of entries
    // [from, end), in the order they lie in the stores.
    void prefetch(DupIndex from, DupIndex end);

    struct Caches;
    std::unique_ptr<Caches> caches_;
    bool host_paths_;
    bool in_blocks_;
};
