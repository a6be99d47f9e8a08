// The small object routines: the state test's bit table, the binding lookup's
// duplicates and counts, the start state's re-read of the global, the copy's
// forward order, the two vector forwards' argument order; the three replaced
// bodies reached through their plain names.
#include <gtest/gtest.h>

#include <cstdint>

#include "cutscene_builder.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs small guest routines by address on objects built in guest memory, then checks the returned
// registers, the memory they changed and the virtual calls they made. Where a routine calls
// through a vtable, a FakeFn sits in the slot and records the object in ecx and the stack
// arguments. The last test goes through the plain C++ functions instead, so it sets up ecx and the
// guest stack by hand. Its steps share one object and depend on their order.
class SmallObjectRoutines : public CutsceneTest {};

TEST_F(SmallObjectRoutines, StateTestNeedsBothBits) {
    // The result is 1 only when bits 0x1000 and 0x4000 are both set: 0xFFFFBFFF lacks just 0x4000
    // and gives 0. Other bits do not matter, and the result is exactly 1, not the masked word.
    const struct {
        uint32_t word, want;
    } cases[] = {{0, 0}, {0x1000, 0}, {0x4000, 0}, {0x5000, 1}, {0xFFFFFFFF, 1}, {0xFFFFBFFF, 0}, {0x5001, 1}};
    const uint32_t o = heap(0x200);
    for (auto c : cases) {
        wr32(o + 0x110, c.word);
        EXPECT_EQ(GuestCall(0x000181A0).ecx(o).pops(0).result(Result::Eax).run().eax, c.want) << std::hex << c.word;
    }
}

TEST_F(SmallObjectRoutines, BindingLookup) {
    // Key 5 appears twice and the first entry, 50, must win. Key 9 is bound to 0, which the caller
    // cannot tell from a key that is absent.
    const uint32_t table = bindings({{5, 50}, {7, 70}, {5, 51}, {9, 0}, {11, 110}});
    const uint32_t p = player(1);
    wr32(p + cutscene::kBindings, table);
    const struct {
        int32_t count;
        uint32_t key, want;
    } cases[] = {{5, 5, 50}, {5, 7, 70}, {5, 9, 0}, {5, 11, 110}, {4, 11, 0}, {5, 6, 0}, {0, 5, 0}, {-1, 5, 0},
                 {1, 5, 50}};
    // The count in the player limits the search, not the size of the table: with 4, key 11 in the
    // fifth entry is not found. A count of -1 finds nothing, so it must not be taken as a huge
    // unsigned number.
    for (auto c : cases) {
        wr32(p + cutscene::kBindingCount, static_cast<uint32_t>(c.count));
        EXPECT_EQ(GuestCall(0x00017800).ecx(p).args({c.key}).pops(4).result(Result::Eax).run().eax, c.want)
            << c.count << " " << c.key;
    }
}

TEST_F(SmallObjectRoutines, StartStateCallsSlot12OnTheGlobalsObject) {
    const uint32_t a = heap(0x500), b = heap(0x500), vt_a = heap(64), vt_b = heap(64);
    wr32(a, vt_a);
    wr32(b, vt_b);
    wr32(a + 0x494, 0x1234);
    wr32(a + 0x49C, 0xFF);
    FakeFn start_a(0x00160000, 0), one_a(0x00160010, 4), one_b(0x00160020, 4);
    // Slot 0 of a swaps the global object to b in the middle of the routine. The following slot 12
    // call (offset 0x30) must therefore go to b, which proves the global is read again and not
    // kept in a register.
    start_a.body([&](const FakeCall&) { wr32(cutscene::kStartObject, b); });
    one_b.returns_eax(0x77);
    FakeVtable(vt_a).slot(0x00, start_a).slot(0x30, one_a);
    FakeVtable(vt_b).slot(0x30, one_b);
    const GuestCallResult r = GuestCall(0x000188C0).args({a}).pops(0).result(Result::Eax).run();
    EXPECT_EQ(rd32(a + 0x494), 0u);
    // 0xFF becomes 0xF8: only the low three bits are cleared.
    EXPECT_EQ(rd32(a + 0x49C), 0xF8u);
    ASSERT_EQ(start_a.calls.size(), 1u);
    EXPECT_EQ(start_a.calls[0].ecx, a);
    EXPECT_TRUE(one_a.calls.empty());
    ASSERT_EQ(one_b.calls.size(), 1u);
    EXPECT_EQ(one_b.calls[0].ecx, b);
    EXPECT_EQ(one_b.calls[0].arg(0), 1u);
    EXPECT_EQ(r.eax, 0x77u);
    EXPECT_EQ(rd32(cutscene::kStartObject), b);
}

TEST_F(SmallObjectRoutines, StartStateWithoutReplacement) {
    const uint32_t a = heap(0x500), vt = heap(64);
    wr32(a, vt);
    FakeFn start(0x00160000, 0), one(0x00160010, 4);
    one.returns_eax(5);
    FakeVtable(vt).slot(0x00, start).slot(0x30, one);
    EXPECT_EQ(GuestCall(0x000188C0).args({a}).result(Result::Eax).run().eax, 5u);
    ASSERT_EQ(one.calls.size(), 1u);
    EXPECT_EQ(one.calls[0].ecx, a);
    // The test never writes the global itself, so the routine must have stored its argument there.
    EXPECT_EQ(rd32(cutscene::kStartObject), a);
}

TEST_F(SmallObjectRoutines, CopyIsForwardWordByWord) {
    const uint32_t m = heap(64);
    for (uint32_t i = 0; i < 8; i++) wr32(m + 4 * i, 100 + i);
    // Destination one word above the source: a forward copy repeats word 0.
    const GuestCallResult r = GuestCall(0x00018160).ecx(m + 4).args({m}).pops(4).result(Result::Regs).run();
    EXPECT_EQ(r.eax, m + 4);
    // Each copied word is read after the previous store: word 1 takes 100 from word 0, word 2
    // takes it from word 1, and so on up to word 4. An overlap-aware copy would leave 100, 100,
    // 101, 102, 103.
    for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(rd32(m + 4 * i), 100u) << i;
    EXPECT_EQ(rd32(m + 20), 105u);
    EXPECT_EQ(r.edx, 100u);  // source word 2, already overwritten
    EXPECT_EQ(r.ecx, 100u);
    // Disjoint: the source's words 2 and 3 in edx and ecx.
    const uint32_t d = heap(16);
    // The source starts at word 5, so the four words are 105, 106, 107 and the unwritten word 8,
    // which reads as 0 and ends up in ecx.
    const GuestCallResult q = GuestCall(0x00018160).ecx(d).args({m + 20}).pops(4).result(Result::Regs).run();
    EXPECT_EQ(rd32(d), 105u);
    EXPECT_EQ(q.edx, 107u);
    EXPECT_EQ(q.ecx, 0u);
}

TEST_F(SmallObjectRoutines, VectorForwardsPassXFirst) {
    const uint32_t o = heap(64), vt = heap(64), v = heap(16);
    wr32(o, vt);
    wrf(v, 1.5f);
    wrf(v + 4, -2.25f);
    wrf(v + 8, 3.0f);
    FakeFn position(0x00160000, 12), rotation(0x00160010, 12);
    position.returns_eax(0x10);
    rotation.returns_eax(0x11);
    // The routine at 0x181C0 must reach slot 0x28 and the one at 0x18180 slot 0x2C; the distinct
    // return values 0x10 and 0x11 expose a swap.
    FakeVtable(vt).slot(0x28, position).slot(0x2C, rotation);
    EXPECT_EQ(GuestCall(0x000181C0).ecx(o).args({v}).pops(4).result(Result::Eax).run().eax, 0x10u);
    EXPECT_EQ(GuestCall(0x00018180).ecx(o).args({v}).pops(4).result(Result::Eax).run().eax, 0x11u);
    for (FakeFn* f : {&position, &rotation}) {
        ASSERT_EQ(f->calls.size(), 1u);
        EXPECT_EQ(f->calls[0].ecx, o);
        // The float arguments are compared as raw bits, with x in the lowest stack slot.
        EXPECT_EQ(f->calls[0].arg(0), vavodo_bits(1.5f));
        EXPECT_EQ(f->calls[0].arg(1), vavodo_bits(-2.25f));
        EXPECT_EQ(f->calls[0].arg(2), vavodo_bits(3.0f));
    }
}

// The replaced bodies' callers use the plain names, which reach the bodies.
TEST_F(SmallObjectRoutines, PlainNamesReachTheBodies) {
    const uint32_t o = heap(0x200), src = heap(16), vt = heap(64), v = heap(16);
    wr32(o + 0x110, 0x5000);
    g_ecx = o;
    // A hand-made call: one word for the return address, with the object in ecx. The calls below
    // reserve 8 bytes, because their argument sits right above the return address.
    g_esp -= 4;
    wr32(g_esp, 0x00012345);
    sub_000181A0();
    EXPECT_EQ(g_eax, 1u);
    for (uint32_t i = 0; i < 4; i++) wr32(src + 4 * i, 7 + i);
    g_ecx = o;
    g_esp -= 8;
    wr32(g_esp, 0x00012345);
    wr32(g_esp + 4, src);
    sub_00018160();
    EXPECT_EQ(rd32(o + 12), 10u);
    // Must come after the copy, which has just overwritten the first 16 bytes of o, including the
    // vtable pointer.
    wr32(o, vt);
    FakeFn position(0x00160000, 12);
    FakeVtable(vt).slot(0x28, position);
    g_ecx = o;
    g_esp -= 8;
    wr32(g_esp, 0x00012345);
    wr32(g_esp + 4, v);
    sub_000181C0();
    EXPECT_EQ(position.calls.size(), 1u);
}

}  // namespace
