// Is a file of the list still the file the scan saw.
#include "fileops/file_now.h"

#include "archive/law_programs.h"
#include "archive/listing.h"
#include "archive/reader.h"
#include "archive/runner.h"
#include "base/settings.h"
#include "fileops/entry_path.h"

namespace {

constexpr uint8_t FIND_FILES = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM;

FileNow look_at_path(const char* path, const FileRecord& rec) {
    DosDta dta{};
    DosDta* saved = dos_get_dta();
    dos_set_dta(&dta);
    const int found = dos_find_first(path, FIND_FILES);
    dos_set_dta(saved);
    if (found != 0 || (dta.attribute & DOS_ATTR_DIRECTORY) != 0) return FileNow::gone;
    if (dos_dta_size(dta) != file_length(&rec) || dta.time != rec.time || dta.date != rec.date) {
        return FileNow::changed;
    }
    return FileNow::same;
}

// A member as its archive lists it now.
struct ListedNow {
    const std::string* name;
    bool found = false;
    int count = 0;  // members listed under the name
    uint64_t size = 0;
    uint16_t date = 0;
    uint16_t time = 0;
};

void find_listed(const ListedMember& m, void* context) {
    auto* look = static_cast<ListedNow*>(context);
    if (m.directory || m.unreadable || m.link || m.name != *look->name) return;
    look->count++;
    if (look->found) return;
    look->found = true;
    look->size = m.size;
    look->date = m.date;
    look->time = m.time;
}

// An archive that cannot be listed, or a listing without the member, counts as gone.
FileNow look_in_archive(const ResolvedFile& file) {
    if (!file.member_known) return FileNow::gone;
    ListedNow look{&file.member_name};
    if (archive_list_members(file.law, file.archive_dos.c_str(), find_listed, &look) != 0)
        return FileNow::gone;
    // A list program that failed may have listed half the archive: nothing it says is
    // trusted before a member goes.
    if (!law_reads_in_process(file.law) && run_exit_code() != 0) return FileNow::gone;
    if (!look.found) return FileNow::gone;
    if (look.count > 1) return FileNow::shared;
    const FileRecord& rec = file.record;
    if (look.size != file_length(&rec) || look.date != rec.date || look.time != rec.time) {
        return FileNow::changed;
    }
    return FileNow::same;
}

}  // namespace

FileNow file_now(const ResolvedFile& file, std::string* path) {
    if (file.member) return look_in_archive(file);
    std::string local;
    std::string* where = path != nullptr ? path : &local;
    *where = file.dos_path;
    // Every scanned file has its identity; without it nothing says which file this is.
    if (!file.id.known()) return FileNow::changed;
    std::string now;
    const int found = locate_resolved(file, &now);
    if (found < 0) return FileNow::gone;
    if (found > 0) return FileNow::changed;
    *where = now;
    return look_at_path(now.c_str(), file.record);
}

bool file_written_since(const std::string& path, const DosFileId& id) {
    DosFileState now;
    return dos_path_state(path.c_str(), &now) == 0 && now.links < 2 && id.change_ns != 0 &&
           now.id.change_ns != id.change_ns;
}

bool file_as_scanned(const ResolvedFile& file) {
    std::string path;
    if (file_now(file, &path) != FileNow::same) return false;
    return file.member || !file_written_since(path, file.id);
}
