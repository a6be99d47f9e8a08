// A set of FakeFns that note, in one list, which of them was called in what
// order (with ecx at each call), for routines whose test is the sequence of
// their callees.
//
//   CallOrder order;
//   order.fake(0x000E0460, 0).args(1);   // a FakeFn: script it as usual,
//                                        // but act through `then`
//   ... run the routine ...
//   order.addresses();                   // {0x000E0460, ...}
//
// Make it inside a test (or in SetUp): the fixture's set-up clears the test
// overrides.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "support/fake_fn.h"

namespace vavodo_test {

class CallOrder {
public:
    struct Entry {
        uint32_t address, ecx;
    };

    // A fake at `address` that notes each call as `mark` (its address by
    // default; a fake reached through a planted code address passes its own).
    FakeFn& fake(uint32_t address, uint32_t pops, uint32_t mark = 0,
                 std::function<void(const FakeCall&)> then = {}) {
        fakes_.push_back(std::make_unique<FakeFn>(address, pops));
        const uint32_t noted = mark ? mark : address;
        fakes_.back()->body([this, noted, then](const FakeCall& c) {
            {
                std::lock_guard<std::mutex> hold(mutex_);
                entries_.push_back({noted, c.ecx});
            }
            if (then) then(c);
        });
        return *fakes_.back();
    }

    std::vector<Entry> entries() const {
        std::lock_guard<std::mutex> hold(mutex_);
        return entries_;
    }
    std::vector<uint32_t> addresses() const {
        std::vector<uint32_t> out;
        for (const Entry& e : entries()) out.push_back(e.address);
        return out;
    }
    void clear() {
        std::lock_guard<std::mutex> hold(mutex_);
        entries_.clear();
        for (auto& f : fakes_) f->calls.clear();
    }

private:
    std::vector<std::unique_ptr<FakeFn>> fakes_;
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

}  // namespace vavodo_test
