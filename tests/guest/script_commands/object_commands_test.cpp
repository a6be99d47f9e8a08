// The object commands: attaching with the lookups' return sites, the
// machine messages, check order, flags and fields, the paired move and the
// dash within its limits.
#include "command_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

// Drives commands that act on one or two named objects and checks both the calls they make and the
// object fields they change. Names resolve to the fixture's alpha and beta; the targets are fakes
// at fixed addresses or in a planted vtable, and they record ecx as well as arguments, since the
// receiver may be the object, its brain or a part inside either. Tests reuse the same objects from
// step to step, so a brain, message or flag planted early still counts in later calls.
class ObjectCommands : public CommandBench {
protected:
    void SetUp() override {
        CommandBench::SetUp();
        a_ = object("alpha");
        b_ = object("beta");
    }
    // A lookup faked by name, recording its return addresses and ebx.
    std::unique_ptr<FakeFn> fake_lookup() {
        // Replaces the lookup by name itself, not the search by hash beneath it, because the
        // return address and ebx are only meaningful at this call. The fake lasts as long as the
        // returned pointer and uses the fixture's object map.
        auto f = std::make_unique<FakeFn>(0x000B4690, 0);
        f->args(1).body([this](const FakeCall& c) {
            const auto it = objects_.find(test_name_hash(guest_text(c.arg(0))));
            g_eax = it == objects_.end() ? 0 : it->second;
        });
        return f;
    }
    uint32_t brain_of(uint32_t o) {
        const uint32_t b = heap(0x300, 4);
        // Cleared so that flag words start with no bit set; the dash test depends on this for its
        // first, refused call.
        for (uint32_t k = 0; k < 0x300; k += 4) wr32(b + k, 0);
        wr32(o + 0x494, b);
        return b;
    }
    uint32_t a_ = 0, b_ = 0;
};

TEST_F(ObjectCommands, AttachAndMachineMessagesAtTheirReturnSites) {
    auto lookup = fake_lookup();
    const uint32_t vtable = heap(0x100, 4);
    wr32(a_, vtable);
    FakeFn attach(0, 8);
    attach.args(2);
    // 196 is a byte offset, entry 49 of a table whose 0x100 bytes hold 64 entries. The fake has
    // address 0 because it is reached through the slot alone.
    FakeVtable(vtable).slot(196, attach);
    call(0x000A0DB0, {str("alpha"), num(5), str("beta")});
    ASSERT_EQ(lookup->calls.size(), 2u);
    EXPECT_EQ(lookup->calls[0].ra, 0x000A0E22u);
    EXPECT_EQ(lookup->calls[1].ra, 0x000A0E2Au);
    // The number has already been converted when the second lookup runs: ebx holds 5 at that
    // point.
    EXPECT_EQ(lookup->calls[1].ebx, 5u);
    ASSERT_EQ(attach.calls.size(), 1u);
    EXPECT_EQ(attach.calls[0].ecx, a_);
    EXPECT_EQ(attach.calls[0].args, (std::vector<uint32_t>{b_, 5}));
    call(0x000A0DB0, {str("alpha"), num(5), str("nobody")});
    EXPECT_EQ(attach.calls.size(), 1u);
    // The brain machine's lookup at its listed return site; the queue
    // gets (machine, actor, n).
    FakeFn anim(0x000C71F0, 12), brain(0x000C7220, 12);
    anim.args(3);
    brain.args(3);
    lookup->calls.clear();
    // The script names the actor first and the machine second, while the queue takes them the
    // other way round, hence b_ before a_ below.
    call(0x000A1840, {str("alpha"), str("beta"), num(2)});
    EXPECT_EQ(lookup->calls.at(1).ra, 0x000A18BCu);
    EXPECT_EQ(brain.calls.at(0).ecx, 0x0043C628u);
    EXPECT_EQ(brain.calls.at(0).args, (std::vector<uint32_t>{b_, a_, 2}));
    call(0x000A0F30, {str("alpha"), str("beta"), num(3)});
    EXPECT_EQ(anim.calls.at(0).args, (std::vector<uint32_t>{b_, a_, 3}));
    call(0x000A0F30, {str("alpha"), str("nobody"), num(3)});
    EXPECT_EQ(anim.calls.size(), 1u);
}

TEST_F(ObjectCommands, ChecksFieldsAndFlags) {
    FakeFn state(0x00086970, 4), detach(0x000860C0, 4), start(0x000C6220, 28), names(0x0009D3B0, 4);
    state.args(1);
    detach.args(1);
    start.args(7);
    names.args(1);
    // The state number is checked first: swapped arguments fail at 2.
    call(0x000A0EC0, {num(3), str("alpha")});
    EXPECT_EQ(report_, std::vector<std::string>{"want tag2 at 2, got tag3"});
    call(0x000A0EC0, {str("alpha"), num(3)});
    EXPECT_EQ(state.calls.at(0).ecx, a_);
    EXPECT_EQ(state.calls.at(0).args, std::vector<uint32_t>{3});
    call(0x000A0E50, {str("alpha"), str("beta")});
    EXPECT_EQ(detach.calls.at(0).args, std::vector<uint32_t>{b_});
    // Stored as the float's own bits, with no conversion to an integer.
    call(0x000A1050, {str("alpha"), num(0.75f)});
    EXPECT_EQ(rd32(a_ + 0x444), bits(0.75f));
    // Two of the numbers turn into flags measured against -2.5, not zero: the 0 in fifth place
    // gives 1 and the final -2.5 gives 0. The first three become integers and 4.5 keeps its float
    // bits.
    call(0x000A10C0, {str("alpha"), num(1), num(2), num(3), num(0), num(4.5f), num(-2.5f)});
    EXPECT_EQ(rd8(a_ + 0x404), 1u);
    EXPECT_EQ(start.calls.at(0).args, (std::vector<uint32_t>{a_, 1, 2, 3, 1, bits(4.5f), 0}));
    // The kept message's flag, and no message: nothing.
    const uint32_t message = heap(16, 4);
    // Neighbouring bits are set on purpose: only 0x1000 may change, to 0x1F0F and back to 0x0F0F.
    wr32(message, 0x0F0F);
    wr32(a_ + 0x4A4, message);
    call(0x000A1010, {str("alpha")});
    EXPECT_EQ(rd32(message), 0x1F0Fu);
    call(0x000A0FD0, {str("alpha")});
    EXPECT_EQ(rd32(message), 0x0F0Fu);
    call(0x000A1010, {str("beta")});
    // The name setters reach the input and the brain's flag mask.
    call(0x000A1240, {str("alpha"), str("x")});
    EXPECT_EQ(names.calls.at(0).ecx, a_ + 0x3D8);
    const uint32_t brain = brain_of(a_);
    call(0x000A1CF0, {str("alpha"), str("x")});
    EXPECT_EQ(names.calls.at(1).ecx, brain + 0x20);
    // Beta has no brain, so there is nowhere to put the name and the count stays at two.
    call(0x000A1CF0, {str("beta"), str("x")});
    EXPECT_EQ(names.calls.size(), 2u);
    // The brain messages: blocked by bit 0x200, or without a brain.
    FakeFn m132(0x000810E0, 0), m133(0x00081100, 0);
    // Alpha passes here thanks to the brain planted above. The receiver is still the object, not
    // the brain.
    call(0x000A2AB0, {str("alpha")});
    call(0x000A2B20, {str("alpha")});
    wr32(a_ + 0x124, 0x200);
    call(0x000A2AB0, {str("alpha")});
    call(0x000A2B20, {str("beta")});
    EXPECT_EQ(m132.calls.size(), 1u);
    EXPECT_EQ(m132.calls[0].ecx, a_);
    EXPECT_EQ(m133.calls.size(), 1u);
}

TEST_F(ObjectCommands, PairedMove) {
    FakeFn pair(0x0006D150, 0), turn(0x00018180, 4), aim(0x00053AE0, 4), order(0x000538B0, 12), paired(0x00081330, 4);
    pair.args(4);
    turn.args(1);
    aim.args(1);
    order.args(3);
    paired.args(1).returns_eax(1);
    ImagePlanter().f32(0x0043B8E8, 2.0f).cstr(0x0017A8F8, "no pair");
    // Different numbers for the two objects, so that the swapped order in the second pair query
    // can be seen.
    wr32(a_ + 0x2F0, 3);
    wr32(b_ + 0x2F0, 4);
    wr32(a_ + 0xF0, bits(1.0f));
    wr32(b_ + 0xF0, bits(4.0f));
    wr32(a_ + 0xF4, bits(2.0f));
    wr32(b_ + 0xF4, bits(6.0f));
    const uint32_t ba = brain_of(a_), bb = brain_of(b_);
    const uint32_t entry = heap(0x40, 4);
    wr32(entry + 0x20, bits(0.25f));
    // First the refusal: with no entry for the pair the command reports the planted text, pushes 0
    // and turns nobody.
    pair.returns_eax(0);
    Call c = call(0x000A1290, {str("alpha"), str("beta"), num(0), num(0)});
    EXPECT_EQ(c.pushed.at(0).number(), 0.0f);
    EXPECT_EQ(report_, std::vector<std::string>{"no pair"});
    EXPECT_TRUE(turn.calls.empty());
    pair.returns_eax(entry);
    pair.calls.clear();
    c = call(0x000A1290, {str("alpha"), str("beta"), num(0), num(0)});
    EXPECT_EQ(c.pushed.at(0).number(), 1.0f);
    EXPECT_EQ(pair.calls.at(0).args, (std::vector<uint32_t>{3, 4, 3, 0}));
    // The pair is asked for in both directions, 3 with 4 and then 4 with 3; the last two arguments
    // stay the same.
    EXPECT_EQ(pair.calls.at(1).args, (std::vector<uint32_t>{4, 3, 3, 0}));
    // Only alpha is turned, but both brains are given an aim, alpha's being beta.
    ASSERT_EQ(turn.calls.size(), 1u);
    EXPECT_EQ(turn.calls[0].ecx, a_);
    EXPECT_EQ(aim.calls.at(0).ecx, ba);
    EXPECT_EQ(aim.calls.at(0).args, std::vector<uint32_t>{b_});
    EXPECT_EQ(aim.calls.at(1).ecx, bb);
    EXPECT_EQ(order.calls.at(0).args, (std::vector<uint32_t>{b_, bits(1000.0f), bits(0.1f)}));
    EXPECT_EQ(paired.calls.at(0).ecx, a_);
}

TEST_F(ObjectCommands, DashWithinItsLimits) {
    FakeFn input(0x00053090, 4), aim(0x00053AE0, 4), goal(0x000548D0, 8), tracker(0x000C2910, 4), heading(0, 4);
    input.args(1);
    aim.args(1);
    goal.args(2);
    tracker.args(1);
    heading.args(1);
    const uint32_t vtable = heap(0x100, 4);
    wr32(a_, vtable);
    FakeVtable(vtable).slot(212, heading);
    // Planted limits for the distance, both inclusive: 20.0 and 50.0 dash, 19.5 and 50.5 do not.
    ImagePlanter().f32(0x001705A4, 20.0f).f32(0x0017A92C, 50.0f);
    const uint32_t brain = brain_of(a_);
    wr32(a_ + 0xF0, bits(0.0f));
    wr32(a_ + 0xF4, bits(0.0f));
    wr32(a_ + 0xF8, bits(0.0f));
    struct Row {
        float distance;
        bool dashes;
    } rows[] = {{19.5f, false}, {20.0f, true}, {50.0f, true}, {50.5f, false}};
    // The behaviour bit clear: nothing at all.
    Call c = call(0x000A2B90, {str("alpha"), str("beta"), num(1)});
    EXPECT_EQ(c.eax, 0u);
    EXPECT_TRUE(input.calls.empty());
    wr32(brain + 0x148 + 8, 0x1000);
    for (const Row& r : rows) {
        input.calls.clear();
        tracker.calls.clear();
        // Alpha stands at the origin and beta is moved along one axis, so the distance is exactly
        // the row's number.
        wr32(b_ + 0xF0, bits(r.distance));
        wr32(b_ + 0xF4, bits(0.0f));
        wr32(b_ + 0xF8, bits(0.0f));
        wr32(0x00411390, 0);
        c = call(0x000A2B90, {str("alpha"), str("beta"), num(1)});
        // A distance outside the limits is still an answer: one pushed number, 0. That differs
        // from the clear behaviour bit above, which returns no result at all.
        EXPECT_EQ(c.eax, 1u) << r.distance;
        ASSERT_EQ(c.pushed.size(), 1u) << r.distance;
        EXPECT_EQ(c.pushed[0].number(), r.dashes ? 1.0f : 0.0f) << r.distance;
        EXPECT_EQ(input.calls.size(), r.dashes ? 1u : 0u) << r.distance;
        EXPECT_EQ(rd32(0x00411390), r.dashes ? b_ : 0u) << r.distance;
        if (r.dashes) {
            EXPECT_EQ(input.calls[0].ecx, a_ + 0x3D8);
            EXPECT_EQ(input.calls[0].args, std::vector<uint32_t>{7});
            // The stored length is 18 short of the distance: 20 gives 2 and 50 gives 32. These
            // values are exact in a float, so plain equality holds.
            EXPECT_EQ(rdf(0x001B12D8), r.distance - 18.0f) << r.distance;
            EXPECT_EQ(rdf(a_ + 0x308), 500.0f);
            // goal and heading keep their calls from row to row, so the latest one is checked;
            // input and tracker are cleared and can be read from the front.
            EXPECT_EQ(goal.calls.back().args, (std::vector<uint32_t>{b_, 0}));
            EXPECT_EQ(tracker.calls.at(0).ecx, a_ + 0x130);
            EXPECT_EQ(heading.calls.back().ecx, a_);
            EXPECT_EQ(heading.calls.back().arg(0), rd32(0x0043BB04));
        }
    }
    // The release.
    c = call(0x000A2B90, {str("alpha"), str("beta"), num(0)});
    EXPECT_EQ(c.pushed.at(0).number(), 0.0f);
    EXPECT_EQ(rd32(0x00411390), 0u);
    EXPECT_EQ(rdf(a_ + 0x308), 3.0f);
    // A name of nothing: no result.
    EXPECT_EQ(call(0x000A2B90, {str("alpha"), str("nobody"), num(1)}).eax, 0u);
}

}  // namespace
