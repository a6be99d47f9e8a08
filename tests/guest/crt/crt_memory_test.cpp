// The heap glue with its game-pool guard, array construction, the exit
// list, the stack probe, and the exception-frame prologue and epilogue.
#include <gtest/gtest.h>

#include <string>

#include "crt_host_call.h"
#include "guest/crt/crt.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/mapped_ram.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs the guest runtime's memory, exit-list, stack-probe and exception-frame routines and checks
// their results, their stack effect and the calls they make. Routines are entered at their guest
// address through GuestCall, or as host functions through host_call, while FakeFn objects sit at
// the addresses they call and record the arguments. The heap tests therefore never allocate: they
// compare recorded handles, flags and sizes. The exit list outlives a test, so its test resets it
// before and after use. The probe and frame tests also set the guest registers by hand, and the
// frame test puts g_esp back itself.
const uint32_t kHeap = 0x00777000;  // the process heap's handle
// Each address is a pool record: the tests plant the pool's end at +0x18 and its base at +0x1C.
const uint32_t kMainPool = 0x6B1CE0, kContiguousPool = 0x6B1D08;

// The process heap's routines, faked (built after the fixture's reset).
struct HeapFakes {
    // The second number is the bytes of arguments the faked routine takes off the stack: 12 for
    // three words, 16 for reallocate's four.
    FakeFn get_heap{0x000FDDE0, 0}, allocate{0x000FCCD2, 12}, release{0x000FDDC9, 12},
        reallocate{0x000FD67D, 16}, size{0x000FC330, 12};
    // Allocate and reallocate answer different addresses, so a returned pointer tells which of the
    // two was reached.
    HeapFakes() {
        get_heap.returns_eax(kHeap);
        allocate.returns_eax(0x02100000);
        reallocate.returns_eax(0x02200000);
        size.returns_eax(48);
    }
};

class CrtMemory : public GuestCodeTest {};

// The allocations are recorded in one list across several calls, so their order here must match
// the rows of the expected table.
TEST_F(CrtMemory, AllocationsReachTheProcessHeapWithItsHandleFlagsAndSizes) {
    HeapFakes heap;
    auto& allocate = heap.allocate;
    auto& reallocate = heap.reallocate;
    auto& release = heap.release;
    auto& size = heap.size;
    // Two separate entry points must both pass 100 bytes with flags 0 to the same heap routine.
    for (uint32_t address : {0x001017D0u, 0x00107E93u})
        EXPECT_EQ(GuestCall(address).args({100}).pops(0).result(Result::Eax).run().eax, 0x02100000u);
    EXPECT_EQ(host_call(crt_calloc, {3, 7}), 0x02100000u);
    // The product is 0x100010000; cut to 32 bits it would ask for a mere 0x10000 bytes. The
    // routine must answer 0 without calling the heap, which the count of five allocations below
    // confirms.
    EXPECT_EQ(host_call(crt_calloc, {0x10000, 0x10001}), 0u) << "a product past 32 bits";
    EXPECT_EQ(host_call(crt_calloc, {0x10000, 0x10000}), 0u) << "2^32, the first product past 32 bits";
    EXPECT_EQ(host_call(crt_calloc, {0x10001, 0xFFFF}), 0x02100000u) << "2^32 - 1, the last that fits";
    // A request for 0 bytes is raised to 1, as the last row of the table expects.
    EXPECT_EQ(host_call(crt_operator_new, {0}), 0x02100000u);
    // Two plain allocations, two callocs that fit and one operator new; the two overflowing
    // callocs add nothing. It is an ASSERT because the loop indexes five entries.
    ASSERT_EQ(allocate.calls.size(), 5u);
    // Each row is handle, flags, size. The calloc rows carry flags 8 where the others carry 0, and
    // 3 * 7 gives the 21.
    const uint32_t want[][3] = {{kHeap, 0, 100}, {kHeap, 0, 100}, {kHeap, 8, 21}, {kHeap, 8, 0xFFFFFFFF}, {kHeap, 0, 1}};
    for (size_t i = 0; i < 5; i++)
        for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(allocate.calls[i].arg(k), want[i][k]) << i << " " << k;
    // The return address lies two bytes into the routine at 0x001017D0, so the heap call comes
    // from inside that entry point.
    EXPECT_EQ(allocate.calls[0].ra, 0x001017D2u);

    EXPECT_EQ(host_call(crt_realloc, {0x02100000, 64}), 0x02200000u);
    ASSERT_EQ(reallocate.calls.size(), 1u);
    EXPECT_EQ(reallocate.calls[0].arg(0), kHeap);
    EXPECT_EQ(reallocate.calls[0].arg(2), 0x02100000u);
    EXPECT_EQ(reallocate.calls[0].arg(3), 64u);
    // The answer is allocate's 0x02100000, not reallocate's 0x02200000, so a null block went to
    // the allocator.
    EXPECT_EQ(host_call(crt_realloc, {0, 16}), 0x02100000u) << "block 0 allocates";
    EXPECT_EQ(host_call(crt_realloc, {0x02100000, 0}), 0u) << "size 0 releases";
    EXPECT_EQ(release.calls.size(), 1u);
    EXPECT_EQ(host_call(crt_msize, {0x02100000}), 48u);
    EXPECT_EQ(size.calls.at(0).arg(0), kHeap);
    EXPECT_EQ(size.calls.at(0).arg(2), 0x02100000u);
}

// The guard must swallow blocks inside either pool and pass on the rest, so the addresses sit on
// and just beyond both ends of each range.
TEST_F(CrtMemory, ReleaseIgnoresZeroAndGamePoolBlocks) {
    HeapFakes heap;
    auto& release = heap.release;
    // The end comes first, then the base: the pool covers 0x01000000 up to, but not including,
    // 0x03000000.
    ImagePlanter().words(kMainPool + 0x18, {0x01000000 + 0x2000000, 0x01000000});
    // This pool covers 0x00900000 up to, but not including, 0x00A00000.
    ImagePlanter().words(kContiguousPool + 0x18, {0x00900000 + 0x100000, 0x00900000});
    testing::internal::CaptureStderr();
    for (uint32_t address : {0x00101725u, 0x000FFDE6u}) {
        // Block 0 is dropped silently: it goes first, yet the log names 0x01000000, the first pool
        // block.
        for (uint32_t block : {0u, 0x01000000u, 0x02FFFFF0u, 0x02FFFFFFu, 0x00900000u, 0x00900010u, 0x009FFFFFu})
            GuestCall(address).args({block}).pops(0).result(Result::None).run();
    }
    host_call(crt_operator_delete, {0x01000010});
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(release.calls.empty());
    // Thirteen pool blocks were released, six through each of two entry points and one through
    // operator delete, but the message appears once.
    EXPECT_EQ(log, "[CRT] free of 0x01000000: a game-pool block, ignored\n");
    // Just outside each pool, at each end: the heap's business.
    for (uint32_t block : {0x03000000u, 0x00FFFFF0u, 0x00A00000u, 0x00FFFFFFu, 0x008FFFFFu})
        GuestCall(0x00101725).args({block}).pops(0).result(Result::None).run();
    // 0x03000000 and 0x00A00000 equal the pools' end words, so a guard that treated the end as
    // inside would lose two of these five calls.
    ASSERT_EQ(release.calls.size(), 5u);
    EXPECT_EQ(release.calls[0].arg(0), kHeap);
    EXPECT_EQ(release.calls[0].arg(1), 0u);
    EXPECT_EQ(release.calls[0].arg(2), 0x03000000u);

    // A pool not yet set up (base 0) guards nothing, whatever its end says.
    wr32(kContiguousPool + 0x1C, 0);
    // The end word still reads 0x00A00000, so a bare range test from base 0 would take 0x00050000
    // for a pool block and never release it.
    GuestCall(0x00101725).args({0x00050000}).pops(0).result(Result::None).run();
    ASSERT_EQ(release.calls.size(), 6u);
    EXPECT_EQ(release.calls[5].arg(2), 0x00050000u);
}

// Construction walks up the array and destruction walks down, with the element's address in ecx.
// The fakes only record that address, so no real objects are needed.
TEST_F(CrtMemory, ArrayRoutinesCallEachElementThroughTheIndirectPath) {
    FakeFn ctor(0x00031000, 0), dtor(0x00032000, 0);
    const uint32_t array = 0x00500000;
    struct Case {
        // The routine removes its own arguments: 16 bytes for four words, 20 for the form that
        // also takes a destructor.
        uint32_t address, pops;
        std::initializer_list<uint32_t> args;
        size_t ctor_calls, dtor_calls;
        bool descending;
    } cases[] = {
        {0x000174A0, 16, {array, 24, 3, 0x00031000}, 3, 0, false},
        {0x000174A0, 16, {array, 24, 0, 0x00031000}, 0, 0, false},
        {0x000174A0, 16, {array, 24, 0xFFFFFFFF, 0x00031000}, 0, 0, false},
        {0x000FFEDD, 20, {array, 12, 4, 0x00031000, 0x00032000}, 4, 0, false},
        {0x000FFF9D, 16, {array, 8, 3, 0x00032000}, 0, 3, true},
        {0x000FFF9D, 16, {array, 8, 0x80000000, 0x00032000}, 0, 0, true},
        // Counts are signed: 1 is the least that builds anything, 0 and -1 nothing.
        {0x000174A0, 16, {array, 24, 1, 0x00031000}, 1, 0, false},
        {0x000FFEDD, 20, {array, 12, 1, 0x00031000, 0x00032000}, 1, 0, false},
        {0x000FFEDD, 20, {array, 12, 0, 0x00031000, 0x00032000}, 0, 0, false},
        {0x000FFEDD, 20, {array, 12, 0xFFFFFFFF, 0x00031000, 0x00032000}, 0, 0, false},
        {0x000FFF9D, 16, {array, 8, 1, 0x00032000}, 0, 1, true},
        {0x000FFF9D, 16, {array, 8, 0, 0x00032000}, 0, 0, true},
        {0x000FFF9D, 16, {array, 8, 0xFFFFFFFF, 0x00032000}, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address);
        // Both fakes serve every case, so their records are cleared to keep the counts per case.
        ctor.calls.clear();
        dtor.calls.clear();
        GuestCall(c.address).args(c.args).pops(c.pops).result(Result::None).run();
        ASSERT_EQ(ctor.calls.size(), c.ctor_calls);
        ASSERT_EQ(dtor.calls.size(), c.dtor_calls);
        // The second argument is the element size, which sets the distance between expected
        // addresses.
        const uint32_t element = c.args.begin()[1];
        // No case expects calls to both fakes, so the one with calls is checked. When neither is
        // called the list is empty and the loop does nothing.
        const auto& calls = c.ctor_calls ? ctor.calls : dtor.calls;
        for (size_t i = 0; i < calls.size(); i++) {
            // For three destructor calls on 8-byte elements, i = 0 maps to index 2, so the first
            // address must be 0x00500010.
            const size_t index = c.descending ? calls.size() - 1 - i : i;
            EXPECT_EQ(calls[i].ecx, array + element * static_cast<uint32_t>(index)) << i;
        }
    }
}

// Registered routines run in reverse order, and registration answers 0 on success and 0xFFFFFFFF
// once the list is full.
TEST_F(CrtMemory, ExitListRunsLastFirstAndRefusesPastItsCapacity) {
    // The count checked below assumes an empty list, so entries left by earlier code must go
    // first.
    crt_exit_list_reset();
    std::string order;
    FakeFn first(0x00041000, 0), second(0x00042000, 0);
    first.body([&](const FakeCall& call) {
        order += "1";
        // The list is run from host code, and the routine must see 0 as its return address.
        EXPECT_EQ(call.ra, 0u);
    });
    second.body([&](const FakeCall&) { order += "2"; });
    EXPECT_EQ(GuestCall(0x000FFECB).args({0x00041000}).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(GuestCall(0x000FFECB).args({0x00042000}).pops(0).result(Result::Eax).run().eax, 0u);
    crt_run_exit_list();
    EXPECT_EQ(order, "21");
    crt_run_exit_list();
    EXPECT_EQ(order, "21") << "the list is emptied as it runs";

    // After the second run the list is empty, so exactly kCrtExitListCapacity entries fit; the one
    // after them must be refused.
    for (uint32_t i = 0; i < kCrtExitListCapacity; i++)
        ASSERT_EQ(GuestCall(0x000FFECB).args({0x00041000}).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(GuestCall(0x000FFECB).args({0x00042000}).pops(0).result(Result::Eax).run().eax, 0xFFFFFFFFu);
    // The entries point at fakes that end with this test, so they must not stay for a later run of
    // the list.
    crt_exit_list_reset();
}

// The probe takes the byte count in eax and returns with the stack that much lower, where an
// ordinary routine would leave it unchanged or higher.
TEST_F(CrtMemory, StackProbeLowersTheCallersStackAndKeepsEcx) {
    MappedRam ram;
    const uint32_t esp = g_esp;
    for (uint32_t bytes : {0u, 4u, 0x1000u, 0x12345u}) {
        // Lowering the stack counts as a negative pop: 0x1000 bytes becomes 0xFFFFF000, which
        // wraps to esp - 0x1000 when added.
        GuestCallResult r = GuestCall(0x000FF900).eax(bytes).ecx(0x5A5A5A5A).pops(uint32_t(-int32_t(bytes)))
                                .result(Result::None).run();
        EXPECT_EQ(r.ecx, 0x5A5A5A5Au);
        // GuestCall puts the stack back after its check, so each size starts from the same esp.
        EXPECT_EQ(g_esp, esp);
    }
}

// From 0x12000, 0x2000 bytes end exactly at 0x10000, the lowest mapped address, and must pass. One
// byte more ends at 0xFFFF and must stop the program.
TEST_F(CrtMemory, StackProbeReachesDownToTheFirstMappedPage) {
    MappedRam ram;  // mapped from 0x10000
    g_esp = 0x00012000;
    GuestCall(0x000FF900).eax(0x2000).pops(uint32_t(-0x2000)).result(Result::None).run();
    EXPECT_EQ(g_esp, 0x00012000u);
    // The death check runs in a child process, so its register changes do not reach this one. The
    // message gives esp as it was before the return address was pushed.
    EXPECT_DEATH(
        {
            g_esp = 0x00012000;
            vavodo_push32(0x00012345);
            g_eax = 0x2001;
            sub_000FF900();
        },
        "stack probe of 8193 bytes at esp 0x00012000 leaves the guest stack");
}

// The range runs from 0x801000 down to 0x7FF000. Its low end is mapped, so a probe that looked
// only there would miss the unmapped part above 0x800000.
TEST_F(CrtMemory, StackProbeStopsWhenTheRangeLeavesTheMappedStack) {
    EXPECT_DEATH(
        {
            MappedRam ram(0x00800000);  // nothing mapped above 8 MB
            g_esp = 0x00801000;
            vavodo_push32(0x00012345);
            g_eax = 0x2000;
            sub_000FF900();
        },
        "stack probe of 8192 bytes at esp 0x00801000 leaves the guest stack");
}

// Builds by hand the stack that a guarded routine has when it calls its prologue, checks the frame
// word by word, then runs the epilogue and expects the caller's state back.
TEST_F(CrtMemory, ExceptionFramePrologueAndEpilogueLinkAndUnwind) {
    g_ebx = 0xB0B0B0B0;
    g_esi = 0x51515151;
    g_edi = 0xD1D1D1D1;
    // The frame pointer is kept in two variables, and both must follow it into the frame and out
    // again.
    g_ebp = g_seh_ebp = 0xEBEBEBEB;
    wr32(g_fs_base, 0x0119FF00);  // the chain's head before
    const uint32_t caller_esp = g_esp;
    vavodo_push32(0x00054321);  // the guarded routine's return address
    const uint32_t routine_esp = g_esp;
    // The three words pushed from here on are consumed: their slots become the saved ebp, the try
    // level and the scope table of the finished frame.
    vavodo_push32(0x20);         // its local-area size
    vavodo_push32(0x00184BD8);   // its scope table
    vavodo_push32(0x000FA001);   // the prologue's return address
    sub_00100F04();
    const uint32_t ebp = g_ebp;
    EXPECT_EQ(ebp, routine_esp - 4);
    EXPECT_EQ(g_seh_ebp, ebp);
    EXPECT_EQ(rd32(ebp), 0xEBEBEBEBu) << "the caller's ebp";
    EXPECT_EQ(rd32(ebp - 4), 0xFFFFFFFFu) << "try level";
    EXPECT_EQ(rd32(ebp - 8), 0x00184BD8u) << "scope table";
    EXPECT_EQ(rd32(ebp - 12), 0x00105108u) << "frame handler";
    EXPECT_EQ(rd32(ebp - 16), 0x0119FF00u) << "previous head";
    // The chain head now points at the previous head's slot, with the handler in the word above
    // it.
    EXPECT_EQ(rd32(g_fs_base), ebp - 16);
    // Below ebp come 16 bytes of frame words, the 0x20 bytes of locals and 12 bytes for three
    // saved registers.
    EXPECT_EQ(g_esp, ebp - 16 - 0x20 - 12);
    EXPECT_EQ(rd32(ebp - 24), g_esp) << "the saved esp";
    // edi is at the lowest address, then esi, then ebx; the epilogue relies on this layout to
    // reload them.
    EXPECT_EQ(rd32(g_esp), 0xD1D1D1D1u);
    EXPECT_EQ(rd32(g_esp + 4), 0x51515151u);
    EXPECT_EQ(rd32(g_esp + 8), 0xB0B0B0B0u);

    // Cleared so that the values checked afterwards can only have come from the frame.
    g_ebx = g_esi = g_edi = 0;  // the body's own use
    // The try level no longer holds the prologue's -1, and the epilogue must unwind all the same.
    wr32(ebp - 4, 0);
    vavodo_push32(0x000FA0F0);  // the epilogue's return address
    sub_00100F3F();
    EXPECT_EQ(rd32(g_fs_base), 0x0119FF00u);
    EXPECT_EQ(g_ebx, 0xB0B0B0B0u);
    EXPECT_EQ(g_esi, 0x51515151u);
    EXPECT_EQ(g_edi, 0xD1D1D1D1u);
    EXPECT_EQ(g_ebp, 0xEBEBEBEBu);
    EXPECT_EQ(g_seh_ebp, 0xEBEBEBEBu);
    EXPECT_EQ(g_esp, routine_esp) << "at the routine's own return address";
    EXPECT_EQ(rd32(g_esp), 0x00054321u);
    // Drops the made-up return address pushed at the start, which no return has consumed.
    g_esp = caller_esp;
}

}  // namespace
