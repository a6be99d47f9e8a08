// The player effect slots (the last slot and the first beyond, a slot with
// an object but no id), the level-up effect (a failed start, no node, the
// identity and the attach), the classification through the image's case
// table planted in an order of its own (ids 0, 1, 80, 81; no record; an
// unknown case) and the gate (within and past its limit).
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "guest/characters/character.h"
#include "guest/characters/player_state.h"
#include "runtime/vavodo.h"
#include "support/expected_report.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace player_state;

// Calls the player effect routines as guest code and checks the slot arrays, the gate words and
// the arguments that reach the faked helpers. A slot is a pair of words at the same index in two
// parallel arrays, an id and an object, and stopping a slot clears both. The level-up effect is a
// chain of start, find and attach in which a 0 from one step ends the work. The classification and
// the gate read tables and limits that the tests plant in the image.
class PlayerEffectSlots : public GuestCodeTest {};

TEST_F(PlayerEffectSlots, StoppingAndReadingSlots) {
    // The 0x66 must come back from the slot routine, which shows that it passes on the helper's
    // result.
    FakeFn stop(0x0008E1B0, 0);
    stop.args(2).returns_eax(0x66);
    // Distinct values per slot and array reveal a write to the wrong index or the wrong array.
    for (uint32_t i = 0; i < 7; i++) {
        wr32(kEffectIds + 4 * i, 0x100 + i);
        wr32(kEffectObjects + 4 * i, 0x200 + i);
    }
    for (uint32_t slot : {0u, 6u}) {
        // The read must come before the stop, because the stop clears the id.
        EXPECT_EQ(GuestCall(0x00098840).args({slot}).pops(0).result(Result::Eax).run().eax, 0x100 + slot);
        EXPECT_EQ(GuestCall(0x000987F0).args({slot, 3}).pops(0).result(Result::Eax).run().eax, 0x66u);
        EXPECT_EQ(rd32(kEffectIds + 4 * slot), 0u);
        EXPECT_EQ(rd32(kEffectObjects + 4 * slot), 0u);
        EXPECT_EQ(stop.calls.back().arg(0), 0x100 + slot);
        EXPECT_EQ(stop.calls.back().arg(1), 3u);
    }
    EXPECT_EQ(GuestCall(0x00098840).args({7}).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(GuestCall(0x000987F0).args({7, 1}).pops(0).result(Result::Eax).run().eax, 0u);
    for (uint32_t i = 1; i < 6; i++) {
        EXPECT_EQ(rd32(kEffectIds + 4 * i), 0x100 + i) << "slot 7 changes nothing";
        EXPECT_EQ(rd32(kEffectObjects + 4 * i), 0x200 + i);
    }
    // Offset 8 is slot 2. With its id at 0 the helper is not called, so the count stays at the two
    // stops from the loop, yet the object word is still cleared.
    wr32(kEffectIds + 8, 0);
    EXPECT_EQ(GuestCall(0x000987F0).args({2, 1}).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(kEffectObjects + 8), 0u) << "cleared without an id";
    EXPECT_EQ(stop.count(), 2u);
}

TEST_F(PlayerEffectSlots, TheLevelUpEffect) {
    FakeFn start(0x0008E470, 0), find(0x0008E190, 0), attach(0x00086030, 8);
    start.args(4).returns_eax(0);
    find.args(1).returns_eax(0);
    const uint32_t player = heap(character::kBytes), node = heap(28), object = heap(0x310);
    wr32(kPlayer, player);
    wr32(node + 12, object);
    // Fills the 64 bytes of the matrix so that its zeros must be written, not just left over.
    for (uint32_t i = 0; i < 64; i += 4) wr32(object + 0x2C0 + i, 0xDEAD);
    GuestCall(0x000988D0).pops(0).run();  // the start fails
    EXPECT_EQ(find.count(), 0u);
    start.returns_eax(9);
    GuestCall(0x000988D0).pops(0).run();  // no node
    EXPECT_EQ(attach.count(), 0u);
    find.returns_eax(node);
    GuestCall(0x000988D0).pops(0).run();
    // Index 2 is the third run; the start helper was also called in the two runs that ended early.
    EXPECT_EQ(start.calls[2].arg(0), 439u);
    EXPECT_EQ(start.calls[2].arg(1), player + 0xF0);
    EXPECT_EQ(start.calls[2].arg(3), vavodo_bits(-1.0f));
    // Elements 0, 5, 10 and 15 are the diagonal of a 4x4 matrix.
    for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(rdf(object + 0x2C0 + 4 * i), i % 5 == 0 ? 1.0f : 0.0f) << i;
    ASSERT_EQ(attach.count(), 1u);
    EXPECT_EQ(attach.calls[0].ecx, player);
    EXPECT_EQ(attach.calls[0].arg(0), object);
}

TEST_F(PlayerEffectSlots, TheClassification) {
    FakeFn records(0x0006CAB0, 0);
    uint32_t record = 0;
    // Captures record by reference, so later assignments change the answer without a new fake.
    records.args(1).body([&](const FakeCall&) { g_eax = record; });
    // Cases in an order of the table's own: entry 0 -> 2, 1 -> 4, 2 -> 0, 3 -> 1.
    ImagePlanter().words(0x00098604, {0x000985F7, 0x000985FD, 0x000985EE, 0x000985F1});
    // The byte for id i lies at 0x00098613 + i and picks one of the four case words. Id 2 has byte
    // 2, hence the third word and result 0; id 80 has byte 0, hence the first word and result 2.
    for (uint32_t i = 1; i <= 80; i++) wr8(0x00098613 + i, static_cast<uint8_t>(i % 4));
    const uint32_t c = heap(character::kBytes), r = heap(0x178);
    wr32(c + character::kTypeId, 0x33);
    record = r;
    struct Case {
        uint32_t id, eax;
    };
    // Ids 0 and 81 lie just outside the byte table and give 4, the same result as a missing record
    // or character.
    for (const Case& k : {Case{1, 4}, Case{2, 0}, Case{3, 1}, Case{4, 2}, Case{80, 2}, Case{0, 4}, Case{81, 4}}) {
        wr32(r + 0x20, k.id);
        EXPECT_EQ(GuestCall(0x000985C0).eax(c).pops(0).result(Result::Eax).run().eax, k.eax) << k.id;
    }
    EXPECT_EQ(records.calls[0].arg(0), 0x33u);
    record = 0;
    EXPECT_EQ(GuestCall(0x000985C0).eax(c).pops(0).result(Result::Eax).run().eax, 4u) << "no record";
    EXPECT_EQ(GuestCall(0x000985C0).eax(0).pops(0).result(Result::Eax).run().eax, 4u) << "no character";
    record = r;
    // Id 3 has byte 3, so it selects the fourth word, at offset 12, which is replaced next.
    wr32(r + 0x20, 3);
    wr32(0x00098604 + 12, 0x00123456);  // a case word outside the four
    ExpectedReport lost("[ICALL] Failed to resolve VA 0x00123456");
    GuestCall(0x000985C0).eax(c).pops(0).result(Result::Eax).run();
}

TEST_F(PlayerEffectSlots, TheGate) {
    ImagePlanter().f32(0x00174D4C, 2.5f);
    // A gate of 0 opens: this call returns 0 but leaves the gate at 1 and the clock at 0, so the
    // next call returns 1.
    wr32(kGate, 0);
    wrf(kGateClock, 1.0f);
    EXPECT_EQ(GuestCall(0x00098670).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(kGate), 1u);
    EXPECT_EQ(rdf(kGateClock), 0.0f);
    EXPECT_EQ(GuestCall(0x00098670).pops(0).result(Result::Eax).run().eax, 1u);
    wr32(kGate, 2);
    wrf(kGateClock, 2.5f);
    EXPECT_EQ(GuestCall(0x00098670).pops(0).result(Result::Eax).run().eax, 2u) << "at the limit: within";
    // Just past the limit of 2.5 the gate starts over: the low byte of the result is 0, the gate
    // drops from 2 to 1 and the clock restarts.
    wrf(kGateClock, 2.75f);
    EXPECT_EQ(GuestCall(0x00098670).pops(0).result(Result::Eax).run().eax & 0xFF, 0u);
    EXPECT_EQ(rd32(kGate), 1u);
    EXPECT_EQ(rdf(kGateClock), 0.0f);
}

}  // namespace
