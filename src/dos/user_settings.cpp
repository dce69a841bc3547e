// The user's own settings file: zep.conf in the per-user configuration folder, lines of
// "key=value" (a key may come more than once), read whole and written whole.
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/program_path.h"

namespace {

constexpr size_t SETTINGS_MAX = 64 * 1024;  // a settings file larger than this is not read

bool settings_path(std::string* path) {
    std::string dir;
    if (dos_user_config_host_dir(&dir) != 0) return false;
    *path = dir + "/" + DOS_USER_SETTINGS_FILE;
    return true;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

}  // namespace

std::vector<std::string> dos_user_settings(const char* key) {
    std::vector<std::string> values;
    std::string path;
    std::string text;
    if (!settings_path(&path) || dos_host_read_file(path.c_str(), &text, SETTINGS_MAX) != 0)
        return values;
    const std::string prefix = std::string(key) + "=";
    for (const std::string& line : lines_of(text)) {
        if (line.rfind(prefix, 0) == 0) values.push_back(line.substr(prefix.size()));
    }
    return values;
}

int dos_user_settings_set(const char* key, const std::vector<std::string>& values) {
    std::string path;
    if (!settings_path(&path)) return -1;
    std::string text;
    (void)dos_host_read_file(path.c_str(), &text, SETTINGS_MAX);
    const std::string prefix = std::string(key) + "=";
    std::string out;
    bool placed = false;
    for (const std::string& line : lines_of(text)) {
        if (line.rfind(prefix, 0) != 0) {
            out += line + "\n";
            continue;
        }
        // The key's values go where its first line was.
        if (placed) continue;
        placed = true;
        for (const std::string& v : values) out += prefix + v + "\n";
    }
    if (!placed) {
        for (const std::string& v : values) out += prefix + v + "\n";
    }
    return dos_host_write_file(path.c_str(), out.data(), out.size());
}
