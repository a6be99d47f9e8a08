// The executive's read-write locks. The guest structure is only a key: each
// guest lock is backed by a host lock made on first use, so that exclusive
// holders really exclude readers and other writers. The console's lock never
// blocks for ever, so this one must not either: the owning thread may enter
// again either way, a release by a thread that holds nothing is refused and
// counted, and a wait that lasts RWLOCK_WAIT_MS goes ahead without the lock.
// As with the guest CPU lock, the first such wait is reported and after more
// than two the locks are switched off for good.
#include "kernel/rw_locks.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "kernel/bridge.h"
#include "kernel/bridges.h"
#include "platform/system.h"

std::atomic<long> g_rwlock_timeouts;
std::atomic<long> g_rwlock_refused_releases;

namespace {

struct reader_hold {
    uint32_t thread;  // host thread id
    int count;
};

struct rw_lock {
    std::mutex m;
    std::condition_variable cv;
    std::vector<reader_hold> readers;
    uint32_t writer = 0;  // host thread id
    int depth = 0;
};

std::mutex s_table_lock;
std::unordered_map<uint32_t, rw_lock*>& table() {
    static auto* t = new std::unordered_map<uint32_t, rw_lock*>;  // lives for the process
    return *t;
}
std::atomic<bool> s_off;
std::atomic<uint32_t> s_wait_ms{RWLOCK_WAIT_MS};

rw_lock* lock_for(uint32_t address) {
    std::lock_guard<std::mutex> lock(s_table_lock);
    rw_lock*& l = table()[address];
    if (!l) l = new rw_lock;
    return l;
}

reader_hold* held_shared(rw_lock* l, uint32_t me) {
    for (reader_hold& r : l->readers)
        if (r.thread == me) return &r;
    return nullptr;
}

void went_ahead(uint32_t address, uint32_t waited_ms) {
    long n = g_rwlock_timeouts.fetch_add(1) + 1;
    if (n == 1)
        fprintf(stderr, "  [RWLOCK] lock 0x%08X held for over %u ms by another thread; going ahead without it\n",
                address, waited_ms);
    if (n == 3) {
        s_off.store(true);
        fprintf(stderr, "  [RWLOCK] three waits went ahead without their lock; read-write locks are off\n");
    }
    fflush(stderr);
}

void acquire(uint32_t address, bool exclusive) {
    if (!address || s_off.load()) return;
    rw_lock* l = lock_for(address);
    uint32_t me = plat_thread_id();
    std::unique_lock<std::mutex> lock(l->m);
    if (l->writer == me) {
        l->depth++;
        return;
    }
    reader_hold* mine = held_shared(l, me);
    if (mine && !exclusive) {
        mine->count++;
        return;
    }
    uint32_t wait_ms = s_wait_ms.load();
    bool free = l->cv.wait_for(lock, std::chrono::milliseconds(wait_ms), [&] {
        return l->writer == 0 && (!exclusive || l->readers.empty());
    });
    if (!free) {
        lock.unlock();
        went_ahead(address, wait_ms);
        return;
    }
    if (exclusive) {
        l->writer = me;
        l->depth = 1;
    } else {
        l->readers.push_back({me, 1});
    }
}

void release(uint32_t address) {
    if (!address || s_off.load()) return;
    rw_lock* l = lock_for(address);
    uint32_t me = plat_thread_id();
    std::unique_lock<std::mutex> lock(l->m);
    if (l->writer == me) {
        if (--l->depth == 0) {
            l->writer = 0;
            l->cv.notify_all();
        }
        return;
    }
    if (reader_hold* mine = held_shared(l, me)) {
        if (--mine->count == 0) {
            *mine = l->readers.back();
            l->readers.pop_back();
            if (l->readers.empty()) l->cv.notify_all();
        }
        return;
    }
    lock.unlock();
    long n = g_rwlock_refused_releases.fetch_add(1) + 1;
    if (n <= 8) {
        fprintf(stderr, "  [RWLOCK] thread %lu released lock 0x%08X it does not hold; refused\n",
                static_cast<unsigned long>(me), address);
        fflush(stderr);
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

void rw_locks_wait_ms_for_tests(uint32_t ms) {
    s_wait_ms.store(ms);
}

void rw_locks_reset_for_tests() {
    std::lock_guard<std::mutex> lock(s_table_lock);
    for (auto& entry : table()) delete entry.second;
    table().clear();
    s_off.store(false);
    s_wait_ms.store(RWLOCK_WAIT_MS);
    g_rwlock_timeouts.store(0);
    g_rwlock_refused_releases.store(0);
}
