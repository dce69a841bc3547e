// Threads of the DOS layer: a small stack each, and a plain false when none can be made.
#include <pthread.h>

#include <new>

#include "dos/dos_internal.h"

namespace {

constexpr size_t THREAD_STACK_BYTES = 512 * 1024;

// Lives on the heap because dos_start_thread may return before the new thread reads it.
struct Start {
    void (*fn)(void*);
    void* arg;
};

void* run(void* p) {
    // Copied and freed before the call, so nothing leaks even if fn ends the thread itself.
    Start s = *static_cast<Start*>(p);
    delete static_cast<Start*>(p);
    s.fn(s.arg);
    return nullptr;
}

}  // namespace

bool dos_start_thread(void (*fn)(void*), void* arg, pthread_t* thread) {
    auto* start = new (std::nothrow) Start{fn, arg};
    if (start == nullptr) return false;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        delete start;
        return false;
    }
    (void)pthread_attr_setstacksize(&attr, THREAD_STACK_BYTES);
    // With no handle handed back nobody can join, so the thread must release its own resources.
    if (thread == nullptr) (void)pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t id;
    const int e = pthread_create(thread != nullptr ? thread : &id, &attr, run, start);
    pthread_attr_destroy(&attr);
    // On failure run never starts, so the block is still owned here; after success run frees it.
    if (e != 0) {
        delete start;
        return false;
    }
    return true;
}
