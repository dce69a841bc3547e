// The host's mount table (/proc/self/mountinfo), read line by line.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "dos/dos_internal.h"

namespace {

// A field of the table with its octal escapes (\040 for a blank) undone.
std::string unescape(const char* field, size_t length) {
    std::string out;
    for (size_t i = 0; i < length; i++) {
        // An escape counts only when all three digits lie inside the field. The first digit stops
        // at 3, so the largest value, \377, is 255 and still fits one byte. A backslash that
        // starts no such group is copied as it stands.
        bool octal = field[i] == '\\' && i + 3 < length && field[i + 1] >= '0' &&
                     field[i + 1] <= '3' && field[i + 2] >= '0' && field[i + 2] <= '7' &&
                     field[i + 3] >= '0' && field[i + 3] <= '7';
        if (octal) {
            // For \134 this gives 1 * 64 + 3 * 8 + 4 = 92, the backslash itself.
            out +=
                char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            // The loop's own step passes the backslash, so these three are the digits. A decoded
            // backslash is never looked at again as the start of another escape.
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

}  // namespace

// False means only that the table could not be opened; a visit that stops the walk early still
// gives true.
bool dos_mounts_each(const std::function<bool(const DosMount&)>& visit) {
    FILE* f = std::fopen("/proc/self/mountinfo", "r");
    if (f == nullptr) return false;
    char line[4096];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        // id parent major:minor root mount-point options ... - type source options
        const char* fields[5];
        size_t lengths[5];
        const char* p = line;
        int n = 0;
        for (; n < 5 && *p != '\0'; n++) {
            while (*p == ' ') p++;
            fields[n] = p;
            while (*p != ' ' && *p != '\0' && *p != '\n') p++;
            lengths[n] = size_t(p - fields[n]);
        }
        // Fields from n on are unset here, so such a line is passed over before any of them is
        // read.
        if (n < 5) continue;
        DosMount m;
        m.root = unescape(fields[3], lengths[3]);
        m.mount_point = unescape(fields[4], lengths[4]);
        // The number of optional fields varies, so the type is found by its separator and not by
        // counting. Without a separator the type keeps its initial value.
        if (const char* dash = std::strstr(p, " - "); dash != nullptr) {
            const char* t = dash + 3;
            const char* end = t;
            while (*end != ' ' && *end != '\0' && *end != '\n') end++;
            m.type.assign(t, size_t(end - t));
        }
        if (!visit(m)) break;
    }
    std::fclose(f);
    return true;
}

namespace {

// True when host lies inside a drive that can be scanned (Z:, the host root, is none).
bool under_a_drive(const std::string& host) {
    for (int d = 0; d < DOS_DRIVE_COUNT - 1; ++d) {
        const char* root = dos_drive_host_root(d);
        if (root == nullptr) continue;
        const std::string top = root;
        // The match must end at a component boundary: a root /home/a holds /home/a and /home/a/x
        // but not /home/ab. A root that ends in a slash, such as / itself, already brings its
        // boundary along.
        if (host.compare(0, top.size(), top) == 0 &&
            (host.size() == top.size() || top.back() == '/' || host[top.size()] == '/'))
            return true;
    }
    return false;
}

}  // namespace

bool dos_file_mounts_exist() {
    bool found = false;
    (void)dos_mounts_each([&](const DosMount& m) {
        struct stat st;
        // The text comparison comes first, so mount points outside the drives cost no host call.
        // lstat judges the mount point itself and follows no link in its last part.
        found = under_a_drive(m.mount_point) && lstat(m.mount_point.c_str(), &st) == 0 &&
                S_ISREG(st.st_mode);
        // One hit settles the answer, so the walk stops there. An unreadable table also ends as
        // false.
        return !found;
    });
    return found;
}
