// The platform's exception layer: handler order and removal, the neutral
// context (registers, xmm, flags, fault address, read or write) going both
// ways, single-stepping, the unhandled handler, other threads and the
// alternate stack, and the fault-free memory read.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/faults.h"
#include "platform/memory.h"
#include "platform/system.h"

namespace VAVODO_TEST_FILE {

// Instructions with fixed encodings, so handlers know how far to step.
__attribute__((noinline)) uint32_t faulting_load(const void* p) {
    // The constraints pin the pointer to RAX and the result to EDX. That fixes the encoding at two
    // bytes, so a handler can supply the result through regs[PLAT_RDX] and skip the load by adding
    // 2 to rip.
    uint32_t out;
    asm volatile("movl (%1), %0" : "=d"(out) : "a"(p) : "memory");  // 8B 10
    return out;
}

__attribute__((noinline)) void faulting_store(void* p, uint32_t v) {
    // Address in RAX and value in ECX again give a two-byte instruction; a handler that skips it
    // leaves memory unchanged.
    asm volatile("movl %%ecx, (%%rax)" : : "a"(p), "c"(v) : "memory");  // 89 08
}

__attribute__((noinline)) uint32_t faulting_xmm_load(const void* p) {
    uint32_t out;
    // Only the first movd touches memory. The second copies XMM1 to the result, so whatever a
    // handler puts in xmm[1] is what the caller gets.
    asm volatile("movd (%1), %%xmm1\n\tmovd %%xmm1, %0" : "=r"(out) : "a"(p) : "xmm1", "memory");  // 66 0F 6E 08
    return out;
}

__attribute__((noinline)) uint32_t faulting_divide(uint32_t n, uint32_t d) {
    uint32_t q;
    // divl divides the 64-bit EDX:EAX, so EDX is cleared first. The fault is raised at the divl,
    // after the xorl has run, and the quotient is expected in EAX.
    asm volatile("xorl %%edx, %%edx\n\tdivl %%ecx" : "=a"(q) : "a"(n), "c"(d) : "edx");  // F7 F1
    return q;
}

__attribute__((noinline)) void breakpoint() {
    asm volatile("int3");
}

// Pages: [0] no access, [1] read/write (made read-only by tests), [2] no access.
class Pages {
public:
    // Reserves three pages and commits only the middle one, so an access just before or just after
    // it faults. A failure aborts, since no test here means anything without this layout.
    Pages() {
        page_ = plat_page_size() < 4096 ? 4096 : plat_page_size();
        span_ = plat_span_reserve(3 * page_);
        if (!span_ || !plat_commit_fixed(span_ + page_, page_)) abort();
    }
    ~Pages() {
        plat_unmap_fixed(span_ + page_, page_);
        plat_span_release(span_, 3 * page_);
    }
    uint8_t* none() const { return span_; }
    uint8_t* rw() const { return span_ + page_; }
    uint8_t* after() const { return span_ + 2 * page_; }
    size_t size() const { return page_; }

private:
    uint8_t* span_;
    size_t page_;
};

// Handlers are plain functions that receive only the fault, so they reach the fixture's pages, and
// report back to the test, through these globals.
Pages* s_pages;
std::vector<int> s_seen;
plat_fault s_last;

const uint8_t* code_at(const plat_fault* f) {
    return reinterpret_cast<const uint8_t*>(f->rip);
}

// Takes the fixed-encoding load: the destination gets a marker value.
int take_load(plat_fault* f) {
    // Recorded before the checks, so s_seen shows that the handler was asked even when it declines
    // the fault.
    s_seen.push_back(1);
    s_last = *f;
    if (f->kind != PLAT_FAULT_ACCESS || code_at(f)[0] != 0x8B || code_at(f)[1] != 0x10)
        return PLAT_FAULT_CONTINUE_SEARCH;
    // The load itself never completes: its result is written into RDX and execution resumes just
    // past its two bytes. Without the step the same load would fault again.
    f->regs[PLAT_RDX] = 0xCAFEBABE;
    f->rip += 2;
    return PLAT_FAULT_CONTINUE_EXECUTION;
}

int look_only(plat_fault* f) {
    s_seen.push_back(2);
    s_last = *f;
    return PLAT_FAULT_CONTINUE_SEARCH;
}

// Ties a registration to a scope, so the handler is removed even when a failed ASSERT leaves the
// test early.
struct Registered {
    explicit Registered(plat_fault_handler h) : reg(plat_fault_add_first(h)) {}
    ~Registered() { plat_fault_remove(reg); }
    plat_fault_registration* reg;
};

class FaultChain : public testing::Test {
protected:
    // googletest builds a new fixture for each test, so pages_ is already mapped here and starts
    // out fresh.
    void SetUp() override {
        s_pages = &pages_;
        s_seen.clear();
    }
    void TearDown() override { s_pages = nullptr; }
    Pages pages_;
};

TEST_F(FaultChain, NewestHandlerSeesTheFaultFirst) {
    Registered first(take_load);
    Registered second(look_only);
    ASSERT_NE(first.reg, nullptr);
    EXPECT_EQ(faulting_load(pages_.none() + 16), 0xCAFEBABEu);
    // look_only was added last and is asked first; it passes the fault on, and only then does
    // take_load resolve it.
    EXPECT_EQ(s_seen, (std::vector<int>{2, 1}));
}

TEST_F(FaultChain, RemovedHandlerIsNotAsked) {
    Registered first(take_load);
    {
        Registered second(look_only);
    }
    EXPECT_EQ(faulting_load(pages_.none()), 0xCAFEBABEu);
    EXPECT_EQ(s_seen, (std::vector<int>{1}));
    plat_fault_remove(nullptr);  // ignored
}

TEST_F(FaultChain, ContextOfAReadFault) {
    Registered first(take_load);
    faulting_load(pages_.none() + 0x24);
    EXPECT_EQ(s_last.kind, PLAT_FAULT_ACCESS);
    EXPECT_EQ(s_last.code, PLAT_EXC_ACCESS_VIOLATION);
    // The exact byte address is reported, offset 0x24 included, not the start of the page.
    EXPECT_EQ(s_last.fault_address, reinterpret_cast<uint64_t>(pages_.none() + 0x24));
    EXPECT_EQ(s_last.is_write, 0);
    // The pointer operand was pinned to RAX, so the saved register must equal the fault address.
    EXPECT_EQ(s_last.regs[PLAT_RAX], reinterpret_cast<uint64_t>(pages_.none() + 0x24));
    EXPECT_NE(s_last.regs[PLAT_RSP], 0u);
    EXPECT_NE(s_last.host, nullptr);
}

int take_store(plat_fault* f) {
    s_last = *f;
    if (f->kind != PLAT_FAULT_ACCESS || code_at(f)[0] != 0x89) return PLAT_FAULT_CONTINUE_SEARCH;
    f->rip += 2;
    return PLAT_FAULT_CONTINUE_EXECUTION;
}

TEST_F(FaultChain, ContextOfAWriteFault) {
    Registered h(take_store);
    ASSERT_TRUE(plat_protect(pages_.rw(), pages_.size(), PLAT_PROT_READ));
    faulting_store(pages_.rw() + 8, 0x13579BDF);
    EXPECT_EQ(s_last.is_write, 1);
    EXPECT_EQ(s_last.fault_address, reinterpret_cast<uint64_t>(pages_.rw() + 8));
    // The operand is the 32-bit ECX, so only the low half of the saved register is compared.
    EXPECT_EQ(s_last.regs[PLAT_RCX] & 0xFFFFFFFF, 0x13579BDFu);
    uint32_t v;
    memcpy(&v, pages_.rw() + 8, 4);
    EXPECT_EQ(v, 0u);  // skipped, not performed
    plat_protect(pages_.rw(), pages_.size(), PLAT_PROT_RW);
}

int fill_xmm(plat_fault* f) {
    if (f->kind != PLAT_FAULT_ACCESS || code_at(f)[0] != 0x66) return PLAT_FAULT_CONTINUE_SEARCH;
    const uint32_t v = 0x55667788;
    // Fills only the low four bytes of XMM1, the part the second movd reads; the faulting movd is
    // four bytes long, hence the step of 4 below.
    memcpy(f->xmm[1], &v, 4);
    f->rip += 4;
    return PLAT_FAULT_CONTINUE_EXECUTION;
}

TEST_F(FaultChain, XmmRegistersGoBackToTheThread) {
    Registered h(fill_xmm);
    EXPECT_EQ(faulting_xmm_load(pages_.none()), 0x55667788u);
}

int fix_divide(plat_fault* f) {
    s_last = *f;
    if (f->kind != PLAT_FAULT_ARITHMETIC || code_at(f)[0] != 0xF7 || code_at(f)[1] != 0xF1)
        return PLAT_FAULT_CONTINUE_SEARCH;
    // The division is skipped, so this value stands as the quotient that faulting_divide returns.
    f->regs[PLAT_RAX] = 0x7777;
    f->rip += 2;
    return PLAT_FAULT_CONTINUE_EXECUTION;
}

TEST_F(FaultChain, IntegerDivideByZero) {
    Registered h(fix_divide);
    EXPECT_EQ(faulting_divide(10, 0), 0x7777u);
    EXPECT_EQ(s_last.code, PLAT_EXC_INT_DIVIDE_BY_ZERO);
    // A nonzero divisor raises no fault, so the handler leaves the true quotient alone.
    EXPECT_EQ(faulting_divide(10, 2), 5u);
}

int step_over_breakpoint(plat_fault* f) {
    s_last = *f;
    if (f->kind != PLAT_FAULT_BREAKPOINT || code_at(f)[0] != 0xCC) return PLAT_FAULT_CONTINUE_SEARCH;
    // The processor itself reports int3 with the address after it, but here rip still points at
    // the 0xCC byte, so the handler must step over that one byte or hit it again.
    f->rip += 1;
    return PLAT_FAULT_CONTINUE_EXECUTION;
}

TEST_F(FaultChain, BreakpointIsReportedAtTheInstruction) {
    Registered h(step_over_breakpoint);
    breakpoint();
    EXPECT_EQ(s_last.code, PLAT_EXC_BREAKPOINT);
}

// The write-trap protocol: unprotect, single-step the store, protect again.
thread_local int t_stepping;
// Atomic because the handler runs on whichever thread faulted, while the test's thread reads the
// count.
std::atomic<int> s_steps;

// Handles two faults per store. The write fault opens the page, sets the trap flag and leaves rip
// alone, so the store runs again and succeeds. The single-step fault after it closes the page and
// counts the step.
int step_write(plat_fault* f) {
    // The flag is per thread, so a single step that this thread did not ask for is passed on.
    if (f->kind == PLAT_FAULT_SINGLE_STEP && t_stepping) {
        t_stepping = 0;
        s_steps++;
        plat_protect(s_pages->rw(), s_pages->size(), PLAT_PROT_READ);
        // Left set, the trap flag would raise another single step after the next instruction, and
        // with t_stepping already cleared this handler would decline it.
        f->eflags &= ~PLAT_EFLAGS_TF;
        return PLAT_FAULT_CONTINUE_EXECUTION;
    }
    uint64_t page = reinterpret_cast<uint64_t>(s_pages->rw());
    // The subtraction is unsigned, so one comparison checks both ends: page + 8 gives 8 and
    // passes, while an address below the page wraps to a huge value and fails.
    if (f->kind == PLAT_FAULT_ACCESS && f->is_write && f->fault_address - page < s_pages->size()) {
        plat_protect(s_pages->rw(), s_pages->size(), PLAT_PROT_RW);
        t_stepping = 1;
        f->eflags |= PLAT_EFLAGS_TF;
        return PLAT_FAULT_CONTINUE_EXECUTION;
    }
    return PLAT_FAULT_CONTINUE_SEARCH;
}

TEST_F(FaultChain, SingleStepCompletesATrappedWrite) {
    Registered h(step_write);
    s_steps = 0;
    ASSERT_TRUE(plat_protect(pages_.rw(), pages_.size(), PLAT_PROT_READ));
    faulting_store(pages_.rw() + 4, 0xA1B2C3D4);
    faulting_store(pages_.rw() + 8, 0x01020304);
    uint32_t a, b;
    memcpy(&a, pages_.rw() + 4, 4);
    memcpy(&b, pages_.rw() + 8, 4);
    EXPECT_EQ(a, 0xA1B2C3D4u);
    EXPECT_EQ(b, 0x01020304u);
    // Each write was trapped, so the page went back to read-only each time.
    EXPECT_EQ(s_steps.load(), 2);
    plat_protect(pages_.rw(), pages_.size(), PLAT_PROT_RW);
}

TEST_F(FaultChain, OtherThreadsFaultIntoTheSameChain) {
    Registered h(step_write);
    s_steps = 0;
    ASSERT_TRUE(plat_protect(pages_.rw(), pages_.size(), PLAT_PROT_READ));
    std::thread with_init([&] {
        EXPECT_TRUE(plat_fault_thread_init());
        EXPECT_TRUE(plat_fault_thread_init());  // twice is harmless
        faulting_store(pages_.rw() + 16, 1);
    });
    with_init.join();
    // Started only after the first thread has been joined: the handler opens the page for the
    // whole process, so a store overlapping the other's step could go through untrapped and the
    // count would fall short. This thread skips the init call and must still reach the chain.
    std::thread without_init([&] { faulting_store(pages_.rw() + 20, 2); });
    without_init.join();
    EXPECT_EQ(s_steps.load(), 2);
    // The store is 32 bits wide and little-endian, so its value 1 lies in the first byte.
    EXPECT_EQ(pages_.rw()[16], 1);
    EXPECT_EQ(pages_.rw()[20], 2);
    plat_protect(pages_.rw(), pages_.size(), PLAT_PROT_RW);
}

// Looks at no opcode bytes, so its step of 2 is right only for a two-byte instruction such as the
// one in faulting_load.
int fix_anything(plat_fault* f) {
    if (f->kind != PLAT_FAULT_ACCESS) return PLAT_FAULT_CONTINUE_SEARCH;
    f->regs[PLAT_RDX] = 0x600D;
    f->rip += 2;
    return PLAT_FAULT_CONTINUE_EXECUTION;
}

TEST_F(FaultChain, UnhandledHandlerComesAfterTheChain) {
    Registered h(look_only);
    plat_fault_set_unhandled(fix_anything);
    EXPECT_EQ(faulting_load(pages_.none()), 0x600Du);
    // The unhandled handler is not tied to a scope as Registered is, so it is cleared by hand
    // before later tests run.
    plat_fault_set_unhandled(nullptr);
    // Only look_only records itself; the value 0x600D above shows that fix_anything ran after it.
    EXPECT_EQ(s_seen, (std::vector<int>{2}));
}

int exit_seven(plat_fault* f) {
    fprintf(stderr, "last handler: code %08X\n", f->code);
    plat_exit_now(7);
}

using FaultChainDeathTest = FaultChain;

TEST_F(FaultChainDeathTest, UnhandledHandlerMayEndTheProcess) {
    // The threadsafe style runs the test again in a new process instead of continuing in a fork of
    // this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Registered h(look_only);
            plat_fault_set_unhandled(exit_seven);
            faulting_load(pages_.none());
        },
        testing::ExitedWithCode(7), "last handler: code C0000005");
}

#if !defined(_WIN32)
// (On Windows the system's crash handling takes over, which the test runner
// does not want to wait for.)
TEST_F(FaultChainDeathTest, NobodyTakesItThenTheProcessDies) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Accepts any nonzero status, since the way the process dies is left to the system.
    EXPECT_EXIT(
        {
            Registered h(look_only);
            faulting_load(pages_.none());
        },
        [](int status) { return status != 0; }, "");
}
#endif

int recurse(int depth);
// Called through a volatile pointer, so the recursion cannot become a loop.
int (*volatile s_recurse)(int) = recurse;

__attribute__((noinline)) int recurse(int depth) {
    // Volatile, so every call really occupies at least 512 bytes of stack.
    volatile char pad[512];
    pad[0] = static_cast<char>(depth);
    // A bound no real stack reaches: 100000000 frames of 512 bytes come to about 51 GB.
    if (depth > 100000000) return pad[0];
    // Adding pad[0] after the call keeps the frame alive until it returns, so this cannot become a
    // tail call.
    return s_recurse(depth + 1) + pad[0];
}

#if !defined(_WIN32)
// (Windows reserves stack for the handlers with a guarantee; Wine does not
// keep it, so there the handler itself runs out of stack.)
int overflow_caught(plat_fault* f) {
    // Running off the stack may be reported as a plain access fault or under its own code, so
    // either is taken.
    if (f->kind == PLAT_FAULT_ACCESS || f->code == PLAT_EXC_STACK_OVERFLOW) {
        fprintf(stderr, "stack overflow reached the handler\n");
        plat_exit_now(5);
    }
    return PLAT_FAULT_CONTINUE_SEARCH;
}

TEST_F(FaultChainDeathTest, StackOverflowReachesTheHandler) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Registered h(overflow_caught);
            std::thread t([] {
                // Done before the recursion, because the handler cannot run on the stack that has
                // just been used up.
                plat_fault_thread_init();
                recurse(0);
            });
            t.join();
        },
        testing::ExitedWithCode(5), "stack overflow reached the handler");
}
#endif

TEST_F(FaultChain, ReadMemoryStopsAtTheFirstUnreadablePage) {
    memset(pages_.rw(), 0x5A, pages_.size());
    std::vector<uint8_t> out(64, 0);
    // The last 16 readable bytes, then the inaccessible page behind them.
    EXPECT_EQ(plat_read_memory(reinterpret_cast<uint64_t>(pages_.after() - 16), out.data(), 64), 16u);
    EXPECT_EQ(out[0], 0x5A);
    EXPECT_EQ(out[15], 0x5A);
    // Bytes past the count keep the zero that out was filled with.
    EXPECT_EQ(out[16], 0);
    EXPECT_EQ(plat_read_memory(reinterpret_cast<uint64_t>(pages_.none()), out.data(), 64), 0u);
    EXPECT_EQ(plat_read_memory(0, out.data(), 8), 0u);
    EXPECT_EQ(plat_read_memory(reinterpret_cast<uint64_t>(pages_.rw()), out.data(), 64), 64u);
}

}  // namespace
