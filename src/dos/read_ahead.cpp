// Reading listings ahead of a walk: a plan of directories in the order a depth-first walk
// meets them, and worker threads that read the first of them while the walk works.
//
// The plan is a list linked through its items, so that changing it never allocates under
// the lock (a failed allocation runs the new-handler, which may come back here). Workers
// allocate with malloc only: a worker that runs short of memory drops its listing and the
// walk reads that directory itself.
#include "dos/read_ahead.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <thread>

#include "dos/dos_internal.h"

namespace {

// Three readers were fastest on a warm tree of small folders: with more, they spend their
// time waking one another. On a rotational disk a few requests at a time let the disk order
// its seeks.
constexpr int MAX_WORKERS = 3;
constexpr int PLAN_WINDOW = 64;  // directories read ahead of the walk
constexpr size_t WAITING_BYTE_LIMIT = 512 * 1024;
constexpr size_t ENTRY_LIMIT = 4096;  // bigger directories are left to the walk
constexpr size_t READ_BLOCK = 32768;

// A directory whose listing its subdirectories are read from; shared by them.
struct Parent {
    int fd;
    dev_t dev;
    int refs;
};

enum class State { PLANNED, READING, READ, FAILED };

struct Item {
    std::string host;
    size_t name_at = 0;  // its name within host
    Parent* parent = nullptr;
    State state = State::PLANNED;
    bool dropped = false;  // left by the plan while a worker reads it: the worker frees it
    Item* prev = nullptr;
    Item* next = nullptr;
    // The listing, once read.
    struct stat st {};
    timespec read_clock{};
    DosRawEntry* entries = nullptr;
    size_t count = 0, cap = 0;
    char* names = nullptr;
    size_t names_len = 0, names_cap = 0;
    bool cut = false;  // not read whole (too big, or no memory)
    size_t bytes() const { return cap * sizeof(DosRawEntry) + names_cap; }
};

pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t g_work = PTHREAD_COND_INITIALIZER;  // workers wait here for planned items
pthread_cond_t g_done = PTHREAD_COND_INITIALIZER;  // the walk waits here for a read
// All below under g_lock. Plain data: nothing to destroy when the process ends.
Item* g_head = nullptr;
Item* g_tail = nullptr;
int g_planned = 0;  // items in the plan
size_t g_waiting_bytes = 0;
bool g_stop = false;
bool g_walk_waits = false;  // the walk waits on g_done
int g_idle = 0;             // workers waiting on g_work
bool g_active = false;      // set and cleared by the walk's thread only
std::string* g_root = nullptr;
uint64_t g_taken = 0;  // listings that stood for a read (the walk's thread)
pthread_t g_threads[MAX_WORKERS];
int g_thread_count = 0;

void parent_release(Parent* p) {
    if (--p->refs == 0) {
        close(p->fd);
        delete p;
    }
}

void free_listing(Item* item) {
    std::free(item->entries);
    std::free(item->names);
    item->entries = nullptr;
    item->names = nullptr;
    item->count = item->cap = item->names_len = item->names_cap = 0;
}

// Frees an item that has left the plan (lock held).
void destroy(Item* item) {
    if (item->state == State::READ) g_waiting_bytes -= item->bytes();
    free_listing(item);
    if (item->parent != nullptr) parent_release(item->parent);
    delete item;
}

void unlink_item(Item* item) {
    (item->prev != nullptr ? item->prev->next : g_head) = item->next;
    (item->next != nullptr ? item->next->prev : g_tail) = item->prev;
    item->prev = item->next = nullptr;
    g_planned--;
}

// Takes an item out of the plan and frees it, or leaves it to its worker (lock held).
void drop(Item* item) {
    unlink_item(item);
    if (item->state == State::READING) {
        item->dropped = true;
    } else {
        destroy(item);
    }
}

// The first planned item within the window, when listings may still wait (lock held).
Item* next_job() {
    if (g_waiting_bytes >= WAITING_BYTE_LIMIT) return nullptr;
    int seen = 0;
    for (Item* i = g_head; i != nullptr && seen < PLAN_WINDOW; i = i->next, seen++) {
        if (i->state == State::PLANNED) return i;
    }
    return nullptr;
}

bool grow(void** block, size_t* cap, size_t need, size_t unit) {
    if (need <= *cap) return true;
    size_t n = *cap == 0 ? 64 : *cap * 2;
    while (n < need) n *= 2;
    void* p = std::realloc(*block, n * unit);
    if (p == nullptr) return false;
    *block = p;
    *cap = n;
    return true;
}

bool add_entry(void* ctx, const char* name, size_t len, uint8_t kind, const struct stat* st) {
    auto* item = static_cast<Item*>(ctx);
    if (item->count == ENTRY_LIMIT ||
        !grow(reinterpret_cast<void**>(&item->entries), &item->cap, item->count + 1,
              sizeof(DosRawEntry)) ||
        !grow(reinterpret_cast<void**>(&item->names), &item->names_cap, item->names_len + len, 1)) {
        item->cut = true;
        return false;
    }
    DosRawEntry& e = item->entries[item->count++];
    e = DosRawEntry{};
    e.kind = kind;
    if (st != nullptr) e.st = dos_entry_stat(*st);
    e.name_off = uint32_t(item->names_len);
    e.name_len = uint32_t(len);
    std::memcpy(item->names + item->names_len, name, len);
    item->names_len += len;
    return true;
}

// Reads one planned directory (lock not held); true when its listing is whole.
bool read_item(Item* item, char* block) {
    clock_gettime(CLOCK_REALTIME_COARSE, &item->read_clock);
    const char* name = item->host.c_str() + item->name_at;
    int fd = openat(item->parent->fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    if (fstat(fd, &item->st) != 0 || !S_ISDIR(item->st.st_mode) ||
        item->st.st_dev != item->parent->dev) {
        close(fd);
        return false;
    }
    // A directory that cannot be read whole is left to the walk, with its error.
    const bool whole =
        dos_read_dir_entries(fd, block, READ_BLOCK, add_entry, item) == 0 && !item->cut;
    close(fd);
    return whole;
}

void work(void*) {
    alignas(8) char block[READ_BLOCK];
    pthread_mutex_lock(&g_lock);
    for (;;) {
        Item* item = nullptr;
        while (!g_stop && (item = next_job()) == nullptr) {
            g_idle++;
            pthread_cond_wait(&g_work, &g_lock);
            g_idle--;
        }
        if (g_stop) break;
        item->state = State::READING;
        pthread_mutex_unlock(&g_lock);
        const bool whole = read_item(item, block);
        if (!whole) free_listing(item);
        pthread_mutex_lock(&g_lock);
        item->state = whole ? State::READ : State::FAILED;
        if (whole) g_waiting_bytes += item->bytes();
        if (item->dropped) destroy(item);
        if (g_walk_waits) pthread_cond_signal(&g_done);
    }
    pthread_mutex_unlock(&g_lock);
}

// Wakes up to n idle workers (lock held).
void wake_workers(int n) {
    if (n >= g_idle) {
        if (g_idle > 0) pthread_cond_broadcast(&g_work);
        return;
    }
    for (int i = 0; i < n; i++) pthread_cond_signal(&g_work);
}

bool below_root(const std::string& host) {
    const std::string& root = *g_root;
    if (host == root) return true;
    if (root == "/") return host.size() > 1 && host[0] == '/';
    return host.size() > root.size() && host.compare(0, root.size(), root) == 0 &&
           host[root.size()] == '/';
}

}  // namespace

void dos_read_ahead_begin(int drive) {
    dos_read_ahead_end();
    const char* root = dos_drive_host_root(drive);
    if (root == nullptr) return;
    if (g_root == nullptr) g_root = new std::string;
    *g_root = root;
    int workers = MAX_WORKERS;
    const unsigned cores = std::thread::hardware_concurrency();
    if (cores > 0 && int(cores) - 1 < workers) workers = cores > 1 ? int(cores) - 1 : 1;
    g_stop = false;
    for (int i = 0; i < workers; i++) {
        if (!dos_start_thread(work, nullptr, &g_threads[g_thread_count])) break;
        g_thread_count++;
    }
    g_active = g_thread_count > 0;
}

void dos_read_ahead_end() {
    if (g_thread_count == 0 && g_head == nullptr) {
        g_active = false;
        return;
    }
    pthread_mutex_lock(&g_lock);
    g_stop = true;
    while (g_head != nullptr) drop(g_head);
    pthread_cond_broadcast(&g_work);
    pthread_mutex_unlock(&g_lock);
    for (int i = 0; i < g_thread_count; i++) pthread_join(g_threads[i], nullptr);
    g_thread_count = 0;
    g_active = false;
    g_stop = false;
}

void dos_read_ahead_offer(const DosSnapshot& s, int fd) {
    if (!g_active || s.read_errno != 0 || !below_root(s.host)) return;
    // The new items are made before the lock is taken, in listing order.
    Item* first = nullptr;
    Item* last = nullptr;
    int made = 0;
    Parent* parent = nullptr;
    for (const DosEntry& e : s.entries) {
        if (e.kind != DOS_KIND_DIR || e.dev != s.dev) continue;
        if (made == PLAN_WINDOW) break;  // the rest are read by the walk
        if (parent == nullptr) {
            int dup_fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
            if (dup_fd < 0) return;
            parent = new Parent{dup_fd, s.dev, 0};
        }
        auto* item = new Item;
        item->host = dos_host_join(s.host, s.host_name(e));
        item->name_at = item->host.size() - e.name_len;
        item->parent = parent;
        parent->refs++;
        item->prev = last;
        (last != nullptr ? last->next : first) = item;
        last = item;
        made++;
    }
    if (first == nullptr) return;
    pthread_mutex_lock(&g_lock);
    last->next = g_head;
    (g_head != nullptr ? g_head->prev : g_tail) = last;
    g_head = first;
    g_planned += made;
    // The far end of the plan goes: the walk reads those itself.
    while (g_planned > PLAN_WINDOW * 2) drop(g_tail);
    wake_workers(made);
    pthread_mutex_unlock(&g_lock);
}

bool dos_read_ahead_take(const std::string& host, DosAheadListing* out) {
    if (!g_active) return false;
    pthread_mutex_lock(&g_lock);
    Item* found = g_head;
    while (found != nullptr && found->host != host) found = found->next;
    bool taken = false;
    if (found != nullptr) {
        while (g_head != found) drop(g_head);  // passed by the walk
        while (found->state == State::READING) {
            g_walk_waits = true;
            pthread_cond_wait(&g_done, &g_lock);
            g_walk_waits = false;
        }
        unlink_item(found);
        if (found->state == State::READ) {
            g_waiting_bytes -= found->bytes();
            out->st = found->st;
            out->read_clock = found->read_clock;
            out->entries = found->entries;
            out->count = found->count;
            out->names = found->names;
            out->owner = found;
            found->state = State::FAILED;  // its listing now belongs to out
            taken = true;
        } else {
            destroy(found);
        }
        wake_workers(1);  // room for one more listing to wait
    }
    pthread_mutex_unlock(&g_lock);
    return taken;
}

void dos_read_ahead_free(DosAheadListing* listing, bool used) {
    auto* item = static_cast<Item*>(listing->owner);
    if (item == nullptr) return;
    if (used) g_taken++;
    pthread_mutex_lock(&g_lock);
    destroy(item);
    pthread_mutex_unlock(&g_lock);
    *listing = DosAheadListing{};
}

uint64_t dos_read_ahead_taken() {
    return g_taken;
}

void dos_read_ahead_settle() {
    pthread_mutex_lock(&g_lock);
    for (;;) {
        bool busy = false;
        int seen = 0;
        for (Item* i = g_head; i != nullptr && seen < PLAN_WINDOW; i = i->next, seen++) {
            busy = busy || i->state == State::READING ||
                   (i->state == State::PLANNED && g_waiting_bytes < WAITING_BYTE_LIMIT);
        }
        if (!busy || g_thread_count == 0) break;
        g_walk_waits = true;
        pthread_cond_wait(&g_done, &g_lock);
        g_walk_waits = false;
    }
    pthread_mutex_unlock(&g_lock);
}
