// Archive listings side by side: wall time of scanning a tree of small .tgz archives with
// the ready TGZ law (tar -tvf), the listings one at a time and several at a time.
//
//   archive_runs_bench [--archives 500] [--folders 10] [--runs 4] [--dir DIR] [--keep]
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "archive/law_programs.h"
#include "archive/list_runs.h"
#include "archive/runner.h"
#include "base/globals.h"
#include "base/settings.h"
#include "bench_support.h"
#include "scan/scan.h"

namespace fs = std::filesystem;

namespace {

// A .tgz of a few small files, made by tar from a scratch folder.
int make_tgz(const std::string& scratch, const std::string& archive, int k) {
    // The same three scratch files are rewritten for each archive, with k in the text so that
    // archives differ. Each temporary stream closes at the end of its statement, so tar reads
    // complete files.
    for (int m = 0; m < 3; ++m)
        std::ofstream(scratch + "/member" + std::to_string(m) + ".txt")
            << "member " << m << " of archive " << k << "\n";
    const pid_t pid = fork();
    if (pid == 0) {
        // -C makes tar enter the scratch folder first, so members are stored under bare names.
        execlp("tar", "tar", "-czf", archive.c_str(), "-C", scratch.c_str(), "member0.txt",
               "member1.txt", "member2.txt", static_cast<char*>(nullptr));
        // Reached just when tar could not be started; 127 then reaches the caller as a failure.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A tar ended by a signal has no exit code and counts as 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// A digest of the file list: every record's path, name, length and flags, in order.
uint64_t list_digest() {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t k = 0; k < file_count; ++k) {
        FileRecord r = file_record_copy(file_index_at(k));
        const std::string line = std::string(record_full_path(&r)) + "|" + r.name + "|" +
                                 std::to_string(file_length(&r)) + "|" + std::to_string(r.flags);
        // Each byte is mixed in and then multiplied, so the result depends on order: the same
        // records in another order give another digest.
        for (char c : line) h = (h ^ uint8_t(c)) * 1099511628211ull;
    }
    return h;
}

}  // namespace

int main(int argc, char** argv) {
    int archives = 500, folders = 10, runs = 4;
    std::string dir = fs::temp_directory_path().string() + "/zep_archive_runs_bench";
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--archives" && i + 1 < argc)
            archives = std::atoi(argv[++i]);
        else if (a == "--folders" && i + 1 < argc)
            folders = std::atoi(argv[++i]);
        else if (a == "--runs" && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else if (a == "--dir" && i + 1 < argc)
            dir = argv[++i];
        else if (a == "--keep")
            keep = true;
    }
    fs::remove_all(dir);
    fs::create_directories(dir + "/scratch");
    for (int k = 0; k < archives; ++k) {
        // Archives are dealt out in turn: with 10 folders, archive 23 becomes f3/pkg23.tgz.
        const std::string folder = dir + "/c/f" + std::to_string(k % folders);
        fs::create_directories(folder);
        if (make_tgz(dir + "/scratch", folder + "/pkg" + std::to_string(k) + ".tgz", k) != 0) {
            std::fprintf(stderr, "tar failed\n");
            return 1;
        }
    }
    // The scratch folder lies beside c, not inside it, so it is never part of the scanned drive.
    fs::remove_all(dir + "/scratch");

    std::string error;
    // Comes before the dos_ calls below because it runs dos_init and makes dir/c drive C.
    if (int failed = bench_engine_start(dir + "/c", &error)) return failed;
    if (make_work_name(capture_path, "REDIR%d.ZEP") != 1) return 4;
    settings().capture_handle = dos_create(capture_path, DOS_ATTR_NORMAL);
    if (make_work_name(work_dir_1, "1TMP%d.ZEP") != 1 || dos_mkdir(work_dir_1) != 0) return 4;
    main_screen_open();
    parse_drive_list("C");
    laws_set_ready("Z:\\USR\\BIN");

    std::printf("%d .tgz archives in %d folders\n", archives, folders);
    // Start values far above a real run, so the first round replaces them.
    double best[2] = {1e9, 1e9};
    uint64_t digest[2] = {0, 0};
    // The two sides alternate within each round, so file cache warming or a busy machine does not
    // fall on one side alone. The best of three rounds is kept for each.
    for (int round = 0; round < 3; ++round) {
        for (int side = 0; side < 2; ++side) {
            list_runs_set_limit(side == 0 ? 1 : runs);
            const auto t0 = std::chrono::steady_clock::now();
            // Drops the records of the previous run, so each scan builds its list afresh.
            file_list_clear();
            if (log_disk() != 1) return 3;
            scan_drive(start_drive);
            const double s =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (s < best[side]) best[side] = s;
            // Taken after the time is read, so hashing is not counted. Each round overwrites the
            // last, so the final comparison is between the two lists of round three.
            digest[side] = list_digest();
            std::printf("  %s: %.3f s, %u files, %u folders\n",
                        side == 0 ? "one at a time" : "side by side", s, unsigned(file_count),
                        unsigned(dir_count));
        }
    }
    // A ratio above 1 means side by side was faster: 2.0 s against 0.8 s prints 2.50x.
    std::printf("best: one at a time %.3f s, %d at a time %.3f s, ratio %.2fx; lists %s\n", best[0],
                runs, best[1], best[0] / best[1], digest[0] == digest[1] ? "identical" : "DIFFER");
    (void)dos_close(settings().capture_handle);
    (void)dos_delete(capture_path);
    (void)dos_rmdir(work_dir_1);
    file_list_close_stores();
    if (!keep) fs::remove_all(dir);
    // Differing lists make the program fail, whatever the times were.
    return digest[0] == digest[1] ? 0 : 1;
}
