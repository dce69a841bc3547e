// Viewer benchmark: wall time of End (and of a second End, which takes the bookmark) on a
// large file, headless.
//
//   viewer_bench [--gb N] [--text] [--dir DIR] [--keep]
//
// Without --text the file is sparse (zeros: no line ends, 256-byte pieces); with --text it
// is written out as lines of 10 to 120 characters ended by CR LF or LF.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "viewer/viewer.h"
#include "winlib/keyboard.h"
#include "winlib/screen_backend.h"
#include "winlib/video.h"
#include "winlib/window.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Writes exactly size bytes and returns false when opening, writing or closing fails.
bool write_text_file(const std::string& path, uint64_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    std::vector<char> chunk;
    uint32_t seed = 7;
    uint64_t written = 0;
    while (written < size) {
        chunk.clear();
        while (chunk.size() < (1u << 20)) {
            // A linear congruential step from a fixed seed, so the text is the same in every run;
            // the unsigned overflow is intended.
            seed = seed * 1103515245u + 12345u;
            // The remainder is 0 to 110, so lines have 10 to 120 letters. The first step gives
            // 3429651764: its upper half 52332 % 111 is 51, so the line has 61 letters, and bit 8
            // is set, so it ends in CR LF.
            const int length = 10 + int((seed >> 16) % 111);
            for (int i = 0; i < length; ++i) chunk.push_back(char('a' + (i + seed) % 26));
            if (seed & 0x100) chunk.push_back('\r');
            chunk.push_back('\n');
        }
        // The last chunk is cut to fit, so the file may stop in the middle of a line.
        const size_t n = size_t(std::min<uint64_t>(chunk.size(), size - written));
        if (::write(fd, chunk.data(), n) != ssize_t(n)) return ::close(fd), false;
        written += n;
    }
    return ::close(fd) == 0;
}

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Keys for one view: End, then (at the first wait) the step's further keys, then Esc.
int stage = 0;
// Start of the jump being timed: set by main before view_file and again by on_key before the
// second End.
Clock::time_point mark;
double end_seconds = 0, second_end_seconds = 0;
unsigned long end_line = 0;

// Called when the viewer waits for a key and none is queued, which means that it has finished the
// previous one. Each call therefore stops one measurement or queues the next key.
void on_key() {
    const std::string status = video_screen().row_text(0);
    if (stage == 0) {
        end_seconds = seconds_since(mark);
        // Reads the line number from column 9 of the status row, so a change to that row's layout
        // has to be followed here.
        end_line = std::strtoul(status.c_str() + 9, nullptr, 10);
        keyboard_type(0x4700, 0);  // Home
        stage = 1;
    } else if (stage == 1) {
        mark = Clock::now();
        keyboard_type(0x4F00, 0);  // End again: the bookmark
        stage = 2;
    } else if (stage == 2) {
        second_end_seconds = seconds_since(mark);
        stage = 3;  // no key: Esc
    }
}

}  // namespace

int main(int argc, char** argv) {
    double gb = 4;
    bool text = false, keep = false;
    std::string dir = fs::temp_directory_path().string();
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--gb") && i + 1 < argc)
            gb = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--text"))
            text = true;
        else if (!std::strcmp(argv[i], "--keep"))
            keep = true;
        else if (!std::strcmp(argv[i], "--dir") && i + 1 < argc)
            dir = argv[++i];
        else
            return std::fprintf(stderr,
                                "usage: viewer_bench [--gb N] [--text] [--dir DIR] [--keep]\n"),
                   1;
    }
    const fs::path root = fs::path(dir) / "zep-viewer-bench";
    fs::create_directories(root);
    const std::string host = (root / (text ? "TEXT.DAT" : "SPARSE.DAT")).string();
    // The option counts in units of 1024 cubed, while the message below divides by 1e9: --gb 4 is
    // printed as 4.29 GB.
    const uint64_t size = uint64_t(gb * 1024 * 1024 * 1024);
    const auto t0 = Clock::now();
    // A file left by --keep is used again when its length fits; its contents are not checked. The
    // two kinds have different names, so one is never taken for the other.
    if (!fs::exists(host) || fs::file_size(host) != size) {
        if (text) {
            if (!write_text_file(host, size)) return std::perror("write"), 2;
        } else {
            const int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // Extending the empty file writes no data; the gap reads as zeros.
            if (fd < 0 || ::ftruncate(fd, off_t(size)) != 0) return std::perror("truncate"), 2;
            ::close(fd);
        }
    }
    std::printf("file %s, %.2f GB, made in %.1f s\n", host.c_str(), double(size) / 1e9,
                seconds_since(t0));

    std::string error;
    fs::current_path(root);
    if (dos_init(("C=" + root.string()).c_str(), &error) != 0) {
        return std::fprintf(stderr, "%s\n", error.c_str()), 2;
    }
    screen_backend_start(false);
    if (viewer_init() != 0) return std::fprintf(stderr, "viewer_init failed\n"), 2;
    screen_set_no_key_handler(on_key);

    const std::string path = std::string("C:\\") + fs::path(host).filename().string();
    // Queued before the viewer starts, so End is the first key it finds. The first time therefore
    // includes opening the file.
    keyboard_type(0x4F00, 0);  // End
    mark = Clock::now();
    const int16_t result = view_file(path.c_str());
    std::printf("view_file %d; End %.2f s to Line %lu; second End %.4f s\n", result, end_seconds,
                end_line, second_end_seconds);
    if (!keep) fs::remove(host);
    return 0;
}
