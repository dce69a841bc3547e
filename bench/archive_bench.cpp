// Archive listing benchmark: wall time and peak resident memory of scanning one archive
// whose list program reports N members (an "unzip -l" shaped listing).
//
// The listing is generated once; the scan runs in a child process (this program started
// again with --child), whose peak resident memory is read with wait4.
//
//   archive_bench [--members 1000000] [--dirs 1000] [--dir DIR] [--keep]
//   (--dirs 0 puts every member directly in the archive, one flat directory)
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "archive/law_programs.h"
#include "archive/laws.h"
#include "archive/runner.h"
#include "base/globals.h"
#include "base/settings.h"
#include "bench_support.h"
#include "dos/dos.h"
#include "scan/drives.h"
#include "scan/records.h"
#include "scan/scan.h"
#include "shell/screen.h"
#include "startup/config.h"
#include "winlib/screen_backend.h"

namespace fs = std::filesystem;

namespace {

// Spreads members over the folders in turn, so neighbouring lines name different folders: with
// dirs 1000, member 1234567 becomes "dir0567/sub/file 1234567.data". Each name holds a space,
// which the reader of the listing has to keep. Lengths cycle from 0 to 4095.
void write_listing(const std::string& path, long members, long dirs) {
    std::ofstream out(path);
    out << "Archive:  big.zip\n  Length      Date    Time    Name\n"
           "---------  ---------- -----   ----\n";
    char line[160];
    for (long k = 0; k < members; ++k) {
        // k % dirs is evaluated just in this branch, so dirs 0 never divides by zero.
        if (dirs > 0) {
            std::snprintf(line, sizeof line,
                          "%9ld  2026-12-24 06:00   dir%04ld/sub/file %07ld.data\n", k % 4096,
                          k % dirs, k);
        } else {
            std::snprintf(line, sizeof line, "%9ld  2026-12-24 06:00   file %07ld.data\n", k % 4096,
                          k);
        }
        out << line;
    }
    out << "---------                     -------\n";
}

// Runs the measured scan. A nonzero result becomes the exit code that the parent prints: 3 or 4
// from the engine start, 4 for the capture file, 5 for the lister path, 3 for log_disk.
int run_child(const std::string& root) {
    std::string error;
    if (int failed = bench_engine_start(root + "/c", &error)) return failed;
    if (make_work_name(capture_path, "REDIR%d.ZEP") != 1) return 4;
    settings().capture_handle = dos_create(capture_path, DOS_ATTR_NORMAL);
    if (settings().capture_handle < 0) return 4;
    main_screen_open();
    parse_drive_list("C");

    laws_set_defaults();
    // Slot 0 is overwritten after the defaults are set; in the other order the defaults could
    // replace this entry.
    ArchiveLaw& law = settings().archive_laws[0];
    std::strcpy(law.ext_mask, "ZIP");
    law.enabled = 1;
    std::string lister;
    if (dos_path_from_host((root + "/lister").c_str(), &lister) != 0) return 5;
    std::strcpy(law.list_program, lister.c_str());
    std::strcpy(law.list_params, "%1");
    law.list_order = uint16_t(convert_template(law.list_template, law.list_params, 1));

    // The clock starts once the engine, screen and law are ready, so it covers the scan and the
    // listing it runs, not the set-up.
    auto t0 = std::chrono::steady_clock::now();
    file_list_clear();
    if (log_disk() != 1) return 3;
    scan_drive(start_drive);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%.3f %u %u\n", s, unsigned(file_count), unsigned(dir_count));
    std::fflush(stdout);
    (void)dos_close(settings().capture_handle);
    (void)dos_delete(capture_path);
    file_list_close_stores();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before the option parsing and remove_all below, or the child would delete the tree
    // it is to scan.
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0) return run_child(argv[2]);
    long members = 1000000, dirs = 1000;
    std::string dir = fs::temp_directory_path().string() + "/zep_archive_bench";
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--members" && i + 1 < argc)
            members = std::atol(argv[++i]);
        else if (a == "--dirs" && i + 1 < argc)
            dirs = std::atol(argv[++i]);
        else if (a == "--dir" && i + 1 < argc)
            dir = argv[++i];
        else if (a == "--keep")
            keep = true;
    }
    // Whatever the folder already holds is deleted, including one named with --dir.
    fs::remove_all(dir);
    fs::create_directories(dir + "/c");
    // The archive can stay empty because the lister script ignores its argument and prints the
    // prepared listing.
    std::ofstream(dir + "/c/big.zip") << "";
    write_listing(dir + "/listing.txt", members, dirs);
    {
        // The inner block closes the stream, so the script is complete on disk before the child
        // can run it.
        std::ofstream script(dir + "/lister");
        script << "#!/bin/sh\nexec cat '" << dir << "/listing.txt'\n";
    }
    chmod((dir + "/lister").c_str(), 0755);
    std::printf("listing of %ld members (%ld inner directories): %.1f MB\n", members, dirs,
                double(fs::file_size(dir + "/listing.txt")) / 1e6);
    // Flushed before the fork so this line precedes the child's output even when stdout is a pipe
    // or file.
    std::fflush(stdout);

    pid_t pid = fork();
    if (pid == 0) {
        // /proc/self/exe names the running program whatever argv[0] or the current folder is.
        execl("/proc/self/exe", argv[0], "--child", dir.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    // ru_maxrss is in kilobytes on Linux, hence the division by 1024. A child ended by a signal
    // shows as exit -1.
    std::printf("exit %d, peak resident memory of the scan: %.1f MB\n",
                WIFEXITED(status) ? WEXITSTATUS(status) : -1, double(usage.ru_maxrss) / 1024.0);
    if (!keep) fs::remove_all(dir);
    return 0;
}
