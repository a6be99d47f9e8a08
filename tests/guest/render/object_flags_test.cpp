// The object flag setters, the category and mass accessors and the object
// reset.
#include <gtest/gtest.h>

#include "guest/render/collidable.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/page_zero.h"

using namespace vavodo_test;
namespace co = render::collidable;

namespace VAVODO_TEST_FILE {

// Runs the small object routines by guest address on objects from the test heap and checks both
// the memory they write and the registers they leave. The setters change a flag word and, for
// some, a group mask; the mass accessor compares its object with the player pointer and may answer
// with a shared constant instead of the object's own mass. The reset depends on a global byte that
// outlives the call, so it runs twice and the second round must behave differently.
constexpr uint32_t kPlayer = 0x0043B15C, kLargeMassSwitch = 0x0043B1D1, kLargeMass = 0x00171074;
constexpr uint32_t kPublishOnce = 0x001BB38D;

class ObjectFlags : public GuestCodeTest {};

TEST_F(ObjectFlags, SettersTakeTheFlagFromBitZeroAndTheGroupFromNonzero) {
    // For the first setter from 0 with on = 2, bit 0 is clear, so flag 0x40 stays off, but the low
    // byte is nonzero, so group bit 1 is set: flags 0, mask 1, eax 1, edx 0. With on = 0x100 both
    // stay off.
    struct Setter {
        uint32_t address, flag, group;  // group 0: the mask is not touched
        bool mask_in_eax;               // eax the new mask, edx the flag bit; else eax the bit, edx the flags
    } setters[] = {
        {0x000DD520, 0x40, 1, true},   {0x000DD570, 0x80, 4, true},  {0x000DD5C0, 0x100, 2, true},
        {0x000DD610, 0x400, 0, false}, {0x000DD630, 0x800, 0, false},
    };
    // 2: bit 0 clear but nonzero; 0x100: the byte is 0, only the slot is not.
    const uint32_t ons[] = {0, 1, 2, 3, 0x100};
    for (const Setter& s : setters) {
        // Starting from all zeros and from all ones shows that the other bits are kept in either
        // state.
        for (uint32_t before : {0u, 0xFFFFFFFFu}) {
            for (uint32_t on : ons) {
                SCOPED_TRACE(testing::Message() << std::hex << "setter " << s.address << " from " << before << " on " << on);
                const uint32_t object = heap(0x2B0);
                wr32(object + game_object::kFlags, before);
                wr32(object + co::kGroupMask, before);
                const GuestCallResult r = GuestCall(s.address).ecx(object).args({on}).pops(4).result(Result::Regs).run();
                const bool flag_on = on & 1, group_on = (on & 0xFF) != 0;
                const uint32_t flags = flag_on ? (before | s.flag) : (before & ~s.flag);
                const uint32_t mask = s.group == 0 ? before : group_on ? (before | s.group) : (before & ~s.group);
                EXPECT_EQ(rd32(object + game_object::kFlags), flags);
                EXPECT_EQ(rd32(object + co::kGroupMask), mask);
                const uint32_t bit = flag_on ? s.flag : 0;
                EXPECT_EQ(r.eax, s.mask_in_eax ? mask : bit);
                EXPECT_EQ(r.edx, s.mask_in_eax ? bit : flags);
            }
        }
    }
}

TEST_F(ObjectFlags, CategorySetter) {
    for (uint32_t value : {0u, 1u, 2u, 3u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(value);
        const uint32_t object = heap(0x2B0);
        // Preset to a value outside the list, so that storing 0 can be seen as well.
        wr32(object + co::kCategory, 0x5A5A5A5A);
        EXPECT_EQ(GuestCall(0x000DD4F0).ecx(object).args({value}).pops(4).result(Result::Eax).run().eax, value);
        EXPECT_EQ(rd32(object + co::kCategory), value);
        EXPECT_EQ(rd32(object + co::kGroupMask), 0u);
    }
}

TEST_F(ObjectFlags, MassHonoursThePlayersSwitch) {
    ImagePlanter().f32(kLargeMass, 333.25f);
    const uint32_t player = heap(0x2B0), other = heap(0x2B0);
    wrf(player + co::kMass, 100.5f);
    wrf(other + co::kMass, 7.75f);
    // The accessor recognises the player by address, so this word must hold the object passed in
    // ecx for the switch to count.
    wr32(kPlayer, player);
    struct Case {
        const char* name;
        uint32_t object;
        uint8_t large;
        double mass;
        bool reads_switch;
    } cases[] = {
        {"player, switch off", player, 0, 100.5, true},
        {"player, switch on", player, 1, 333.25, true},
        {"player, switch 0x80", player, 0x80, 333.25, true},
        {"other, switch on", other, 1, 7.75, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wr8(kLargeMassSwitch, c.large);
        const GuestCallResult r = GuestCall(0x000DD500).ecx(c.object).pops(0).result(Result::X87).run();
        // The masses are exact in single precision, so st0 can be compared without a tolerance.
        EXPECT_EQ(r.st0, c.mass);
        // Reading the switch replaces the low byte of eax and leaves the upper 24 bits of the
        // poison. For another object eax keeps the whole poison, which shows that the switch was
        // not read.
        EXPECT_EQ(r.eax, c.reads_switch ? (kPoison & 0xFFFFFF00u) | c.large : uint32_t(kPoison));
    }
}

// Restart, then the one-shot publishing of the two debug switches, then
// flag 0x8 and the radius cleared; twice.
TEST_F(ObjectFlags, ResetPublishesOnce) {
    FakeFn restart(0x00092250, 0), publish(0x000E4E00, 0);
    publish.args(2);
    const uint32_t object = heap(0x2B0);
    wr8(kPublishOnce, 1);
    const uint32_t esi = 0x13572468;
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        // Set again in each round, so the clearing of flag 0x8 and of the radius is seen to happen
        // without the publishing too.
        wr32(object + game_object::kFlags, 0xFFFFFFFF);
        wrf(object + co::kRadius, 1.5f);
        restart.calls.clear();
        publish.calls.clear();
        // The routine holds the object in esi while it calls the restart, as the recorded call
        // shows, and must give the caller's value back at the end.
        g_esi = esi;
        GuestCall(0x000DD650).ecx(object).pops(0).result(Result::None).run();
        ASSERT_EQ(restart.calls.size(), 1u);
        EXPECT_EQ(restart.calls[0].ecx, object);
        EXPECT_EQ(restart.calls[0].esi, object);
        if (round == 0) {
            ASSERT_EQ(publish.calls.size(), 2u);
            EXPECT_EQ(publish.calls[0].arg(0), 0x0017BDCCu);
            EXPECT_EQ(publish.calls[0].arg(1), 0x004ACFECu);
            EXPECT_EQ(publish.calls[1].arg(0), 0x0017BDB0u);
            EXPECT_EQ(publish.calls[1].arg(1), 0x004ACFEDu);
            EXPECT_LT(restart.calls[0].seq, publish.calls[0].seq);
        } else {
            // The first round cleared the byte, so this round goes without publishing while the
            // restart still runs.
            EXPECT_TRUE(publish.calls.empty());
        }
        EXPECT_EQ(rd8(kPublishOnce), 0u);
        EXPECT_EQ(rd32(object + game_object::kFlags), 0xFFFFFFF7u);
        // Compared as bits, so a negative zero would fail.
        EXPECT_EQ(rd32(object + co::kRadius), 0u);
        EXPECT_EQ(g_esi, esi);
    }
}

TEST_F(ObjectFlags, NullObjectTraps) {
    EXPECT_PAGE_ZERO_TRAP(GuestCall(0x000DD520).ecx(0).args({1}).pops(4).result(Result::Regs).run());
    EXPECT_PAGE_ZERO_TRAP(GuestCall(0x000DD4F0).ecx(0).args({1}).pops(4).result(Result::Eax).run());
}

}  // namespace
