// The object query commands: each result form (when the checks pass,
// always, string or nil, three numbers), owners by kind, the spawn by self
// and the random point through the real matrix routines.
#include "command_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

// Fixture with two named objects that also carry the address of their name text at +0x18. The
// tests that expect a string result run on these objects.
class ObjectQueryCommands : public CommandBench {
protected:
    void SetUp() override {
        CommandBench::SetUp();
        a_ = object("alpha");
        b_ = object("beta");
        wr32(a_ + 0x18, text("alpha"));
        wr32(b_ + 0x18, text("beta"));
    }
    uint32_t a_ = 0, b_ = 0;
};

TEST_F(ObjectQueryCommands, NumbersWhenTheChecksPass) {
    // The planted factor of 3.0 keeps the product exact, so the angle of 0.5 must come back as 1.5
    // without any rounding tolerance.
    ImagePlanter().f32(0x0043B97C, 3.0f);
    wr32(a_ + 0x114, 22);
    wr32(a_ + 0xE8, bits(0.5f));
    // 0xFE has every bit but the lowest set and must give 0.0, and 0x01 gives 1.0, so the query
    // tests bit 0 and not the whole byte.
    wr8(a_ + 0x110, 0xFE);
    EXPECT_EQ(call(0x000AAE40, {str("alpha")}).pushed.at(0).number(), 22.0f);
    EXPECT_EQ(call(0x000AB010, {str("alpha")}).pushed.at(0).number(), 1.5f);
    EXPECT_EQ(call(0x000AB190, {str("alpha")}).pushed.at(0).number(), 0.0f);
    wr8(a_ + 0x110, 0x01);
    EXPECT_EQ(call(0x000AB190, {str("alpha")}).pushed.at(0).number(), 1.0f);
    // Counter and limit for an Entity only.
    FakeFn value(0, 0), limit(0, 0);
    // The slot returns its count as a 32-bit pattern in eax. The handler has to read it as signed,
    // or -4 would be pushed as about 4.29 billion.
    value.returns_eax(static_cast<uint32_t>(-4));
    limit.returns_eax(9);
    const uint32_t vt = heap(0x100, 4);
    FakeVtable(vt).slot(0x98, value).slot(0xA4, limit);
    wr32(a_, vt);
    // The table is already in place here, yet the result is 0.0 until bit 0x10 is set at +0x124.
    // The handler still pushes a number, unlike the case of a missing object below.
    EXPECT_EQ(call(0x000AABF0, {str("alpha")}).pushed.at(0).number(), 0.0f);
    wr32(a_ + 0x124, 0x10);
    EXPECT_EQ(call(0x000AABF0, {str("alpha")}).pushed.at(0).number(), -4.0f);
    EXPECT_EQ(call(0x000AADC0, {str("alpha")}).pushed.at(0).number(), 9.0f);
    // Position and movement.
    for (uint32_t k = 0; k < 3; k++) {
        // The position becomes 1, 2, 3 and the movement 0, 0.25, 0.5. The second query subtracts
        // them: its middle number is 2.0 - 0.25 = 1.75.
        wr32(a_ + 0xF0 + 4 * k, bits(1.0f + k));
        wr32(a_ + 0x140 + 4 * k, bits(0.25f * k));
    }
    Call c = call(0x000AAF90, {str("alpha")});
    ASSERT_EQ(c.eax, 3u);
    EXPECT_EQ(c.pushed[2].number(), 3.0f);
    c = call(0x000AB070, {str("alpha")});
    ASSERT_EQ(c.eax, 3u);
    EXPECT_EQ(c.pushed[1].number(), 1.75f);
    // A failed check or a missing object: nothing.
    for (uint32_t handler : {0x000AAE40u, 0x000AABF0u, 0x000AADC0u, 0x000AAF90u, 0x000AB070u, 0x000AB010u, 0x000AB190u}) {
        // These handlers return a count of 0 and push nothing on failure, so a script can tell a
        // failed query from a result of 0.0.
        EXPECT_EQ(call(handler, {str("nobody")}).eax, 0u) << std::hex << handler;
        const Call failed = call(handler, {num(1)});
        EXPECT_EQ(failed.eax, 0u);
        EXPECT_TRUE(failed.pushed.empty());
    }
}

// The field at +0x114 is the object's kind and +0x11C its owner, while 0x0043B15C holds the
// player. The test changes one of these at a time and asks again, so each answer can be tied to
// the field that changed.
TEST_F(ObjectQueryCommands, OwnersAndSpawnersAlways) {
    const uint32_t player = object("p1"), weapon = object("w"), shot = object("s");
    wr32(0x0043B15C, player);
    wr32(player + 0x114, 3);
    wr32(weapon + 0x114, 22);
    wr32(shot + 0x114, 17);
    wr32(weapon + 0x11C, player);
    wr32(shot + 0x11C, player);
    // at(0) throws when nothing was pushed, so each use also checks that the handler gave a
    // result.
    auto r = [&](uint32_t handler, const std::string& name) { return call(handler, {str(name)}).pushed.at(0).number(); };
    EXPECT_EQ(r(0x000ABD00, "s"), 1.0f);
    EXPECT_EQ(r(0x000ABD00, "w"), 1.0f);
    EXPECT_EQ(r(0x000ABC90, "p1"), 1.0f);
    EXPECT_EQ(r(0x000ABC90, "w"), 0.0f);
    // The next three queries about a weapon or a shot depend on the kind of its owner. The
    // weapon's own fields stay the same, and the answer of 0x000ABE10 turns from 0.0 to 1.0 when
    // the player's kind goes from 3 to 23.
    EXPECT_EQ(r(0x000ABD80, "w"), 1.0f);
    EXPECT_EQ(r(0x000ABE10, "w"), 0.0f);
    wr32(player + 0x114, 23);
    EXPECT_EQ(r(0x000ABE10, "w"), 1.0f);
    wr32(player + 0x114, 2);
    EXPECT_EQ(r(0x000ABEA0, "s"), 1.0f);
    const uint32_t other = object("o");
    // An owner other than the player gives 0.0, and so does an owner of 0 below, which the handler
    // must not follow as an address.
    wr32(weapon + 0x11C, other);
    EXPECT_EQ(r(0x000ABD00, "w"), 0.0f);
    wr32(weapon + 0x11C, 0);
    EXPECT_EQ(r(0x000ABEA0, "w"), 0.0f);
    wr32(player + 0x114, 22);
    EXPECT_EQ(r(0x000ABD00, "p1"), 0.0f);  // a weapon kind, but not owned by the player
    for (uint32_t handler : {0x000ABC90u, 0x000ABD00u, 0x000ABD80u, 0x000ABE10u, 0x000ABEA0u, 0x000AB630u}) {
        const Call c = call(handler, {str("nobody")});
        // In contrast to the number queries above, these handlers push 0.0 for a missing object
        // and for a wrong argument type, so the count is 1 in both cases.
        EXPECT_EQ(c.eax, 1u);
        EXPECT_EQ(c.pushed.at(0).number(), 0.0f) << std::hex << handler;
        EXPECT_EQ(call(handler, {num(1)}).pushed.at(0).number(), 0.0f);
    }
    // The player-weapon lookup's return site.
    FakeFn lookup(0x000B4690, 0);
    // The lookup now answers with the shot whatever name is passed. The return address to match
    // lies 0x3C bytes into the handler.
    lookup.args(1).returns_eax(shot);
    wr32(player + 0x114, 3);
    EXPECT_EQ(r(0x000ABD00, "s"), 1.0f);
    EXPECT_EQ(lookup.calls.at(0).ra, 0x000ABD3Cu);
}

TEST_F(ObjectQueryCommands, SpawnerStateAndPoint) {
    FakeFn dead(0x000933E0, 0), point(0x00092AD0, 4);
    dead.returns_eax(1);
    // The routine writes its three floats through the pointer it is given, so the handler has to
    // supply room for them and push what it finds there after the call.
    point.args(1).body([](const FakeCall& c) {
        wr32(c.arg(0), bits(1.0f));
        wr32(c.arg(0) + 4, bits(2.0f));
        wr32(c.arg(0) + 8, bits(3.0f));
    });
    EXPECT_EQ(call(0x000AB630, {str("alpha")}).pushed.at(0).number(), 0.0f);  // not a spawner
    wr32(a_ + 0x124, 0x800);
    EXPECT_EQ(call(0x000AB630, {str("alpha")}).pushed.at(0).number(), 1.0f);
    EXPECT_EQ(dead.calls.at(0).ecx, a_);
    // 0x100 is not zero, but its low byte is. The handler has to test the low byte alone, as is
    // usual for a routine that returns a bool in al.
    dead.returns_eax(0x100);
    EXPECT_EQ(call(0x000AB630, {str("alpha")}).pushed.at(0).number(), 0.0f);
    Call c = call(0x000AC670, {str("beta")});
    ASSERT_EQ(c.eax, 3u);
    EXPECT_EQ(point.calls.at(0).ecx, b_);
    EXPECT_EQ(c.pushed[0].number(), 1.0f);
    EXPECT_EQ(c.pushed[2].number(), 3.0f);
    // The point query keeps its three results even when the argument is a number or the name is
    // unknown; they are then zeros, and a script that takes three values still gets three.
    c = call(0x000AC670, {num(1)});
    ASSERT_EQ(c.eax, 3u);
    for (const Pushed& p : c.pushed) EXPECT_EQ(p.number(), 0.0f);
    EXPECT_EQ(call(0x000AC670, {str("nobody")}).pushed.size(), 3u);
}

TEST_F(ObjectQueryCommands, NamesOrNil) {
    const uint32_t brain = heap(0x100, 4);
    // The words are cleared first, so both object links in the brain start as 0 and the first
    // query has to give nil.
    for (uint32_t k = 0; k < 0x100; k += 4) wr32(brain + k, 0);
    wr32(a_ + 0x494, brain);
    Call c = call(0x000AAEA0, {str("alpha")});
    EXPECT_EQ(c.eax, 1u);
    EXPECT_EQ(c.pushed.at(0).tag, kTagNil);
    wr32(brain + 0xB4, b_);
    wr32(brain + 0x98, a_);
    c = call(0x000AAEA0, {str("alpha")});
    ASSERT_EQ(c.pushed.at(0).tag, kTagString);
    c = call(0x000AAF20, {str("alpha")});
    ASSERT_EQ(c.pushed.at(0).tag, kTagString);
    // The two name queries differ when the object is missing: this one returns no result at all,
    // while 0x000AAF20 returns a nil. With a number as the name, 0x000AAF20 returns no result
    // either.
    EXPECT_EQ(call(0x000AAEA0, {str("nobody")}).eax, 0u);
    EXPECT_EQ(call(0x000AAEA0, {str("beta")}).pushed.at(0).tag, kTagNil);  // no brain
    c = call(0x000AAF20, {str("beta")});
    EXPECT_EQ(c.eax, 1u);
    EXPECT_EQ(c.pushed.at(0).tag, kTagNil);
    EXPECT_EQ(call(0x000AAF20, {str("nobody")}).pushed.at(0).tag, kTagNil);
    EXPECT_EQ(call(0x000AAF20, {num(1)}).eax, 0u);
}

TEST_F(ObjectQueryCommands, SpawnAnObjectBySelf) {
    // The spawn routine has no address of its own and is reached through slot 0xC4 of the table
    // planted in a_. Its result decides between a name and nil.
    FakeFn spawn(0, 4);
    spawn.args(1).returns_eax(b_);
    const uint32_t vt = heap(0x100, 4);
    FakeVtable(vt).slot(0xC4, spawn);
    wr32(a_, vt);
    set_self(a_);
    // Just 1 and 2 pass through as the mode; 3 and 0 both reach the slot as 0.
    for (float m : {1.0f, 2.0f, 3.0f, 0.0f}) call(0x000AB520, {num(m)});
    report_.clear();
    // A string is reported as a wrong argument, but the spawn still goes ahead with mode 0. The
    // same mode is used for no argument and for two arguments.
    call(0x000AB520, {str("2")});
    EXPECT_EQ(report_.size(), 1u);
    call(0x000AB520, {});
    call(0x000AB520, {num(1), num(2)});
    // Seven calls so far: four from the loop, one with the string, one without arguments and one
    // with two.
    ASSERT_EQ(spawn.calls.size(), 7u);
    const uint32_t want[7] = {1, 2, 0, 0, 0, 0, 0};
    for (uint32_t k = 0; k < 7; k++) EXPECT_EQ(spawn.calls[k].args, std::vector<uint32_t>{want[k]}) << k;
    Call c = call(0x000AB520, {});
    EXPECT_EQ(c.eax, 1u);
    EXPECT_EQ(c.pushed.at(0).tag, kTagString);
    spawn.returns_eax(0);
    EXPECT_EQ(call(0x000AB520, {}).pushed.at(0).tag, kTagNil);
    // Without a self the handler returns nil and does not reach the slot. The total stays at 9:
    // the seven above, one that gave a name and one that gave nil.
    set_self(0);
    c = call(0x000AB520, {});
    EXPECT_EQ(c.eax, 1u);
    EXPECT_EQ(c.pushed.at(0).tag, kTagNil);
    EXPECT_EQ(spawn.calls.size(), 9u);
}

TEST_F(ObjectQueryCommands, RandomPointAroundAPosition) {
    ImagePlanter().f32(0x0043B988, 0.01f).f32(0x00170620, -0.5f).f32(0x0018AC34, 0.75f).f32(0x00184BAC, 1.0f / 4294967296.0f);
    wr32(0x001D80A0, 7);
    // The last three arguments are the extents. With all of them 0 the offset is zero, so the
    // angles cannot move the point and the position comes back exactly.
    Call c = call(0x000AA8F0, {num(1), num(2), num(3), num(30), num(60), num(90), num(0), num(0), num(0)});
    ASSERT_EQ(c.eax, 3u);
    EXPECT_EQ(c.pushed[0].number(), 1.0f);
    EXPECT_EQ(c.pushed[1].number(), 2.0f);
    EXPECT_EQ(c.pushed[2].number(), 3.0f);
    uint32_t seed = 7;
    // The seed advances by three steps even for zero extents, one for each axis. The arithmetic
    // relies on unsigned 32-bit wrap-around.
    for (int k = 0; k < 3; k++) seed = seed * 435898247u + 938284287u;
    EXPECT_EQ(rd32(0x001D80A0), seed);
    // No angles: the offset is the draws', added to the position.
    wr32(0x001D80A0, 0);
    c = call(0x000AA8F0, {num(1), num(2), num(3), num(0), num(0), num(0), num(4), num(8), num(2)});
    uint32_t s = 0;
    double u[3];
    for (double& v : u) {
        s = s * 435898247u + 938284287u;
        // The mask keeps 31 bits but the divisor is 2^32, so a draw lies from 0 up to but not
        // including 0.5. Starting from seed 0, the first draw is 938284287, or about 0.218.
        v = static_cast<double>(s & 0x7FFFFFFFu) / 4294967296.0;
    }
    // The draws are used in the order z, y, x, so swapping them would change the point. The z
    // offset starts at 0 and is 2 × 0.218, about 0.437, while y and x start at -0.5 times their
    // extent: y runs from -4 to below 1.
    const float z = static_cast<float>(2.0 * u[0]);
    const float y = static_cast<float>(8.0 * -0.5 + (8.0 * 0.75 - 8.0 * -0.5) * u[1]);
    const float x = static_cast<float>(4.0 * -0.5 + (4.0 * 0.75 - 4.0 * -0.5) * u[2]);
    EXPECT_FLOAT_EQ(c.pushed.at(0).number(), x + 1.0f);
    EXPECT_FLOAT_EQ(c.pushed.at(1).number(), y + 2.0f);
    EXPECT_FLOAT_EQ(c.pushed.at(2).number(), z + 3.0f);
    // With arguments missing the handler gives no results, in contrast to the point query of an
    // object, which falls back to zeros.
    EXPECT_EQ(call(0x000AA8F0, {num(1)}).eax, 0u);
}

}  // namespace
