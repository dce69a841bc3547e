// Files of the duplicate list resolved once into one value.
#include "dupes/resolved_entry.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "dupes/duplist.h"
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
    static constexpr size_t DIR_LIMIT = 4096;  // folders remembered, emptied past it
    struct Name {
        bool known = false;
        std::string text;
    };
    std::unordered_map<VmHandle, std::string> dos_dirs;  // DOS path of a DirRecord
    std::unordered_map<VmHandle, Name> host_dirs;        // its host path
    std::vector<Name> names;                             // host names of entries from on
    DupIndex from = 0;

    const std::string& dos_dir(VmHandle dir) {
        auto it = dos_dirs.find(dir);
        if (it == dos_dirs.end()) {
            if (dos_dirs.size() >= DIR_LIMIT) dos_dirs.clear();
            it = dos_dirs.emplace(dir, dir_path(dir)).first;
        }
        return it->second;
    }

    const Name& host_dir(VmHandle dir) {
        auto it = host_dirs.find(dir);
        if (it == host_dirs.end()) {
            if (host_dirs.size() >= DIR_LIMIT) host_dirs.clear();
            Name n;
            n.known = dir_host_path(dir, &n.text);
            it = host_dirs.emplace(dir, std::move(n)).first;
        }
        return it->second;
    }

    // The host path of the plain file of entry k (handle h, record r), as record_host_path
    // gives it: from the names read ahead, else read now.
    bool host_path(DupIndex k, VmHandle h, const FileRecord& r, std::string* host) {
        host->clear();
        if (k < from || size_t(k - from) >= names.size()) return record_host_path(h, host);
        const Name& dir = host_dir(r.directory);
        const Name& name = names[k - from];
        if (!dir.known || !name.known) return false;
        *host = dir.text;
        if (host->empty() || host->back() != '/') host->push_back('/');
        *host += name.text;
        return true;
    }
};

EntryResolver::EntryResolver(bool host_paths)
    : caches_(std::make_unique<Caches>()), host_paths_(host_paths) {}
EntryResolver::~EntryResolver() = default;

void EntryResolver::prefetch(DupIndex from, DupIndex end) {
    Caches& c = *caches_;
    c.from = from;
    c.names.assign(size_t(end > from ? end - from : 0), Caches::Name{});
    struct Wanted {
        VmHandle name;
        DupIndex at;
        char dos[13];
    };
    std::vector<Wanted> wanted;
    wanted.reserve(c.names.size());
    for (DupIndex k = from; k < end; ++k) {
        const VmHandle h = duplist_entry(k);
        if (h == 0) continue;
        const FileRecord r = file_record_copy(h);
        if (file_arc_index(&r) != FILE_NO_ARCHIVE) continue;
        Wanted w{file_id_name(h), DupIndex(k - from), {}};
        std::memcpy(w.dos, r.name, 12);
        if (w.name != 0) wanted.push_back(w);
    }
    // In the order the names lie in the store: in list order they fall on pages at random.
    std::sort(wanted.begin(), wanted.end(),
              [](const Wanted& a, const Wanted& b) { return a.name < b.name; });
    for (const Wanted& w : wanted) {
        Caches::Name& n = c.names[w.at];
        n.known = host_name_read(w.name, w.dos, &n.text);
    }
}

bool EntryResolver::resolve(DupIndex entry, ResolvedFile* out) {
    if (entry >= dup_entry_count) return false;
    const VmHandle h = duplist_entry(entry);
    if (h == 0) return false;
    Caches& c = *caches_;
    ResolvedFile f;
    f.entry = entry;
    f.handle = h;
    f.record = file_record_copy(h);
    const FileRecord& r = f.record;
    f.law = file_arc_index(&r);
    f.member = f.law != FILE_NO_ARCHIVE;
    f.on_keep_drive = drive_is_keep(file_drive(&r));
    const VmHandle dir = r.directory;  // a field of a packed record: copied, not bound
    f.folder = c.dos_dir(dir);
    f.dos_path = f.folder + name_of(r);
    if (f.dos_path.size() > size_t(DIR_PATH_BUF) - 1) f.dos_path.resize(size_t(DIR_PATH_BUF) - 1);
    if (!f.member) {
        if (host_paths_ && !c.host_path(entry, h, r, &f.host_path))
            f.host_path = host_of(f.dos_path);
        if (!file_id_of(h, &f.id)) f.id = DosFileId{};
        f.links = file_links_of(h);
        *out = std::move(f);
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
        f.folder = inner != nullptr ? c.dos_dir(archive) + " -> " + dir_name_of(dir) : "";
    }
    char archive_path[DIR_PATH_BUF];
    std::string real;
    bool folder = false;
    f.member_known = member_source(r, archive_path, &real, &folder) == 0;
    if (f.member_known) {
        f.member_name = real;
        f.member_is_folder = folder;
    }
    f.archive_dos = without_backslash(c.dos_dir(archive));
    if (host_paths_) {
        const Caches::Name& kept = c.host_dir(archive);
        f.archive_host = kept.known ? kept.text : host_of(f.archive_dos);
    }
    *out = std::move(f);
    return true;
}

bool dup_resolve(DupIndex entry, ResolvedFile* out) {
    EntryResolver resolver;
    return resolver.resolve(entry, out);
}
