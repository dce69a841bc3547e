// A descriptor closed on one thread while another thread reads it: a real close against a
// use on the process's one table of descriptors. Under ThreadSanitizer with the suite's
// suppressions (scripts/tsan.supp) it must be reported, which test
// Tsan.ACloseAgainstAReadIsReported (tsan tree only) checks by its exit code, 66. Elsewhere
// the program just runs and exits 0.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

// Relaxed: the thread that closes learns that the read happened, but the sanitizer sees no
// order between the two, as between threads that share a descriptor without a lock.
std::atomic<bool> g_read{false};

void reader(int fd) {
    char byte;
    (void)pread(fd, &byte, 1, 0);
    g_read.store(true, std::memory_order_relaxed);
}

}  // namespace

int main() {
    const int fd = open("/dev/zero", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 1;
    std::thread t(reader, fd);
    while (!g_read.load(std::memory_order_relaxed)) sched_yield();
    close(fd);
    t.join();
    return 0;
}
