/*
 * Runs the same work on a fixed set of threads and the caller, round after round. run publishes
 * the work and a new round number under the mutex, loop wakes once for each round, and the last
 * thread to finish lets run return.
 */
#include "ultra_build/encode_pool.h"

#include <system_error>

namespace ultra_build {

EncodePool::EncodePool(int threads) {
    for (int i = 1; i < threads; ++i) {
        try {
            workers_.emplace_back(&EncodePool::loop, this);
        } catch (const std::system_error&) {
            break;
        }
    }
}

EncodePool::~EncodePool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    // stop_ was set under the lock, so no thread can miss it between its check and its wait.
    wake_.notify_all();
    for (auto& t : workers_) t.join();
}

void EncodePool::run(const std::function<void()>& work) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        work_ = &work;
        running_ = workers_.size();
        ++round_;
    }
    wake_.notify_all();
    work();
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return running_ == 0; });
    work_ = nullptr;
}

void EncodePool::loop() {
    uint64_t seen = 0;
    for (;;) {
        const std::function<void()>* work;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Comparing rounds keeps a thread from running the same work twice.
            wake_.wait(lock, [&] { return stop_ || round_ != seen; });
            if (stop_) return;
            seen = round_;
            work = work_;
        }
        (*work)();
        std::lock_guard<std::mutex> lock(mutex_);
        if (--running_ == 0) done_.notify_one();
    }
}

}  // namespace ultra_build
