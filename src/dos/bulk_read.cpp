// Bulk reads: fingerprints, whole-file hashes and byte compares of many files at once.
//
// A batch is one task of the DOS layer's pool (dos/threads.h), handed to up to
// dos_bulk_threads() readers with tables of descriptors of their own; they take jobs from a
// shared counter while the caller waits, polling. Each reader has its own two read buffers.
// Reads go straight to the files (pread); on a rotational disk a read is first tried
// without waiting (RWF_NOWAIT, answered from the page cache only) and a read that must go
// to the disk waits for the one disk turn, so the disk serves one file at a time while
// cached data is still read by every reader.
#include "dos/bulk_read.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <unistd.h>
#define XXH_STATIC_LINKING_ONLY  // the hash state on the stack
#include <xxhash.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "dos/dos_internal.h"
#include "dos/threads.h"

namespace {

// The batch the readers work on: written by dos_bulk_start before the hand-off, read by
// the readers; next is their shared counter.
struct Batch {
    DosBulkJob* jobs = nullptr;
    size_t count = 0;
    size_t next = 0;  // atomic while the readers run
};
// The drives' devices and whether each is a rotational disk; written by dos_bulk_prepare
// while no batch runs, read by the readers.
struct DeviceKind {
    dev_t dev;
    bool spinning;
};

// The module's state; dos_bulk_reset waits for a batch begun and assigns a fresh one. Plain
// data, so that it can be: what the readers and the caller touch at once while a batch runs
// (batch.next, cancel, all_spinning) goes through std::atomic_ref, and between batches the
// pool's hand-off orders the rest.
struct BulkState {
    Batch batch;
    DosTask task;
    int last_readers = 0;  // readers that took the last batch
    int threads = 1;
    int forced_threads = 0;
    DeviceKind devices[DOS_DRIVE_COUNT] = {};
    int device_count = 0;
    bool all_spinning = false;  // tests
    bool cancel = false;        // the caller gave up: jobs end early
    bool (*poll)() = nullptr;
    // The batch begun and not yet waited for.
    DosBulkJob* pending = nullptr;
    size_t pending_count = 0;
};
BulkState state;

// The one disk turn of rotational disks: a lock, not state (never reset). Plain data:
// nothing to destroy at exit.
pthread_mutex_t g_disk_turn = PTHREAD_MUTEX_INITIALIZER;

bool cancelled() {
    return std::atomic_ref<bool>(state.cancel).load(std::memory_order_relaxed);
}

void set_cancel(bool on) {
    std::atomic_ref<bool>(state.cancel).store(on, std::memory_order_relaxed);
}

bool spinning_device(dev_t dev) {
    if (std::atomic_ref<bool>(state.all_spinning).load(std::memory_order_relaxed)) return true;
    for (int i = 0; i < state.device_count; i++) {
        if (state.devices[i].dev == dev) return state.devices[i].spinning;
    }
    return false;
}

// Not zero-filled: a page of a buffer costs memory only once a read has reached it. Taken
// with malloc, which never runs the new-handler: a reader thread must not start the way
// out of the program. A job that finds no memory fails with ENOMEM, and the caller's
// thread takes the way out (dos_bulk_wait).
// Plain pointers: a thread-local object with a destructor would have it registered at its
// first use, and that registration allocates too (and ends the process when it cannot).
// The readers live as long as the process, and so do their buffers.
struct Buffers {
    unsigned char* a_ = nullptr;
    unsigned char* b_ = nullptr;
    unsigned char* a() { return a_; }
    unsigned char* b() { return b_; }
    bool ensure() {
        if (a_ == nullptr) a_ = static_cast<unsigned char*>(std::malloc(DOS_BULK_BLOCK));
        if (b_ == nullptr) b_ = static_cast<unsigned char*>(std::malloc(DOS_BULK_BLOCK));
        return a_ != nullptr && b_ != nullptr;
    }
};
thread_local Buffers t_buffers;

// Reads up to count bytes at offset; the bytes read, or -1 with errno.
ssize_t read_at(int fd, bool spinning, unsigned char* buf, size_t count, uint64_t offset) {
    size_t got = 0;
    while (got < count) {
        ssize_t n = -1;
        if (spinning) {
            iovec v{buf + got, count - got};
            n = preadv2(fd, &v, 1, off_t(offset + got), RWF_NOWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EOPNOTSUPP || errno == ENOSYS)) {
                pthread_mutex_lock(&g_disk_turn);
                n = pread(fd, buf + got, count - got, off_t(offset + got));
                const int e = errno;
                pthread_mutex_unlock(&g_disk_turn);
                errno = e;
            }
        } else {
            n = pread(fd, buf + got, count - got, off_t(offset + got));
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        got += size_t(n);
    }
    return ssize_t(got);
}

// Opens a regular file for reading; -1 with errno for links, special files and failures.
// *spinning: the file lies on a rotational disk.
int open_file(const char* path, uint64_t* size, bool* spinning) {
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int e = errno;
        if (fstat(fd, &st) == 0) e = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
        close(fd);
        errno = e;
        return -1;
    }
    *size = uint64_t(st.st_size);
    *spinning = spinning_device(st.st_dev);
    return fd;
}

// One side of a job: an open file, or bytes in memory.
struct Side {
    int fd = -1;
    const unsigned char* mem = nullptr;
    uint64_t size = 0;
    bool spin = false;
    Side() = default;
    Side(const Side&) = delete;
    Side& operator=(const Side&) = delete;
    ~Side() {
        if (fd >= 0) close(fd);
    }
    // False with errno when the file cannot be opened.
    bool open(const char* path, const unsigned char* data, uint64_t data_size) {
        if (data != nullptr) {
            mem = data;
            size = data_size;
            return true;
        }
        fd = open_file(path, &size, &spin);
        return fd >= 0;
    }
    ssize_t read(unsigned char* buf, size_t count, uint64_t offset) const {
        if (mem == nullptr) return read_at(fd, spin, buf, count, offset);
        if (offset >= size) return 0;
        const size_t n = size - offset < count ? size_t(size - offset) : count;
        std::memcpy(buf, mem + offset, n);
        return ssize_t(n);
    }
    void sequential() const {
        if (fd >= 0) (void)posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
};

void print(DosBulkJob* job) {
    Buffers& buf = t_buffers;  // made by run_one
    Side side;
    if (!side.open(job->path, job->data, job->data_size)) {
        job->error = errno;
        return;
    }
    const uint64_t size = side.size;
    unsigned char* a = buf.a();
    size_t have = 0;
    if (size <= 2 * DOS_BULK_EDGE) {
        // Small: the head and the tail are the whole file (read one byte more to see an end
        // that moved since the scan).
        ssize_t n = side.read(a, size_t(size) + 1, 0);
        if (n < 0) job->error = errno;
        have = n < 0 ? 0 : size_t(n);
        job->key_kind = have <= 15 ? DosKeyKind::CONTENTS : DosKeyKind::WHOLE;
    } else {
        ssize_t h = side.read(a, DOS_BULK_EDGE, 0);
        ssize_t t = h < 0 ? -1 : side.read(a + h, DOS_BULK_EDGE, size - DOS_BULK_EDGE);
        if (h < 0 || t < 0) job->error = errno;
        have = h < 0 || t < 0 ? 0 : size_t(h + t);
        job->key_kind = DosKeyKind::PARTIAL;
    }
    job->bytes_read = have;
    if (job->error != 0) return;
    if (job->key_kind == DosKeyKind::CONTENTS) {
        unsigned char k[16] = {};
        std::memcpy(k, a, have);
        k[15] = static_cast<unsigned char>(have);
        std::memcpy(job->key, k, 16);
        return;
    }
    XXH128_hash_t h = XXH3_128bits_withSeed(a, have, size);
    job->key[0] = h.low64;
    job->key[1] = h.high64;
}

void hash(DosBulkJob* job) {
    Buffers& buf = t_buffers;  // made by run_one
    Side side;
    if (!side.open(job->path, job->data, job->data_size)) {
        job->error = errno;
        return;
    }
    side.sequential();
    XXH3_state_t hasher;
    XXH3_128bits_reset(&hasher);
    uint64_t at = 0;
    for (;;) {
        if (cancelled()) {
            job->error = ECANCELED;
            break;
        }
        ssize_t n = side.read(buf.a(), DOS_BULK_BLOCK, at);
        if (n < 0) {
            job->error = errno;
            break;
        }
        if (n == 0) break;
        XXH3_128bits_update(&hasher, buf.a(), size_t(n));
        at += uint64_t(n);
    }
    job->bytes_read = at;
    XXH128_hash_t h = XXH3_128bits_digest(&hasher);
    job->key[0] = h.low64 ^ at;
    job->key[1] = h.high64;
    job->key_kind = DosKeyKind::WHOLE;
}

void compare(DosBulkJob* job) {
    Buffers& buf = t_buffers;  // made by run_one
    Side a;
    if (!a.open(job->path, job->data, job->data_size)) {
        job->error = errno;
        return;
    }
    Side b;
    if (!b.open(job->other, job->other_data, job->other_size)) {
        job->error = errno;
        return;
    }
    job->equal = false;
    if (a.size == b.size) {
        a.sequential();
        b.sequential();
        // A small first block settles most unequal pairs; then large blocks.
        size_t block = DOS_BULK_EDGE;
        uint64_t at = 0;
        for (;;) {
            if (cancelled()) {
                job->error = ECANCELED;
                break;
            }
            ssize_t na = a.read(buf.a(), block, at);
            ssize_t nb = na < 0 ? -1 : b.read(buf.b(), block, at);
            if (na < 0 || nb < 0) {
                job->error = errno;
                break;
            }
            job->bytes_read += uint64_t(na + nb);
            if (na != nb || std::memcmp(buf.a(), buf.b(), size_t(na)) != 0) break;
            if (na == 0) {
                job->equal = true;
                break;
            }
            at += uint64_t(na);
            block = DOS_BULK_BLOCK;
        }
    }
}

void run_one(DosBulkJob* job) {
    if (job->error != 0) return;  // an injected fault
    if (cancelled()) {
        job->error = ECANCELED;
        return;
    }
    if (!t_buffers.ensure()) {
        job->error = ENOMEM;  // the caller's thread takes the way out (dos_bulk_wait)
        return;
    }
    switch (job->kind) {
        case DosBulkKind::PRINT:
            print(job);
            break;
        case DosBulkKind::HASH:
            hash(job);
            break;
        case DosBulkKind::COMPARE:
            compare(job);
            break;
    }
}

// A reader's part of a batch: jobs from the shared counter until none is left.
void drain(void*) {
    for (;;) {
        const size_t i =
            std::atomic_ref<size_t>(state.batch.next).fetch_add(1, std::memory_order_relaxed);
        if (i >= state.batch.count) return;
        run_one(&state.batch.jobs[i]);
    }
}

}  // namespace

// True when the block device behind dev is rotational. A virtual machine's disk (virtio)
// reports itself rotational whatever holds its data; measured on such disks, reads in
// parallel take half the time of reads one at a time, cold or warm, so its flag is not
// taken as it is.
bool dos_device_rotational(dev_t dev) {
    char path[96];
    for (const char* up : {"", "/.."}) {
        std::snprintf(path, sizeof path, "/sys/dev/block/%u:%u%s/queue/rotational", major(dev),
                      minor(dev), up);
        FILE* f = std::fopen(path, "r");
        if (f == nullptr) continue;
        int c = std::fgetc(f);
        std::fclose(f);
        if (c != '1') return false;
        std::snprintf(path, sizeof path, "/sys/dev/block/%u:%u%s/device/driver", major(dev),
                      minor(dev), up);
        char driver[256];
        const ssize_t n = readlink(path, driver, sizeof driver - 1);
        if (n <= 0) return true;
        driver[n] = '\0';
        const char* base = std::strrchr(driver, '/');
        return std::strcmp(base != nullptr ? base + 1 : driver, "virtio_blk") != 0;
    }
    return false;
}

void dos_bulk_prepare(bool (*poll)()) {
    dos_bulk_wait();
    state.poll = poll;
    set_cancel(false);
    state.device_count = 0;
    for (int d = 0; d < DOS_DRIVE_COUNT; d++) {
        if (d == DOS_DRIVE_Z || !dos_drive(d).mapped) continue;
        state.devices[state.device_count++] =
            DeviceKind{dos_drive(d).dev, dos_device_rotational(dos_drive(d).dev)};
    }
    if (state.forced_threads > 0) {
        state.threads = state.forced_threads;
        return;
    }
    const unsigned cores = std::thread::hardware_concurrency();
    int n = cores == 0 ? 1 : int(cores);
    state.threads = n < DOS_BULK_MAX_THREADS ? n : DOS_BULK_MAX_THREADS;
}

int dos_bulk_threads() {
    return state.threads;
}

int dos_bulk_last_readers() {
    return state.last_readers;
}

void dos_bulk_set_threads(int threads) {
    state.forced_threads =
        threads < 0 ? 0 : (threads > DOS_BULK_MAX_THREADS ? DOS_BULK_MAX_THREADS : threads);
    if (state.forced_threads > 0) state.threads = state.forced_threads;
}

namespace {

constexpr int POLL_MS = 100;  // the caller's poll while it waits for the readers

}  // namespace

void dos_bulk_start(DosBulkJob* jobs, size_t count) {
    dos_bulk_wait();
    for (size_t i = 0; i < count; i++) {
        DosBulkJob& j = jobs[i];
        j.error = dos_fault_take("open");
        if (j.error == 0 && j.kind == DosBulkKind::COMPARE) j.error = dos_fault_take("open");
        if (j.error == 0) j.error = dos_fault_take("read");
    }
    state.pending = jobs;
    state.pending_count = count;
    state.last_readers = 0;
    // A single job is not worth waking the readers (two already are: two large files).
    if (count < 2) return;  // dos_bulk_wait does them
    state.batch.jobs = jobs;
    state.batch.count = count;
    state.batch.next = 0;
    // The number of readers chosen take the batch (fewer when no more can be had), and those
    // started for an earlier, larger number stay parked. None could be had: dos_bulk_wait
    // does them.
    state.last_readers =
        dos_task_start(&state.task, drain, nullptr, state.threads, DosWorkerKind::OWN_FILES);
}

void dos_bulk_wait() {
    if (state.pending == nullptr) return;
    DosBulkJob* jobs = state.pending;
    const size_t count = state.pending_count;
    state.pending = nullptr;
    state.pending_count = 0;
    if (state.last_readers == 0) {
        for (size_t i = 0; i < count; i++) run_one(&jobs[i]);
    } else {
        // The readers do the jobs; the caller keeps its poll going (Esc) meanwhile.
        while (!dos_task_wait(&state.task, POLL_MS)) {
            if (state.poll != nullptr && state.poll()) set_cancel(true);
        }
        state.batch.jobs = nullptr;
        state.batch.count = 0;
    }
    for (size_t i = 0; i < count; i++) {
        if (jobs[i].error == ENOMEM) {
            // A want of memory is a failed allocation like any other, on this thread.
            if (std::new_handler handler = std::get_new_handler()) handler();
        }
        if (jobs[i].error != 0 && dos_errno_is_hardware(jobs[i].error)) {
            dos_fail(jobs[i].error);
            break;
        }
    }
}

void dos_bulk_run(DosBulkJob* jobs, size_t count) {
    dos_bulk_start(jobs, count);
    dos_bulk_wait();
}

int dos_file_host_path(const std::string& host_dir, const char* dos_name, std::string* out) {
    DosSnapshot* s = dos_cache_get(host_dir, false);
    if (s == nullptr || s->read_errno != 0) return -1;
    const DosEntry* e = dos_snapshot_lookup(s, dos_name);
    if (e == nullptr || e->kind != DOS_KIND_FILE) return -1;
    *out = dos_host_join(host_dir, s->host_name(*e));
    return 0;
}

void dos_bulk_set_spinning(bool all) {
    std::atomic_ref<bool>(state.all_spinning).store(all, std::memory_order_relaxed);
}

void dos_bulk_reset() {
    dos_bulk_wait();
    state = BulkState{};
}
