// Threads that share the encoding of block rows with the caller. Started once
// and kept for every level of every picture of a pack, so that a pack of many
// small pictures does not start threads for each of their levels.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ultra_build {

class EncodePool {
public:
    // max(threads, 1) threads in all, the caller's included. Threads that the
    // system refuses are done without: the work then has fewer hands.
    explicit EncodePool(int threads);
    ~EncodePool();
    EncodePool(const EncodePool&) = delete;
    EncodePool& operator=(const EncodePool&) = delete;

    // Threads in all, the caller's included.
    int threads() const { return int(workers_.size()) + 1; }

    // Every pool thread and the caller call work() once; returns when all
    // calls have returned. work must share itself out (a shared counter).
    void run(const std::function<void()>& work);

private:
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void()>* work_ = nullptr;
    uint64_t round_ = 0;
    size_t running_ = 0;
    bool stop_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace ultra_build
