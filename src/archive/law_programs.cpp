// Command lines of the archive programs and the runs of the list, extract and delete laws.
#include "archive/law_programs.h"

#include <cstring>
#include <new>

#include "archive/laws.h"
#include "vm/vm.h"
#include "winlib/video.h"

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
    uint16_t* cells = nullptr;
    ScreenKeep(const ArchiveLaw& law, RunMode mode) {
        if (law.screen_save != 1 || mode != RUN_CAPTURED) return;
        cells = new (std::nothrow) uint16_t[SCREEN_COLUMNS * SCREEN_ROWS];
        if (cells != nullptr) video_get_rect(1, 1, SCREEN_COLUMNS, SCREEN_ROWS, cells);
    }
    ~ScreenKeep() {
        if (cells == nullptr) return;
        video_put_rect(1, 1, SCREEN_COLUMNS, SCREEN_ROWS, cells);
        cursor_refresh();
        delete[] cells;
    }
};

// The archive as the program receives it: a host path, without the DOS trailing backslash.
std::string archive_argument(const char* archive_path) {
    std::string dos = archive_path;
    while (!dos.empty() && (dos.back() == '\\' || dos.back() == '/')) dos.pop_back();
    return run_host_path(dos.c_str());
}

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

// The name the extraction program gives the copy. Members are named as the archive knows
// them, with '/' between directories; a backslash is part of a Linux name (7z and tar
// write "a\\b.txt" as it is).
const char* last_component(const char* name) {
    const char* slash = std::strrchr(name, '/');
    return slash != nullptr ? slash + 1 : name;
}

bool law_valid(int law) {
    return law >= 0 && law < ARCHIVE_LAW_COUNT;
}

// One lookup: the name as it is, then along PATH; an existing file only.
bool lookup(const std::string& name, char* out) {
    if (name.empty() || name.size() > size_t(MAX_PATH_LEN)) return false;
    if (name.find_first_of("*?") != std::string::npos) return false;
    if (dos_search_path(name.c_str(), out) != 0) return false;
    int attr = dos_get_attr(out);
    return attr >= 0 && (attr & (DOS_ATTR_DIRECTORY | DOS_ATTR_VOLUME)) == 0;
}

// The files of a directory (DOS path), each as its DOS path and its host path.
struct FoundFile {
    std::string dos;
    std::string host;
};

std::vector<FoundFile> files_in(const char* dos_dir) {
    std::vector<FoundFile> files;
    std::string dir = dos_dir;
    if (!dir.empty() && dir.back() != '\\') dir += '\\';
    DosDta dta{};
    DosDta* saved = dos_get_dta();
    dos_set_dta(&dta);
    for (int r = dos_find_first((dir + "*.*").c_str(), DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM); r == 0;
         r = dos_find_next()) {
        if ((dta.attribute & DOS_ATTR_DIRECTORY) != 0) continue;
        FoundFile f{dir + dta.name, ""};
        if (dos_host_path(f.dos.c_str(), &f.host) == 0) files.push_back(f);
    }
    dos_set_dta(saved);
    return files;
}

}  // namespace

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

int16_t archive_extract(RunMode mode, int law, const char* archive_path, const char* member,
                        const char* target_dir, char* out) {
    out[0] = '\0';
    const char* base = last_component(member);
    // Where the copy is expected: the host name the program gives it, seen from DOS.
    std::string host_dir;
    std::string expected;
    if (dos_host_path(target_dir, &host_dir) == 0 &&
        dos_path_from_host((host_dir + "/" + base).c_str(), &expected) == 0 &&
        expected.size() <= size_t(MAX_PATH_LEN)) {
        std::strcpy(out, expected.c_str());
    }
    if (!law_valid(law)) return 2;
    const ArchiveLaw& definition = archive_laws[law];

    int drive = dos_get_drive();
    char cwd[PATH_BUF];
    bool have_cwd = dos_get_cwd(drive, cwd) == 0;
    int target_drive =
        target_dir[0] != '\0' && target_dir[1] == ':' ? (target_dir[0] & ~0x20) - 'A' : drive;
    // The target drive's own current directory is put back too.
    char target_cwd[PATH_BUF];
    bool have_target_cwd = target_drive != drive && dos_get_cwd(target_drive, target_cwd) == 0;
    // Only what this run makes can be taken for the copy: a file left under the expected
    // name (by a program that matched other members, or a run that failed) would be read
    // as this member's contents.
    if (out[0] != '\0' && dos_get_attr(out) >= 0 && (dos_get_attr(out) & DOS_ATTR_DIRECTORY) == 0)
        remove_temp_file(out);
    const std::vector<FoundFile> before = files_in(target_dir);
    (void)dos_set_drive(target_drive);
    int16_t result = 2;
    if (dos_chdir(target_dir) == 0) {
        std::string archive = archive_argument(archive_path);
        result = run_law(mode, definition, definition.extract_program, definition.extract_params, 2,
                         archive, member, true);
    }
    if (have_target_cwd) (void)dos_chdir(target_cwd);
    (void)dos_set_drive(drive);
    if (have_cwd) (void)dos_chdir(cwd);
    // The program made a new file: the DOS name of the copy is read again.
    if (dos_host_path(target_dir, &host_dir) == 0 &&
        dos_path_from_host((host_dir + "/" + base).c_str(), &expected) == 0 &&
        expected.size() <= size_t(MAX_PATH_LEN)) {
        std::strcpy(out, expected.c_str());
    }
    // Whatever else the program put there (unzip takes "[ab].txt" as a pattern and
    // extracts a.txt and b.txt) goes at once.
    std::string expected_host;
    if (out[0] == '\0' || dos_host_path(out, &expected_host) != 0) expected_host.clear();
    for (const FoundFile& f : files_in(target_dir)) {
        bool old = f.host == expected_host;
        for (const FoundFile& b : before) old = old || b.host == f.host;
        if (!old) remove_temp_file(f.dos.c_str());
    }
    return result;
}

int16_t archive_delete(RunMode mode, int law, const char* archive_path, const char* member) {
    if (!law_valid(law)) return 2;
    const ArchiveLaw& definition = archive_laws[law];
    return run_law(mode, definition, definition.delete_program, definition.delete_params, 2,
                   archive_argument(archive_path), member, false);
}

int16_t archive_list(RunMode mode, int law, const char* archive_path) {
    if (!law_valid(law)) return 2;
    const ArchiveLaw& definition = archive_laws[law];
    return run_law(mode, definition, definition.list_program, definition.list_params, 1,
                   archive_argument(archive_path), nullptr, true);
}

void remove_temp_file(const char* path) {
    if (path == nullptr || path[0] == '\0') return;
    if (dos_access_write(path) != 0) {
        int attr = dos_get_attr(path);
        if (attr >= 0) (void)dos_set_attr(path, uint8_t(attr & ~DOS_ATTR_READONLY));
    }
    (void)dos_delete(path);
}

int find_program(const char* typed, char* out) {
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

constexpr const char* TAR_REMOVE = "--delete -f %1 --no-unquote -- %2";
constexpr const char* TAR_EXTRACT = "-xf %1 --no-unquote --xform=s:.*/:: -- %2";
constexpr const char* TAR_ADD = "-rf %1 --no-unquote --xform=s:.*/:: -- %2";

// tar reads compressed archives with the same laws; it cannot delete from or add to them,
// and says so (the member stays).
constexpr ReadyLaw READY_LAWS[] = {
    {"ZIP", "ZIP", "UNZIP", "-l %1", "ZIP", "-d -nw %1 -- %2", "7Z", "e -y -spd %1 -- %2", "ZIP",
     "-j %1 %2"},
    {"7Z", "7Z", "7Z", "l -slt %1", "7Z", "d -spd %1 -- %2", "7Z", "e -y -spd %1 -- %2", "7Z",
     "a -spd %1 -- %2"},
    {"TAR", "TAR", "TAR", "-tvf %1", "TAR", TAR_REMOVE, "TAR", TAR_EXTRACT, "TAR", TAR_ADD},
    {"TAR.GZ", "TGZ", "TAR", "-tvf %1", "TAR", TAR_REMOVE, "TAR", TAR_EXTRACT, "TAR", TAR_ADD},
    {"TAR.BZ2", "TBZ", "TAR", "-tvf %1", "TAR", TAR_REMOVE, "TAR", TAR_EXTRACT, "TAR", TAR_ADD},
    {"TAR.XZ", "TXZ", "TAR", "-tvf %1", "TAR", TAR_REMOVE, "TAR", TAR_EXTRACT, "TAR", TAR_ADD},
};

void set_ready_law(const char* dir, const char* program, const char* typed, int required,
                   char* program_field, char* params, char* templ, uint16_t* order) {
    std::snprintf(program_field, MAX_LAW_TEXT, "%s\\%s", dir, program);
    std::snprintf(params, MAX_LAW_TEXT, "%s", typed);
    *order = uint16_t(int16_t(convert_template(templ, params, required)));
}

}  // namespace

void laws_set_ready(const char* programs_dir) {
    laws_set_defaults();
    int index = 0;
    for (const ReadyLaw& r : READY_LAWS) {
        ArchiveLaw& law = archive_laws[index++];
        std::snprintf(law.type_name, sizeof law.type_name, "%s", r.name);
        std::snprintf(law.ext_mask, sizeof law.ext_mask, "%s", r.ext);
        law.enabled = 1;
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
