// Shared by the benchmark programs: a seeded generator for deterministic trees, and the
// engine's start-up for a child that scans one drive.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/globals.h"
#include "dos/dos.h"
#include "scan/drives.h"
#include "scan/records.h"
#include "shell/screen.h"
#include "startup/startup.h"
#include "winlib/screen_backend.h"

struct Rng {
    uint64_t s;
    uint64_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    double unit() { return double(next() >> 11) / 9007199254740992.0; }
};

// size bytes drawn from seed: the same seed, the same bytes.
inline void fill_random(std::vector<char>* buf, size_t size, uint64_t seed) {
    buf->resize(size);
    Rng r{seed * 0x9E3779B97F4A7C15ull + 1};
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        const uint64_t v = r.next();
        std::memcpy(buf->data() + i, &v, 8);
    }
    for (; i < size; i++) (*buf)[i] = char(r.next());
}

// The engine as start-up leaves it, with drive C: the host folder drive (made current) and
// the list stores made: 0, 3 the drive or the screen failed, 4 the stores.
inline int bench_engine_start(const std::string& drive, std::string* error) {
    if (chdir(drive.c_str()) != 0) return 3;
    if (dos_init(("C=" + drive).c_str(), error) != 0) return 3;
    screen_reset_for_tests();
    start_drive = int16_t(dos_get_drive());
    if (dos_get_cwd(start_drive, start_dir) != 0) return 3;
    active_drive = uint8_t(start_drive);
    drive_probe();
    if (screen_build() != 0) return 3;
    work_disk = start_drive;
    if (log_disk() != 1) return 3;
    if (file_list_create_stores() != 0) return 4;
    return 0;
}
