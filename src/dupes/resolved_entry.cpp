// Files of the duplicate list resolved once into one value.
#include "dupes/resolved_entry.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "dupes/duplist.h"
#include "dupes/folder_paths.h"
#include "scan/drives.h"
#include "scan/file_ids.h"
#include "scan/host_names.h"
#include "scan/members.h"

namespace {

std::string name_of(const FileRecord& r) {
    return std::string(r.name, strnlen(r.name, sizeof r.name - 1));
}

std::string dir_name_of(VmHandle dir) {
    const auto* record = static_cast<const DirRecord*>(vm_fetch(dir_store, dir));
    if (record == nullptr) return std::string();
    return std::string(record->name, strnlen(record->name, sizeof record->name - 1));
}

std::string host_of(const std::string& dos_path) {
    std::string host;
    if (dos_host_path(dos_path.c_str(), &host) != 0) host.clear();
    return host;
}

std::string without_backslash(std::string path) {
    if (!path.empty() && path.back() == '\\') path.pop_back();
    return path;
}

}  // namespace

struct EntryResolver::Caches {
    FolderPaths dos_dirs;   // DOS paths of DirRecords
    FolderPaths host_dirs;  // their host paths
    // What the stores hold of the files of entries [from, from + block.size()), read in
    // the order the records lie in the stores: in list order they fall on pages at random.
    struct Facts {
        bool read = false;  // a file entry whose record and identity entry were read
        bool name_known = false;
        FileRecord record{};
        FileIdFacts id;
        uint32_t name_at = 0;  // its host name in names
        uint32_t name_size = 0;
    };
    std::vector<Facts> block;
    std::string names;
    DupIndex from = 0;

    std::string_view dos_dir(VmHandle dir) { return dos_dirs.dos_path(dir); }
    FolderPaths::Path host_dir(VmHandle dir) { return host_dirs.host_path(dir); }

    const Facts* facts(DupIndex k) const {
        if (k < from || size_t(k - from) >= block.size()) return nullptr;
        const Facts& f = block[k - from];
        return f.read ? &f : nullptr;
    }
};

EntryResolver::EntryResolver(bool host_paths, bool in_blocks)
    : caches_(std::make_unique<Caches>()), host_paths_(host_paths), in_blocks_(in_blocks) {}
EntryResolver::~EntryResolver() = default;

void EntryResolver::prefetch(DupIndex from, DupIndex end) {
    Caches& c = *caches_;
    c.from = from;
    c.block.assign(size_t(end > from ? end - from : 0), Caches::Facts{});
    c.names.clear();
    struct Wanted {
        VmHandle handle;  // a record, then a host name
        uint32_t at;
    };
    std::vector<Wanted> wanted;
    wanted.reserve(c.block.size());
    for (DupIndex k = from; k < end; ++k) {
        const VmHandle h = duplist_entry(k);
        if (h != 0) wanted.push_back(Wanted{h, uint32_t(k - from)});
    }
    const auto by_handle = [](const Wanted& a, const Wanted& b) { return a.handle < b.handle; };
    std::sort(wanted.begin(), wanted.end(), by_handle);
    for (const Wanted& w : wanted) {
        Caches::Facts& f = c.block[w.at];
        f.record = file_record_copy(w.handle);
        f.id = file_id_facts(w.handle);
        f.read = true;
    }
    if (!host_paths_) return;
    // The host names of the plain files, in the order they lie in their store.
    wanted.clear();
    for (uint32_t at = 0; at < c.block.size(); ++at) {
        const Caches::Facts& f = c.block[at];
        if (f.read && file_arc_index(&f.record) == FILE_NO_ARCHIVE && f.id.name != 0) {
            wanted.push_back(Wanted{f.id.name, at});
        }
    }
    std::sort(wanted.begin(), wanted.end(), by_handle);
    std::string name;
    for (const Wanted& w : wanted) {
        Caches::Facts& f = c.block[w.at];
        f.name_known = host_name_read(w.handle, f.record.name, &name);
        f.name_at = uint32_t(c.names.size());
        f.name_size = uint32_t(name.size());
        c.names += name;
    }
}

bool EntryResolver::resolve(DupIndex entry, ResolvedFile* out) {
    if (entry >= dup_entry_count) return false;
    Caches& c = *caches_;
    if (in_blocks_ && (entry < c.from || entry - c.from >= c.block.size())) {
        const DupIndex first = DupIndex(entry - entry % BLOCK_ENTRIES);
        prefetch(first,
                 DupIndex(std::min<uint64_t>(uint64_t(first) + BLOCK_ENTRIES, dup_entry_count)));
    }
    const VmHandle h = duplist_entry(entry);
    if (h == 0) return false;
    // Filled in place: a writer hands the same value back for every entry, so its strings
    // keep their room.
    ResolvedFile& f = *out;
    f.entry = entry;
    f.handle = h;
    f.folder.clear();
    f.host_path.clear();
    f.id = DosFileId{};
    f.links = 0;
    f.archive_dos.clear();
    f.archive_host.clear();
    f.member_name.clear();
    f.member_known = false;
    f.member_is_folder = false;
    const Caches::Facts* known = c.facts(entry);
    f.record = known != nullptr ? known->record : file_record_copy(h);
    const FileRecord& r = f.record;
    f.law = file_arc_index(&r);
    f.member = f.law != FILE_NO_ARCHIVE;
    f.on_keep_drive = drive_is_keep(file_drive(&r));
    const VmHandle dir = r.directory;  // a field of a packed record: copied, not bound
    f.folder = c.dos_dir(dir);
    f.dos_path = f.folder;
    f.dos_path.append(r.name, strnlen(r.name, sizeof r.name - 1));
    if (f.dos_path.size() > size_t(DIR_PATH_BUF) - 1) f.dos_path.resize(size_t(DIR_PATH_BUF) - 1);
    if (!f.member) {
        const FileIdFacts ids = known != nullptr ? known->id : file_id_facts(h);
        f.id = ids.id;
        f.links = ids.links;
        if (host_paths_) {
            bool have = false;
            const FolderPaths::Path folder = c.host_dir(dir);
            if (folder.known && (known != nullptr ? known->name_known : ids.name != 0)) {
                f.host_path = folder.text;
                if (f.host_path.empty() || f.host_path.back() != '/') f.host_path.push_back('/');
                if (known != nullptr) {
                    f.host_path.append(c.names, known->name_at, known->name_size);
                    have = true;
                } else {
                    std::string name;
                    have = host_name_read(ids.name, r.name, &name);
                    f.host_path += name;
                }
            }
            if (!have) f.host_path = host_of(f.dos_path);
        }
        return true;
    }
    // A member: its archive's paths and its name inside the archive (the real name the
    // archive programs get, when the scan kept it; else its folder and 8.3 name).
    VmHandle archive = dir;
    f.member_name = name_of(r);
    if (r.flags & FILE_ARC_SUBDIR) {
        f.member_name = dir_name_of(dir) + "\\" + f.member_name;
        const auto* inner = static_cast<const DirRecord*>(vm_fetch(dir_store, dir));
        archive = inner != nullptr ? inner->parent : 0;
        f.folder.clear();
        if (inner != nullptr) {
            f.folder = c.dos_dir(archive);
            f.folder += " -> " + dir_name_of(dir);
        }
    }
    char archive_path[DIR_PATH_BUF];
    std::string real;
    bool folder = false;
    f.member_known = member_source(r, archive_path, &real, &folder) == 0;
    if (f.member_known) {
        f.member_name = real;
        f.member_is_folder = folder;
    }
    f.archive_dos = without_backslash(std::string(c.dos_dir(archive)));
    if (host_paths_) {
        const FolderPaths::Path kept = c.host_dir(archive);
        f.archive_host = kept.known ? std::string(kept.text) : host_of(f.archive_dos);
    }
    return true;
}

bool dup_resolve(DupIndex entry, ResolvedFile* out) {
    EntryResolver resolver;
    return resolver.resolve(entry, out);
}
