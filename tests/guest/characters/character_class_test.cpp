// The character class: a fresh character's fields through the real chain of
// constructors, the table each level leaves when the next one's border is
// reached, the exception records the constructors open, and the one-time
// debug publication.
#include <gtest/gtest.h>

#include <cstdint>

#include "character_builder.h"
#include "guest/actors/actor_layout.h"
#include "guest/characters/character.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace character;

// Runs the character constructor on heap memory and checks both the finished object and the
// moments in between. Fakes at the borders of the chain are called while construction is still
// going on, so their bodies can read the vtable word or the list of exception records as it stands
// at that point. Other tests look only at the result: field values, bytes left alone, and a debug
// value published once. The bench's make_character writes the kind code after the constructor, so
// that word shows the chosen role.
class CharacterClass : public CharacterBench {};

TEST_F(CharacterClass, FreshCharacter) {
    const uint32_t c = make_character();
    // Values are compared as raw words, floats included: 0x7F7FFFFF is the largest finite float
    // and 0xBF800000 is -1.0. Two fields must hold the character's own address, so they depend on
    // where heap placed it.
    const struct {
        uint32_t at, value;
    } fields[] = {{game_object::kVtable, vtable::kCharacter},
                  {kHealth, 1},
                  {kMaxHealth, 1},
                  {kTypeId, 0xFFFFFFFF},
                  {kStance, 6},
                  {kTuning, 0x42C80000},       // 100.0
                  {kModelExtent, 0x3FC00000},  // 1.5
                  {kWaterLevel, 0x7F7FFFFF},
                  {kWindowOpenTimer, 0xBF800000},
                  {kWindowCloseTimer, 0xBF800000},
                  {kBody, 0},
                  {kBrain, 0},
                  {kMotionRecordOwner, c},
                  {kSelf, c},
                  {kField440, 0xFFFFFFFF},
                  {kMotionScale, 0x3F800000},
                  {kSceneField2A0, 1},
                  {kVerticalSpeed, 0xC0000000},  // -2.0, from the scene-object base
                  {game_object::kPosition + 12, 0x3F800000},
                  {game_object::kAngles + 12, 0x3F800000}};
    for (auto f : fields) EXPECT_EQ(rd32(c + f.at), f.value) << std::hex << f.at;
    const uint32_t flags = rd32(c + game_object::kClassFlags);
    // Only bits 0x10, 0x100 and 0x200 are required; other class bits may be set as well.
    EXPECT_EQ(flags & 0x310, 0x310u) << std::hex << flags;
}

TEST_F(CharacterClass, ConstructorClearsItsFieldsOverUsedMemory) {
    const uint32_t c = heap(kBytes);
    // A nonzero pattern tells a field the constructor clears from one that merely happened to be
    // zero in fresh heap memory.
    for (uint32_t i = 0; i < kBytes; i += 4) wr32(c + i, 0xA5A5A5A5);
    wr32(c + game_object::kFlags, 0);  // a flag word the chain may test
    GuestCall(0x00082C10).ecx(c).pops(0).result(Result::Eax).run();
    for (uint32_t at : {kTypeEffectTimer, kBrain, kField498, kCharFlags, kKind23Message, kStandingOn, kField4AC,
                        kHitKind, kField4B4, kGrabPartner, kLinkedCharacter, kHitSource, kKillCredited,
                        kStatusEffectId, kField2C8, kWoundKeys, kMotionRecordTime, kMotionRecordSide,
                        kMotionRecordForward, kBody})
        EXPECT_EQ(rd32(c + at), 0u) << std::hex << at;
    for (uint32_t i = 0; i < 7; i++) EXPECT_EQ(rd32(c + kEffectIds + 4 * i), 0u) << i;
    // Seven ids of four bytes end at offset 28, so the next word still has to hold the pattern.
    EXPECT_EQ(rd32(c + kEffectIds + 28), 0xA5A5A5A5u) << "the eighth effect id is left";
    // These are one byte wide and are read as bytes, because the bytes next to them may still hold
    // the pattern.
    for (uint32_t at : {kField525, kField4EF, kKilledByPlayer, kBurning, kStatusActive, kBlastHandled, kWoundsActive,
                        kWoundsShown, kWoundKeyCount, kNearDeathShown, kLockFlags, kStateLock, kField466})
        EXPECT_EQ(rd8(c + at), 0u) << std::hex << at;
    for (uint32_t i = 0; i < kResourceCount; i++) EXPECT_EQ(rd32(c + kResources + 4 * i), 0u);
    // The constructor must leave these two bytes alone, so clearing this region with one wide fill
    // would fail here.
    EXPECT_EQ(rd8(c + 0x4F1), 0xA5u);
    EXPECT_EQ(rd8(c + 0x4FB), 0xA5u);
}

// Each level's table is in place when the chain reaches the next border.
TEST_F(CharacterClass, ChainStampsEachTableInOrder) {
    const uint32_t c = heap(kBytes);
    std::vector<uint32_t> seen;
    // Each fake stores the vtable word it finds when it is called. The list does not say which
    // fake added an entry, but with four expected entries an extra or missing call breaks the
    // comparison.
    tracker_reset().body([&](const FakeCall& call) {
        EXPECT_EQ(call.ecx, c + actors::actor::kCombatTracker);
        seen.push_back(rd32(c));
    });
    sweep_reset().body([&](const FakeCall& call) {
        EXPECT_EQ(call.ecx, c + kSweep);
        seen.push_back(rd32(c));
    });
    input_ctor().body([&](const FakeCall& call) {
        EXPECT_EQ(call.ecx, c + kInput);
        EXPECT_EQ(rd32(c + kHealth), 1u) << "the entity is built before the input component";
        seen.push_back(rd32(c));
    });
    FakeFn scene_switch(0x000DD4F0, 4);
    scene_switch.body([&](const FakeCall& call) {
        EXPECT_EQ(call.ecx, c);
        EXPECT_EQ(call.arg(0), 1u);
        seen.push_back(rd32(c));
    });
    FakeFn rotation(0x000F8380, 0);
    // This fake adds nothing to the list; the count below makes sure its ecx check really ran.
    rotation.body([&](const FakeCall& call) { EXPECT_EQ(call.ecx, c + kMotionRecordRotation); });
    EXPECT_EQ(GuestCall(0x00082C10).ecx(c).pops(0).result(Result::Eax).run().eax, c);
    const std::vector<uint32_t> want = {actors::kActorVtable, vtable::kSceneObject, vtable::kCharacterBase,
                                        vtable::kCharacter};
    EXPECT_EQ(seen, want);
    EXPECT_EQ(rotation.calls.size(), 1u);
    EXPECT_EQ(rd32(c), vtable::kCharacter);
}

TEST_F(CharacterClass, EntityConstructorReachedThroughItsForwarder) {
    const uint32_t c = heap(kBytes);
    FakeFn entity_ctor(0x0008CF70, 0);
    // The faked constructor returns the object in eax, as the real chain does.
    entity_ctor.returns_eax(c);
    GuestCall(0x00085EC0).ecx(c).pops(0).result(Result::Eax).run();
    ASSERT_EQ(entity_ctor.calls.size(), 1u);
    EXPECT_EQ(entity_ctor.calls[0].ecx, c);
    EXPECT_EQ(rd32(c), vtable::kCharacterBase);
    // With the entity constructor faked nothing below this level sets class flags, so the word
    // must equal this level's bit exactly.
    EXPECT_EQ(rd32(c + game_object::kClassFlags), game_object::class_flag::kCharacterBase);
}

// Both constructors link a record (previous head, handler, state -1 then 0)
// around their base's constructor and unlink it before returning.
TEST_F(CharacterClass, ExceptionRecordsAroundTheBases) {
    const uint32_t c = heap(kBytes);
    // The head of the record list is kept from before the call: it ends the walks below and must
    // be back in place at the end.
    const uint32_t head = rd32(g_fs_base);
    struct Seen {
        uint32_t handler, state;
    };
    std::vector<Seen> at_entity;
    FakeFn entity_ctor(0x0008CF70, 0);
    entity_ctor.body([&](const FakeCall&) {
        // The walk goes from the innermost record outwards. The limit of four stops it if a broken
        // link never leads back to the saved head.
        for (uint32_t r = rd32(g_fs_base); r != head && at_entity.size() < 4; r = rd32(r))
            at_entity.push_back({rd32(r + 4), rd32(r + 8)});
    });
    std::vector<Seen> at_input;
    input_ctor().body([&](const FakeCall&) {
        for (uint32_t r = rd32(g_fs_base); r != head && at_input.size() < 4; r = rd32(r))
            at_input.push_back({rd32(r + 4), rd32(r + 8)});
    });
    GuestCall(0x00082C10).ecx(c).pops(0).result(Result::Eax).run();
    ASSERT_EQ(at_entity.size(), 2u);
    // Index 0 is the base constructor's record, the one linked last; index 1 belongs to the
    // character constructor that called it.
    EXPECT_EQ(at_entity[0].handler, kBaseCtorHandler);
    EXPECT_EQ(at_entity[0].state, 0xFFFFFFFFu);
    EXPECT_EQ(at_entity[1].handler, kCtorHandler);
    EXPECT_EQ(at_entity[1].state, 0xFFFFFFFFu);
    ASSERT_EQ(at_input.size(), 2u);
    EXPECT_EQ(at_input[0].handler, kBaseCtorHandler);
    EXPECT_EQ(at_input[0].state, 0xFFFFFFFFu) << "the base's state turns 0 after the input component";
    EXPECT_EQ(rd32(g_fs_base), head);
}

TEST_F(CharacterClass, OnlyTheFirstCharacterPublishesTheDebugValue) {
    // The guard byte is planted as 0x5A, so a nonzero value other than 1 must still allow the
    // first publication, after which the byte is 0.
    ImagePlanter().u8(kPublishOnce, 0x5A).u32(kDebugName, 0x00190F01);
    FakeFn publish(0x000E4E00, 0);
    // The fake pops nothing, so the number of arguments to record has to be given separately.
    publish.args(2);
    make_character();
    EXPECT_EQ(rd8(kPublishOnce), 0u);
    ASSERT_EQ(publish.calls.size(), 1u);
    EXPECT_EQ(publish.calls[0].arg(0), 0x00190F01u);
    EXPECT_EQ(publish.calls[0].arg(1), kPublishedValue);
    // Two more characters find the guard at 0, so the count stays at 1.
    make_character();
    make_character();
    EXPECT_EQ(publish.calls.size(), 1u);
    EXPECT_EQ(rd8(kPublishOnce), 0u);
}

}  // namespace
