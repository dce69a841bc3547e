// Stats shared with workers of the pool: a run of entries of a listing whose files and
// directories are stat'ed from the listing's descriptor into a table, in chunks that the
// walk's thread and the workers take in turn. Below STAT_SHARED_MIN such entries the walk's
// thread does them alone (waking workers would cost more).
//
// A shared window is a job of its own: its names, its entries and its results are copies,
// its descriptor a duplicate, held by the walk's thread and every worker that took it, so
// that a worker the wait gave up on (stuck in the kernel) has all it reaches until it comes
// back, and the last one out gives it back.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "dos/dir_listing.h"
#include "dos/threads.h"
#include "dos/waits.h"

namespace {

constexpr size_t STAT_CHUNK = 32;
constexpr size_t STAT_SHARED_MIN = 256;
constexpr int STAT_WORKERS = 3;

// The module's state: the window the listing reader stats into, and the workers a window
// is shared with (chosen once). dos_stat_windows_reset makes it fresh in place (the table
// is too big for a temporary on a small stack).
struct StatWindowsState {
    DosEntryStat table[DOS_STAT_WINDOW] = {};
    int workers = -1;  // not chosen yet
};
StatWindowsState state;

// One name of a window to stat: its place in the job's names, 0 length when the entry is
// not a file or directory.
struct StatName {
    uint32_t off;
    uint32_t len;
};

// One shared window: set by the walk's thread before the task starts. `next` and `refs` are
// the fields both sides touch meanwhile (through atomic_ref), and each entry's result is
// written by the one side that took its chunk. One malloc'ed block: the job, its names'
// places, its results and the names.
struct StatJob {
    int fd = -1;  // a duplicate of the listing's descriptor, the job's own
    size_t count = 0;
    StatName* items = nullptr;
    DosEntryStat* out = nullptr;
    const char* names = nullptr;
    size_t next = 0;  // the first entry no side has taken yet
    size_t done = 0;  // entries whose results are written
    int refs = 1;     // the walk's thread and each worker that took the job
};

// Lets the job go; the last one out closes its descriptor and frees it.
void job_release(StatJob* job) {
    if (std::atomic_ref<int>(job->refs).fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if (job->fd >= 0) close(job->fd);
    std::destroy_at(job);
    std::free(job);
}

// Takes chunks of the job until none is left; safe on any thread.
void stat_chunks(StatJob* job) {
    std::atomic_ref<size_t> next(job->next);
    char z[DOS_ENTRY_NAME_MAX + 1];
    for (;;) {
        const size_t at = next.fetch_add(STAT_CHUNK, std::memory_order_relaxed);
        if (at >= job->count) return;
        const size_t end = std::min(job->count, at + STAT_CHUNK);
        for (size_t i = at; i < end; ++i) {
            job->out[i].mode = 0;
            const StatName& n = job->items[i];
            if (n.len == 0) continue;
            memcpy(z, job->names + n.off, n.len);
            z[n.len] = 0;
            struct stat st;
            if (fstatat(job->fd, z, &st, AT_SYMLINK_NOFOLLOW) == 0)
                job->out[i] = dos_entry_stat(st);
        }
        std::atomic_ref<size_t>(job->done).fetch_add(end - at, std::memory_order_release);
    }
}

void stat_worker(void* arg) {
    auto* job = static_cast<StatJob*>(arg);
    dos_stall_point(DosStall::STAT);  // tests: a stat that does not come back
    stat_chunks(job);
    job_release(job);
}

// Where the name of entry i is, and whether it is a file or directory.
void name_of(const DosSlimEntry* entries, const DosEntry* full, size_t i, uint32_t* off,
             uint32_t* len, bool* wanted) {
    if (full != nullptr) {
        *off = full[i].name_off;
        *len = full[i].name_len;
        *wanted = full[i].kind == DOS_KIND_FILE || full[i].kind == DOS_KIND_DIR;
    } else {
        *off = entries[i].name_off();
        *len = entries[i].name_len();
        *wanted = entries[i].kind() == DOS_KIND_FILE || entries[i].kind() == DOS_KIND_DIR;
    }
}

// The window as a job of its own, or nullptr (no memory or descriptor: done alone).
StatJob* make_job(int fd, const char* names, const DosSlimEntry* entries, const DosEntry* full,
                  size_t count) {
    size_t name_bytes = 0;
    for (size_t i = 0; i < count; ++i) {
        uint32_t off, len;
        bool wanted;
        name_of(entries, full, i, &off, &len, &wanted);
        name_bytes += wanted ? len : 0;
    }
    const size_t items_at =
        (sizeof(StatJob) + alignof(DosEntryStat) - 1) & ~(alignof(DosEntryStat) - 1);
    const size_t out_at = items_at + count * sizeof(StatName);
    const size_t out_at_aligned =
        (out_at + alignof(DosEntryStat) - 1) & ~(alignof(DosEntryStat) - 1);
    const size_t names_at = out_at_aligned + count * sizeof(DosEntryStat);
    auto* block = static_cast<unsigned char*>(std::malloc(names_at + name_bytes));
    if (block == nullptr) return nullptr;
    const int own_fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (own_fd < 0) {
        std::free(block);
        return nullptr;
    }
    auto* job = new (block) StatJob;
    job->fd = own_fd;
    job->count = count;
    job->items = reinterpret_cast<StatName*>(block + items_at);
    job->out = reinterpret_cast<DosEntryStat*>(block + out_at_aligned);
    char* copy = reinterpret_cast<char*>(block + names_at);
    job->names = copy;
    uint32_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        uint32_t off, len;
        bool wanted;
        name_of(entries, full, i, &off, &len, &wanted);
        if (!wanted) len = 0;
        memcpy(copy + at, names + off, len);
        job->items[i] = StatName{at, len};
        at += len;
    }
    return job;
}

// Stats the window on the calling thread alone.
void stat_alone(int fd, const char* names, const DosSlimEntry* entries, const DosEntry* full,
                size_t count, DosEntryStat* out) {
    char z[DOS_ENTRY_NAME_MAX + 1];
    for (size_t i = 0; i < count; ++i) {
        out[i].mode = 0;
        uint32_t off, len;
        bool wanted;
        name_of(entries, full, i, &off, &len, &wanted);
        if (!wanted) continue;
        memcpy(z, names + off, len);
        z[len] = 0;
        struct stat st;
        if (fstatat(fd, z, &st, AT_SYMLINK_NOFOLLOW) == 0) out[i] = dos_entry_stat(st);
    }
}

int stat_workers() {
    // Workers beside the program's thread, one core left to it.
    if (state.workers < 0) {
        const unsigned cores = std::thread::hardware_concurrency();
        state.workers = cores == 0 ? STAT_WORKERS : std::min(STAT_WORKERS, int(cores) - 1);
    }
    return state.workers;
}

}  // namespace

bool dos_stat_window(int fd, const char* names, const DosSlimEntry* entries, const DosEntry* full,
                     size_t count, DosEntryStat* out) {
    size_t wanted = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t kind = full != nullptr ? full[i].kind : entries[i].kind();
        wanted += kind == DOS_KIND_FILE || kind == DOS_KIND_DIR ? 1 : 0;
    }
    const int workers = stat_workers();
    StatJob* job = wanted >= STAT_SHARED_MIN && workers > 0
                       ? make_job(fd, names, entries, full, count)
                       : nullptr;
    if (job == nullptr) {
        stat_alone(fd, names, entries, full, count, out);
        return true;
    }
    // Every worker that may take the job holds it: the count of those that did not is given
    // back after the start.
    job->refs = 1 + workers;
    DosTask task;
    const int took = dos_task_start(&task, stat_worker, job, workers, DosWorkerKind::SHARED_FILES);
    std::atomic_ref<int>(job->refs).fetch_sub(workers - took, std::memory_order_acq_rel);
    stat_chunks(job);
    bool back = took == 0;
    if (!back) {
        DosWorkerWait wait(false);
        while (!(back = dos_task_wait(&task, DOS_WAIT_SLICE_MS))) {
            if (wait.next() != DosWaitStep::GO_ON) break;
        }
    }
    // Given up on, the workers left may still have done every chunk they took (a worker
    // stuck before it took one): the window is whole then.
    const bool whole =
        back || std::atomic_ref<size_t>(job->done).load(std::memory_order_acquire) == count;
    if (!back) dos_worker_abandon(&task, whole ? DosLeft::NOTHING : DosLeft::LISTING);
    if (whole) {
        memcpy(out, job->out, count * sizeof(DosEntryStat));
    } else {
        for (size_t i = 0; i < count; ++i) out[i].mode = 0;
    }
    job_release(job);
    return whole;
}

DosEntryStat* dos_stat_table() {
    return state.table;
}

void dos_stat_windows_reset() {
    std::destroy_at(&state);
    std::construct_at(&state);
}
