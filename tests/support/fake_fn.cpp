#include "support/fake_fn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "runtime/abi_table.h"
#include "runtime/checked_calls.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"

namespace vavodo_test {

// Host functions are plain pointers with no context: a fixed set of
// trampolines, one per live fake.
struct FakeSlots {
    static constexpr int kCount = 128;
    static inline FakeFn* fakes[kCount];
    template <int N>
    static void trampoline() {
        fakes[N]->invoke();
    }
    template <int... N>
    static constexpr std::array<void (*)(), sizeof...(N)> make(std::integer_sequence<int, N...>) {
        return {&trampoline<N>...};
    }
};

namespace {

const auto kTrampolines = FakeSlots::make(std::make_integer_sequence<int, FakeSlots::kCount>());
// Fake code addresses, 16 bytes apart: inside the game's code range (the
// laid-out image's .text and the fixes' code-pointer checks accept them)
// where no routine lies (the audio decoder's tables), below the kernel import
// table (0x0016FFA0 on) and away from the code addresses fixtures fake by hand
// (0x00011000 on, 0x00160000 on, 0x0016F000 on).
const uint32_t kFakeCodeBase = 0x00167000, kFakeCodeCount = 256;
uint32_t s_next_fake_code = 0;
uint64_t s_call_seq = 0;

}  // namespace

void (*g_fake_call_observer)() = nullptr;

FakeFn::FakeFn(uint32_t address, uint32_t pops) : address_(address), pops_(pops), record_args_(pops / 4) {
    for (int i = 0; i < FakeSlots::kCount; i++) {
        if (!FakeSlots::fakes[i]) {
            FakeSlots::fakes[i] = this;
            slot_ = i;
            break;
        }
    }
    if (slot_ < 0) {
        ADD_FAILURE() << "FakeFn: more than " << FakeSlots::kCount << " fakes at once";
        return;
    }
    // A fixed address in the fake code range would take over a vtable slot
    // planted there before.
    if (address_ >= kFakeCodeBase && address_ < kFakeCodeBase + 16 * kFakeCodeCount)
        ADD_FAILURE() << "FakeFn: 0x" << std::hex << address_ << " lies in FakeVtable's fake code range";
    if (address_ && !vavodo_test_override_set(address_, kTrampolines[slot_]))
        ADD_FAILURE() << "FakeFn: the test override table is full";
}

FakeFn::~FakeFn() {
    if (slot_ < 0) return;
    // Its address and every fake code address a FakeVtable gave it: a later
    // fake taking this trampoline is not reached through them.
    vavodo_test_overrides_remove(kTrampolines[slot_]);
    FakeSlots::fakes[slot_] = nullptr;
}

void FakeFn::invoke() {
    if (g_fake_call_observer) g_fake_call_observer();
    FakeCall c{g_eax, g_ecx, g_edx, g_ebx, g_esi, g_edi, g_esp, rd32(g_esp), {}};
    c.seq = __atomic_add_fetch(&s_call_seq, 1, __ATOMIC_RELAXED);  // fakes may be reached from several threads
    for (uint32_t i = 0; i < record_args_; i++) c.args.push_back(rd32(g_esp + 4 + 4 * i));
    {
        std::lock_guard<std::mutex> hold(mutex_);
        calls.push_back(c);
    }
    // The body runs outside the lock (it may call guest code that reaches
    // this fake again) on its own copy of the record.
    if (body_) body_(c);
    if (set_eax_) g_eax = eax_;
    g_esp += 4 + pops_;
}

std::vector<OrderedCall> calls_in_order(const std::vector<MarkedFake>& fakes) {
    std::vector<OrderedCall> all;
    for (const MarkedFake& m : fakes)
        for (FakeCall& c : m.fake->recorded()) all.push_back({m.mark ? m.mark : m.fake->address(), std::move(c)});
    std::stable_sort(all.begin(), all.end(),
                     [](const OrderedCall& a, const OrderedCall& b) { return a.call.seq < b.call.seq; });
    return all;
}

std::vector<uint32_t> call_order(const std::vector<MarkedFake>& fakes) {
    std::vector<uint32_t> out;
    for (const OrderedCall& c : calls_in_order(fakes)) out.push_back(c.address);
    return out;
}

FakeVtable& FakeVtable::slot(uint32_t offset, FakeFn& fn) {
    // An address a fake of this test already answers is passed over, and so
    // would be a row (its pops would be checked against the fake's).
    uint32_t code = 0;
    for (uint32_t tried = 0; tried < kFakeCodeCount && !code; tried++) {
        const uint32_t next = kFakeCodeBase + 16 * (s_next_fake_code++ % kFakeCodeCount);
        if (!vavodo_abi_find(next) && !vavodo_test_override(next)) code = next;
    }
    if (!code) {
        ADD_FAILURE() << "FakeVtable: every fake code address is in use";
        return *this;
    }
    if (fn.slot_ >= 0 && !vavodo_test_override_set(code, kTrampolines[fn.slot_]))
        ADD_FAILURE() << "FakeVtable: the test override table is full";
    wr32(address_ + offset, code);
    return *this;
}

}  // namespace vavodo_test
