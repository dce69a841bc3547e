// Reading listings ahead of a walk: a plan of directories in the order a depth-first walk
// meets them, and workers of the layer's pool (dos/threads.h, sharing the process's
// descriptors: they open folders from their parents' descriptors) that read the first of
// them while the walk works. They are one task for the whole walk: each waits under the
// read-ahead's lock for planned folders and free slabs, and comes back when the walk ends.
// A worker that has read a directory plans its subdirectories right behind it, so the
// readers run ahead of the walk into the depth of the tree as well as along it.
//
// The plan is a list linked through its items. Neither the plan nor the workers take memory
// from the heap (a failed allocation runs the new-handler, which may come back here or
// start the way out beside the walk): items, the parents they are read from and the
// listings live in one mapping made for the walk and given back whole when it ends, so the
// read-ahead leaves nothing behind in the heaps that later work would have to grow past. A
// directory that finds no free item, parent or slab is left to the walk.
#include "dos/read_ahead.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "dos/dos_internal.h"
#include "dos/threads.h"
#include "dos/waits.h"

namespace {

// Three readers were fastest on a warm tree of small folders: with more, they spend their
// time waking one another. On a rotational disk a few requests at a time let the disk order
// its seeks.
constexpr int MAX_WORKERS = 3;
constexpr int PLAN_WINDOW = 64;  // directories read ahead of the walk
constexpr int PLAN_MAX = 8192;   // directories planned; the farthest go beyond
// A folder of thousands of folders (a tree of millions of files) is read ahead too: a
// folder's subfolders past these are read by the walk itself.
constexpr int KIDS_MAX = 4096;  // subdirectories of one listing planned
// Items: the plan, what it may grow by before it is cut back, the listings the walk holds
// and those the workers read that have left the plan.
constexpr int ITEM_COUNT = PLAN_MAX + KIDS_MAX + MAX_WORKERS + 4;
constexpr size_t HOST_MAX = 256;      // a directory of a longer host path is left to the walk
constexpr size_t NAME_INLINE = 64;    // and one of a longer name (items stay small)
constexpr size_t ENTRY_LIMIT = 2048;  // bigger directories are left to the walk
constexpr size_t READ_BLOCK = 32768;
// Listings waiting or being read: 128 slabs of 4 KiB, a slab for a small folder.
constexpr int SLAB_COUNT = 128;
constexpr size_t SLAB_BYTES = 4096;
constexpr int JOB_MIN_SLABS = 8;  // free slabs a worker wants before it starts a listing

// A slab: a header, then records of an entry followed by its name, 8-aligned.
struct SlabHead {
    int next;       // next slab of the same listing, -1 none
    uint32_t used;  // bytes used, header included
};
constexpr size_t record_bytes(size_t name_len) {
    return (sizeof(DosRawEntry) + name_len + 7) & ~size_t(7);
}

// A directory whose listing its subdirectories are read from; shared by them, so that an
// item keeps only its own name.
struct Parent {
    int fd = -1;
    dev_t dev = 0;
    int refs = 0;
    Parent* next_free = nullptr;
    uint32_t host_len = 0;
    char host[HOST_MAX];  // zero-ended

    std::string_view host_view() const { return std::string_view(host, host_len); }
};

enum class State { PLANNED, READING, READ, FAILED };

struct Item {
    char name[NAME_INLINE];  // zero-ended; the directory is the parent's host + '/' + name
    uint8_t name_len = 0;
    Parent* parent = nullptr;
    State state = State::PLANNED;
    bool dropped = false;  // left by the plan while a worker reads it: the worker frees it
    Item* prev = nullptr;
    Item* next = nullptr;
    // The listing, once read, and what the directory's stat said of it then.
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{}, ctime{};
    timespec read_clock{};
    int first_slab = -1, last_slab = -1;
    size_t count = 0;
    bool cut = false;  // not read whole (too big, or no free slab)
    // The worker that read it planned its subdirectories (those it could: the rest are left
    // to the walk).
    bool kids_planned = false;
    Item* next_free = nullptr;
};

// Descriptors held for parents: bounded, so that reading ahead never takes the
// descriptors the walk itself needs (its held folders, a list program's pipes and the
// files it opens): fewer under a small limit on descriptors, none under a very small one.
// A tree of many small folders needs many: each folder read is the parent its subfolders
// are read from, and with too few the readers wait while the walk lists folders itself.
constexpr int PARENT_FD_LIMIT = 256;
constexpr int WALK_FDS = 64;

// Items and parents of a walk.
struct Pool {
    Item items[ITEM_COUNT];
    Parent parents[PARENT_FD_LIMIT];
};

// Adaptive: held for a few instructions at a time by the walk and several readers at once, it
// spins a moment before it sleeps, which spares most of the wake-ups a plain lock costs.
pthread_mutex_t g_lock = PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP;
pthread_cond_t g_work = PTHREAD_COND_INITIALIZER;  // workers wait here for planned items
pthread_cond_t g_done = PTHREAD_COND_INITIALIZER;  // the walk waits here for a read

// What the workers of one walk share with it, under g_lock: the plan and what it is made
// of. It heads the walk's mapping (then the pool, then the slabs), and a worker reaches only
// its own walk's (the task's argument): a walk that gave up on a worker stuck in the kernel
// leaves the mapping to its workers, and the last of them to come back gives it back.
struct Walk {
    Item* head = nullptr;
    Item* tail = nullptr;
    int planned = 0;                 // items in the plan
    int read_waiting = 0;            // items of the plan read and waiting for the walk
    Pool* pool = nullptr;            // in the mapping
    unsigned char* slabs = nullptr;  // SLAB_COUNT slabs
    int free_slab = -1;              // free slabs, chained through their headers
    int free_count = 0;
    Item* free_item = nullptr;
    int items_made = 0;  // items of the pool used so far
    Parent* free_parent = nullptr;
    int parents_left = 0;  // parents that may still be taken under the descriptor limit
    bool stop = false;
    bool walk_waits = false;  // the walk waits on g_done
    int idle = 0;             // workers waiting on g_work
    int workers_out = 0;      // workers that took the walk and have not left work()
    bool left = false;        // the walk gave up on its workers: the last one out unmaps
};
constexpr size_t round_up(size_t n, size_t to) {
    return (n + to - 1) / to * to;
}
constexpr size_t POOL_AT = round_up(sizeof(Walk), alignof(Pool));
constexpr size_t SLABS_AT = round_up(POOL_AT + sizeof(Pool), SLAB_BYTES);
constexpr size_t MAP_BYTES = SLABS_AT + SLAB_COUNT * SLAB_BYTES;

// The walk's side of reading ahead (the walk's thread only). Plain data: nothing to destroy
// when the process ends; dos_read_ahead_end brings it back to rest.
struct AheadState {
    Walk* walk = nullptr;  // mapped while a walk reads ahead
    bool active = false;
    std::string* root = nullptr;
    uint64_t taken = 0;  // listings that stood for a read
    DosTask task;
    int workers = 0;  // workers that took the walk's task
    // The listing taken last, when its worker planned its subdirectories.
    std::string* kids_planned_for = nullptr;
    // The directories whose subdirectories were planned, from the root down to the one listed
    // last, each holding the next. A directory read again while the walk is inside it (its
    // listing fell out of the cache) plans nothing: the walk has passed those of its
    // subdirectories before the one it is in.
    std::vector<std::string>* offered = nullptr;
    // The listing the walk took last, once it has made its snapshot of it.
    Item* spent = nullptr;
};
AheadState ahead;

// True when dir is host or holds it.
bool holds(std::string_view dir, std::string_view host) {
    if (host.size() < dir.size() || host.compare(0, dir.size(), dir) != 0) return false;
    return host.size() == dir.size() || dir.back() == '/' || host[dir.size()] == '/';
}

// Notes that host is listed now; false when it was listed before and the walk is inside it.
bool first_offer(const std::string& host) {
    if (ahead.offered == nullptr) ahead.offered = new std::vector<std::string>;
    while (!ahead.offered->empty() && !holds(ahead.offered->back(), host))
        ahead.offered->pop_back();
    if (!ahead.offered->empty() && ahead.offered->back() == host) return false;
    ahead.offered->push_back(host);
    return true;
}

bool count_entry(void* ctx, const char*, size_t, uint8_t, const struct stat*) {
    ++*static_cast<int*>(ctx);
    return true;
}

// Descriptors the process may still open under its limit.
long free_descriptors() {
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return LONG_MAX;
    const long limit = lim.rlim_cur > LONG_MAX / 2 ? LONG_MAX / 2 : long(lim.rlim_cur);
    int open_now = 16;  // without /proc: a guess
    const int fd = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        alignas(8) char block[4096];
        int entries = 0;
        if (dos_read_dir_entries(fd, block, sizeof block, count_entry, &entries) == 0)
            open_now = entries - 1;  // less its own
        close(fd);
    }
    return limit - open_now;
}

// The separator between a directory and a name within it: none after a '/'.
size_t separator(std::string_view dir) {
    return dir.empty() || dir.back() != '/' ? 1 : 0;
}

// True when the item is the directory host.
bool item_is(const Item* item, std::string_view host) {
    const std::string_view dir = item->parent->host_view();
    const size_t sep = separator(dir);
    return host.size() == dir.size() + sep + item->name_len &&
           host.compare(0, dir.size(), dir) == 0 && (sep == 0 || host[dir.size()] == '/') &&
           host.compare(dir.size() + sep, item->name_len, item->name, item->name_len) == 0;
}

// A parent for the open directory fd (taken over) at dir + "/" + name (name may be empty),
// nullptr when none is left or the path is too long (lock held).
Parent* parent_take(Walk& w, int fd, dev_t dev, std::string_view dir, std::string_view name) {
    Parent* p = w.free_parent;
    if (p == nullptr || w.parents_left == 0) return nullptr;
    const size_t sep = name.empty() ? 0 : separator(dir);
    if (dir.size() + sep + name.size() >= HOST_MAX) return nullptr;
    w.free_parent = p->next_free;
    w.parents_left--;
    p->fd = fd;
    p->dev = dev;
    p->refs = 0;
    p->next_free = nullptr;
    std::memcpy(p->host, dir.data(), dir.size());
    if (sep != 0) p->host[dir.size()] = '/';
    if (!name.empty()) std::memcpy(p->host + dir.size() + sep, name.data(), name.size());
    p->host_len = uint32_t(dir.size() + sep + name.size());
    p->host[p->host_len] = '\0';
    return p;
}

void parent_release(Walk& w, Parent* p) {
    if (--p->refs == 0) {
        close(p->fd);
        p->next_free = w.free_parent;
        w.free_parent = p;
        w.parents_left++;
    }
}

// A fresh item for the directory name within parent, nullptr when no item is free or the
// name or path is too long (lock held).
Item* item_take(Walk& w, std::string_view name, Parent* parent) {
    const std::string_view dir = parent->host_view();
    if (name.size() >= NAME_INLINE || dir.size() + separator(dir) + name.size() >= HOST_MAX)
        return nullptr;
    Item* item = w.free_item;
    if (item != nullptr) {
        w.free_item = item->next_free;
    } else if (w.items_made < ITEM_COUNT) {
        item = &w.pool->items[w.items_made++];  // pages of the mapping are touched as needed
    } else {
        return nullptr;
    }
    new (item) Item{};
    std::memcpy(item->name, name.data(), name.size());
    item->name_len = uint8_t(name.size());
    item->name[item->name_len] = '\0';
    item->parent = parent;
    parent->refs++;
    return item;
}

// Puts item into the plan right after `after` (at its head when after is null; lock held).
void plan_after(Walk& w, Item* after, Item* item) {
    item->prev = after;
    item->next = after != nullptr ? after->next : w.head;
    (item->next != nullptr ? item->next->prev : w.tail) = item;
    (after != nullptr ? after->next : w.head) = item;
}

SlabHead* slab(const Walk& w, int index) {
    return reinterpret_cast<SlabHead*>(w.slabs + size_t(index) * SLAB_BYTES);
}

// Wakes up to n idle workers (lock held).
void wake_workers(const Walk& w, int n) {
    if (n >= w.idle) {
        if (w.idle > 0) pthread_cond_broadcast(&g_work);
        return;
    }
    for (int i = 0; i < n; i++) pthread_cond_signal(&g_work);
}

// Gives an item's slabs back (lock held). Workers that went idle for want of slabs are
// woken once there are enough for a listing again: nothing else would wake them while the
// plan stays as it is.
void free_listing(Walk& w, Item* item) {
    const int before = w.free_count;
    for (int i = item->first_slab; i >= 0;) {
        const int next = slab(w, i)->next;
        slab(w, i)->next = w.free_slab;
        w.free_slab = i;
        w.free_count++;
        i = next;
    }
    item->first_slab = item->last_slab = -1;
    item->count = 0;
    if (before < JOB_MIN_SLABS && w.free_count >= JOB_MIN_SLABS) wake_workers(w, MAX_WORKERS);
}

// A free slab for an item's listing, -1 when none is left (lock held).
int take_slab_locked(Walk& w, Item* item) {
    const int i = w.free_slab;
    if (i >= 0) {
        w.free_slab = slab(w, i)->next;
        w.free_count--;
        *slab(w, i) = SlabHead{-1, uint32_t(sizeof(SlabHead))};
        if (item->last_slab >= 0) {
            slab(w, item->last_slab)->next = i;
        } else {
            item->first_slab = i;
        }
        item->last_slab = i;
    }
    return i;
}

// The same, taking the lock.
int take_slab(Walk& w, Item* item) {
    pthread_mutex_lock(&g_lock);
    const int i = take_slab_locked(w, item);
    pthread_mutex_unlock(&g_lock);
    return i;
}

// Frees an item that has left the plan (lock held).
void destroy(Walk& w, Item* item) {
    free_listing(w, item);
    if (item->parent != nullptr) parent_release(w, item->parent);
    item->parent = nullptr;
    item->next_free = w.free_item;
    w.free_item = item;
}

void unlink_item(Walk& w, Item* item) {
    if (item->state == State::READ) w.read_waiting--;
    (item->prev != nullptr ? item->prev->next : w.head) = item->next;
    (item->next != nullptr ? item->next->prev : w.tail) = item->prev;
    item->prev = item->next = nullptr;
    w.planned--;
}

// Takes an item out of the plan and frees it, or leaves it to its worker (lock held).
void drop(Walk& w, Item* item) {
    unlink_item(w, item);
    if (item->state == State::READING) {
        item->dropped = true;
    } else {
        destroy(w, item);
    }
}

// The first planned item within the window, when slabs are free for it (lock held).
Item* next_job(const Walk& w) {
    if (w.free_count < JOB_MIN_SLABS) return nullptr;
    int seen = 0;
    for (Item* i = w.head; i != nullptr && seen < PLAN_WINDOW; i = i->next, seen++) {
        if (i->state == State::PLANNED) return i;
    }
    return nullptr;
}

// Gives the spent listing back (lock held).
void free_spent(Walk& w) {
    if (ahead.spent != nullptr) destroy(w, ahead.spent);
    ahead.spent = nullptr;
}

// Planned items within the window that idle workers could take, at most one for each
// (lock held).
int jobs_for_idle(const Walk& w) {
    if (w.idle == 0 || w.free_count < JOB_MIN_SLABS) return 0;
    int jobs = 0;
    int seen = 0;
    for (Item* i = w.head; i != nullptr && seen < PLAN_WINDOW && jobs < w.idle;
         i = i->next, seen++) {
        if (i->state == State::PLANNED) jobs++;
    }
    return jobs;
}

// An item being read and its walk, for add_entry.
struct Reading {
    Walk* walk;
    Item* item;
};

bool add_entry(void* ctx, const char* name, size_t len, uint8_t kind, const struct stat* st) {
    Walk& w = *static_cast<Reading*>(ctx)->walk;
    Item* item = static_cast<Reading*>(ctx)->item;
    const size_t bytes = record_bytes(len);
    if (item->count == ENTRY_LIMIT ||
        ((item->last_slab < 0 || slab(w, item->last_slab)->used + bytes > SLAB_BYTES) &&
         take_slab(w, item) < 0)) {
        item->cut = true;
        return false;
    }
    SlabHead* head = slab(w, item->last_slab);
    auto* at = reinterpret_cast<unsigned char*>(head) + head->used;
    DosRawEntry e{};
    e.kind = kind;
    if (st != nullptr) e.st = dos_entry_stat(*st);
    e.name_len = uint32_t(len);
    std::memcpy(at, &e, sizeof e);
    std::memcpy(at + sizeof e, name, len);
    head->used += uint32_t(bytes);
    item->count++;
    return true;
}

// What the listing cache compares of a directory read ahead: a stat with its device, inode
// and change times (the rest zero).
struct stat st_of(const Item& item) {
    struct stat st {};
    st.st_dev = item.dev;
    st.st_ino = item.ino;
    st.st_mtim = item.mtime;
    st.st_ctim = item.ctime;
    return st;
}

// Reads one planned directory (lock not held); true when its listing is whole. *fd_out
// gets the open directory when the listing is whole (the caller closes it).
bool read_item(Walk& w, Item* item, char* block, int* fd_out) {
    *fd_out = -1;
    clock_gettime(CLOCK_REALTIME_COARSE, &item->read_clock);
    int fd = openat(item->parent->fd, item->name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_dev != item->parent->dev) {
        close(fd);
        return false;
    }
    item->dev = st.st_dev;
    item->ino = st.st_ino;
    item->mtime = st.st_mtim;
    item->ctime = st.st_ctim;
    dos_stall_point(DosStall::AHEAD);  // tests: a read that does not come back
    // A directory that cannot be read whole is left to the walk, with its error.
    Reading reading{&w, item};
    const bool whole =
        dos_read_dir_entries(fd, block, READ_BLOCK, add_entry, &reading) == 0 && !item->cut;
    if (whole) {
        *fd_out = fd;
    } else {
        close(fd);
    }
    return whole;
}

// Plans the subdirectories of a listing a worker has just read (on its own filesystem, in
// byte order of their names: the order the walk meets them) right behind it, while it is
// still in the plan. A listing of more than KIDS_MAX of them is left to the walk, which plans
// them when it takes the listing; a subdirectory of too long a path is left to the walk to
// read. Takes over fd.
void plan_kids(Walk& w, Item* item, int fd) {
    std::string_view kids[KIDS_MAX];
    int n = 0;
    for (int i = item->first_slab; i >= 0 && n <= KIDS_MAX; i = slab(w, i)->next) {
        const auto* base = reinterpret_cast<const unsigned char*>(slab(w, i));
        for (size_t at = sizeof(SlabHead); at < slab(w, i)->used;) {
            DosRawEntry e;
            std::memcpy(&e, base + at, sizeof e);
            const char* name = reinterpret_cast<const char*>(base + at + sizeof e);
            at += record_bytes(e.name_len);
            if (e.kind != DOS_KIND_DIR || e.st.dev != item->dev) continue;
            if (n == KIDS_MAX) {
                n++;
                break;
            }
            kids[n++] = std::string_view(name, e.name_len);
        }
    }
    if (n == 0 || n > KIDS_MAX) {
        close(fd);
        return;
    }
    std::sort(kids, kids + n);
    pthread_mutex_lock(&g_lock);
    Parent* parent = item->dropped || w.stop
                         ? nullptr
                         : parent_take(w, fd, item->dev, item->parent->host_view(),
                                       std::string_view(item->name, item->name_len));
    if (parent == nullptr) {
        pthread_mutex_unlock(&g_lock);
        close(fd);
        return;
    }
    parent->refs++;  // held while the items are made
    Item* after = item;
    int made = 0;
    for (int k = 0; k < n; k++) {
        Item* kid = item_take(w, kids[k], parent);
        if (kid == nullptr) continue;  // a name or path too long: left to the walk
        plan_after(w, after, kid);
        after = kid;
        made++;
    }
    w.planned += made;
    item->kids_planned = true;
    parent_release(w, parent);  // back at once, with its descriptor, when no item took it
    while (w.planned > PLAN_MAX) drop(w, w.tail);
    wake_workers(w, made);
    pthread_mutex_unlock(&g_lock);
}

// A worker's part of a walk: the first planned directories, until the walk ends. It
// touches only its own walk, and the last worker out of a walk that gave up on its
// workers gives the walk's mapping back.
void work(void* arg) {
    Walk& w = *static_cast<Walk*>(arg);
    alignas(8) char block[READ_BLOCK];
    pthread_mutex_lock(&g_lock);
    for (;;) {
        Item* item = nullptr;
        while (!w.stop && (item = next_job(w)) == nullptr) {
            w.idle++;
            pthread_cond_wait(&g_work, &g_lock);
            w.idle--;
        }
        if (w.stop) break;
        item->state = State::READING;
        (void)take_slab_locked(w, item);  // most listings fit their first slab
        pthread_mutex_unlock(&g_lock);
        int fd = -1;
        const bool whole = read_item(w, item, block, &fd);
        if (fd >= 0) plan_kids(w, item, fd);
        pthread_mutex_lock(&g_lock);
        if (!whole) free_listing(w, item);
        item->state = whole ? State::READ : State::FAILED;
        if (item->dropped) {
            destroy(w, item);
        } else if (whole) {
            w.read_waiting++;
        }
        if (w.walk_waits) pthread_cond_signal(&g_done);
    }
    const bool last_of_left = --w.workers_out == 0 && w.left;
    pthread_mutex_unlock(&g_lock);
    if (last_of_left) munmap(&w, MAP_BYTES);
}

bool below_root(const std::string& host) {
    const std::string& root = *ahead.root;
    if (host == root) return true;
    if (root == "/") return host.size() > 1 && host[0] == '/';
    return host.size() > root.size() && host.compare(0, root.size(), root) == 0 &&
           host[root.size()] == '/';
}

// Waits on g_done (lock held) while busy() holds, a slice at a time, giving way as the
// layer's waits do (dos/waits.h); the polls run with the lock let go. False when the wait
// gave up.
template <class Busy>
bool wait_done(Walk& w, Busy busy) {
    DosWorkerWait wait(false);
    while (busy()) {
        timespec until{};
        clock_gettime(CLOCK_MONOTONIC, &until);
        until.tv_nsec += long(DOS_WAIT_SLICE_MS) * 1000000;
        if (until.tv_nsec >= 1000000000) {
            until.tv_sec++;
            until.tv_nsec -= 1000000000;
        }
        int r = 0;
        while (busy() && r != ETIMEDOUT) {
            w.walk_waits = true;
            r = pthread_cond_clockwait(&g_done, &g_lock, CLOCK_MONOTONIC, &until);
            w.walk_waits = false;
        }
        if (!busy()) break;
        pthread_mutex_unlock(&g_lock);
        const DosWaitStep step = wait.next();
        pthread_mutex_lock(&g_lock);
        if (step != DosWaitStep::GO_ON) return false;
    }
    return true;
}

// Ends the walk's reading ahead: the plan dropped, the workers told to stop and waited for
// (dos/waits.h), at once given up on when give_up_now. Workers that do not come back keep
// the walk's mapping, which the last of them gives back; what they read is left out.
void end_walk(bool give_up_now, DosLeft left_out) {
    Walk* w = ahead.walk;
    ahead.active = false;
    if (w == nullptr) return;
    pthread_mutex_lock(&g_lock);
    free_spent(*w);
    w->stop = true;
    while (w->head != nullptr) drop(*w, w->head);
    pthread_cond_broadcast(&g_work);
    pthread_mutex_unlock(&g_lock);
    // Given up now, the workers still get one slice: those that are not stuck come back
    // at once, and only the stuck ones are left.
    bool back = ahead.workers == 0 || dos_task_wait(&ahead.task, DOS_WAIT_SLICE_MS);
    if (!back && !give_up_now) {
        DosWorkerWait wait(true);
        while (!back && wait.next() == DosWaitStep::GO_ON)
            back = dos_task_wait(&ahead.task, DOS_WAIT_SLICE_MS);
    }
    bool unmap = true;
    if (!back) {
        pthread_mutex_lock(&g_lock);
        w->left = true;
        unmap = w->workers_out == 0;  // else the last worker out unmaps
        pthread_mutex_unlock(&g_lock);
        dos_worker_abandon(&ahead.task, left_out);
    } else if (left_out != DosLeft::NOTHING) {
        dos_count_left_out(left_out, 1);
    }
    if (unmap) munmap(w, MAP_BYTES);
    ahead.walk = nullptr;
    ahead.workers = 0;
}

}  // namespace

void dos_read_ahead_begin(int drive) {
    dos_read_ahead_end();
    const char* root = dos_drive_host_root(drive);
    if (root == nullptr) return;
    if (ahead.root == nullptr) ahead.root = new std::string;
    *ahead.root = root;
    if (ahead.offered != nullptr) ahead.offered->clear();
    if (ahead.kids_planned_for != nullptr) ahead.kids_planned_for->clear();
    const long spare = free_descriptors() - WALK_FDS - MAX_WORKERS;
    if (spare < 1) return;
    int workers = MAX_WORKERS;
    const unsigned cores = std::thread::hardware_concurrency();
    if (cores > 0 && int(cores) - 1 < workers) workers = cores > 1 ? int(cores) - 1 : 1;
    void* map =
        mmap(nullptr, MAP_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) return;
    Walk* w = new (map) Walk{};
    w->pool = reinterpret_cast<Pool*>(static_cast<unsigned char*>(map) + POOL_AT);
    w->slabs = static_cast<unsigned char*>(map) + SLABS_AT;
    for (int i = SLAB_COUNT - 1; i >= 0; i--) {
        slab(*w, i)->next = w->free_slab;
        w->free_slab = i;
        w->free_count++;
    }
    for (int i = PARENT_FD_LIMIT - 1; i >= 0; i--) {
        new (&w->pool->parents[i]) Parent{-1, 0, 0, w->free_parent};
        w->free_parent = &w->pool->parents[i];
    }
    w->parents_left = spare < PARENT_FD_LIMIT ? int(spare) : PARENT_FD_LIMIT;
    ahead.walk = w;
    ahead.workers = dos_task_start(&ahead.task, work, w, workers, DosWorkerKind::SHARED_FILES);
    // No worker leaves work() before the walk stops it.
    pthread_mutex_lock(&g_lock);
    w->workers_out = ahead.workers;
    pthread_mutex_unlock(&g_lock);
    ahead.active = ahead.workers > 0;
}

void dos_read_ahead_end() {
    end_walk(false, DosLeft::NOTHING);
}

void dos_read_ahead_offer(const DosSnapshot& s, int fd) {
    if (!ahead.active || s.read_errno != 0 || !below_root(s.host) || !first_offer(s.host)) return;
    // The worker that read the listing may have planned its subdirectories already.
    if (ahead.kids_planned_for != nullptr && *ahead.kids_planned_for == s.host) {
        ahead.kids_planned_for->clear();
        return;
    }
    bool any_dir = false;
    for (size_t i = 0; i < s.count() && !any_dir; ++i)
        any_dir = s.kind_at(i) == DOS_KIND_DIR && s.dev_at(i) == s.dev;
    if (!any_dir) return;
    int dup_fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (dup_fd < 0) return;
    Walk& w = *ahead.walk;
    pthread_mutex_lock(&g_lock);
    Parent* parent = parent_take(w, dup_fd, s.dev, s.host, {});
    if (parent == nullptr) {
        pthread_mutex_unlock(&g_lock);
        close(dup_fd);
        return;
    }
    parent->refs++;  // held while the items are made
    // In the walk's order: before the directories planned already.
    Item* after = nullptr;
    int made = 0;
    for (size_t i = 0; i < s.count(); ++i) {
        if (s.kind_at(i) != DOS_KIND_DIR || s.dev_at(i) != s.dev) continue;
        if (made == KIDS_MAX) break;  // the rest are read by the walk
        Item* item = item_take(w, s.host_name_at(i), parent);
        if (item == nullptr) continue;  // a name or path too long: left to the walk
        plan_after(w, after, item);
        after = item;
        made++;
    }
    w.planned += made;
    parent_release(w, parent);
    // The far end of the plan goes: the walk reads those itself.
    while (w.planned > PLAN_MAX) drop(w, w.tail);
    wake_workers(w, made);
    pthread_mutex_unlock(&g_lock);
}

bool dos_read_ahead_active() {
    return ahead.active;
}

DosAheadTake dos_read_ahead_take(const std::string& host, DosAheadListing* out) {
    if (!ahead.active) return DosAheadTake::NONE;
    Walk& w = *ahead.walk;
    pthread_mutex_lock(&g_lock);
    free_spent(w);
    Item* found = w.head;
    while (found != nullptr && !item_is(found, host)) found = found->next;
    DosAheadTake taken = DosAheadTake::NONE;
    bool kids = false;
    if (found != nullptr) {
        while (w.head != found) drop(w, w.head);  // passed by the walk
        if (!wait_done(w, [found] { return found->state == State::READING; })) {
            // Esc or an end while a worker reads it (maybe stuck in the kernel): the folder
            // is left out, and so is the rest of the reading ahead.
            drop(w, found);
            pthread_mutex_unlock(&g_lock);
            end_walk(true, DosLeft::LISTING);
            return DosAheadTake::GAVE_UP;
        }
        unlink_item(w, found);
        if (found->state == State::READ) {
            out->st = st_of(*found);
            out->read_clock = found->read_clock;
            out->owner = found;
            found->state = State::FAILED;  // its listing now belongs to out
            kids = found->kids_planned;
            taken = DosAheadTake::TAKEN;
        } else {
            destroy(w, found);
        }
        // Room for more listings to wait. Workers are woken once the walk has taken half of
        // what they read, and only as many as there are folders for them: a wake for every
        // folder taken cost the walk more than small folders save.
        if (w.read_waiting <= PLAN_WINDOW / 2) wake_workers(w, jobs_for_idle(w));
    }
    pthread_mutex_unlock(&g_lock);
    if (kids) {
        if (ahead.kids_planned_for == nullptr) ahead.kids_planned_for = new std::string;
        *ahead.kids_planned_for = host;
    }
    return taken;
}

void dos_read_ahead_each(const DosAheadListing& listing, DosAheadVisit visit, void* ctx) {
    const Walk& w = *ahead.walk;
    const auto* item = static_cast<const Item*>(listing.owner);
    for (int i = item->first_slab; i >= 0; i = slab(w, i)->next) {
        const auto* base = reinterpret_cast<const unsigned char*>(slab(w, i));
        for (size_t at = sizeof(SlabHead); at < slab(w, i)->used;) {
            DosRawEntry e;
            std::memcpy(&e, base + at, sizeof e);
            visit(ctx, e, reinterpret_cast<const char*>(base + at + sizeof e));
            at += record_bytes(e.name_len);
        }
    }
}

void dos_read_ahead_free(DosAheadListing* listing, bool used) {
    auto* item = static_cast<Item*>(listing->owner);
    if (item == nullptr) return;
    if (used) ahead.taken++;
    // Freed under the lock the next take holds anyway (or at the end of the walk).
    ahead.spent = item;
    *listing = DosAheadListing{};
}

uint64_t dos_read_ahead_taken() {
    return ahead.taken;
}

bool dos_read_ahead_listing_clock(const std::string& host, timespec* read_clock) {
    if (ahead.walk == nullptr) return false;
    Walk& w = *ahead.walk;
    pthread_mutex_lock(&g_lock);
    Item* found = w.head;
    while (found != nullptr && !(item_is(found, host) && found->state == State::READ))
        found = found->next;
    if (found != nullptr) *read_clock = found->read_clock;
    pthread_mutex_unlock(&g_lock);
    return found != nullptr;
}

void dos_read_ahead_settle() {
    if (ahead.walk == nullptr || ahead.workers == 0) return;
    Walk& w = *ahead.walk;
    pthread_mutex_lock(&g_lock);
    // Readers left idle until the walk has taken more are woken here: they read what they
    // may now.
    const auto busy = [&w] {
        bool any = false;
        int seen = 0;
        for (Item* i = w.head; i != nullptr && seen < PLAN_WINDOW; i = i->next, seen++) {
            any = any || i->state == State::READING ||
                  (i->state == State::PLANNED && w.free_count >= JOB_MIN_SLABS);
        }
        if (any) wake_workers(w, jobs_for_idle(w));
        return any;
    };
    (void)wait_done(w, busy);
    pthread_mutex_unlock(&g_lock);
}
