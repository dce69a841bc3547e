// The environment as DOS shows it, the DOS version and the system date and time.
//
// The DOS view is the host environment with PATH translated into DOS paths (entries outside
// the mapped drives through Z:; relative and untranslatable entries dropped) and COMSPEC
// always present: the host's COMSPEC, else $SHELL, else /bin/sh, as a DOS path.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/visible_text.h"
#include "dos/dos_internal.h"

// Builds a private DOS-style copy of the host environment on first use and serves lookups from it.
// Each reader or writer of that copy calls build() first, which copies environ once and translates
// PATH and COMSPEC. dos_setenv then changes both the copy and the host environment, turning PATH
// back into host form for the latter. Date and time are read afresh from the host clock in local
// time on each call.
extern char** environ;

namespace {

// The module's state; dos_environment_reset assigns a fresh one.
struct EnvironmentState {
    std::vector<std::string> env;
    bool env_built = false;
};
EnvironmentState state;

// A relative path, or one that cannot be translated, comes back unchanged, so the result may still
// be a host path.
std::string host_to_dos(const char* host) {
    std::string dos;
    if (host[0] == '/' && dos_path_from_host(host, &dos) == 0) return dos;
    return host;
}

std::string dos_path_list(std::string_view host_list) {
    std::string out;
    while (true) {
        size_t colon = host_list.find(':');
        std::string entry(host_list.substr(0, colon));
        std::string dos;
        if (!entry.empty() && entry[0] == '/' && dos_path_from_host(entry.c_str(), &dos) == 0) {
            if (!out.empty()) out += ';';
            out += dos;
        }
        if (colon == std::string_view::npos) break;
        host_list.remove_prefix(colon + 1);
    }
    return out;
}

// The reverse of dos_path_list, but an entry that cannot be translated is kept as written instead
// of dropped. Empty entries are skipped, so "C:\A;;C:\B" gives two entries.
std::string host_path_list(std::string_view dos_list) {
    std::string out;
    while (true) {
        size_t semi = dos_list.find(';');
        std::string entry(dos_list.substr(0, semi));
        std::string host;
        if (!entry.empty()) {
            if (dos_host_path(entry.c_str(), &host) != 0) host = entry;
            if (!out.empty()) out += ':';
            out += host;
        }
        if (semi == std::string_view::npos) break;
        dos_list.remove_prefix(semi + 1);
    }
    return out;
}

void build() {
    if (state.env_built) return;
    state.env_built = true;
    // Translating paths may touch the error number and the critical-error flag; both are put back
    // at the end, so that merely reading the environment leaves the caller's error state alone.
    int saved_error = dos_error_number();
    int16_t saved_flag = critical_error_flag;
    state.env.clear();
    bool comspec = false;
    for (char** e = environ; e && *e; ++e) {
        std::string entry = *e;
        if (entry.compare(0, 5, "PATH=") == 0) {
            entry = "PATH=" + dos_path_list(std::string_view(entry).substr(5));
        } else if (entry.compare(0, 8, "COMSPEC=") == 0) {
            comspec = true;
            entry = "COMSPEC=" + host_to_dos(entry.c_str() + 8);
        }
        state.env.push_back(entry);
    }
    if (!comspec) {
        const char* shell = getenv("SHELL");
        if (!shell || !*shell) shell = "/bin/sh";
        state.env.push_back("COMSPEC=" + host_to_dos(shell));
    }
    dos_set_error_number(saved_error);
    critical_error_flag = saved_flag;
}

// Index of the entry for name: the exact name first, then regardless of case.
int find_entry(const char* name) {
    size_t n = strlen(name);
    for (size_t i = 0; i < state.env.size(); ++i) {
        // The size test keeps the index in range, and the '=' at position n makes the whole name
        // match: "PATH" does not find "PATHEXT=...".
        if (state.env[i].size() > n && state.env[i][n] == '=' &&
            state.env[i].compare(0, n, name) == 0) {
            return static_cast<int>(i);
        }
    }
    for (size_t i = 0; i < state.env.size(); ++i) {
        if (state.env[i].size() > n && state.env[i][n] == '=' &&
            strncasecmp(state.env[i].c_str(), name, n) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace

std::string dos_printable(std::string_view text) {
    return visible_text(text);
}

const char* dos_getenv(const char* name) {
    build();
    if (!name || !*name) return nullptr;
    int i = find_entry(name);
    // Points into the stored entry just past "NAME=", so it must not be used after a later
    // dos_setenv or a reset.
    return i < 0 ? nullptr : state.env[static_cast<size_t>(i)].c_str() + strlen(name) + 1;
}

const std::vector<std::string>& dos_environment() {
    build();
    return state.env;
}

int dos_setenv(const char* name, const char* value) {
    build();
    if (!name || !*name || strchr(name, '=')) {
        dos_fail(EINVAL);
        return -1;
    }
    int i = find_entry(name);
    // The stored spelling wins: setting "path" while "PATH" exists updates "PATH". It has to be
    // copied before the erase below destroys the entry.
    std::string key =
        i < 0 ? std::string(name) : state.env[static_cast<size_t>(i)].substr(0, strlen(name));
    if (i >= 0) state.env.erase(state.env.begin() + i);
    if (!value) {
        unsetenv(key.c_str());
        return 0;
    }
    state.env.push_back(key + "=" + value);
    std::string host_value = key == "PATH" ? host_path_list(value) : std::string(value);
    if (setenv(key.c_str(), host_value.c_str(), 1) != 0) {
        dos_fail(errno);
        return -1;
    }
    return 0;
}

void dos_version(int* major, int* minor) {
    *major = 6;
    *minor = 22;
}

// tm_mon counts from 0 and tm_year from 1900, so 0 and 124 become month 1 of 2024.
void dos_get_date(int* month, int* day, int* year) {
    time_t now = time(nullptr);
    struct tm tm;
    localtime_r(&now, &tm);
    *month = tm.tm_mon + 1;
    *day = tm.tm_mday;
    *year = tm.tm_year + 1900;
}

void dos_get_time(int* hour, int* minute, int* second) {
    time_t now = time(nullptr);
    struct tm tm;
    localtime_r(&now, &tm);
    *hour = tm.tm_hour;
    *minute = tm.tm_min;
    *second = tm.tm_sec;
}

// Changes made through dos_setenv stay in the host environment, so the next build reads them back
// from there.
void dos_environment_reset() {
    state = EnvironmentState{};
}
