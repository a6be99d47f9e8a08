// Spawners on the bench: the constructors, additions up to nine (and into
// free entries after removals), removal from either list, clearing and the
// reset, the alive counts and query, send-out order and modes, upkeep one
// object a step while the spawner and its area are active, the accessors
// and the two message-handler entries.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "../weapons/counted_list_fakes.h"
#include "guest/spawning/spawner.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace spawner;

uint32_t bits(float f) { return vavodo_bits(f); }
const uint32_t kObjectVtable = 0x00161600;

class Spawners : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        lists_.emplace();
        base_.emplace(0x000DE660, 0);
        wake_.emplace(0x00161700, 4);
        place_.emplace(0x00161710, 12);
        turn_.emplace(0x00161720, 12);
        activate_.emplace(0x00161730, 4);
        place_at_.emplace(0x00161740, 4);
        alive_.emplace(0x00161750, 0);
        ready_.emplace(0x00161760, 0);
        // The fake has a real effect on the flags word: it clears 0x1000 and sets it again for a
        // nonzero argument. Tests can then read from the object whether it was activated, without
        // looking at the calls.
        activate_->body([](const FakeCall& c) {
            const uint32_t f = rd32(c.ecx + 0x110) & ~0x1000u;
            wr32(c.ecx + 0x110, f | (c.arg(0) ? 0x1000u : 0));
        });
        // An object without an entry in the map gets 0, which counts as not alive. The values are
        // signed so that negative health can be tried.
        alive_->body([this](const FakeCall& c) { g_eax = static_cast<uint32_t>(health_[c.ecx]); });
        // The upper bytes are filled so that a caller must look at al alone; a missing map entry
        // answers 0 there.
        ready_->body([this](const FakeCall& c) { g_eax = 0xABCD00 | ready_answer_[c.ecx]; });
        FakeVtable(kObjectVtable)
            .slot(0x04, *wake_)
            .slot(0x28, *place_)
            .slot(0x2C, *turn_)
            .slot(0x30, *activate_)
            .slot(0x64, *place_at_)
            .slot(0x98, *alive_)
            .slot(0xA0, *ready_);
    }
    uint32_t make_spawner() {
        const uint32_t s = heap(kBytes);
        // The fill count starts as junk, so the constructor and the call at 0x00093390 together
        // have to bring it to zero before the first addition.
        wr32(s + kFill, 0x5A5A5A5A);
        EXPECT_EQ(GuestCall(0x00092EE0).ecx(s).pops(0).result(Result::Eax).run().eax, s);
        GuestCall(0x00093390).ecx(s).pops(0).run();
        // Distinct coordinates, and a third angle different from the two that object() sets, make
        // it visible which values an added object takes from the spawner.
        for (uint32_t i = 0; i < 3; i++) wrf(s + game_object::kPosition + 4 * i, 100.0f + i);
        wrf(s + game_object::kAngles + 8, 0.75f);
        return s;
    }
    uint32_t object() {
        const uint32_t o = heap(0x400);
        wr32(o, kObjectVtable);
        wrf(o + game_object::kAngles, 0.125f);
        wrf(o + game_object::kAngles + 4, 0.25f);
        // Objects start active so that being put into the pool has something to switch off.
        wr32(o + game_object::kFlags, 0x1000);
        return o;
    }
    // The answer is a byte in al, so the rest of eax is masked away here and in remove.
    bool add(uint32_t s, uint32_t o) {
        return (GuestCall(0x00093250).ecx(s).args({o}).pops(4).result(Result::Al).run().eax & 0xFF) != 0;
    }
    bool remove(uint32_t s, uint32_t o) {
        return (GuestCall(0x00093320).ecx(s).args({o}).pops(4).result(Result::Al).run().eax & 0xFF) != 0;
    }
    uint32_t send(uint32_t s, uint32_t mode) {
        return GuestCall(0x000930F0).ecx(s).args({mode}).pops(4).result(Result::Eax).run().eax;
    }
    void upkeep(uint32_t s) { GuestCall(0x00092FE0).ecx(s).args({0x77}).pops(4).run(); }
    // The list nodes are the spawner's own 16-byte entries; each is followed to the object it
    // holds, so a list compares as objects in list order.
    static std::vector<uint32_t> objects(uint32_t list) {
        std::vector<uint32_t> out;
        for (uint32_t e : CountedListFakes::nodes(list)) out.push_back(rd32(e + kEntryObject));
        return out;
    }
    std::optional<CountedListFakes> lists_;
    std::optional<FakeFn> base_, wake_, place_, turn_, activate_, place_at_, alive_, ready_;
    std::map<uint32_t, int32_t> health_;
    std::map<uint32_t, uint32_t> ready_answer_;
};

// Words are filled with a pattern first, so a zero afterwards was written by the constructor. The
// base sets class flags 0x810 and leaves 0x20000 clear; the placed spawner has that bit as well.
TEST_F(Spawners, ConstructorsSetTheBaseAndThePlacedSpawner) {
    const uint32_t b = heap(kBaseBytes);
    for (uint32_t a = kPool; a < kFill; a += 4) wr32(b + a, 0x5A5A5A5A);
    for (uint32_t n = 0; n < 9; n++) wr32(b + kEntries + 16 * n, 0x5A5A5A5A);
    wr32(b + kEntries + 12, 0x4321);
    EXPECT_EQ(GuestCall(0x000934C0).ecx(b).pops(0).result(Result::Eax).run().eax, b);
    EXPECT_EQ(rd32(b), kBaseVtable);
    for (uint32_t a = kPool; a < kFill; a += 4) EXPECT_EQ(rd32(b + a), 0u) << a;
    for (uint32_t n = 0; n < 9; n++) EXPECT_EQ(rd32(b + kEntries + 16 * n), 0u) << n;
    EXPECT_EQ(rd32(b + kEntries + 12), 0x4321u) << "the object word is left";
    EXPECT_EQ(rd32(b + game_object::kClassFlags) & 0x20810, 0x810u);

    const uint32_t s = heap(kBytes);
    const uint32_t head = rd32(0x4000);  // the exception list head
    EXPECT_EQ(GuestCall(0x00092EE0).ecx(s).pops(0).result(Result::Eax).run().eax, s);
    EXPECT_EQ(rd32(0x4000), head) << "the constructor's record is unlinked";
    EXPECT_EQ(rd32(s), kVtable);
    EXPECT_EQ(rd32(s + game_object::kClassFlags) & 0x20810, 0x20810u);
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(rdf(s + kColour + 4 * i), 1.0f);
    EXPECT_EQ(rdf(s + kOpacity), 1.0f);
    EXPECT_EQ(rdf(s + 0x29C), 0.5f);
    EXPECT_EQ(rd32(s + 0x2A0), 3u);
    EXPECT_EQ(rd32(s + game_object::kFlags) & 0x120, 0x120u);
    EXPECT_NE(rd32(s + 0x2A4) & 2, 0u);
    for (uint32_t f : {kModel, kValue, kModelResource, kDrawResource, kSentOut}) EXPECT_EQ(rd32(s + f), 0u) << f;

    FakeFn destroy(0x000FFF9D, 16);
    GuestCall(0x00092D00).ecx(s).pops(0).run();
    ASSERT_EQ(destroy.count(), 1u);
    // The arguments are the array's address, 16 bytes an element, nine elements and the function
    // to run on each, so entry size and count must agree with the layout used for the additions.
    EXPECT_EQ(destroy.calls[0].args, (std::vector<uint32_t>{s + kEntries, 16, 9, 0x000E47D0}));
}

TEST_F(Spawners, NineAdditionsFitAndTheTenthChangesNothing) {
    const uint32_t s = make_spawner();
    std::vector<uint32_t> added;
    for (int i = 0; i < 9; i++) {
        added.push_back(object());
        ASSERT_TRUE(add(s, added.back())) << i;
    }
    const uint32_t o = added[0];
    // The comparison is with the whole word: 0x1000 is gone and the pool's bit is the only one
    // left.
    EXPECT_EQ(rd32(o + game_object::kFlags), game_object::flag::kNoAreaActivation) << "deactivated and pooled";
    EXPECT_EQ(rd8(o + kReady), 1u);
    EXPECT_EQ(place_->calls[0].args, (std::vector<uint32_t>{bits(100.0f), bits(101.0f), bits(102.0f)}));
    // The object keeps its own first two angles and takes just the third, 0.75, from the spawner.
    EXPECT_EQ(turn_->calls[0].args, (std::vector<uint32_t>{bits(0.125f), bits(0.25f), bits(0.75f)}));
    EXPECT_EQ(objects(s + kPool), added);
    const uint32_t tenth = object();
    // A refusal must come before any change to the object, which is why the tenth still has its
    // active flag of 0x1000 below.
    EXPECT_FALSE(add(s, tenth));
    EXPECT_EQ(objects(s + kPool), added);
    EXPECT_EQ(rd32(s + kFill), 9u);
    EXPECT_EQ(rd32(tenth + game_object::kFlags), 0x1000u);
    EXPECT_EQ(GuestCall(0x00093450).ecx(s).pops(0).result(Result::Eax).run().eax, 9u);
}

// The fill count is no index to a free entry. After four additions and the removal of the second
// it is 3, but entry 3 still belongs to the fourth object; entry 1 is the free one and has to be
// found by looking at both lists.
TEST_F(Spawners, AnAdditionAfterARemovalTakesAnEntryOnNeitherList) {
    const uint32_t s = make_spawner();
    std::vector<uint32_t> added;
    for (int i = 0; i < 4; i++) {
        added.push_back(object());
        ASSERT_TRUE(add(s, added.back()));
    }
    ASSERT_TRUE(remove(s, added[1]));
    EXPECT_EQ(rd32(s + kFill), 3u);
    EXPECT_EQ(rd32(added[1] + game_object::kFlags) & game_object::flag::kNoAreaActivation, 0u);
    const uint32_t fresh = object();
    ASSERT_TRUE(add(s, fresh));
    EXPECT_EQ(objects(s + kPool), (std::vector<uint32_t>{added[0], added[2], added[3], fresh}));
    EXPECT_EQ(rd32(s + kEntries + 16 + kEntryObject), fresh) << "the removed one's entry";
    // Full with all nine in use, also after a removal and re-addition.
    for (int i = 0; i < 5; i++) ASSERT_TRUE(add(s, object())) << i;
    EXPECT_FALSE(add(s, object()));
    // The first word of a list is its length, here one for each entry.
    EXPECT_EQ(rd32(s + kPool), 9u);
    // Its former entry is in use again by then, so the search has to go by the object and not by
    // the entry.
    EXPECT_FALSE(remove(s, added[1])) << "not on a list any more";
}

// An object leaves the head of the pool for the spawned list. With class bit 0x200 it also gets
// the spawner's heading and, in modes 1 and 2, an input; mode 2 gives input 6.
TEST_F(Spawners, SendOutInAdditionOrderWithTheModesInput) {
    const uint32_t s = make_spawner();
    const uint32_t actor = object(), prop = object();
    wr32(actor + game_object::kClassFlags, 0x200);
    ASSERT_TRUE(add(s, actor));
    ASSERT_TRUE(add(s, prop));
    for (uint32_t i = 0; i < 4; i++) wrf(s + kSpawnPoint + 4 * i, 7.0f + i);
    FakeFn post(0x000C7030, 16), heading(0x000C6260, 8), input(0x000C63A0, 8), zone(0x0005CBD0, 4);
    zone.body([](const FakeCall& c) {
        EXPECT_EQ(rdf(c.arg(0) + 8), 9.0f) << "a copy of the spawn point";
        g_eax = 0x21;
    });
    EXPECT_EQ(send(s, 2), actor);
    EXPECT_EQ(post.calls[0].args, (std::vector<uint32_t>{1, actor, 0, 0}));
    EXPECT_EQ(post.calls[0].ecx, kMessageQueue);
    // Sending clears the ready byte, and the object stays out until that byte is set again and an
    // upkeep step collects it.
    EXPECT_EQ(rd8(actor + kReady), 0u);
    ASSERT_EQ(heading.count(), 1u);
    EXPECT_EQ(heading.calls[0].ecx, kActorDirector);
    EXPECT_EQ(heading.calls[0].args, (std::vector<uint32_t>{actor, bits(0.75f)}));
    ASSERT_EQ(input.count(), 1u);
    EXPECT_EQ(input.calls[0].args, (std::vector<uint32_t>{actor, 6}));
    EXPECT_EQ(rd32(actor + game_object::kFlags), 0x1000u) << "active, no longer pooled";
    EXPECT_EQ(wake_->calls.back().arg(0), 0u);
    EXPECT_EQ(place_at_->calls.back().arg(0), s + game_object::kPosition);
    EXPECT_EQ(rd32(actor + kZoneIndex), 0x21u);
    EXPECT_EQ(zone.calls[0].ecx, kZoneTable);
    EXPECT_EQ(objects(s + kSpawned), std::vector<uint32_t>{actor});
    // The prop lacks the 0x200 bit, so mode 1 sends it without adding to the heading or input
    // counts.
    EXPECT_EQ(send(s, 1), prop);
    EXPECT_EQ(heading.count(), 1u) << "no actor bit, no heading and no input";
    EXPECT_EQ(input.count(), 1u);
    // With an empty pool the answer is 0 and no message is posted, so the post count stays at the
    // two objects really sent.
    EXPECT_EQ(send(s, 1), 0u) << "empty pool";
    EXPECT_EQ(post.count(), 2u);
    // Modes 0 and 3 post no input.
    FakeFn area(0x000434B0, 0), locate(0x00042F40, 0);
    area.args(1).returns_eax(1);
    locate.args(3);
    wr32(s + game_object::kFlags, rd32(s + game_object::kFlags) | 0x1000);
    // Each pass first has to bring the actor back: its ready byte is set and one upkeep step moves
    // it to the pool, which needs the active flag and the area's yes from above. Mode 1 comes last
    // so that the input count stays at 1 until then.
    for (uint32_t mode : {0u, 3u, 1u}) {
        wr8(actor + kReady, 1);
        upkeep(s);
        ASSERT_EQ(send(s, mode), actor);
        EXPECT_EQ(input.count(), mode == 1 ? 2u : 1u) << mode;
    }
}

TEST_F(Spawners, UpkeepReturnsOneReadyObjectAStepWhileActive) {
    const uint32_t s = make_spawner();
    const uint32_t a = object(), b = object(), c = object();
    for (uint32_t o : {a, b, c}) ASSERT_TRUE(add(s, o));
    FakeFn post(0x000C7030, 16), zone(0x0005CBD0, 4), area(0x000434B0, 0), locate(0x00042F40, 0);
    area.args(1);
    locate.args(3).returns_eax(0x00370005);
    ASSERT_EQ(send(s, 0), a);
    ASSERT_EQ(send(s, 0), b);
    wr8(a + kReady, 1);
    wr8(b + kReady, 1);
    // Inactive area, then inactive spawner: nothing moves.
    area.returns_eax(0xFFFFFF00);
    // The spawner is active here and the area's low byte says no; the second step turns both
    // round. Each gate is thus shown to stop the upkeep by itself, before any location is looked
    // up.
    wr32(s + game_object::kFlags, rd32(s + game_object::kFlags) | 0x1000);
    upkeep(s);
    area.returns_eax(1);
    wr32(s + game_object::kFlags, rd32(s + game_object::kFlags) & ~0x1000u);
    upkeep(s);
    EXPECT_EQ(objects(s + kSpawned), (std::vector<uint32_t>{a, b}));
    EXPECT_EQ(locate.count(), 0u);
    wr32(s + game_object::kFlags, rd32(s + game_object::kFlags) | 0x1000);
    wr32(c + game_object::kFlags, rd32(c + game_object::kFlags) | 0x1000);  // something woke it
    // Both a and b are ready, yet one step moves a alone. It joins the pool behind c, and b has to
    // wait for the next step.
    upkeep(s);
    EXPECT_EQ(objects(s + kSpawned), std::vector<uint32_t>{b});
    EXPECT_EQ(objects(s + kPool), (std::vector<uint32_t>{c, a})) << "behind the one never sent out";
    EXPECT_NE(rd32(a + game_object::kFlags) & game_object::flag::kNoAreaActivation, 0u);
    EXPECT_EQ(rd32(c + game_object::kFlags) & 0x1000, 0u) << "a pooled ready object is kept inactive";
    EXPECT_EQ(rd32(s + game_object::kWorldRecord), 0x00370005u);
    // The looked-up record is stored on the spawner, and its high half, 0x37, is the area asked
    // about.
    EXPECT_EQ(area.calls.back().arg(0), 0x37u);
    EXPECT_NE(rd32(s + game_object::kFlags) & 0x2000, 0u);
    upkeep(s);
    EXPECT_TRUE(objects(s + kSpawned).empty());
    EXPECT_EQ(objects(s + kPool), (std::vector<uint32_t>{c, a, b}));
    // Returned objects queue at the end, so c, which has not been out yet, goes before a and b.
    EXPECT_EQ(send(s, 0), c);
}

// The call at 0x00093420 counts the living among the objects sent out, and the one at 0x000933E0
// answers 1 when there are none. A spawner that has sent nothing therefore also answers 1.
TEST_F(Spawners, AliveCountsAndTheQueryLookOnlyAtSentOutObjects) {
    const uint32_t s = make_spawner();
    EXPECT_EQ(GuestCall(0x000933E0).ecx(s).pops(0).result(Result::Eax).run().eax, 1u) << "never sent anything";
    EXPECT_EQ(GuestCall(0x00093420).ecx(s).pops(0).result(Result::Eax).run().eax, 0u);
    const uint32_t a = object(), b = object(), c = object();
    for (uint32_t o : {a, b, c}) ASSERT_TRUE(add(s, o));
    FakeFn post(0x000C7030, 16), zone(0x0005CBD0, 4);
    send(s, 0);
    send(s, 0);
    // Zero and negative health both count as dead. The 5 belongs to an object still in the pool
    // and must not raise the count.
    health_[a] = 0;
    health_[b] = -3;
    health_[c] = 5;  // still in the pool
    EXPECT_EQ(GuestCall(0x00093420).ecx(s).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(GuestCall(0x000933E0).ecx(s).pops(0).result(Result::Eax).run().eax, 1u);
    health_[b] = 1;
    EXPECT_EQ(GuestCall(0x00093420).ecx(s).pops(0).result(Result::Eax).run().eax, 1u);
    EXPECT_EQ(GuestCall(0x000933E0).ecx(s).pops(0).result(Result::Eax).run().eax, 0u);
    ready_answer_[a] = 1;
    // The object c would answer ready if it were asked, so the 0 expected for it below can only
    // come from its not being on the spawned list.
    ready_answer_[c] = 1;
    EXPECT_EQ(GuestCall(0x00093460).ecx(s).args({a}).pops(4).result(Result::Al).run().eax & 0xFF, 1u);
    EXPECT_EQ(GuestCall(0x00093460).ecx(s).args({b}).pops(4).result(Result::Al).run().eax & 0xFF, 0u);
    EXPECT_EQ(GuestCall(0x00093460).ecx(s).args({c}).pops(4).result(Result::Al).run().eax & 0xFF, 0u)
        << "the pool is not searched";
    ASSERT_TRUE(remove(s, a)) << "from the spawned list";
    ASSERT_TRUE(remove(s, c)) << "from the pool";
    EXPECT_EQ(objects(s + kSpawned), std::vector<uint32_t>{b});
    // The fill count covers both lists: three were added, one was removed from each list, and b is
    // still out, leaving 1.
    EXPECT_EQ(rd32(s + kFill), 1u);
}

TEST_F(Spawners, ClearAndResetEmptyThePool) {
    const uint32_t s = make_spawner();
    ASSERT_TRUE(add(s, object()));
    ASSERT_TRUE(add(s, object()));
    FakeFn zone(0x0005CBD0, 4), base(0x000DD650, 0), take(0x00042ED0, 0);
    take.args(1).returns_eax(0x00120034);
    // This is the reset that the placement test replaces with a fake; here it runs for real with
    // two objects in the pool.
    GuestCall(0x000934A0).ecx(s).pops(0).run();
    EXPECT_EQ(rd32(s + game_object::kWorldRecord), 0x00120034u);
    EXPECT_EQ(take.calls[0].arg(0), s);
    EXPECT_EQ(zone.calls[0].ecx, kZoneTable);
    EXPECT_EQ(rd32(s + kFill), 0u);
    for (uint32_t a = kPool; a < kFill; a += 4) EXPECT_EQ(rd32(s + a), 0u);
    for (uint32_t n = 0; n < 9; n++) EXPECT_EQ(rd32(s + kEntries + 16 * n + kEntryObject), 0u);
    // Nine further additions succeed only if the two entries used before the reset are free again.
    for (int i = 0; i < 9; i++) ASSERT_TRUE(add(s, object())) << i;
}

TEST_F(Spawners, AccessorsAndTheMessageEntries) {
    const uint32_t s = make_spawner();
    EXPECT_EQ(GuestCall(0x00092AC0).ecx(s).args({bits(3.5f)}).pops(4).result(Result::Eax).run().eax, bits(3.5f));
    EXPECT_EQ(rdf(s + kSpawnDistance), 3.5f);
    for (uint32_t i = 0; i < 4; i++) wr32(s + kSpawnPoint + 4 * i, 0x100 + i);
    const uint32_t out = heap(16);
    EXPECT_EQ(GuestCall(0x00092AD0).ecx(s).args({out}).pops(4).result(Result::Eax).run().eax, out);
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(rd32(out + 4 * i), 0x100 + i);
    EXPECT_EQ(GuestCall(0x00092FD0).ecx(s).pops(0).result(Result::Eax).run().eax, s + kMarkerPoint);
    EXPECT_EQ(GuestCall(0x000929E0).ecx(s).args({bits(0.25f)}).pops(4).result(Result::Eax).run().eax, bits(0.25f));
    // 0.25 is exact in binary, so the value read from the x87 stack can be compared without a
    // tolerance.
    EXPECT_EQ(GuestCall(0x000929F0).ecx(s).pops(0).result(Result::X87).run().st0, 0.25);
    for (uint32_t i = 0; i < 4; i++) wr32(out + 4 * i, 0x200 + i);
    GuestCall(0x00092A00).ecx(s).args({out}).pops(4).run();
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(rd32(s + kColour + 4 * i), 0x200 + i);
    EXPECT_EQ(GuestCall(0x00092A30).ecx(s).pops(0).result(Result::Eax).run().eax, s + kColour);
    // The second argument is an address from which two words are copied. The third is cut to its
    // low byte: 0x7F is stored, and the byte beside it must stay 0.
    GuestCall(0x00092FA0).ecx(s).args({0x11, out, 0xABCD7F}).pops(12).run();
    EXPECT_EQ(rd32(s + kValue), 0x11u);
    EXPECT_EQ(rd32(s + kPair), 0x200u);
    EXPECT_EQ(rd32(s + kPair + 4), 0x201u);
    EXPECT_EQ(rd8(s + kByte), 0x7Fu);
    EXPECT_EQ(rd8(s + kByte + 1), 0u);

    FakeFn entity(0x0008C4A0, 8);
    entity.returns_eax(0x66);
    // Both entries must pass the receiver, the two arguments and the return value through
    // unchanged.
    for (uint32_t entry : {0x00092ED0u, 0x000930E0u}) {
        EXPECT_EQ(GuestCall(entry).ecx(s).args({13, 0x888}).pops(8).result(Result::Eax).run().eax, 0x66u);
        EXPECT_EQ(entity.calls.back().ecx, s);
        EXPECT_EQ(entity.calls.back().args, (std::vector<uint32_t>{13, 0x888}));
    }

    FakeFn post(0x000C7030, 16), zone(0x0005CBD0, 4);
    const uint32_t o = object();
    ASSERT_TRUE(add(s, o));
    GuestCall(0x00092A40).ecx(s).pops(0).run();
    EXPECT_EQ(rd32(s + kSentOut), o);
    // The second call finds the pool empty and has to overwrite the word with 0; the old object
    // must not remain there, since drawing takes its second label from this word.
    GuestCall(0x00092A40).ecx(s).pops(0).run();
    EXPECT_EQ(rd32(s + kSentOut), 0u) << "empty pool";
}

}  // namespace
