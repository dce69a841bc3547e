// Engine benchmark: wall time and peak resident memory of the scan and of the Name,
// Length and Alias passes over generated trees.
//
// Each tree is generated once; every phase then runs in a fresh child process (this
// program started again with --child), so the peak resident memory reported is that of
// one scan and one pass, read with wait4.
//
//   engine_bench [--sizes 20000,100000,200000] [--phases scan,name,length,alias]
//                [--same COUNT SIZE] [--keep] [--dir DIR]
//   engine_bench --child PHASE ROOT     (PHASE: scan, name, length, alias)
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/globals.h"
#include "bench_support.h"
#include "dos/dos.h"
#include "dupes/duplist.h"
#include "dupes/grouping.h"
#include "dupes/scan_modes.h"
#include "scan/drives.h"
#include "scan/records.h"
#include "shell/dupwin.h"
#include "shell/screen.h"
#include "startup/startup.h"
#include "winlib/screen_backend.h"

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------------------
// Tree generation

void write_bytes(const std::string& path, const std::vector<char>& buf) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::perror(path.c_str());
        std::exit(1);
    }
    // An empty buffer still leaves an empty file, since fopen has already created it.
    if (!buf.empty()) std::fwrite(buf.data(), 1, buf.size(), f);
    std::fclose(f);
}

// A recipe for a file rather than its bytes: fill_random makes the same contents again from size
// and seed, so copies need no stored data.
struct Original {
    size_t size;
    uint64_t seed;
    std::string name;
};

// files spread over files / 20 directories (two levels): 60% unique sizes, 30% of a few
// hundred common sizes with their own contents, 10% exact copies of a recent file (half of
// them under the original's name); about 15% carry common names.
void generate_mixed(const std::string& drive_root, uint32_t files) {
    static const char* const COMMON[] = {"README.TXT",  "SETUP.EXE",   "INDEX.HTM", "LICENSE.TXT",
                                         "INSTALL.BAT", "CONFIG.SYS",  "MAKEFILE",  "MAIN.C",
                                         "LOGO.BMP",    "HELP.HLP",    "DATA.DAT",  "NOTES.DOC",
                                         "UNINST.EXE",  "FILE_ID.DIZ", "ORDER.FRM", "WHATSNEW.TXT",
                                         "DEFAULT.CFG", "START.BAT",   "ICON.ICO",  "FONT.FON"};
    // For 20000 files this gives 1000 directories, 20 top ones and 50 per top. The lower bound of
    // 1 keeps small counts from dividing by zero: 50 files give 2 directories under 1 top.
    const uint32_t dirs = files / 20 < 1 ? 1 : files / 20;
    const uint32_t tops = dirs / 50 < 1 ? 1 : dirs / 50;
    const uint32_t per_top = dirs / tops;  // the top directory and its subdirectories
    // The fixed seed makes the tree depend on the file count alone. Adding, dropping or moving a
    // draw changes every file after it, and with that the comparison with earlier results.
    Rng rng{12345};
    // A ring of the last 1024 originals, which bounds the memory and keeps copies fairly near
    // their source.
    std::vector<Original> recent(1024);
    uint32_t originals = 0;
    std::vector<char> buf;
    std::vector<size_t> common_sizes(400);
    // Sizes from 64 to 20063 bytes.
    for (auto& s : common_sizes) s = 64 + rng.next() % 20000;
    char rel[64];
    uint32_t made = 0;
    for (uint32_t t = 0; t < tops && made < files; t++) {
        for (uint32_t sd = 0; sd < per_top && made < files; sd++) {
            std::string dir = drive_root + "/T" + std::to_string(t);
            // sd 0 is the top directory itself, so it holds files as well as subdirectories.
            if (sd > 0) dir += "/S" + std::to_string(sd);
            fs::create_directories(dir);
            // The last directory takes what the divisions left over: 20010 files fill 999
            // directories with 20 each and put 30 in the last.
            const uint32_t here = (t == tops - 1 && sd == per_top - 1) ? files - made : 20;
            // One flag per entry of COMMON, indexed by k % 20 and reset for each directory. In a
            // last directory of more than 20 files the index wraps, and the flag stops a second
            // use.
            std::vector<bool> common_used(20, false);
            for (uint32_t k = 0; k < here && made < files; k++, made++) {
                // 0 to 9 asks for a copy, 10 to 39 for a common size, 40 to 99 for a size of its
                // own. The very first file cannot be a copy, as nothing has been recorded yet.
                const uint32_t kind = uint32_t(rng.next() % 100);
                Original o{};
                bool copy = false;
                if (kind < 10 && originals > 0) {
                    // Until the ring is full, the draw is limited to the slots already written; an
                    // unwritten slot would give an empty, nameless original.
                    o = recent[rng.next() % (originals < 1024 ? originals : 1024)];
                    copy = true;
                } else if (kind < 40) {
                    o.size = common_sizes[rng.next() % common_sizes.size()];
                } else {
                    // Log-uniform 16 bytes .. 32 KB.
                    const double e = 4.0 + double(rng.next() >> 11) / 9007199254740992.0 * 11.0;
                    // e runs from 4 to just below 15, so each doubling of size is equally likely;
                    // e = 9.5 gives 724 bytes.
                    o.size = size_t(std::pow(2.0, e));
                }
                // made is different for each file, so originals of equal size get seeds of their
                // own. A copy keeps the seed it was recorded with and so gets the same bytes.
                if (!copy) o.seed = 1000003ull * made + 7;
                std::string name;
                const uint32_t c = uint32_t(rng.next() % 100);
                // Copies with c below 50 keep the original's name, giving matches in both name and
                // contents. The other copies get a serial name and match in contents alone.
                if (copy && c < 50 && !o.name.empty()) {
                    name = o.name;
                } else if (c < 15 && !common_used[k % 20]) {
                    name = COMMON[k % 20];
                } else {
                    std::snprintf(rel, sizeof rel, "F%06u.DAT", made);
                    name = rel;
                }
                // One name once per directory.
                if (name == COMMON[k % 20]) common_used[k % 20] = true;
                // A copy may land in the directory that holds its original, where the shared name
                // would overwrite it. The serial name avoids this because made never repeats.
                if (fs::exists(fs::path(dir) / name)) {
                    std::snprintf(rel, sizeof rel, "F%06u.DAT", made);
                    name = rel;
                }
                fill_random(&buf, o.size, o.seed);
                write_bytes((fs::path(dir) / name).string(), buf);
                // Just originals enter the ring. The name is saved after the clash check, so later
                // copies take the one really on disk.
                if (!copy) {
                    o.name = name;
                    recent[originals % 1024] = o;
                    originals++;
                }
            }
        }
    }
}

// files of one size that differ only in their last 8 bytes.
void generate_same_size(const std::string& drive_root, uint32_t files, size_t size) {
    std::vector<char> buf;
    // The buffer is filled once and then just its tail changes, so telling two files apart takes
    // reading to their end. size must be at least 8 to hold the tail.
    fill_random(&buf, size, 99);
    char name[32];
    for (uint32_t i = 0; i < files; i++) {
        // 100 files to a directory: file 250 is D2/S00250.BIN.
        const std::string dir = drive_root + "/D" + std::to_string(i / 100);
        fs::create_directories(dir);
        // The low part carries i, so no two files are equal and a contents pass has no true
        // duplicates to find.
        const uint64_t tail = 0x5A5A000000000000ull + i;
        std::memcpy(buf.data() + size - 8, &tail, 8);
        std::snprintf(name, sizeof name, "/S%05u.BIN", i);
        write_bytes(dir + name, buf);
    }
}

// ---------------------------------------------------------------------------------------
// Child: one scan and one pass

double seconds_since(std::chrono::steady_clock::time_point t0) {
    // The steady clock does not jump when the system time is set, so differences stay valid.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The duplicate window on a list of WINDOW_ENTRIES entries (pairs of the scanned files and a
// separator after each): End, PgDn and Home, each drawn, timed one by one.
constexpr uint32_t WINDOW_ENTRIES = 1000000;

// Needs the scan done by run_child, since the entries refer to its file list.
int window_child() {
    duplist_clear();
    // The loop ends on the list's own count, separators included, not on k.
    for (uint32_t k = 0; dup_entry_count < WINDOW_ENTRIES; k++) {
        if (k % 3 == 2) {
            duplist_append(0);
        } else {
            // Entries go file, file, separator: k = 0 and 1 add files, 2 adds the 0. The remainder
            // reuses files when there are fewer than entries, so the scan must have found at least
            // one.
            duplist_append(file_index_at(k % file_count));
        }
    }
    dup_set_view(0, 0);
    dup_draw_page();
    const struct {
        const char* key;
        // The order matters: each key starts where the one before left the cursor, so PgDn is
        // timed from the top of the list and PgUp from the end.
        int (*move)();
    } keys[] = {{"End", dup_end}, {"Home", dup_home},    {"PgDn", dup_page_down},
                {"End", dup_end}, {"PgUp", dup_page_up}, {"Home", dup_home}};
    for (const auto& k : keys) {
        const auto t0 = std::chrono::steady_clock::now();
        (void)k.move();
        dup_draw_cursor_bar();
        // Drawing and flushing fall inside the timed span, so the figure is the whole response to
        // a key, not just the move.
        screen_flush();
        std::printf("window %s: %.3f ms (entry %u of %u)\n", k.key, seconds_since(t0) * 1000.0,
                    unsigned(current_entry), unsigned(dup_entry_count));
    }
    // run_child returns straight from here, so the stores have to be closed on this path too.
    file_list_close_stores();
    return 0;
}

// Set-up is not timed; the scan and the pass are timed separately. A phase name that matches none
// of the branches runs the scan alone.
int run_child(const std::string& phase, const std::string& root) {
    std::string error;
    if (int failed = bench_engine_start(root + "/c", &error)) {
        if (!error.empty()) std::fprintf(stderr, "dos_init: %s\n", error.c_str());
        return failed;
    }
    main_screen_open();
    parse_drive_list("C");

    auto t0 = std::chrono::steady_clock::now();
    scan_all_drives();
    const double scan_s = seconds_since(t0);

    t0 = std::chrono::steady_clock::now();
    duplist_clear();
    if (phase == "name") {
        (void)scan_mode_set(SCAN_NAME);
        group_by_name();
    } else if (phase == "length") {
        (void)scan_mode_set(SCAN_LENGTH);
        group_by_length();
    } else if (phase == "window") {
        // Leaves before the numbers line is printed, which is why run_phase does not parse the
        // output of this phase.
        return window_child();
    } else if (phase == "alias") {
        (void)scan_mode_set(SCAN_ALIAS);
        // The index is put in length order before the contents are grouped, and both steps count
        // towards the pass time. An abort request skips the grouping.
        sort_index_by_length();
        if (!abort_requested) group_by_contents();
    }
    // The scan phase has no pass, so it reports 0 rather than the time taken to clear the list.
    const double pass_s = phase == "scan" ? 0.0 : seconds_since(t0);
    // These six numbers and their order must match the sscanf in run_phase; a change here alone
    // marks the phase as failed or mixes up its columns.
    std::printf("%.3f %.3f %u %u %u %u\n", scan_s, pass_s, unsigned(file_count),
                unsigned(dir_count), unsigned(dup_entry_count), unsigned(dup_file_count));
    std::fflush(stdout);
    file_list_close_stores();
    return 0;
}

// ---------------------------------------------------------------------------------------
// Parent

struct PhaseResult {
    double scan_s = 0, pass_s = 0;
    unsigned files = 0, dirs = 0, entries = 0, dup_files = 0;
    long max_rss_kb = 0;
    // Stays false until the child has exited with 0 and its output was accepted, so an early
    // return counts as a failure.
    bool ok = false;
    int status = 0;    // wait status of the child
    std::string text;  // what the child printed
};

// Peak memory never falls within a process, so each phase gets a new one. Its stdout comes back
// through a pipe, while stderr stays that of the parent.
PhaseResult run_phase(const char* self, const std::string& phase, const std::string& root) {
    PhaseResult r;
    int fds[2];
    if (pipe(fds) != 0) return r;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        // Once stdout is the pipe, both original descriptors are closed so the started program
        // does not inherit them.
        close(fds[0]);
        close(fds[1]);
        execl(self, self, "--child", phase.c_str(), root.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent has to drop its write end, or the read loop would never see end of file.
    close(fds[1]);
    char out[4096] = {};
    size_t got = 0;
    // Reads until the child closes its stdout, since one read may return just part of the text.
    // One byte is held back so the zeroed buffer stays terminated; when it is full, the
    // zero-length read ends the loop.
    for (ssize_t n; (n = read(fds[0], out + got, sizeof out - 1 - got)) > 0;) got += size_t(n);
    close(fds[0]);
    int status = 0;
    struct rusage usage {};
    // Waiting comes after the reading, so the child cannot block on a full pipe while the parent
    // waits for it.
    wait4(pid, &status, 0, &usage);
    r.status = status;
    r.max_rss_kb = usage.ru_maxrss;
    r.text = out;
    // The window phase prints its key times, not the numbers line.
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
           (phase == "window" || std::sscanf(out, "%lf %lf %u %u %u %u", &r.scan_s, &r.pass_s,
                                             &r.files, &r.dirs, &r.entries, &r.dup_files) == 6);
    return r;
}

std::string make_root(const std::string& base) {
    std::string tmpl = base + "/zepbenchXXXXXX";
    // mkdtemp writes the chosen name over the X characters, so it needs a writable, terminated
    // buffer.
    std::vector<char> b(tmpl.begin(), tmpl.end());
    b.push_back('\0');
    if (mkdtemp(b.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    // The c folder becomes drive C in the child, which adds "/c" to the root it is given.
    fs::create_directories(std::string(b.data()) + "/c");
    return b.data();
}

void report(const char* label, const std::string& phase, const PhaseResult& r) {
    if (!r.ok) {
        // A crash and an ordinary failure are told apart here. Exit code 127 is what the forked
        // child returns when the program could not be started.
        if (WIFSIGNALED(r.status)) {
            std::printf("%-22s %-7s FAILED (signal %d)\n", label, phase.c_str(),
                        WTERMSIG(r.status));
        } else {
            std::printf("%-22s %-7s FAILED (exit code %d)\n", label, phase.c_str(),
                        WEXITSTATUS(r.status));
        }
        return;
    }
    if (phase == "window") {
        // The text already ends each line with a newline; the label stands before the first line
        // alone.
        std::printf("%-22s %s", label, r.text.c_str());
        return;
    }
    std::printf(
        "%-22s %-7s files %7u dirs %6u  scan %7.2f s  pass %7.2f s  entries %6u "
        "dupfiles %6u  peak RSS %6.1f MB\n",
        label, phase.c_str(), r.files, r.dirs, r.scan_s, r.pass_s, r.entries, r.dup_files,
        double(r.max_rss_kb) / 1024.0);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    // The child call is handled before the options, as --child is not one of them and would end in
    // the usage message.
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) return run_child(argv[2], argv[3]);

    std::vector<uint32_t> sizes = {20000, 100000, 200000};
    bool keep = false;
    std::string base = fs::temp_directory_path().string();
    std::vector<std::string> phases = {"scan", "name", "length", "alias"};
    uint32_t same_count = 2000;
    size_t same_size = 4096;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--sizes") == 0 && i + 1 < argc) {
            sizes.clear();
            for (char* p = argv[++i]; *p;) {
                sizes.push_back(uint32_t(std::strtoul(p, &p, 10)));
                if (*p == ',') p++;
            }
        } else if (std::strcmp(argv[i], "--phases") == 0 && i + 1 < argc) {
            phases.clear();
            std::string list = argv[++i];
            // Empty pieces are skipped, so "scan,,name" gives two phases. After the last piece, at
            // is one past the size and the loop ends.
            for (size_t at = 0; at <= list.size();) {
                const size_t comma = list.find(',', at);
                const size_t end = comma == std::string::npos ? list.size() : comma;
                if (end > at) phases.push_back(list.substr(at, end - at));
                at = end + 1;
            }
        } else if (std::strcmp(argv[i], "--keep") == 0) {
            keep = true;
        } else if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) {
            base = argv[++i];
        } else if (std::strcmp(argv[i], "--same") == 0 && i + 2 < argc) {
            // A count of 0 turns the same-size run off, as tested further down.
            same_count = uint32_t(std::strtoul(argv[++i], nullptr, 10));
            same_size = size_t(std::strtoul(argv[++i], nullptr, 10));
        } else {
            std::fprintf(
                stderr,
                "usage: %s [--sizes N,N,...] [--phases scan,name,length,alias] [--same COUNT SIZE]"
                " [--keep] [--dir DIR]\n",
                argv[0]);
            return 1;
        }
    }
    // Resolved once in the parent, so each child is started by its real path whatever argv[0] was.
    const std::string self = fs::canonical("/proc/self/exe").string();

    for (uint32_t n : sizes) {
        const std::string root = make_root(base);
        const auto t0 = std::chrono::steady_clock::now();
        generate_mixed(root + "/c", n);
        char label[64];
        std::snprintf(label, sizeof label, "mixed %u", n);
        std::printf("%-22s generated in %.1f s (%s)\n", label, seconds_since(t0), root.c_str());
        // The phases of one size share a tree, so their figures can be compared directly.
        for (const std::string& phase : phases) {
            report(label, phase, run_phase(self.c_str(), phase, root));
        }
        if (!keep) fs::remove_all(root);
    }
    if (same_count > 0) {
        const std::string root = make_root(base);
        generate_same_size(root + "/c", same_count, same_size);
        char label[64];
        std::snprintf(label, sizeof label, "same size %u x %zu", same_count, same_size);
        // This tree is run with the alias phase whatever --phases lists, since its files differ in
        // contents and not in length.
        report(label, "alias", run_phase(self.c_str(), "alias", root));
        if (!keep) fs::remove_all(root);
    }
    return 0;
}
