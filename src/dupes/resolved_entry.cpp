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

// One folder's part of a path: its parent (0 at a root) and its own name, or at a root what
// the path starts with.
struct FolderStep {
    VmHandle parent = 0;
    bool known = false;
    std::string text;
};

// Paths of folders in one flat table over one block of text: the folders of a whole disk fit
// in a few MiB, and a look-up allocates nothing. A path is made from its parent's, so a walk
// up stops at the first folder known.
class FolderPaths {
   public:
    static constexpr size_t TEXT_LIMIT = size_t(3) << 20;  // bytes of paths; emptied past it
    struct Path {
        std::string_view text;  // valid until the next get
        bool known = false;
    };

    // step_of(h) gives folder h's step; join(above, &path, &known, step) turns the path of
    // the folder above (above false: none, the top of the walk) into this folder's.
    template <typename StepOf, typename Join>
    Path get(VmHandle dir, StepOf step_of, Join join) {
        if (dir == 0) return Path{};
        if (const Entry* e = find(dir)) return path_of(*e);
        chain_.clear();
        path_.clear();
        bool known = false;
        bool above = false;
        for (VmHandle h = dir; h != 0 && chain_.size() < size_t(PATH_BUF) / 2 + 2;) {
            if (const Entry* e = find(h)) {
                path_.assign(text_.data() + e->at, e->size);
                known = e->known;
                above = true;
                break;
            }
            FolderStep step = step_of(h);
            h = step.parent;
            chain_.push_back(std::move(step));
            handles_.resize(chain_.size());
            handles_.back() = h;
        }
        if (chain_.empty()) return Path{};
        // handles_[i] is the parent of chain_[i]: the folder itself is dir, then each parent.
        for (size_t i = chain_.size(); i-- > 0;) {
            join(above, &path_, &known, chain_[i]);
            above = true;
            put(i == 0 ? dir : handles_[i - 1], path_, known);
        }
        return Path{path_, known};
    }

   private:
    struct Entry {
        VmHandle dir;
        uint32_t at;
        uint32_t size;
        bool known;
    };
    std::vector<uint32_t> slots_;  // entry number + 1, 0 free; a power of two long
    std::vector<Entry> entries_;
    std::string text_;
    std::vector<FolderStep> chain_;
    std::vector<VmHandle> handles_;
    std::string path_;

    static uint32_t home(VmHandle dir, size_t mask) { return uint32_t((dir * 2654435761u) & mask); }

    const Entry* find(VmHandle dir) const {
        if (slots_.empty()) return nullptr;
        const size_t mask = slots_.size() - 1;
        for (size_t at = home(dir, mask);; at = (at + 1) & mask) {
            const uint32_t n = slots_[at];
            if (n == 0) return nullptr;
            if (entries_[n - 1].dir == dir) return &entries_[n - 1];
        }
    }

    Path path_of(const Entry& e) const {
        return Path{std::string_view(text_.data() + e.at, e.size), e.known};
    }

    void place(uint32_t n) {
        const size_t mask = slots_.size() - 1;
        size_t at = home(entries_[n - 1].dir, mask);
        while (slots_[at] != 0) at = (at + 1) & mask;
        slots_[at] = n;
    }

    void put(VmHandle dir, std::string_view text, bool known) {
        if (find(dir) != nullptr) return;
        if (text_.size() + text.size() > TEXT_LIMIT) {
            slots_.clear();
            entries_.clear();
            text_.clear();
        }
        // Room for the whole block at once: its pages are taken only as paths fill them,
        // and no growth copies it.
        if (text_.capacity() < TEXT_LIMIT) text_.reserve(TEXT_LIMIT);
        entries_.push_back(Entry{dir, uint32_t(text_.size()), uint32_t(text.size()), known});
        text_.append(text);
        if (entries_.size() * 2 > slots_.size()) {
            slots_.assign(std::max<size_t>(1024, slots_.size() * 2), 0);
            for (uint32_t n = 1; n <= entries_.size(); n++) place(n);
        } else {
            place(uint32_t(entries_.size()));
        }
    }
};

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

    std::string_view dos_dir(VmHandle dir) {
        return dos_dirs
            .get(
                dir,
                [](VmHandle h) {
                    FolderStep step;
                    if (const auto* d = static_cast<const DirRecord*>(vm_fetch(dir_store, h))) {
                        step.parent = d->parent;
                        step.known = true;
                        step.text.assign(d->name, strnlen(d->name, sizeof d->name - 1));
                    }
                    return step;
                },
                [](bool above, std::string* path, bool* known, const FolderStep& step) {
                    if (!above) path->clear();
                    *known = true;
                    if (step.known) {
                        *path += step.text;
                        *path += '\\';
                    }
                })
            .text;
    }

    FolderPaths::Path host_dir(VmHandle dir) {
        return host_dirs.get(
            dir,
            [](VmHandle h) {
                FolderStep step;
                step.known = dir_host_step(h, &step.parent, &step.text);
                return step;
            },
            [](bool above, std::string* path, bool* known, const FolderStep& step) {
                if (step.parent == 0) {  // a root: the drive's host root
                    *known = step.known && !above;
                    *path = *known ? step.text : std::string();
                    return;
                }
                *known = above && *known && step.known;
                if (!*known) {
                    path->clear();
                    return;
                }
                if (path->empty() || path->back() != '/') path->push_back('/');
                *path += step.text;
            });
    }

    const Facts* facts(DupIndex k) const {
        if (k < from || size_t(k - from) >= block.size()) return nullptr;
        const Facts& f = block[k - from];
        return f.read ? &f : nullptr;
    }
};

EntryResolver::EntryResolver(bool host_paths)
    : caches_(std::make_unique<Caches>()), host_paths_(host_paths) {}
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
    const VmHandle h = duplist_entry(entry);
    if (h == 0) return false;
    Caches& c = *caches_;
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
