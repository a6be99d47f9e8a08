// FakeFn: a stand-in for a guest routine, installed as a test override for
// its guest address, so direct calls by name, vavodo_icall, vavodo_ijump,
// vavodo_call_guest and mk_gcall all reach it. It records every call, pops
// what it is told and may act through a body.
//
//   FakeFn post(0x000C7030, /*pops*/ 16);
//   post.returns_eax(0x4711);
//   post.calls[0].arg(1); post.calls[0].ra; post.calls[0].ecx;
//
// Calls may come from several guest threads at once (a routine the loading
// thread reaches): the record is taken under a lock, and a test that reads
// while another thread may still call uses `count()` or `recorded()`. A fake
// that goes away removes its overrides.
//
// FakeVtable plants a vtable whose slots hold fake code addresses
// (0x00167000 + 16 k, k cycling 0..255, passing over addresses already
// faked) that reach FakeFns. A FakeFn at a fixed address in that range fails
// the test.
#pragma once
#include <cstdint>
#include <array>
#include <functional>
#include <mutex>
#include <vector>

namespace vavodo_test {

// Called at every call of every fake when set (the fuzz targets' work
// budget counts the calls a reader makes).
extern void (*g_fake_call_observer)();

struct FakeCall {
    uint32_t eax, ecx, edx, ebx, esi, edi;
    uint32_t esp;  // at the return address
    uint32_t ra;
    std::vector<uint32_t> args;  // [esp+4] first
    uint64_t seq = 0;  // rises across every fake of the process: orders calls to different fakes
    uint32_t arg(size_t i) const { return i < args.size() ? args[i] : 0xFFFFFFFFu; }
};

class FakeFn {
public:
    FakeFn(uint32_t address, uint32_t pops);
    ~FakeFn();
    FakeFn(const FakeFn&) = delete;
    FakeFn& operator=(const FakeFn&) = delete;

    FakeFn& returns_eax(uint32_t v) {
        eax_ = v;
        set_eax_ = true;
        return *this;
    }
    // Stack arguments to record for a callee that does not pop them.
    FakeFn& args(uint32_t n) {
        record_args_ = n;
        return *this;
    }
    // Runs at each call after the record, before the result and the pops.
    FakeFn& body(std::function<void(const FakeCall&)> fn) {
        body_ = std::move(fn);
        return *this;
    }
    uint32_t address() const { return address_; }

    // Under the record's lock: the number of calls, and a copy of them.
    size_t count() const {
        std::lock_guard<std::mutex> hold(mutex_);
        return calls.size();
    }
    std::vector<FakeCall> recorded() const {
        std::lock_guard<std::mutex> hold(mutex_);
        return calls;
    }

    std::vector<FakeCall> calls;

private:
    friend class FakeVtable;
    friend struct FakeSlots;
    void invoke();

    uint32_t address_, pops_;
    uint32_t record_args_;
    uint32_t eax_ = 0;
    bool set_eax_ = false;
    std::function<void(const FakeCall&)> body_;
    int slot_ = -1;
    mutable std::mutex mutex_;
};

// The calls of several fakes merged into one list in the order they happened
// (by `seq`), each named by the mark given with its fake (its address when the
// mark is 0: a fake reached through a planted code address may pass its own).
struct MarkedFake {
    MarkedFake(const FakeFn* f, uint32_t m = 0) : fake(f), mark(m) {}  // NOLINT: a bare fake is its own mark
    const FakeFn* fake;
    uint32_t mark;
};
struct OrderedCall {
    uint32_t address;
    FakeCall call;
};
std::vector<OrderedCall> calls_in_order(const std::vector<MarkedFake>& fakes);
// Just the addresses of those calls, in order.
std::vector<uint32_t> call_order(const std::vector<MarkedFake>& fakes);

class FakeVtable {
public:
    explicit FakeVtable(uint32_t address) : address_(address) {}
    // Writes a fake code address into the slot at `offset` that reaches `fn`.
    FakeVtable& slot(uint32_t offset, FakeFn& fn);

private:
    uint32_t address_;
};

}  // namespace vavodo_test
