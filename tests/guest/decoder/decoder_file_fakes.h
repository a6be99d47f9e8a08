// DecoderFileFakes: the system library's calls a decoder makes for its
// memory and its file, faked and scripted for any guest fixture: the
// runtime library's allocation handing out blocks of the fixture's heap (or
// refusing the n-th), the file's creation, overlapped reads answered from a
// byte image at the overlapped offset, the result queries answered in turn,
// the close and the last error.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"

namespace vavodo_test {

class DecoderFileFakes {
public:
    static constexpr uint32_t kHandle = 0x00000A10;

    struct Completion {
        uint32_t bytes, error;  // error: the last error of a failed query (996: still pending)
    };

    // `heap` hands out zeroed guest blocks; `completions` and `blocks` are
    // the fixture's own, read and written by its tests.
    DecoderFileFakes(std::function<uint32_t(uint32_t)> heap, std::deque<Completion>& completions,
                     std::vector<uint32_t>& blocks)
        : completions_(completions) {
        alloc.args(1).body([this, heap, &blocks](const FakeCall& c) {
            if (refuse_at_ != 0 && --refuse_at_ == 0) {
                g_eax = 0;
                return;
            }
            g_eax = heap(c.arg(0) ? c.arg(0) : 4);
            blocks.push_back(g_eax);
        });
        free_block.args(1);
        create_file.returns_eax(kHandle);
        read_file.returns_eax(1);
        overlapped_result.body([this](const FakeCall& c) {
            uint32_t done = 0;
            g_eax = 1;
            if (!completions_.empty()) {
                const Completion next = completions_.front();
                completions_.pop_front();
                done = next.bytes;
                if (next.error != 0) {
                    g_eax = 0;
                    last_error_ = next.error;
                }
            }
            wr32(c.arg(2), done);
        });
        last_error.body([this](const FakeCall&) { g_eax = last_error_; });
        close_handle.returns_eax(1);
    }

    // The file read answered from `bytes` at the overlapped offset, completed at once.
    void serve_file(const std::vector<uint8_t>& bytes) {
        read_file.body([this, &bytes](const FakeCall& c) {
            const uint32_t offset = rd32(c.arg(4) + 8);
            uint32_t n = 0;
            for (; n < c.arg(2) && offset + n < bytes.size(); n++) wr8(c.arg(1) + n, bytes[offset + n]);
            completions_.push_back({n, 0});
            g_eax = 1;
        });
    }
    // The n-th allocation from now answers 0 (1 = the next one).
    void refuse_allocation(uint32_t n) { refuse_at_ = n; }
    void set_last_error(uint32_t e) { last_error_ = e; }

    FakeFn alloc{0x00107E93, 0};
    FakeFn free_block{0x000FFDE6, 0};
    FakeFn create_file{0x000F9A92, 28};
    FakeFn read_file{0x000F95E9, 20};
    FakeFn overlapped_result{0x000FA03E, 16};
    FakeFn close_handle{0x000F9C1D, 4};
    FakeFn last_error{0x000F9FD1, 0};

private:
    std::deque<Completion>& completions_;
    uint32_t refuse_at_ = 0, last_error_ = 0;
};

}  // namespace vavodo_test
