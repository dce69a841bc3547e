// Names of working files: the first free number of a pattern on every available drive,
// and joining a directory with a name.
#include <cstdio>
#include <cstring>

#include "base/globals.h"
#include "vm/vm.h"

namespace {

constexpr int JOIN_BUFFER_SIZE = 84;
char join_buffer[JOIN_BUFFER_SIZE];

// True when path is taken on its own drive or, with its drive letter changed, on any
// available drive C: to Z:. path[0] is put back before returning. Taken means anything on
// the host, also a link, pipe or socket that the DOS view hides: creating over one fails.
bool exists_on_any_drive(char* path) {
    if (dos_name_taken(path)) return true;
    if (path[0] == '\0' || path[1] != ':') return false;
    char own_letter = path[0];
    bool found = false;
    for (int drive = 2; drive < DOS_DRIVE_COUNT && !found; drive++) {
        if ((drive_flags[drive] & DRIVE_AVAILABLE) == 0) continue;
        path[0] = static_cast<char>('A' + drive);
        found = dos_name_taken(path);
    }
    path[0] = own_letter;
    return found;
}

}  // namespace

const char* join_path(const char* directory, const char* name) {
    size_t length = std::strlen(directory);
    bool separator = length == 0 || directory[length - 1] == '\\' || directory[length - 1] == '/';
    std::snprintf(join_buffer, sizeof join_buffer, separator ? "%s%s" : "%s\\%s", directory, name);
    return join_buffer;
}

int make_work_name(char* buffer, const char* pattern) {
    // The caller may be in the middle of a directory search: keep its transfer area.
    DosDta* caller_dta = dos_get_dta();
    DosDta search{};
    dos_set_dta(&search);

    char directory[PATH_BUF] = {};
    if (dos_get_cwd(dos_get_drive(), directory) != 0) directory[0] = '\0';

    int result = 1;
    for (int n = 0;; n++) {
        char name[32];
        std::snprintf(name, sizeof name, pattern, n);
        const char* path = join_path(directory, name);
        if (std::strlen(path) >= static_cast<size_t>(PATH_BUF)) {
            buffer[0] = '\0';
            result = 0;
            break;
        }
        std::strcpy(buffer, path);
        if (!exists_on_any_drive(buffer)) break;
    }
    dos_set_dta(caller_dta);
    return result;
}
