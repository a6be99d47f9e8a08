// The executive's read-write locks. The guest structure is only a key: each
// guest lock is backed by a host reader-writer lock made on first use, so
// that exclusive holders really exclude readers and other writers. A release
// gives back the calling thread's exclusive hold when it has one, else one
// shared hold. An exclusive holder may enter again (both ways) without
// blocking itself.
#include <condition_variable>
#include <mutex>
#include <unordered_map>

#include "kernel/bridge.h"
#include "kernel/bridges.h"
#include "platform/system.h"

namespace {

struct rw_lock {
    std::mutex m;
    std::condition_variable cv;
    int readers = 0;
    uint32_t writer = 0;  // host thread id
    int depth = 0;
};

std::mutex s_table_lock;
std::unordered_map<uint32_t, rw_lock*>& table() {
    static auto* t = new std::unordered_map<uint32_t, rw_lock*>;  // lives for the process
    return *t;
}

rw_lock* lock_for(uint32_t address) {
    std::lock_guard<std::mutex> lock(s_table_lock);
    rw_lock*& l = table()[address];
    if (!l) l = new rw_lock;
    return l;
}

void acquire(uint32_t address, bool exclusive) {
    if (!address) return;
    rw_lock* l = lock_for(address);
    uint32_t me = plat_thread_id();
    std::unique_lock<std::mutex> lock(l->m);
    if (l->writer == me) {
        l->depth++;
        return;
    }
    if (exclusive) {
        l->cv.wait(lock, [&] { return l->writer == 0 && l->readers == 0; });
        l->writer = me;
        l->depth = 1;
    } else {
        l->cv.wait(lock, [&] { return l->writer == 0; });
        l->readers++;
    }
}

void release(uint32_t address) {
    if (!address) return;
    rw_lock* l = lock_for(address);
    uint32_t me = plat_thread_id();
    std::lock_guard<std::mutex> lock(l->m);
    if (l->writer == me) {
        if (--l->depth == 0) {
            l->writer = 0;
            l->cv.notify_all();
        }
    } else if (l->readers > 0) {
        if (--l->readers == 0) l->cv.notify_all();
    }
}

}  // namespace

// ExInitializeReadWriteLock(Lock)
void bridge_ExInitializeReadWriteLock() {
    uint32_t lock = bridge_arg(0);
    if (lock) vavodo_fill(lock, 0, 24);
    g_eax = 0;
}

// ExAcquireReadWriteLockExclusive(Lock)
void bridge_ExAcquireReadWriteLockExclusive() {
    acquire(bridge_arg(0), true);
    g_eax = 0;
}

// ExAcquireReadWriteLockShared(Lock)
void bridge_ExAcquireReadWriteLockShared() {
    acquire(bridge_arg(0), false);
    g_eax = 0;
}

// ExReleaseReadWriteLock(Lock)
void bridge_ExReleaseReadWriteLock() {
    release(bridge_arg(0));
    g_eax = 0;
}

void bridge_ExReadWriteRefurbInfo() {
    g_eax = 0;
}
