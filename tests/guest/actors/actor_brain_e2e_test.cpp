// End to end on the bench's character: an animation machine of idle, walk
// and attack driven by inputs raised through the raise, and a brain machine
// of three timed states driven by its event record; over five frames the
// real steps walk the machines, the character's animation start sees the new
// states' ids, and the real queue hands both machines their left, entered
// and tick messages in order.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "game_bodies.h"
#include "guest/actors/brain_machine.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace actors;

// (state, phase) of a machine's messages as its handler was handed them.
using Seen = std::vector<std::pair<uint32_t, uint32_t>>;

class ActorBrainEndToEnd : public ActorBodiesBench {};

TEST_F(ActorBrainEndToEnd, FiveFramesOfACharacter) {
    plant_rule_tables();
    ImagePlanter()
        .f32(0x0018AC68, 0.25f)
        .f32(0x001705A4, 4.0f)
        .f32(0x001702F8, 0.0625f)
        .u32(kPlayerCharacter, heap(0x600));
    const Character c = character();
    wr32(c.actor + character::kControl, character::kDecideEveryFrame);
    wrf(c.actor + character::kRateBase, 1.0f);
    FakeFn alive(0, 0);
    alive.returns_eax(1);
    FakeVtable(kActorVtable).slot(0x98, alive);
    FakeFn attach_start(0x000259F0, 28), start(0x00086580, 28);
    attach_start.returns_eax(1);

    const uint32_t anim = anim_machine();
    add_state(anim, 100);  // idle
    add_state(anim, 101);  // walk
    add_state(anim, 102);  // attack
    add_list_a(anim, 0, 1, "RUN,", 1.0f, 1);
    add_list_a(anim, 1, 2, "JUMP,", 1.0f, 1);
    add_list_a(anim, 2, 0, "FALL,", 1.0f, 1);
    const uint32_t brain = brain_machine();
    add_brain_state(brain, 100.0f, 50.0f, 50.0f);
    add_brain_state(brain, 100.0f, 0.5f, 0.5f);  // times out after 0.5 s
    add_brain_state(brain, 100.0f, 50.0f, 50.0f);
    add_brain_node(brain, 0, 1, "DUCK,", 1.0f);      // event 40
    add_brain_node(brain, 1, 2, "FILLER_4,", 1.0f);  // event 4: the state's timer passed

    wr32(c.input + input::kAnimation, heap(0x200));
    GuestCall(0x00053560).ecx(c.input).args({anim, 0}).pops(8).result(Result::None).run();
    GuestCall(0x00055F00).ecx(c.flags).args({brain, 0}).pops(8).result(Result::None).run();
    ASSERT_EQ(attach_start.calls.size(), 1u);
    EXPECT_EQ(attach_start.calls[0].arg(0), 100u);

    const uint32_t raise_input[] = {5, 64, 7, 64, 12};  // RUN, none, JUMP, none, FALL
    for (int frame = 0; frame < 5; frame++) {
        SCOPED_TRACE(frame);
        GuestCall(0x00053090).ecx(c.input).args({raise_input[frame]}).pops(4).result(Result::None).run();
        if (frame == 0) GuestCall(0x00055C70).ecx(c.flags).args({40}).pops(4).result(Result::None).run();  // DUCK
        GuestCall(0x00053170).ecx(c.input).args({vavodo_bits(0.25f)}).pops(4).result(Result::Al).run();
        GuestCall(0x00055D20).ecx(c.flags).args({vavodo_bits(0.25f)}).pops(4).result(Result::None).run();
        deliver();
    }
    Seen anim_seen, brain_seen;
    for (const Handed& h : handed_) {
        if (h.recipient == anim && h.type == 9) anim_seen.push_back({h.word(0x18), h.word(0x1C)});
        if (h.recipient == brain && h.type == 10) brain_seen.push_back({h.word(0x18), h.word(0x1C)});
        EXPECT_EQ(h.word(message::kSender), c.actor);
    }
    EXPECT_EQ(anim_seen, (Seen{{0, 0}, {0, 1}, {1, 0}, {1, 2}, {1, 1}, {2, 0}, {2, 2}, {2, 1}, {0, 0}}));
    EXPECT_EQ(brain_seen, (Seen{{0, 0}, {0, 1}, {1, 0}, {1, 2}, {1, 2}, {1, 1}, {2, 0}, {2, 2}}));
    std::vector<uint32_t> ids;
    for (const FakeCall& s : start.calls) {
        ids.push_back(s.arg(0));
        EXPECT_EQ(s.ecx, c.actor);
    }
    EXPECT_EQ(ids, (std::vector<uint32_t>{101, 102, 100}));
    EXPECT_EQ(rd32(c.input + input::kState), 0u);
    EXPECT_EQ(rd32(c.flags + 0x38), 2u);
}

}  // namespace
