// A set of FakeFns whose calls are read as one list, in the order they
// happened (by each call's `seq`), with ecx at each call, for routines whose
// test is the sequence of their callees.
//
//   CallOrder order;
//   order.fake(0x000E0460, 0).args(1);   // a FakeFn: script it as usual
//   ... run the routine ...
//   order.addresses();                   // {0x000E0460, ...}
//
// Make it inside a test (or in SetUp): the fixture's set-up clears the test
// overrides.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "support/fake_fn.h"

namespace vavodo_test {

class CallOrder {
public:
    struct Entry {
        uint32_t address, ecx;
    };

    // A fake at `address` whose calls are noted as `mark` (its address by
    // default; a fake reached through a planted code address passes its own),
    // acting through `then`.
    FakeFn& fake(uint32_t address, uint32_t pops, uint32_t mark = 0,
                 std::function<void(const FakeCall&)> then = {}) {
        fakes_.push_back(std::make_unique<FakeFn>(address, pops));
        marked_.push_back({fakes_.back().get(), mark});
        if (then) fakes_.back()->body(std::move(then));
        return *fakes_.back();
    }

    std::vector<Entry> entries() const {
        std::vector<Entry> out;
        for (const OrderedCall& c : calls_in_order(marked_)) out.push_back({c.address, c.call.ecx});
        return out;
    }
    std::vector<uint32_t> addresses() const { return call_order(marked_); }
    void clear() {
        for (auto& f : fakes_) f->calls.clear();
    }

private:
    std::vector<std::unique_ptr<FakeFn>> fakes_;
    std::vector<MarkedFake> marked_;
};

}  // namespace vavodo_test
