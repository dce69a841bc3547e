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
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "dos/dos_internal.h"
#include "dos/threads.h"
#include "dos/waits.h"

namespace {

// The drives' devices and whether each is a rotational disk.
struct DeviceKind {
    dev_t dev;
    bool spinning;
};

// A batch as the readers see it. Made by dos_bulk_start and held by the caller and by every
// reader that took it (refs); the last to let it go frees it. The readers touch nothing
// else of the caller's but the jobs, and those only under g_batch_lock while the caller has
// not given the batch up (left): a reader copies a job's paths when it takes the job and
// puts its results back when it is done, so that a reader stuck in the kernel (a
// filesystem that no longer answers) touches no job after the caller went on.
struct Batch {
    DosBulkJob* jobs = nullptr;
    size_t count = 0;
    size_t next = 0;            // the first job no reader has taken (lock)
    bool left = false;          // the caller gave up on the readers (lock)
    int refs = 1;               // the caller and each reader that took it (lock)
    bool cancel = false;        // the caller gave up: jobs end early (atomic_ref)
    bool all_spinning = false;  // tests
    DeviceKind devices[DOS_DRIVE_COUNT] = {};
    int device_count = 0;
};

// A job not done yet (its error, while the readers have the batch).
constexpr int JOB_PENDING = -1;

// The module's state; dos_bulk_reset waits for a batch begun and assigns a fresh one.
struct BulkState {
    Batch* batch = nullptr;  // begun and not yet waited for
    DosTask task;
    int last_readers = 0;  // readers that took the last batch
    int threads = 1;
    int forced_threads = 0;
    DeviceKind devices[DOS_DRIVE_COUNT] = {};
    int device_count = 0;
    bool all_spinning = false;  // tests
    bool cancel = false;        // the poll asked to stop: jobs end early until the next prepare
    bool (*poll)() = nullptr;
};
BulkState state;

// The one disk turn of rotational disks, and the lock of the batches' jobs: locks, not
// state (never reset). Plain data: nothing to destroy at exit.
pthread_mutex_t g_disk_turn = PTHREAD_MUTEX_INITIALIZER;
// Adaptive: held for a few instructions at a time by the program and several readers at once, it
// spins a moment before it sleeps, which spares most of the wake-ups a plain lock costs.
pthread_mutex_t g_batch_lock = PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP;

bool cancelled(const Batch& b) {
    return std::atomic_ref<bool>(const_cast<bool&>(b.cancel)).load(std::memory_order_relaxed);
}

bool spinning_device(const Batch& b, dev_t dev) {
    if (b.all_spinning) return true;
    for (int i = 0; i < b.device_count; i++) {
        if (b.devices[i].dev == dev) return b.devices[i].spinning;
    }
    return false;
}

// Lets the batch go; the last one out frees it.
void batch_release(Batch* b) {
    pthread_mutex_lock(&g_batch_lock);
    const bool last = --b->refs == 0;
    pthread_mutex_unlock(&g_batch_lock);
    if (last) delete b;  // plain data: no memory taken
}

// Not zero-filled: a page of a buffer costs memory only once a read has reached it. Taken
// with malloc, which never runs the new-handler: a reader thread must not start the way
// out of the program. A job that finds no memory fails with ENOMEM, and the caller's
// thread takes the way out (dos_bulk_wait).
// Plain pointers: a thread-local object with a destructor would have it registered at its
// first use, and that registration allocates too (and ends the process when it cannot).
// The readers live as long as the process, and so do their buffers. The paths are the
// reader's copies of its job's.
struct Buffers {
    unsigned char* a_ = nullptr;
    unsigned char* b_ = nullptr;
    char* path_ = nullptr;
    char* other_ = nullptr;
    unsigned char* a() { return a_; }
    unsigned char* b() { return b_; }
    bool ensure() {
        if (a_ == nullptr) a_ = static_cast<unsigned char*>(std::malloc(DOS_BULK_BLOCK));
        if (b_ == nullptr) b_ = static_cast<unsigned char*>(std::malloc(DOS_BULK_BLOCK));
        if (path_ == nullptr) path_ = static_cast<char*>(std::malloc(PATH_MAX));
        if (other_ == nullptr) other_ = static_cast<char*>(std::malloc(PATH_MAX));
        return a_ != nullptr && b_ != nullptr && path_ != nullptr && other_ != nullptr;
    }
};
thread_local Buffers t_buffers;
thread_local bool t_reader = false;  // a reader of the pool (not the caller's thread)

// The readers' own calls on descriptors, in the bulk_* functions only: each reader has a
// table of descriptors of its own, and scripts/tsan.supp names these frames (the sanitizer
// keeps one record per descriptor number for the whole process, so the same number in two
// readers' tables looks like one descriptor to it).

// Reads up to count bytes at offset; the bytes read, or -1 with errno.
ssize_t bulk_read_at(int fd, bool spinning, unsigned char* buf, size_t count, uint64_t offset) {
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

void bulk_close_file(int fd) {
    close(fd);
}

void bulk_advise_sequential(int fd) {
    (void)posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

// Tests: a reader blocked in a read of a pipe nothing writes (dos_inject_stall "bulk"),
// reopened in the reader's own table.
void stall_file() {
    if (t_reader) dos_stall_reopen(DosStall::BULK, bulk_close_file);
}

// One side of a job: a regular file open for reading, or bytes in memory (mem).
struct OpenFile {
    int fd = -1;
    uint64_t size = 0;
    bool spinning = false;  // on a rotational disk
    const unsigned char* mem = nullptr;
};

// Opens a regular file for reading; -1 with errno for links, special files and failures.
int bulk_open_file(const Batch& b, const char* path, OpenFile* out) {
    stall_file();
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int e = errno;
        if (fstat(fd, &st) == 0) e = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
        bulk_close_file(fd);
        errno = e;
        return -1;
    }
    out->fd = fd;
    out->size = uint64_t(st.st_size);
    out->spinning = spinning_device(b, st.st_dev);
    return fd;
}

// Opens a job's side: its bytes in memory when it has them, else its file; notes why the
// file cannot be opened (false).
bool open_job_file(const Batch& b, DosBulkJob* job, const char* path, const unsigned char* data,
                   uint64_t data_size, OpenFile* out) {
    if (data != nullptr) {
        out->mem = data;
        out->size = data_size;
        return true;
    }
    if (bulk_open_file(b, path, out) >= 0) return true;
    job->error = errno;
    return false;
}

ssize_t side_read(const OpenFile& f, unsigned char* buf, size_t count, uint64_t offset) {
    if (f.mem == nullptr) return bulk_read_at(f.fd, f.spinning, buf, count, offset);
    if (offset >= f.size) return 0;
    const size_t n = f.size - offset < count ? size_t(f.size - offset) : count;
    std::memcpy(buf, f.mem + offset, n);
    return ssize_t(n);
}

void side_close(const OpenFile& f) {
    if (f.fd >= 0) bulk_close_file(f.fd);
}

void side_sequential(const OpenFile& f) {
    if (f.fd >= 0) bulk_advise_sequential(f.fd);
}

// The job is to end early; notes it (true).
bool job_cancelled(const Batch& b, DosBulkJob* job) {
    if (!cancelled(b)) return false;
    job->error = ECANCELED;
    return true;
}

void print(const Batch& b, DosBulkJob* job) {
    OpenFile f;
    if (!open_job_file(b, job, job->path, job->data, job->data_size, &f)) return;
    unsigned char* a = t_buffers.a();  // made by run_one
    size_t have = 0;
    if (f.size <= 2 * DOS_BULK_EDGE) {
        // Small: the head and the tail are the whole file (read one byte more to see an end
        // that moved since the scan).
        ssize_t n = side_read(f, a, size_t(f.size) + 1, 0);
        if (n < 0) job->error = errno;
        have = n < 0 ? 0 : size_t(n);
        job->key_kind = have <= 15 ? DosKeyKind::CONTENTS : DosKeyKind::WHOLE;
    } else {
        ssize_t h = side_read(f, a, DOS_BULK_EDGE, 0);
        ssize_t t = h < 0 ? -1 : side_read(f, a + h, DOS_BULK_EDGE, f.size - DOS_BULK_EDGE);
        if (h < 0 || t < 0) job->error = errno;
        have = h < 0 || t < 0 ? 0 : size_t(h + t);
        job->key_kind = DosKeyKind::PARTIAL;
    }
    side_close(f);
    job->bytes_read = have;
    if (job->error != 0) return;
    if (job->key_kind == DosKeyKind::CONTENTS) {
        unsigned char k[16] = {};
        std::memcpy(k, a, have);
        k[15] = static_cast<unsigned char>(have);
        std::memcpy(job->key, k, 16);
        return;
    }
    XXH128_hash_t h = XXH3_128bits_withSeed(a, have, f.size);
    job->key[0] = h.low64;
    job->key[1] = h.high64;
}

void hash(const Batch& b, DosBulkJob* job) {
    OpenFile f;
    if (!open_job_file(b, job, job->path, job->data, job->data_size, &f)) return;
    unsigned char* buf = t_buffers.a();  // made by run_one
    side_sequential(f);
    XXH3_state_t hasher;
    XXH3_128bits_reset(&hasher);
    uint64_t at = 0;
    while (!job_cancelled(b, job)) {
        ssize_t n = side_read(f, buf, DOS_BULK_BLOCK, at);
        if (n < 0) {
            job->error = errno;
            break;
        }
        if (n == 0) break;
        XXH3_128bits_update(&hasher, buf, size_t(n));
        at += uint64_t(n);
    }
    side_close(f);
    job->bytes_read = at;
    XXH128_hash_t h = XXH3_128bits_digest(&hasher);
    job->key[0] = h.low64 ^ at;
    job->key[1] = h.high64;
    job->key_kind = DosKeyKind::WHOLE;
}

void compare(const Batch& b, DosBulkJob* job) {
    OpenFile fa, fb;
    if (!open_job_file(b, job, job->path, job->data, job->data_size, &fa)) return;
    if (!open_job_file(b, job, job->other, job->other_data, job->other_size, &fb)) {
        side_close(fa);
        return;
    }
    job->equal = false;
    if (fa.size == fb.size) {
        side_sequential(fa);
        side_sequential(fb);
        // A small first block settles most unequal pairs; then large blocks.
        size_t block = DOS_BULK_EDGE;
        uint64_t at = 0;
        while (!job_cancelled(b, job)) {
            ssize_t na = side_read(fa, t_buffers.a(), block, at);
            ssize_t nb = na < 0 ? -1 : side_read(fb, t_buffers.b(), block, at);
            if (na < 0 || nb < 0) {
                job->error = errno;
                break;
            }
            job->bytes_read += uint64_t(na + nb);
            if (na != nb || std::memcmp(t_buffers.a(), t_buffers.b(), size_t(na)) != 0) break;
            if (na == 0) {
                job->equal = true;
                break;
            }
            at += uint64_t(na);
            block = DOS_BULK_BLOCK;
        }
    }
    side_close(fa);
    side_close(fb);
}

void run_one(const Batch& b, DosBulkJob* job) {
    if (job->error != 0) return;  // an injected fault
    if (job_cancelled(b, job)) return;
    if (!t_buffers.ensure()) {
        job->error = ENOMEM;  // the caller's thread takes the way out (dos_bulk_wait)
        return;
    }
    switch (job->kind) {
        case DosBulkKind::PRINT:
            print(b, job);
            break;
        case DosBulkKind::HASH:
            hash(b, job);
            break;
        case DosBulkKind::COMPARE:
            compare(b, job);
            break;
    }
}

// Copies a path into a reader's buffer; false when it does not fit.
bool copy_path(const char* from, char* to) {
    if (from == nullptr) {
        to[0] = 0;
        return true;
    }
    const size_t n = strnlen(from, PATH_MAX);
    if (n == PATH_MAX) return false;
    std::memcpy(to, from, n + 1);
    return true;
}

// A reader's part of a batch: jobs from the batch until none is left, or until the caller
// gave it up. Each job is done on a copy, with the reader's copies of its paths.
void drain(void* arg) {
    auto* b = static_cast<Batch*>(arg);
    t_reader = true;
    const bool buffers = t_buffers.ensure();
    for (;;) {
        DosBulkJob job;
        pthread_mutex_lock(&g_batch_lock);
        const size_t i = b->next;
        const bool take = !b->left && i < b->count;
        if (take) {
            b->next++;
            job = b->jobs[i];
            job.error = job.error == JOB_PENDING ? 0 : job.error;
            if (!buffers) {
                job.error = ENOMEM;
            } else if (!copy_path(job.path, t_buffers.path_) ||
                       !copy_path(job.other, t_buffers.other_)) {
                job.error = ENAMETOOLONG;
            }
        }
        pthread_mutex_unlock(&g_batch_lock);
        if (!take) break;
        job.path = t_buffers.path_;
        job.other = t_buffers.other_;
        run_one(*b, &job);
        pthread_mutex_lock(&g_batch_lock);
        if (!b->left) {
            DosBulkJob& out = b->jobs[i];
            out.error = job.error;
            out.equal = job.equal;
            out.key_kind = job.key_kind;
            out.key[0] = job.key[0];
            out.key[1] = job.key[1];
            out.bytes_read = job.bytes_read;
        }
        pthread_mutex_unlock(&g_batch_lock);
    }
    batch_release(b);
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
    state.cancel = false;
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

// Waits for the readers of the batch, the caller's poll going meanwhile (Esc); a poll that
// asks to stop cancels the jobs, and readers that do not come back in time then are given
// up (dos/waits.h). False when they were.
bool wait_for_readers(Batch* b) {
    DosWorkerWait wait(state.cancel, state.poll);
    while (!dos_task_wait(&state.task, DOS_WAIT_SLICE_MS)) {
        const DosWaitStep step = wait.next();
        if (step == DosWaitStep::GO_ON) continue;
        // Asked to stop: the jobs still to do, and those still reading, end with ECANCELED.
        state.cancel = true;
        std::atomic_ref<bool>(b->cancel).store(true, std::memory_order_relaxed);
        wait.told_to_stop();
        if (step == DosWaitStep::GIVE_UP) return false;
    }
    return true;
}

// Ends the batch begun: waits for its readers (or does the jobs itself when none took
// them), then, when report, takes the way out for a want of memory and reports a
// hardware-type error, as dos_bulk_wait does.
void bulk_finish(bool report) {
    Batch* b = state.batch;
    if (b == nullptr) return;
    state.batch = nullptr;
    if (state.last_readers == 0) {
        for (size_t i = 0; i < b->count; i++) run_one(*b, &b->jobs[i]);
    } else if (!wait_for_readers(b)) {
        // Readers stuck in the kernel: they touch no job from now on, and the jobs they
        // had not done end without a result.
        pthread_mutex_lock(&g_batch_lock);
        b->left = true;
        uint64_t left_out = 0;
        for (size_t i = 0; i < b->count; i++) {
            if (b->jobs[i].error != JOB_PENDING) continue;
            b->jobs[i].error = ECANCELED;
            left_out++;
        }
        pthread_mutex_unlock(&g_batch_lock);
        dos_worker_abandon(&state.task, DosLeft::READS, left_out);
    }
    DosBulkJob* jobs = b->jobs;
    const size_t count = b->count;
    batch_release(b);
    if (!report) return;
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

}  // namespace

void dos_bulk_start(DosBulkJob* jobs, size_t count) {
    dos_bulk_wait();
    for (size_t i = 0; i < count; i++) {
        DosBulkJob& j = jobs[i];
        j.error = dos_fault_take("open");
        if (j.error == 0 && j.kind == DosBulkKind::COMPARE) j.error = dos_fault_take("open");
        if (j.error == 0) j.error = dos_fault_take("read");
    }
    auto* b = new Batch;
    b->jobs = jobs;
    b->count = count;
    b->cancel = state.cancel;
    b->all_spinning = state.all_spinning;
    std::memcpy(b->devices, state.devices, sizeof b->devices);
    b->device_count = state.device_count;
    state.batch = b;
    state.last_readers = 0;
    // A single job is not worth waking the readers (two already are: two large files).
    if (count < 2) return;  // dos_bulk_wait does them
    // The number of readers chosen take the batch (fewer when no more can be had), and those
    // started for an earlier, larger number stay parked. None could be had: dos_bulk_wait
    // does them. Every reader that may take it holds it; those that did not give it back.
    for (size_t i = 0; i < count; i++) {
        if (jobs[i].error == 0) jobs[i].error = JOB_PENDING;
    }
    b->refs = 1 + state.threads;
    state.last_readers =
        dos_task_start(&state.task, drain, b, state.threads, DosWorkerKind::OWN_FILES);
    pthread_mutex_lock(&g_batch_lock);
    b->refs -= state.threads - state.last_readers;
    pthread_mutex_unlock(&g_batch_lock);
    if (state.last_readers == 0) {
        for (size_t i = 0; i < count; i++) {
            if (jobs[i].error == JOB_PENDING) jobs[i].error = 0;
        }
    }
}

void dos_bulk_wait() {
    bulk_finish(true);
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
    state.all_spinning = all;
}

void dos_bulk_reset() {
    bulk_finish(false);  // a reset reports nothing and never ends the process
    state = BulkState{};
}
