// Host-neutral sound outputs built only on the C++ library:
// - plat_rt_queue_device: consumes each submitted buffer in real time, so
//   its queue depth behaves as a sound card's would; optionally also writes
//   everything submitted to a WAV file;
// - plat_rt_wave_device: four buffers handed back in real time, like waveOut;
// - plat_fault_audio_device / plat_fault_wave_device: scripted failures for tests.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_out.h"

class plat_rt_queue_device : public plat_audio_device {
public:
    explicit plat_rt_queue_device(const char* name = "rt-null", const char* wav_path = nullptr)
        : name_(name), wav_path_(wav_path ? wav_path : "") {}
    ~plat_rt_queue_device() override { close(); }

    const char* library() override { return name_; }

    plat_audio_open_result open(void (*)(uint32_t)) override {
        std::lock_guard<std::mutex> hold(m_);
        if (open_) return {PLAT_AUDIO_OPENED, 0};
        if (!wav_path_.empty()) {
            wav_ = fopen(wav_path_.c_str(), "wb");
            if (!wav_) return {PLAT_AUDIO_STAGE_MASTER, PLAT_AUDIO_E_FAIL};
            write_wav_header(0);
            wav_bytes_ = 0;
        }
        open_ = true;
        stop_ = false;
        consumer_ = std::thread([this] { run(); });
        return {PLAT_AUDIO_OPENED, 0};
    }

    int queued() override {
        std::lock_guard<std::mutex> hold(m_);
        return open_ ? static_cast<int>(q_.size()) : -1;
    }

    uint32_t submit(const int16_t* frames, uint32_t count) override {
        std::lock_guard<std::mutex> hold(m_);
        if (!open_) return PLAT_AUDIO_E_FAIL;
        if (q_.empty()) head_start_ = clock::now();
        q_.push_back(count);
        if (wav_) {
            fwrite(frames, 4, count, wav_);
            wav_bytes_ += 4u * count;
        }
        cv_.notify_all();
        return 0;
    }

    void close() override {
        std::thread t;
        {
            std::lock_guard<std::mutex> hold(m_);
            if (!open_) return;
            open_ = false;
            stop_ = true;
            cv_.notify_all();
            t = std::move(consumer_);
        }
        if (t.joinable()) t.join();
        std::lock_guard<std::mutex> hold(m_);
        q_.clear();
        if (wav_) {
            write_wav_header(wav_bytes_);
            fclose(wav_);
            wav_ = nullptr;
        }
    }

    // Buffers consumed so far.
    uint64_t consumed() {
        std::lock_guard<std::mutex> hold(m_);
        return consumed_;
    }

private:
    using clock = std::chrono::steady_clock;

    void run() {
        std::unique_lock<std::mutex> hold(m_);
        while (!stop_) {
            if (q_.empty()) {
                cv_.wait(hold);
                continue;
            }
            auto due = head_start_ + std::chrono::nanoseconds(static_cast<int64_t>(q_.front()) * 1000000000 /
                                                              PLAT_AUDIO_RATE);
            if (cv_.wait_until(hold, due, [&] { return stop_; })) break;
            if (clock::now() < due) continue;
            q_.pop_front();
            consumed_++;
            head_start_ = due;
        }
    }

    void write_wav_header(uint32_t data_bytes) {
        uint8_t h[44];
        auto put32 = [&](int at, uint32_t v) { memcpy(h + at, &v, 4); };
        auto put16 = [&](int at, uint16_t v) { memcpy(h + at, &v, 2); };
        memcpy(h, "RIFF", 4);
        put32(4, 36 + data_bytes);
        memcpy(h + 8, "WAVEfmt ", 8);
        put32(16, 16);
        put16(20, 1);
        put16(22, 2);
        put32(24, PLAT_AUDIO_RATE);
        put32(28, PLAT_AUDIO_RATE * 4);
        put16(32, 4);
        put16(34, 16);
        memcpy(h + 36, "data", 4);
        put32(40, data_bytes);
        fseek(wav_, 0, SEEK_SET);
        fwrite(h, 1, sizeof h, wav_);
        fseek(wav_, 0, SEEK_END);
    }

    const char* name_;
    std::string wav_path_;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<uint32_t> q_;
    clock::time_point head_start_;
    std::thread consumer_;
    bool open_ = false, stop_ = false;
    uint64_t consumed_ = 0;
    FILE* wav_ = nullptr;
    uint32_t wav_bytes_ = 0;
};

class plat_rt_wave_device : public plat_wave_device {
public:
    // `open_error` non-zero: open fails with it (no device).
    explicit plat_rt_wave_device(uint32_t open_error = 0) : open_error_(open_error) {}
    ~plat_rt_wave_device() override {
        {
            std::lock_guard<std::mutex> hold(m_);
            stop_ = true;
            cv_.notify_all();
        }
        if (consumer_.joinable()) consumer_.join();
    }

    uint32_t open() override {
        if (open_error_) return open_error_;
        std::lock_guard<std::mutex> hold(m_);
        if (!consumer_.joinable()) consumer_ = std::thread([this] { run(); });
        return 0;
    }

    bool busy(int h) override {
        std::lock_guard<std::mutex> hold(m_);
        return busy_[h & 3];
    }

    uint32_t write(int h, const int16_t* frames) override {
        std::lock_guard<std::mutex> hold(m_);
        h &= 3;
        // The device keeps a header it owns: writing it again is an error.
        if (busy_[h]) return 33;  // WAVERR_STILLPLAYING
        memcpy(buffers_[h], frames, sizeof buffers_[h]);
        busy_[h] = true;
        if (order_.empty()) head_start_ = clock::now();
        order_.push_back(h);
        cv_.notify_all();
        return 0;
    }

private:
    using clock = std::chrono::steady_clock;

    void run() {
        std::unique_lock<std::mutex> hold(m_);
        while (!stop_) {
            if (order_.empty()) {
                cv_.wait(hold);
                continue;
            }
            auto due = head_start_ + std::chrono::nanoseconds(int64_t{PLAT_WAVE_FRAMES} * 1000000000 / PLAT_AUDIO_RATE);
            if (cv_.wait_until(hold, due, [&] { return stop_; })) break;
            if (clock::now() < due) continue;
            busy_[order_.front()] = false;
            order_.pop_front();
            head_start_ = due;
        }
    }

    uint32_t open_error_;
    std::mutex m_;
    std::condition_variable cv_;
    std::thread consumer_;
    bool stop_ = false;
    bool busy_[PLAT_WAVE_HEADERS] = {};
    std::deque<int> order_;
    clock::time_point head_start_;
    int16_t buffers_[PLAT_WAVE_HEADERS][PLAT_WAVE_FRAMES * 2];
};

// A queue device that does what the test says: fail to open at a stage,
// fail submissions, report a critical error, or never drain.
class plat_fault_audio_device : public plat_audio_device {
public:
    const char* lib = "fault.dll";  // null: no library
    int fail_stage = PLAT_AUDIO_OPENED;
    uint32_t fail_code = PLAT_AUDIO_E_FAIL;
    int fail_opens = 0;        // this many opens fail (at fail_stage), then they succeed; -1: all fail
    int fail_submits = 0;      // this many submissions fail with submit_code
    uint32_t submit_code = PLAT_AUDIO_E_FAIL;
    bool drains = true;        // false: every accepted buffer stays queued
    int depth = 0;             // what queued() reports while open
    int opens = 0, closes = 0, submits = 0, accepted = 0;
    std::vector<int16_t> last;  // frames of the last accepted submission

    const char* library() override { return lib; }

    plat_audio_open_result open(void (*critical)(uint32_t)) override {
        opens++;
        critical_ = critical;
        if (!lib) return {PLAT_AUDIO_STAGE_CREATE, PLAT_AUDIO_E_NOTIMPL};
        if (fail_stage != PLAT_AUDIO_OPENED && fail_opens != 0) {
            if (fail_opens > 0) fail_opens--;
            return {fail_stage, fail_code};
        }
        open_ = true;
        return {PLAT_AUDIO_OPENED, 0};
    }
    int queued() override { return open_ ? depth : -1; }
    uint32_t submit(const int16_t* frames, uint32_t count) override {
        submits++;
        if (fail_submits > 0) {
            fail_submits--;
            return submit_code;
        }
        accepted++;
        last.assign(frames, frames + 2 * count);
        if (!drains) depth++;
        return 0;
    }
    void close() override {
        closes++;
        open_ = false;
    }
    // What the device's own thread would do on a device loss.
    void raise_critical(uint32_t error) {
        if (critical_) critical_(error);
    }
    bool is_open() const { return open_; }

private:
    bool open_ = false;
    void (*critical_)(uint32_t) = nullptr;
};

// A four-buffer device whose buffers come back only when the test says so.
class plat_fault_wave_device : public plat_wave_device {
public:
    uint32_t open_error = 0;
    bool owned[PLAT_WAVE_HEADERS] = {};
    int writes = 0;
    std::vector<int16_t> last;
    bool auto_done = false;  // buffers come back at once

    uint32_t open() override { return open_error; }
    bool busy(int h) override { return owned[h & 3]; }
    uint32_t write(int h, const int16_t* frames) override {
        if (owned[h & 3]) return 33;
        writes++;
        last.assign(frames, frames + 2 * PLAT_WAVE_FRAMES);
        owned[h & 3] = !auto_done;
        return 0;
    }
};
