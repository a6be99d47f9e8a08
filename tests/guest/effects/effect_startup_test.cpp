// The effect start-up's calls, the switch that turns effects off, the three
// counters, and the mesh object's constructor.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "guest/effects/effect_globals.h"
#include "guest/effects/effect_records.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace fx;

// The tests call the small start-up routines directly and check the guest words they write. Where
// a routine calls into the library, fakes record the arguments and supply the results.
class EffectStartup : public GuestCodeTest {};

TEST_F(EffectStartup, MakesTheColourThenTheDepthSurface) {
    FakeFn header(0x001277E6, 24), alloc(0x00119200, 8), place(0x00119110, 8);
    FakeFn tile(0x000E05F0, 0), depth_tile(0x000E0650, 0);
    tile.args(1);
    depth_tile.args(1);
    const uint32_t blocks[] = {0x00A40000, 0x00A80000};
    // The call is already recorded when the body runs, so the first one has size 1 and takes
    // blocks[0]. Different blocks show which surface each was given to.
    alloc.body([&](const FakeCall&) { g_eax = blocks[alloc.calls.size() - 1]; });
    // This value must not turn up anywhere: g_fx_depth_data has to hold the allocated block, not
    // what the registration returned.
    place.returns_eax(0x5555);
    GuestCall(0x00036520).pops(0).run();

    ASSERT_EQ(header.calls.size(), 2u);
    EXPECT_EQ(header.calls[0].args, (std::vector<uint32_t>{256, 256, 0x12, g_fx_target_surface, 0, 0}));
    EXPECT_EQ(header.calls[1].args, (std::vector<uint32_t>{256, 256, 0x2E, g_fx_depth_surface, 0, 0}));
    ASSERT_EQ(alloc.calls.size(), 2u);
    // Both surfaces ask for the same amount: 0x40000 is 256 * 256 * 4 bytes.
    for (const FakeCall& c : alloc.calls) EXPECT_EQ(c.args, (std::vector<uint32_t>{0x40000, 0x4000}));
    ASSERT_EQ(place.calls.size(), 2u);
    EXPECT_EQ(place.calls[0].args, (std::vector<uint32_t>{g_fx_target_surface, blocks[0]}));
    EXPECT_EQ(place.calls[1].args, (std::vector<uint32_t>{g_fx_depth_surface, blocks[1]}));
    EXPECT_EQ(rd32(g_fx_depth_data), blocks[1]);
    ASSERT_EQ(tile.calls.size(), 1u);
    EXPECT_EQ(tile.calls[0].arg(0), g_fx_target_surface);
    ASSERT_EQ(depth_tile.calls.size(), 1u);
    EXPECT_EQ(depth_tile.calls[0].arg(0), g_fx_depth_surface);
    // The order: header, memory, registration for each, then the two tilings.
    EXPECT_EQ(call_order({&header, &alloc, &place, &tile, &depth_tile}),
              (std::vector<uint32_t>{0x001277E6, 0x00119200, 0x00119110, 0x001277E6, 0x00119200, 0x00119110,
                                     0x000E05F0, 0x000E0650}));
}

TEST_F(EffectStartup, SwitchOffClearsOnlyTheEnableByte) {
    wr8(g_fx_enabled, 1);
    // The neighbouring byte shows that a single byte is written; a wider store would clear the
    // 0x77 too.
    wr8(g_fx_enabled + 1, 0x77);
    wr32(g_fx_bank, 0x02000000);
    GuestCall(0x00036510).pops(0).run();
    EXPECT_EQ(rd8(g_fx_enabled), 0);
    EXPECT_EQ(rd8(g_fx_enabled + 1), 0x77);
    EXPECT_EQ(rd32(g_fx_bank), 0x02000000u);
}

TEST_F(EffectStartup, CountersRaiseTheirOwnWords) {
    const struct {
        uint32_t routine, word;
    } cases[] = {{0x00037150, stats::kGroupSteps}, {0x00037160, stats::kGroupUpdates}, {0x00037170, stats::kEmitterSteps}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine);
        for (uint32_t w = 0; w < kStatWords; w++) wr32(stat_word(w), 100 + w);
        // Starting from the highest value, the first call wraps the word to 0 and the second makes
        // it 1, so the counters do not stop at the top. The other words must keep 100 + w.
        wr32(stat_word(c.word), 0xFFFFFFFF);  // wraps
        GuestCall(c.routine).pops(0).run();
        GuestCall(c.routine).pops(0).run();
        for (uint32_t w = 0; w < kStatWords; w++) EXPECT_EQ(rd32(stat_word(w)), w == c.word ? 1u : 100 + w) << w;
    }
}

class MeshObjectTest : public GuestCodeTest {};

TEST_F(MeshObjectTest, ConstructorClearsTheMemberAndKeepsTheModelWord) {
    const uint32_t object = heap(MeshObject::kBytes + 8);
    // The fill makes untouched bytes recognisable, and the 8 extra bytes catch a write past the
    // end of the object.
    for (uint32_t i = 0; i < MeshObject::kBytes + 8; i++) wr8(object + i, 0xAA);
    FakeFn member(0x00097A70, 0);
    member.body([](const FakeCall& c) {
        for (uint32_t w = 0; w < 3; w++) wr32(c.ecx + 4 * w, 0);
        g_eax = c.ecx;
        // The fake clears ecx, as a called routine may, so the constructor has to keep the
        // object's address elsewhere to return it.
        g_ecx = 0;
    });
    g_esi = 0x13579BDF;
    const GuestCallResult r = GuestCall(0x00039DB0).ecx(object).pops(0).result(Result::Eax).run();
    EXPECT_EQ(r.eax, object);
    ASSERT_EQ(member.calls.size(), 1u);
    EXPECT_EQ(member.calls[0].ecx, object + MeshObject::kMember);
    EXPECT_EQ(rd32(object + MeshObject::kVtable), 0x001709C4u);
    for (uint32_t w = 0; w < 3; w++) EXPECT_EQ(rd32(object + 4 + 4 * w), 0u);
    // The constructor does not set the model word, so until something else writes it, it holds
    // whatever the memory held before.
    EXPECT_EQ(rd32(object + MeshObject::kModel), 0xAAAAAAAAu);
    EXPECT_EQ(rd32(object + MeshObject::kBytes), 0xAAAAAAAAu);
}

}  // namespace
