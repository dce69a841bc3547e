// Command lines of the archive programs and the runs of the list, extract and delete laws.
#include "archive/law_programs.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "archive/laws.h"
#include "archive/listing.h"
#include "archive/reader.h"
#include "base/report.h"
#include "base/settings.h"
#include "vm/vm.h"

namespace {

enum class Walk { nothing, first_seen, second_seen, first_first, second_first };

// Positions of the '%' of the first %1 and the first %2 (-1 when absent) and the order.
struct Marks {
    int first = -1;
    int second = -1;
    int order = 0;
};

Marks find_marks(const char* params, int required) {
    Marks m;
    Walk state = Walk::nothing;
    size_t length = strnlen(params, MAX_LAW_TEXT - 1);
    for (size_t i = 0; i < length; ++i) {
        if (params[i] != '%') continue;
        if (state == Walk::first_first || state == Walk::second_first) break;
        char next = i + 1 < length ? params[i + 1] : '\0';
        if (state == Walk::nothing) {
            if (next == '1') {
                m.first = int(i);
                state = required == 1 ? Walk::first_first : Walk::first_seen;
            } else if (required == 2 && next == '2') {
                m.second = int(i);
                state = Walk::second_seen;
            }
        } else if (state == Walk::first_seen && next == '2') {
            m.second = int(i);
            state = Walk::first_first;
        } else if (state == Walk::second_seen && next == '1') {
            m.first = int(i);
            state = Walk::second_first;
        }
        ++i;  // the character after a '%' is never a '%' that starts a placeholder
    }
    m.order = state == Walk::first_first ? 1 : state == Walk::second_first ? -1 : 0;
    return m;
}

// Saves the whole screen around a captured run when the definition asks for it.
struct ScreenKeep {
    bool kept = false;
    ScreenKeep(const ArchiveLaw& law, RunMode mode) {
        if (law.screen_save != 1 || mode != RUN_CAPTURED) return;
        console_keep();
        kept = true;
    }
    ~ScreenKeep() {
        if (kept) console_put_back();
    }
};

int16_t run_law(RunMode mode, const ArchiveLaw& law, const char* program, const char* params,
                int required, const std::string& archive, const char* member, bool stoppable) {
    std::vector<std::string> words =
        law_command_words(params, required, archive.c_str(), member != nullptr ? member : "");
    std::vector<const char*> args;
    args.reserve(words.size() + 1);
    for (const std::string& w : words) args.push_back(w.c_str());
    args.push_back(nullptr);
    ScreenKeep keep(law, mode);
    return run_program(mode, program, args.data(), stoppable);
}

// The member's path inside its archive: its names joined with '/', without empty names
// and "." (a leading '/', which every extractor drops, goes too). False for a name that
// climbs out of the archive (".."), or that has no name at all. Members are named as the
// archive knows them, with '/' between folders; a backslash is part of a Linux name (7z and
// tar write "a\\b.txt" as it is).
bool inner_path(const char* member, std::string* inner) {
    inner->clear();
    std::string_view rest = member;
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view name = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (name.empty() || name == ".") continue;
        if (name == "..") return false;
        if (!inner->empty()) *inner += '/';
        inner->append(name);
    }
    return !inner->empty();
}

std::string_view last_name(const std::string& inner) {
    const size_t slash = inner.rfind('/');
    return slash == std::string::npos ? std::string_view(inner)
                                      : std::string_view(inner).substr(slash + 1);
}

// The DOS path of the copy's place: host name base in the target directory.
bool copy_place(const char* target_dir, std::string_view base, std::string* dos) {
    std::string host_dir;
    return dos_host_path(target_dir, &host_dir) == 0 &&
           dos_path_from_host((host_dir + "/" + std::string(base)).c_str(), dos) == 0 &&
           dos->size() <= size_t(MAX_PATH_LEN);
}

// A new folder for one extraction in the target directory, named unlike the copy.
bool make_run_folder(const char* target_dir, std::string_view base, std::string* folder) {
    std::string dir = target_dir;
    if (!dir.empty() && dir.back() != '\\') dir += '\\';
    for (int k = 0; k < 16; ++k) {
        const std::string name = "EXTRACT." + std::to_string(k);
        if (name == base) continue;
        *folder = dir + name;
        if (folder->size() <= size_t(MAX_PATH_LEN) && !dos_name_taken(folder->c_str()) &&
            dos_mkdir(folder->c_str()) == 0) {
            return true;
        }
    }
    return false;
}

// The copy among what a run left in its folder: the one regular file there, under the
// member's base name or at its inner path, with nothing beside it but the folders of that
// path. nullptr when the run left anything else, or nothing.
const std::string* run_copy(const std::vector<DosTreeEntry>& tree, const std::string& inner) {
    const DosTreeEntry* found = nullptr;
    for (const DosTreeEntry& e : tree) {
        if (e.kind == DosTreeKind::dir) continue;
        if (found != nullptr) return nullptr;
        found = &e;
    }
    if (found == nullptr || found->kind != DosTreeKind::file) return nullptr;
    if (found->path != inner && found->path != last_name(inner)) return nullptr;
    for (const DosTreeEntry& e : tree) {
        if (e.kind == DosTreeKind::dir &&
            found->path.compare(0, e.path.size() + 1, e.path + "/") != 0)
            return nullptr;
    }
    return &found->path;
}

// Runs the extraction program in folder (made current for the run); the current drive
// and directory, and those of the folder's drive, are put back afterwards.
int16_t run_extract_in(RunMode mode, const ArchiveLaw& definition, const char* archive_path,
                       const char* member, const std::string& folder) {
    const int drive = dos_get_drive();
    char cwd[PATH_BUF];
    const bool have_cwd = dos_get_cwd(drive, cwd) == 0;
    const int folder_drive =
        folder.size() > 1 && folder[1] == ':' ? (folder[0] & ~0x20) - 'A' : drive;
    char folder_cwd[PATH_BUF];
    const bool have_folder_cwd =
        folder_drive != drive && dos_get_cwd(folder_drive, folder_cwd) == 0;
    (void)dos_set_drive(folder_drive);
    int16_t result = 2;
    if (dos_chdir(folder.c_str()) == 0) {
        std::string archive = archive_argument(archive_path);
        run_watch_folder(folder.c_str());  // its copy growing is its progress
        result = run_law(mode, definition, definition.extract_program, definition.extract_params, 2,
                         archive, member, true);
        run_watch_folder(nullptr);
    }
    if (have_folder_cwd) (void)dos_chdir(folder_cwd);
    (void)dos_set_drive(drive);
    if (have_cwd) (void)dos_chdir(cwd);
    return result;
}

// True when the file at the DOS path is length bytes long.
bool copy_has_length(const char* path, uint64_t length) {
    const DosHandle h = dos_open(path, DOS_OPEN_READ);
    if (h < 0) return false;
    const int64_t size = dos_file_length(h);
    (void)dos_close(h);
    return size >= 0 && uint64_t(size) == length;
}

// The reader's copy of a member, in the target directory under its base name: whole, or
// none (ARCHIVE_NOT_WHOLE when the archive, the member or the disk would not give it whole).
int16_t reader_copy(const char* archive_path, const char* member, const std::string& inner,
                    uint64_t length, const char* target_dir, char* out) {
    std::string place;
    if (!copy_place(target_dir, last_name(inner), &place)) return 2;
    const int attr = dos_get_attr(place.c_str());
    if (attr >= 0 && (attr & DOS_ATTR_DIRECTORY) != 0) return 2;
    if (attr >= 0) remove_temp_file(place.c_str());
    const int16_t read = reader_extract(archive_path, member, length, place.c_str());
    if (read == READER_MISSING || read == READER_CANT_OPEN) return 0;  // no copy: out stays ""
    if (read != READER_OK) return ARCHIVE_NOT_WHOLE;
    std::strcpy(out, place.c_str());
    return 0;
}

bool law_valid(int law) {
    return law >= 0 && law < ARCHIVE_LAW_COUNT;
}

// One lookup: the name as it is, then along PATH; an existing file only.
bool lookup(const std::string& name, DosPathBuf& out) {
    if (name.empty() || name.size() > size_t(MAX_PATH_LEN)) return false;
    if (name.find_first_of("*?") != std::string::npos) return false;
    if (dos_search_path(name.c_str(), out) != 0) return false;
    int attr = dos_get_attr(out);
    return attr >= 0 && (attr & (DOS_ATTR_DIRECTORY | DOS_ATTR_VOLUME)) == 0;
}

}  // namespace

std::string archive_argument(const char* archive_path) {
    std::string dos = archive_path;
    while (!dos.empty() && (dos.back() == '\\' || dos.back() == '/')) dos.pop_back();
    return run_host_path(dos.c_str());
}

int convert_template(char* dest, const char* params, int required) {
    Marks m = find_marks(params, required);
    if (m.order == 0) return 0;
    char copy[MAX_LAW_TEXT];
    size_t length = strnlen(params, MAX_LAW_TEXT - 1);
    std::memcpy(copy, params, length);
    copy[length] = '\0';
    if (m.first >= 0) copy[m.first + 1] = 's';
    if (m.second >= 0) copy[m.second + 1] = 's';
    std::memcpy(dest, copy, length + 1);
    return m.order;
}

std::vector<std::string> law_command_words(const char* params, int required, const char* first,
                                           const char* second) {
    Marks m = find_marks(params, required);
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    size_t length = strnlen(params, MAX_LAW_TEXT - 1);
    for (size_t i = 0; i < length; ++i) {
        char c = params[i];
        if (m.order != 0 && (int(i) == m.first || int(i) == m.second)) {
            word += int(i) == m.first ? first : second;
            in_word = true;
            ++i;
            continue;
        }
        if (c == ' ' || c == '\t') {
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
            continue;
        }
        word += c;
        in_word = true;
    }
    if (in_word) words.push_back(word);
    return words;
}

bool law_member_is_option(const char* params, const char* member) {
    if (member == nullptr || member[0] != '-') return false;
    const Marks m = find_marks(params, 2);
    if (m.order == 0 || m.second < 0) return false;
    // Inside a word ("-x%2") the word begins with the law's own text.
    if (m.second > 0 && params[m.second - 1] != ' ' && params[m.second - 1] != '\t') return false;
    // A "--" word before it ends the options.
    const std::string_view before(params, size_t(m.second));
    for (size_t i = 0; i < before.size();) {
        const size_t end = before.find_first_of(" \t", i);
        const std::string_view word =
            before.substr(i, end == std::string_view::npos ? end : end - i);
        if (word == "--") return false;
        if (end == std::string_view::npos) break;
        i = end + 1;
    }
    return true;
}

int16_t archive_extract(RunMode mode, int law, const char* archive_path, const char* member,
                        uint64_t length, const char* target_dir, char* out) {
    out[0] = '\0';
    std::string inner;
    const bool named = inner_path(member, &inner);
    if (!law_valid(law)) return 2;
    const ArchiveLaw& definition = settings().archive_laws[law];
    if (!named) return ARCHIVE_REFUSED;
    if (law_reads_in_process(law))
        return reader_copy(archive_path, member, inner, length, target_dir, out);
    if (law_member_is_option(definition.extract_params, member)) return ARCHIVE_REFUSED;
    // A file left under the copy's name (by a run that failed) would be taken for this
    // member's contents, and would keep the copy from its place.
    std::string place;
    const int attr =
        copy_place(target_dir, last_name(inner), &place) ? dos_get_attr(place.c_str()) : -1;
    if (attr >= 0 && (attr & DOS_ATTR_DIRECTORY) == 0) remove_temp_file(place.c_str());
    std::string folder;
    if (!make_run_folder(target_dir, last_name(inner), &folder)) return 2;
    const int16_t result = run_extract_in(mode, definition, archive_path, member, folder);
    // A program that failed may have left a part of the member (7z leaves an empty file for
    // a member it cannot decrypt, a full disk cuts the copy short): it is no copy.
    const bool failed = (result == 0 && run_exit_code() != 0) || run_stalled();
    // The copy leaves the run's folder; the folder goes with whatever else the program
    // wrote (unzip takes "[ab].txt" as a pattern and extracts a.txt and b.txt).
    std::vector<DosTreeEntry> tree;
    const size_t names = size_t(std::count(inner.begin(), inner.end(), '/')) + 1;
    const std::string* copy = !failed && dos_list_tree(folder.c_str(), names, &tree) == 0
                                  ? run_copy(tree, inner)
                                  : nullptr;
    const bool moved = copy != nullptr && dos_move_file_out(folder.c_str(), *copy, target_dir) == 0;
    (void)dos_remove_tree(folder.c_str());
    if (failed) return ARCHIVE_NOT_WHOLE;
    // Named once the folder is gone: the 8.3 name of a host name depends on its neighbours.
    if (!moved || !copy_place(target_dir, last_name(inner), &place)) return result;
    if (!copy_has_length(place.c_str(), length)) {
        remove_temp_file(place.c_str());
        return ARCHIVE_NOT_WHOLE;
    }
    std::strcpy(out, place.c_str());
    return result;
}

int16_t archive_delete(RunMode mode, int law, const char* archive_path, const char* member) {
    if (!law_valid(law)) return 2;
    const ArchiveLaw& definition = settings().archive_laws[law];
    if (law_member_is_option(definition.delete_params, member)) return ARCHIVE_REFUSED;
    return run_law(mode, definition, definition.delete_program, definition.delete_params, 2,
                   archive_argument(archive_path), member, false);
}

int16_t archive_list(RunMode mode, int law, const char* archive_path) {
    if (!law_valid(law) || law_reads_in_process(law)) return 2;
    const ArchiveLaw& definition = settings().archive_laws[law];
    return run_law(mode, definition, definition.list_program, definition.list_params, 1,
                   archive_argument(archive_path), nullptr, true);
}

int16_t archive_list_members(int law, const char* archive_path, ListingSink sink, void* context) {
    if (law_reads_in_process(law)) return reader_list(archive_path, sink, context);
    if (archive_list(RUN_CAPTURED, law, archive_path) != 0) return READER_CANT_OPEN;
    const ListingShape shape = listing_read(settings().capture_handle, sink, context);
    (void)dos_seek(settings().capture_handle, 0, DOS_SEEK_SET);
    return shape == LISTING_NONE ? READER_DAMAGED : READER_OK;
}

void remove_temp_file(const char* path) {
    if (path == nullptr || path[0] == '\0') return;
    if (dos_access_write(path) != 0) {
        int attr = dos_get_attr(path);
        if (attr >= 0) (void)dos_set_attr(path, uint8_t(attr & ~DOS_ATTR_READONLY));
    }
    (void)dos_delete(path);
}

int find_program(const char* typed, DosPathBuf& out) {
    std::string name = typed;
    if (name.find('.') != std::string::npos || name.size() >= 64) return lookup(name, out) ? 1 : 0;
    for (const char* ext : {".COM", ".EXE", ""}) {
        if (lookup(name + ext, out)) return 1;
    }
    return 0;
}

namespace {

struct ReadyLaw {
    const char* name;
    const char* ext;
    const char* lister;
    const char* list;
    const char* deleter;
    const char* remove;
    const char* extractor;
    const char* extract;
    const char* adder;
    const char* add;
};

// ZEP itself lists and reads the members (READER_NAME, archive/reader.h); the programs only
// delete and add members.
constexpr const char* READY_LIST = "%1";
constexpr const char* READY_EXTRACT = "%1 %2";
constexpr const char* TAR_REMOVE = "--delete -f %1 --no-unquote -- %2";
constexpr const char* TAR_ADD = "-rf %1 --no-unquote --xform=s:.*/:: -- %2";

// tar cannot delete from or add to compressed archives, and says so (the member stays).
constexpr ReadyLaw READY_LAWS[] = {
    {"ZIP", "ZIP", READER_NAME, READY_LIST, "ZIP", "-d -nw %1 -- %2", READER_NAME, READY_EXTRACT,
     "ZIP", "-j %1 %2"},
    {"7Z", "7Z", READER_NAME, READY_LIST, "7Z", "d -spd %1 -- %2", READER_NAME, READY_EXTRACT, "7Z",
     "a -spd %1 -- %2"},
    {"TAR", "TAR", READER_NAME, READY_LIST, "TAR", TAR_REMOVE, READER_NAME, READY_EXTRACT, "TAR",
     TAR_ADD},
    {"TAR.GZ", "TGZ", READER_NAME, READY_LIST, "TAR", TAR_REMOVE, READER_NAME, READY_EXTRACT, "TAR",
     TAR_ADD},
    {"TAR.BZ2", "TBZ", READER_NAME, READY_LIST, "TAR", TAR_REMOVE, READER_NAME, READY_EXTRACT,
     "TAR", TAR_ADD},
    {"TAR.XZ", "TXZ", READER_NAME, READY_LIST, "TAR", TAR_REMOVE, READER_NAME, READY_EXTRACT, "TAR",
     TAR_ADD},
};

void set_ready_law(const char* dir, const char* program, const char* typed, int required,
                   char* program_field, char* params, char* templ, uint16_t* order) {
    if (reader_named(program)) {
        std::snprintf(program_field, MAX_LAW_TEXT, "%s", program);
    } else {
        std::snprintf(program_field, MAX_LAW_TEXT, "%s\\%s", dir, program);
    }
    std::snprintf(params, MAX_LAW_TEXT, "%s", typed);
    *order = uint16_t(int16_t(convert_template(templ, params, required)));
}

}  // namespace

void laws_set_ready(const char* programs_dir) {
    laws_set_defaults();
    int index = 0;
    for (const ReadyLaw& r : READY_LAWS) {
        ArchiveLaw& law = settings().archive_laws[index++];
        std::snprintf(law.type_name, sizeof law.type_name, "%s", r.name);
        std::snprintf(law.ext_mask, sizeof law.ext_mask, "%s", r.ext);
        law.enabled = 0;  // switched on by the user (the Archive dialog, or /a for one run)
        set_ready_law(programs_dir, r.lister, r.list, 1, law.list_program, law.list_params,
                      law.list_template, &law.list_order);
        set_ready_law(programs_dir, r.deleter, r.remove, 2, law.delete_program, law.delete_params,
                      law.delete_template, &law.delete_order);
        set_ready_law(programs_dir, r.extractor, r.extract, 2, law.extract_program,
                      law.extract_params, law.extract_template, &law.extract_order);
        set_ready_law(programs_dir, r.adder, r.add, 2, law.add_program, law.add_params,
                      law.add_template, &law.add_order);
    }
}
