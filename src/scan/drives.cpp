// The drive table: which drives exist and are selected, their sizes and start-up
// directories; logging the active drive; the selection iterator.
#include "scan/drives.h"

#include <cstring>

#include "base/globals.h"
#include "base/report.h"
#include "dos/run_folder.h"

uint64_t drive_total_bytes[DOS_DRIVE_COUNT];
char drive_start_dir[DOS_DRIVE_COUNT][PATH_BUF];
int16_t avail_drive_list[DOS_DRIVE_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                             -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

namespace {

constexpr int FIRST_HARD_DRIVE = 2;  // C:
constexpr uint32_t INVALID_DRIVE = 0xFFFF;
// Compared for equality in drive_iter_next, so a drive that is selected but not available is
// passed over, as is one with a further flag bit set.
constexpr uint16_t DRIVE_SCANNABLE = DRIVE_AVAILABLE | DRIVE_SELECTED;

// The module's state; drives_reset assigns a fresh one (the tables shared by name stay
// above).
struct DrivesState {
    uint32_t keep_drive_mask = 0;  // one bit per keep drive
    int16_t iterator = -1;         // of drive_iter_next: keep drives 0-25, the others 26-51
    int16_t logged_drive = -1;     // the drive log_disk left, with its directory
    char logged_dir[PATH_BUF] = {};
    DiskStats disk_stats = {};  // of disk_stats_read
};
DrivesState state;

}  // namespace

void disk_stats_read() {
    DiskStats s{};
    if (dos_get_free_space(dos_get_drive(), &s.info) == 0) {
        s.bytes_per_cluster = uint64_t(s.info.bytes_per_sector) * s.info.sectors_per_cluster;
        s.total_bytes = s.info.total_clusters * s.bytes_per_cluster;
        s.free_bytes = s.info.avail_clusters * s.bytes_per_cluster;
        s.valid = true;
    }
    state.disk_stats = s;
}

const DiskStats& disk_stats() {
    return state.disk_stats;
}

namespace {

// Probes drive d (made current); the caller puts the current drive back.
bool probe(int d) {
    critical_error_flag = 0;
    dos_set_drive(d);
    // Selecting a drive reports no error here; reading the current drive back shows whether the
    // change took place.
    if (dos_get_drive() != d) return false;
    DosDiskFree info{};
    if (dos_get_free_space(d, &info) != 0) return false;
    if (info.sectors_per_cluster == INVALID_DRIVE) return false;
    if (dos_get_cwd(d, drive_start_dir[d]) != 0 || critical_error_flag) return false;
    drive_flags[d] |= DRIVE_AVAILABLE;
    drive_total_bytes[d] =
        info.total_clusters * info.sectors_per_cluster * uint64_t(info.bytes_per_sector);
    return true;
}

}  // namespace

int drive_probe_one(int drive) {
    if (drive < FIRST_HARD_DRIVE || drive >= DOS_DRIVE_COUNT) return 0;
    int remembered = dos_get_drive();
    bool available = probe(drive);
    critical_error_flag = 0;
    dos_set_drive(remembered);
    return available ? 1 : 0;
}

void drive_probe() {
    // Each probe leaves its own drive current, so the drive in use at the start is noted first and
    // put back last.
    int remembered = dos_get_drive();
    for (int d = FIRST_HARD_DRIVE; d < DOS_DRIVE_COUNT; d++) (void)probe(d);
    critical_error_flag = 0;
    if (remembered >= FIRST_HARD_DRIVE) drive_flags[remembered] |= DRIVE_SELECTED;
    dos_set_drive(remembered);
}

void drive_restore_dirs() {
    int remembered = dos_get_drive();
    for (int d = FIRST_HARD_DRIVE; d < DOS_DRIVE_COUNT; d++) {
        // Only a successful probe sets the flag, so drive_start_dir holds a usable directory for
        // the drives that pass.
        if ((drive_flags[d] & DRIVE_AVAILABLE) == 0) continue;
        dos_set_drive(d);
        if (dos_get_drive() == d) (void)dos_chdir(drive_start_dir[d]);
    }
    dos_set_drive(remembered);
    critical_error_flag = 0;
}

int log_disk() {
    critical_error_flag = 0;
    int previous = -1;
    if (state.logged_drive >= 0) {
        previous = dos_get_drive();
        dos_set_drive(state.logged_drive);
        (void)dos_chdir(state.logged_dir);
        dos_set_drive(previous);
        state.logged_drive = -1;
    }

    dos_set_drive(active_drive);
    int current = dos_get_drive();
    // A directory that cannot be read could not be put back later: that fails too.
    bool saved = dos_get_cwd(current, state.logged_dir) == 0;
    if (current != active_drive || !saved || critical_error_flag) {
        if (previous >= 0) dos_set_drive(previous);
        critical_error_flag = 0;
        state.logged_drive = -1;
        return 0;
    }
    state.logged_drive = int16_t(current);

    (void)dos_chdir("\\");
    critical_error_flag = 0;
    // The figures of the drive now current: the scan takes its cluster size and progress
    // total from them, and the Selected Disk window shows them.
    disk_stats_read();
    status_show_disk();
    return 1;
}

void drive_iter_reset() {
    state.iterator = -1;
}

int drive_iter_next() {
    // Two rounds over the letters: the keep drives (places 0 to 25), then the others (26 to
    // 51). A folder both reach is then listed under the keep drive.
    constexpr int16_t END = 2 * DOS_DRIVE_COUNT;
    if (state.iterator < END) state.iterator++;
    for (; state.iterator < END; state.iterator++) {
        const int d = state.iterator % DOS_DRIVE_COUNT;
        const bool keep_round = state.iterator < DOS_DRIVE_COUNT;
        if (drive_is_keep(d) == keep_round && drive_is_scanned(d)) return d;
    }
    return 0;
}

bool drive_is_scanned(int drive) {
    return drive >= 0 && drive < DOS_DRIVE_COUNT && drive_flags[drive] == DRIVE_SCANNABLE &&
           !dos_drive_is_private(drive);
}

void parse_drive_list(const char* text) {
    bool first = true;
    for (const char* p = text; *p != '\0'; p++) {
        if (*p < 'A' || *p > 'Z') continue;
        if (first) {
            // The old selection is dropped at the first capital letter, so text without one
            // changes nothing. "C:D" clears all, selects C, skips the colon and adds D.
            for (uint16_t& flags : drive_flags) flags &= uint16_t(~DRIVE_SELECTED);
            first = false;
        }
        if (!dos_drive_is_private(*p - 'A')) drive_flags[*p - 'A'] |= DRIVE_SELECTED;
    }
}

void parse_keep_drive_list(const char* text) {
    for (const char* p = text; *p != '\0'; p++) {
        if (*p >= 'A' && *p <= 'Z') state.keep_drive_mask |= 1U << (*p - 'A');
    }
}

bool drive_list_has_letter(const char* text) {
    for (const char* p = text; *p != '\0'; p++) {
        if (*p >= 'A' && *p <= 'Z') return true;
    }
    return false;
}

void keep_drive_add(int drive) {
    if (drive >= 0 && drive < DOS_DRIVE_COUNT) state.keep_drive_mask |= 1U << drive;
}

int avail_drive_list_build() {
    int n = 0;
    for (int d = FIRST_HARD_DRIVE; d < DOS_DRIVE_COUNT; d++) {
        // The private working drive is never offered for scanning.
        if ((drive_flags[d] & DRIVE_AVAILABLE) && !dos_drive_is_private(d))
            avail_drive_list[n++] = int16_t(d);
    }
    const int count = n;
    // Overwrites what a longer earlier list left behind: with C:, D: and F: the list reads 2, 3,
    // 5, then -1 to its end.
    for (; n < DOS_DRIVE_COUNT; n++) avail_drive_list[n] = -1;
    return count;
}

void drives_reset() {
    std::memset(drive_flags, 0, sizeof drive_flags);
    std::memset(drive_total_bytes, 0, sizeof drive_total_bytes);
    std::memset(drive_start_dir, 0, sizeof drive_start_dir);
    for (int16_t& d : avail_drive_list) d = -1;
    state = DrivesState{};
}

uint32_t keep_drive_mask() {
    return state.keep_drive_mask;
}

bool drive_is_keep(int drive) {
    return drive >= 0 && drive < DOS_DRIVE_COUNT && (state.keep_drive_mask >> drive & 1U) != 0;
}

int avail_drive_at(int item) {
    return item >= 0 && item < DOS_DRIVE_COUNT ? avail_drive_list[item] : -1;
}
