// A recursive host lock that knows its owner, so that a release by a thread
// that does not hold it can be told apart and refused instead of corrupting
// the lock (the guest's critical sections and the CPU lock use it).
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/system.h"

class host_cs {
public:
    void lock() {
        uint32_t me = plat_thread_id();
        if (owner_.load(std::memory_order_relaxed) == me) {
            depth_.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        m_.lock();
        owner_.store(me, std::memory_order_relaxed);
        depth_.store(1, std::memory_order_relaxed);
    }
    bool try_lock() {
        uint32_t me = plat_thread_id();
        if (owner_.load(std::memory_order_relaxed) == me) {
            depth_.fetch_add(1, std::memory_order_relaxed);
            return true;
        }
        if (!m_.try_lock()) return false;
        owner_.store(me, std::memory_order_relaxed);
        depth_.store(1, std::memory_order_relaxed);
        return true;
    }
    // False (nothing changes) when the caller does not hold the lock.
    bool unlock() {
        if (owner_.load(std::memory_order_relaxed) != plat_thread_id()) return false;
        if (depth_.fetch_sub(1, std::memory_order_relaxed) == 1) {
            owner_.store(0, std::memory_order_relaxed);
            m_.unlock();
        }
        return true;
    }
    // The holder's host thread id (0: free) and, for the holder, its depth.
    uint32_t owner() const {
        return owner_.load(std::memory_order_relaxed);
    }
    int32_t depth() const {
        return depth_.load(std::memory_order_relaxed);
    }

private:
    std::mutex m_;
    std::atomic<uint32_t> owner_{0};
    std::atomic<int32_t> depth_{0};  // written by the holder only
};
