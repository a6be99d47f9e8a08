// Settings by name and the settings file object: the lookup's table walk
// (through the forwarder callers reach), the table set-up, the constructors
// and destructors, the reset of the base fields, and the byte read and step
// back through the resource slot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/checked_calls.h"
#include "runtime/guest_memory.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs the guest's settings lookup, table set-up, object construction and file steps on planted
// memory. The lookup reads a count and an array of 72-byte entries inside the one settings object
// at kSettings, and answers the address where a value lies rather than the value. Set-up empties
// that table and the same object's slot word, and the byte read later uses this slot and records a
// status that a separate function returns. Fakes replace the resource and heap calls, so the tests
// can check the arguments passed on.
const uint32_t kSettings = 0x4B8FC0, kCount = 0x4B91EC, kEntries = 0x4B91F0;
const uint32_t kName = 0x00300000;

class SettingsFile : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // The game's own table lookup, in place of the fix that answers tweaks
        // from the environment (its tests are the fixes').
        vavodo_test_override_set(0x000E3AF0, sub_000E3AF0_gen);
    }
    // Entry i named `name` whose value lies at `value`.
    static void entry(uint32_t i, const std::string& name, uint32_t value) {
        // The name begins at +8 and the value's address is at +4. The first word gets 0xEEEEEEEE,
        // so an answer taken from the wrong word stands out. 64 entries reach 0x4BA3F0, where the
        // text buffer starts.
        const uint32_t e = kEntries + 72 * i;
        ImagePlanter().u32(e, 0xEEEEEEEE).u32(e + 4, value).cstr(e + 8, name);
    }
    static uint32_t lookup(const std::string& name, uint32_t address = 0x000E3AF0) {
        ImagePlanter().cstr(kName, name);
        return GuestCall(address).args({kName}).pops(0).result(Result::Eax).run().eax;
    }
};

TEST_F(SettingsFile, LookupWalksTheTableIgnoringCase) {
    entry(0, "beta", 0x00410000);
    entry(1, "alpha", 0x00410004);
    entry(2, "ALPHA", 0x00410008);
    // The table stays the same and just the count changes. "ALPHA" must give entry 1's 0x00410004,
    // not the exact match in entry 2, because the walk stops at the first equal name. A count of
    // -1 has to be read as signed, or the walk would find alpha.
    struct Case {
        const char* name;
        int32_t count;
        std::string looked_up;
        uint32_t value;
    } cases[] = {
        {"count 0", 0, "alpha", 0},
        {"negative count", -1, "alpha", 0},
        {"found ignoring case", 3, "ALPHA", 0x00410004},
        {"the first of two equal names", 3, "Alpha", 0x00410004},
        {"beyond the count", 1, "alpha", 0},
        {"missing", 3, "gamma", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(kCount, static_cast<uint32_t>(c.count));
        EXPECT_EQ(lookup(c.looked_up), c.value);
    }
}

TEST_F(SettingsFile, TableSetUpEmptiesTheTable) {
    // Set to 9 beforehand, so the values checked must come from the set-up. 0x4BB3F4 is kSettings
    // + 9268, the slot word used by the byte read.
    ImagePlanter().u32(kCount, 9).u32(0x4B91E8, 9).u32(0x4BB3F0, 9).u32(0x4BB3F4, 9);
    EXPECT_EQ(GuestCall(0x000E3AC0).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(kCount), 0u);
    EXPECT_EQ(rd32(0x4B91E8), 0u);
    EXPECT_EQ(rd32(0x4BB3F0), 0x4BA3F0u) << "write position at the text buffer";
    EXPECT_EQ(rd32(0x4BB3F4), 0u);
    EXPECT_EQ(rd8(0x4B8FB8), 1);
}

TEST_F(SettingsFile, ConstructorsAndDestructorsSetTheirVirtualTables) {
    const uint32_t self = heap(9280);
    ImagePlanter().u32(self + 544, 5).u32(self + 548, 6);
    EXPECT_EQ(GuestCall(0x000E5DD0).ecx(self).pops(0).result(Result::Eax).run().eax, self);
    EXPECT_EQ(rd32(self), 0x17BB88u);
    EXPECT_EQ(rd32(self + 544), 0u);
    EXPECT_EQ(rd32(self + 548), 0u);
    // The second constructor leaves its own table, 0x17C15C, in place of the first one's 0x17BB88,
    // and the destructor puts 0x17BB88 back.
    EXPECT_EQ(GuestCall(0x000E3A70).ecx(self).pops(0).result(Result::Eax).run().eax, self);
    EXPECT_EQ(rd32(self), 0x17C15Cu);
    GuestCall(0x000E3A90).ecx(self).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(self), 0x17BB88u);

    // The destroying destructor frees through the runtime's delete only for
    // flag bit 0 (the process heap's release, faked).
    FakeFn process_heap(0x000FDDE0, 0), release(0x000FDDC9, 12);
    process_heap.returns_eax(0x00AB0000);
    // 2 must not free and 3 must, which tells a test of bit 0 from a test for any nonzero flag.
    for (uint32_t flags : {0u, 2u, 1u, 3u}) {
        SCOPED_TRACE(flags);
        release.calls.clear();
        wr32(self, 0x17C15C);
        EXPECT_EQ(GuestCall(0x000E3AA0).ecx(self).args({flags}).pops(4).result(Result::Eax).run().eax, self);
        EXPECT_EQ(rd32(self), 0x17BB88u);
        ASSERT_EQ(release.calls.size(), flags & 1 ? 1u : 0u);
        if (flags & 1) {
            EXPECT_EQ(release.calls[0].arg(0), 0x00AB0000u);
            EXPECT_EQ(release.calls[0].arg(2), self);
        }
    }
}

TEST_F(SettingsFile, ResetOfTheBaseFields) {
    const uint32_t self = heap(9280);
    // A known fill shows which bytes the reset leaves alone, such as byte 10 between the cleared
    // bytes 8 and 9 and the word at 12.
    for (uint32_t i = 0; i < 300; i++) wr8(self + i, 0x5A);
    ImagePlanter().cstr(0x17C2FC, "q7");
    EXPECT_EQ(GuestCall(0x000E5DF0).ecx(self).pops(0).result(Result::Eax).run().eax, 0u);
    for (uint32_t at : {8u, 9u, 20u}) EXPECT_EQ(rd8(self + at), 0) << at;
    for (uint32_t at : {12u, 16u, 284u}) EXPECT_EQ(rd32(self + at), 0u) << at;
    EXPECT_EQ(rd32(self + 276), 1u);
    EXPECT_EQ(rd32(self + 280), 1u);
    EXPECT_EQ(rd8(self + 288), 'q');
    EXPECT_EQ(rd8(self + 289), '7');
    EXPECT_EQ(rd8(self + 290), 0);
    EXPECT_EQ(rd8(self + 291), 0x5A) << "three bytes copied";
    EXPECT_EQ(rd8(self + 10), 0x5A);
}

TEST_F(SettingsFile, ByteReadSetsTheStatus) {
    const uint32_t self = kSettings, target = heap(4);
    wr32(self + 9268, 2);
    FakeFn read(0x000E71A0, 0);
    read.args(3);
    // Failure, success, failure: the status must be written on both outcomes, 2 after a failed
    // read and 0 after a good one, and not kept from the read before.
    for (uint32_t got : {0u, 1u, 0u}) {
        SCOPED_TRACE(got);
        // Just the low byte is the answer. With the upper bits set, a test of the whole register
        // would take a failed read for a good one.
        read.returns_eax(0xFFFFFF00u | got);
        const GuestCallResult r = GuestCall(0x000E3B40).ecx(self).args({target}).pops(4).result(Result::Al).run();
        EXPECT_EQ(r.eax & 0xFF, got);
        EXPECT_EQ(rd32(self + 9272), got ? 0u : 2u);
        EXPECT_EQ(GuestCall(0x000E3BC0).ecx(self).pops(0).result(Result::Eax).run().eax, got ? 0u : 2u);
        const FakeCall& c = read.calls.back();
        EXPECT_EQ(c.arg(0), 2u) << "the object's slot";
        EXPECT_EQ(c.arg(1), target);
        EXPECT_EQ(c.arg(2), 1u);
    }
}

TEST_F(SettingsFile, StepBackAsksVirtualSlotFourFirst) {
    const uint32_t self = heap(9280), vtable = heap(32);
    wr32(self, vtable);
    wr32(self + 9268, 1);
    FakeFn slot4(0, 0), step_back(0x000E7200, 0);
    step_back.args(2);
    // Offset 0x10 is slot four, at 4 bytes a slot.
    FakeVtable(vtable).slot(0x10, slot4);
    const struct {
        uint32_t slot_answer, step_answer, result;
        size_t step_calls;
    } cases[] = {{2, 1, 1, 0}, {0, 1, 1, 1}, {1, 0, 0, 1}, {3, 0x100, 0, 1}};
    // An answer of 2 from the slot gives 1 without stepping back. 3 has the same bit set yet does
    // step, so the test is for equality. In that row the step answers 0x100, whose low byte is 0,
    // and the result is 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot_answer);
        slot4.calls.clear();
        step_back.calls.clear();
        slot4.returns_eax(c.slot_answer);
        step_back.returns_eax(c.step_answer);
        const GuestCallResult r = GuestCall(0x000E3B80).ecx(self).args({0x77}).pops(4).result(Result::Al).run();
        EXPECT_EQ(r.eax & 0xFF, c.result);
        ASSERT_EQ(slot4.calls.size(), 1u);
        EXPECT_EQ(slot4.calls[0].ecx, self);
        ASSERT_EQ(step_back.calls.size(), c.step_calls);
        if (c.step_calls) {
            EXPECT_EQ(step_back.calls[0].arg(0), 1u);
            EXPECT_EQ(step_back.calls[0].arg(1), 0x77u);
        }
    }
}

}  // namespace
