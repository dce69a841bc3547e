/*
 * Finds the running executable through /proc and derives the program's DOS path and its installed
 * data files from it, while the user's configuration directory comes from the environment. Paths
 * are worked out as host paths first and turned into DOS paths last.
 */
#include "dos/program_path.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "dos/dos.h"

namespace {

std::string host_exe() {
    char buf[PATH_MAX];
    // readlink adds no terminating zero, so one byte is kept back for it.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    buf[n] = '\0';
    return buf;
}

}  // namespace

int dos_program_path(std::string* out) {
    std::string exe = host_exe();
    if (exe.empty()) return -1;
    return dos_path_from_host(exe.c_str(), out);
}

int dos_program_dir_writable() {
    std::string exe = host_exe();
    size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return 0;
    // For /prog the only slash is at 0, and substr would give an empty path.
    std::string dir = slash == 0 ? "/" : exe.substr(0, slash);
    return access(dir.c_str(), W_OK) == 0 ? 1 : 0;
}

int dos_user_config_host_dir(std::string* host_dir) {
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative or empty value falls through to HOME.
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') return -1;
        base = std::string(home) + "/.config";
    }
    (void)::mkdir(base.c_str(), 0700);
    std::string dir = base + "/zep";
    // EEXIST passes, so repeated calls succeed; a base that could not be made fails here.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return -1;
    *host_dir = dir;
    return 0;
}

int dos_user_config_dir(std::string* dos_dir) {
    std::string dir;
    if (dos_user_config_host_dir(&dir) != 0) return -1;
    return dos_path_from_host(dir.c_str(), dos_dir);
}

int dos_installed_data_file(const char* name, std::string* dos_path) {
    std::string exe = host_exe();
    size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return -1;
    std::string bin = exe.substr(0, slash);
    size_t up = bin.rfind('/');
    if (up == std::string::npos) return -1;
    // From /usr/bin/prog, bin is /usr/bin and up is 4, giving /usr/share/zep/ plus name.
    std::string file = bin.substr(0, up) + "/share/zep/" + name;
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return dos_path_from_host(file.c_str(), dos_path);
}
