// Benchmark: a recursive find-first/find-next walk through the DOS layer against a plain
// readdir + lstat walk of the same generated tree. Not a test; prints both times and their
// ratio and exits 1 when the DOS view costs more than 1.5 times the plain walk.
//
// Usage: dos_walk [directories [files-per-directory [rounds]]]   (default 1000 100 5)
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dos/dos.h"

namespace {

// Tally of one walk. Both walks fill the same three fields, and main compares them to make sure
// that the two times belong to the same work.
struct Counts {
    uint64_t dirs = 0, files = 0, bytes = 0;
};

// Builds one level of directories with the same number of files in each. The root must be new,
// since a directory that already exists ends the program with code 2.
void make_tree(const std::string& root, int dirs, int files) {
    for (int d = 0; d < dirs; ++d) {
        char dname[64];
        // Mostly long names, so most entries need an alias; every tenth keeps its 8.3 name.
        if (d % 10 == 0) {
            snprintf(dname, sizeof dname, "D%05d", d);
        } else {
            snprintf(dname, sizeof dname, "Project folder %04d (archive copy)", d);
        }
        std::string dir = root + "/" + dname;
        if (mkdir(dir.c_str(), 0755) != 0) {
            perror(dir.c_str());
            exit(2);
        }
        for (int f = 0; f < files; ++f) {
            char fname[64];
            if (f % 10 == 0) {
                snprintf(fname, sizeof fname, "F%04d.TXT", f);
            } else {
                snprintf(fname, sizeof fname, "Holiday photo %03d - edited version.jpeg", f);
            }
            std::string path = dir + "/" + fname;
            int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0) {
                perror(path.c_str());
                exit(2);
            }
            // Every seventh file holds its own name and the others stay empty, so the byte totals
            // have something to compare: file 0 has 9 bytes (F0000.TXT), file 7 has 39.
            if (f % 7 == 0 && write(fd, fname, strlen(fname)) < 0) perror(path.c_str());
            close(fd);
        }
    }
}

// Takes over dir_fd and closes it on both ways out: closedir does it after the walk, close when
// fdopendir fails. One descriptor stays open for each level of the recursion.
void plain_walk(int dir_fd, Counts* c) {
    DIR* d = fdopendir(dir_fd);
    if (!d) {
        close(dir_fd);
        return;
    }
    struct stat st;
    while (dirent* e = readdir(d)) {
        const char* n = e->d_name;
        // Skips only "." and ".."; following them would make the recursion endless. Other names
        // that begin with a dot are counted.
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        // Looks the name up relative to dir_fd, so no path is put together, and does not follow
        // symbolic links. An entry that can't be read is left out of the counts.
        if (fstatat(dir_fd, n, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            ++c->dirs;
            int sub = openat(dir_fd, n, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (sub >= 0) plain_walk(sub, c);
        } else if (S_ISREG(st.st_mode)) {
            ++c->files;
            c->bytes += static_cast<uint64_t>(st.st_size);
        }
    }
    closedir(d);
}

// The walk the scan makes: change into the directory, search "*.*" with hidden, system and
// directory bits, descend into each subdirectory by its full path, come back.
void dos_walk(const std::string& path, Counts* c) {
    // A directory that can't be entered is passed over without a message; its missing files show
    // up when main compares the counts.
    if (dos_chdir(path.c_str()) != 0) return;
    // Each level has its own DTA, which holds the state of its search while the levels below run
    // theirs.
    DosDta dta;
    dos_set_dta(&dta);
    int rc = dos_find_first("*.*", DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY);
    for (; rc == 0; rc = dos_find_next()) {
        if (dta.attribute & DOS_ATTR_DIRECTORY) {
            if (dta.name[0] == '.') continue;
            ++c->dirs;
            // The root "C:\" already ends in a backslash, so the first level becomes "C:\NAME" and
            // deeper ones "C:\NAME\NAME".
            std::string sub = path.back() == '\\' ? path + dta.name : path + "\\" + dta.name;
            dos_walk(sub, c);
            // The call above left the DTA address on its own local variable, which is gone now,
            // and the current directory one level down. Both must be put back before dos_find_next
            // goes on with this level's search.
            dos_set_dta(&dta);
            if (dos_chdir(path.c_str()) != 0) return;
        } else {
            ++c->files;
            c->bytes += dos_dta_size(dta);
        }
    }
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Callback for nftw. With FTW_DEPTH a directory arrives as FTW_DP after its contents, so rmdir
// finds it empty. A result other than 0 stops the removal.
int remove_entry(const char* p, const struct stat*, int type, struct FTW*) {
    return type == FTW_DP ? rmdir(p) : unlink(p);
}

}  // namespace

// Exits with 2 when the setup fails, 1 when the counts differ or the ratio is over budget, and 0
// otherwise.
int main(int argc, char** argv) {
    int dirs = argc > 1 ? atoi(argv[1]) : 1000;
    int files = argc > 2 ? atoi(argv[2]) : 100;
    int rounds = argc > 3 ? atoi(argv[3]) : 5;
    const char* tmp = getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/zep-dos-walk.XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so it needs a writable copy with a terminating zero.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) {
        perror("mkdtemp");
        return 2;
    }
    std::string root = buf.data();
    printf("tree: %d directories x %d files in %s\n", dirs, files, root.c_str());
    auto t0 = std::chrono::steady_clock::now();
    make_tree(root, dirs, files);
    printf("generated in %.2f s\n", seconds_since(t0));

    std::string err;
    std::string map_text = "C=" + root;
    if (dos_init(map_text.c_str(), &err) != 0) {
        fprintf(stderr, "%s\n", err.c_str());
        return 2;
    }
    // DOS numbers drives from 0 for A:, so 2 is C:, the drive mapped above.
    dos_set_drive(2);

    std::vector<double> plain_times, dos_times;
    Counts plain_counts, dos_counts;
    for (int r = 0; r <= rounds; ++r) {  // round 0 warms the caches and is not counted
        Counts pc, dc;
        auto p0 = std::chrono::steady_clock::now();
        plain_walk(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), &pc);
        double pt = seconds_since(p0);
        auto d0 = std::chrono::steady_clock::now();
        dos_walk("C:\\", &dc);
        double dt = seconds_since(d0);
        if (r > 0) {
            plain_times.push_back(pt);
            dos_times.push_back(dt);
        }
        plain_counts = pc;
        dos_counts = dc;
    }
    std::sort(plain_times.begin(), plain_times.end());
    std::sort(dos_times.begin(), dos_times.end());
    // Takes the middle of the sorted times, so one slow round doesn't move the result: with 5
    // rounds that is index 2, the third fastest. An even number of rounds takes the upper of the
    // two middle times.
    double plain = plain_times[plain_times.size() / 2], dos = dos_times[dos_times.size() / 2];
    printf("plain readdir+lstat walk: %8.1f ms  (%llu dirs, %llu files, %llu bytes)\n",
           plain * 1000, static_cast<unsigned long long>(plain_counts.dirs),
           static_cast<unsigned long long>(plain_counts.files),
           static_cast<unsigned long long>(plain_counts.bytes));
    printf("DOS find-first/next walk: %8.1f ms  (%llu dirs, %llu files, %llu bytes)\n", dos * 1000,
           static_cast<unsigned long long>(dos_counts.dirs),
           static_cast<unsigned long long>(dos_counts.files),
           static_cast<unsigned long long>(dos_counts.bytes));
    double ratio = dos / plain;
    printf("ratio (median of %d rounds): %.2f  (budget 1.50)\n", rounds, ratio);

    dos_reset();
    nftw(root.c_str(), remove_entry, 32, FTW_DEPTH | FTW_PHYS);
    bool same = plain_counts.dirs == dos_counts.dirs && plain_counts.files == dos_counts.files &&
                plain_counts.bytes == dos_counts.bytes;
    if (!same) fprintf(stderr, "the two walks saw different trees\n");
    // The conditional applies to the whole expression: 0 needs both equal counts and a ratio
    // within the budget.
    return same && ratio <= 1.5 ? 0 : 1;
}
