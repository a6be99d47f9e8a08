// The water lists: submissions as one table (keys, rows and nodes at their
// bounds, the ignored first key, a shared key), the frame start (clamped
// frame times, stale heads, water off), the wave update against a reference
// and the level start's random order and tail.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "guest/scene/water.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/guest_snapshot.h"
#include "support/image_planter.h"
#include "water_fixture.h"

using namespace vavodo_test;
using scene::Water;
using scene::WaterConstants;
using scene::WaterListNode;
using scene::WaterSurface;

namespace VAVODO_TEST_FILE {

// Runs the guest's water list routines by address and compares the guest memory they leave with
// expected values. A test plants counts, list heads, surfaces and constants, runs one routine
// through GuestCall, then reads the words back. The parts share state: submission takes nodes from
// the pool at the node count and pushes them on the heads of their keys, and the key list names
// the heads in use. The frame start empties the lists through those keys, so submissions belong
// between two frame starts. The wave table is seven rows of 32 registers, advanced by the wave
// update and given its phases and speeds at level start.
constexpr uint32_t kSubmit = 0x0004A420, kAddNode = 0x0004A3C0, kFrameStart = 0x0004A340, kWaves = 0x000495A0;

struct Node {
    uint32_t surface;
    uint8_t layer;
    bool operator==(const Node&) const = default;
};
// Lets gtest print a node when a list comparison fails. The layer goes through int because a
// uint8_t would be streamed as a character, and std::hex still applies to it.
std::ostream& operator<<(std::ostream& os, const Node& n) {
    return os << std::hex << n.surface << "/" << int(n.layer);
}

// The list of a key, head first.
std::vector<Node> list_of(uint32_t key) {
    std::vector<Node> out;
    // The walk ends at a zero link. The pool holds at most 1024 nodes, so the bound of 2000 cuts
    // no valid list but still ends a walk over links that form a loop.
    for (uint32_t n = rd32(Water::kListHeads + 4 * key); n != 0 && out.size() < 2000; n = rd32(n + WaterListNode::kNext))
        out.push_back({rd32(n + WaterListNode::kSurface), rd8(n + WaterListNode::kLayer)});
    return out;
}
std::vector<uint32_t> listed_keys() {
    std::vector<uint32_t> out;
    // Keys run from 0 to 999 and each is listed once, so a valid count never exceeds 1000; the
    // bound keeps a wild count from running on.
    for (uint32_t k = 0; k < rd32(Water::kListCount) && k < 1000; k++) out.push_back(rd32(Water::kListKeys + 4 * k));
    return out;
}

class WaterLists : public GuestCodeTest {
protected:
    // Plants a surface on the guest heap and returns its address. A key of 0xFFFF stands for no
    // key. The flags go in through the planted kind and are read back as WaterSurface::kFlags; the
    // default 5 has bit 31 clear, so a submission's mark shows.
    uint32_t surface(uint16_t key1, uint16_t key2, uint32_t row = 3, uint32_t flags = 5) {
        const uint32_t s = heap(WaterSurface::kBytes);
        PlantedSurface p;
        p.key1 = key1;
        p.key2 = key2;
        p.row = row;
        p.kind = flags;
        p.write(s);
        return s;
    }
    static void submit(uint32_t s) { GuestCall(kSubmit).args({s}).pops(0).result(Result::None).run(); }
};

TEST_F(WaterLists, Submissions) {
    struct Case {
        const char* name;
        uint16_t key1, key2;
        uint32_t row, flags;
        uint32_t nodes_before;  // nodes already used this frame
        bool listed;
        std::string log;
    } cases[] = {
        {"both keys", 7, 999, 6, 5, 0, true, ""},
        {"first key only", 999, 0xFFFF, 0, 0x80000005, 0, true, ""},
        {"first key 0xFFFF, valid second: ignored, bit 31 kept clear", 0xFFFF, 7, 3, 5, 0, false, ""},
        {"first key 0xFFFF, bit 31 kept set", 0xFFFF, 7, 3, 0x80000005, 0, false, ""},
        {"first key 1000", 1000, 0xFFFF, 3, 5, 0, false, "[WATER] surface refused: key 1000 row 3 nodes 0"},
        {"second key 1000", 7, 1000, 3, 5, 0, false, "[WATER] surface refused: key 7 row 3 nodes 0"},
        {"row 7", 7, 0xFFFF, 7, 5, 0, false, "[WATER] surface refused: key 7 row 7 nodes 0"},
        {"the 1024th node", 7, 0xFFFF, 3, 5, 1023, true, ""},
        {"the 1025th node", 7, 0xFFFF, 3, 5, 1024, false, "[WATER] surface refused: key 7 row 3 nodes 1024"},
        {"two nodes with one free", 7, 8, 3, 5, 1023, false, "[WATER] surface refused: key 7 row 3 nodes 1023"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share guest memory and no frame start runs between them, so the list state is
        // put back by hand. A head left from an earlier case would keep its key from being listed
        // again.
        wr8(Water::kOn, 1);
        wr32(Water::kListCount, 0);
        for (uint32_t k : {7u, 8u, 999u}) wr32(Water::kListHeads + 4 * k, 0);
        wr32(Water::kNodeCount, c.nodes_before);
        const uint32_t s = surface(c.key1, c.key2, c.row, c.flags);
        // The refusal goes through a log that prints once, so its memory is cleared for each case;
        // otherwise an earlier refusal could silence this one.
        vavodo_log_once_reset_for_tests();
        testing::internal::CaptureStderr();
        submit(s);
        const std::string log = testing::internal::GetCapturedStderr();
        if (c.log.empty())
            EXPECT_EQ(log.find("[WATER]"), std::string::npos) << log;
        else
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
        // One node per key: keys 7 and 999 from a count of 0 give 2, and a single key at 1023
        // gives 1024. Two keys at 1023 would need 1025, so the whole surface is refused and the
        // count stays 1023.
        const uint32_t added = c.listed ? (c.key2 == 0xFFFF ? 1 : 2) : 0;
        EXPECT_EQ(rd32(Water::kNodeCount), c.nodes_before + added);
        // An accepted surface gets bit 31, 5 becoming 0x80000005. A refused or ignored one keeps
        // its word exactly, with the bit set or clear as it was.
        EXPECT_EQ(rd32(s + WaterSurface::kFlags), c.listed ? (c.flags | 0x80000000u) : c.flags);
        if (!c.listed) {
            // A refusal is all or nothing: with keys 7 and 1000 the valid key 7 is not listed
            // either.
            EXPECT_EQ(rd32(Water::kListCount), 0u);
            continue;
        }
        std::vector<uint32_t> keys = {c.key1};
        if (c.key2 != 0xFFFF) keys.push_back(c.key2);
        EXPECT_EQ(listed_keys(), keys);
        // The layer tells which key led to the node: 0 for the surface's first key, 1 for its
        // second.
        EXPECT_EQ(list_of(c.key1), (std::vector<Node>{{s, 0}}));
        // Nodes are 12 bytes, so with 1023 in use the new one lies at kNodes + 12276, the last
        // place in the pool.
        EXPECT_EQ(rd32(Water::kNodes + 12 * c.nodes_before), s) << "nodes come from the count on";
        if (c.key2 != 0xFFFF) { EXPECT_EQ(list_of(c.key2), (std::vector<Node>{{s, 1}})); }
    }
}

TEST_F(WaterLists, SharedKeyAndWaterOff) {
    wr8(Water::kOn, 1);
    // b and c name the same two keys in opposite order, so each of the two lists holds both
    // layers. The three surfaces take 1 + 2 + 2 = 5 nodes.
    const uint32_t a = surface(12, 0xFFFF), b = surface(12, 30), c = surface(30, 12);
    submit(a);
    submit(b);
    submit(c);
    // A key enters the list at its first use only, in order of that use, however many surfaces
    // share it.
    EXPECT_EQ(listed_keys(), (std::vector<uint32_t>{12, 30}));
    EXPECT_EQ(list_of(12), (std::vector<Node>{{c, 1}, {b, 0}, {a, 0}})) << "the later first";
    EXPECT_EQ(list_of(30), (std::vector<Node>{{c, 0}, {b, 1}}));

    wr8(Water::kOn, 0);
    const uint32_t d = surface(40, 0xFFFF);
    submit(d);
    // With the water off the fourth surface takes no node and gets no mark.
    EXPECT_EQ(rd32(Water::kNodeCount), 5u);
    EXPECT_EQ(rd32(d + WaterSurface::kFlags), 5u);
}

// The add-node entry: any layer byte, the same refusals.
TEST_F(WaterLists, AddNode) {
    // The surface's own keys are both 0xFFFF: this entry goes by the key in its argument.
    const uint32_t s = surface(0xFFFF, 0xFFFF, 6);
    // Only the low byte of the third argument counts as the layer, so 0xABCDEF01 gives layer 1.
    // Key 999 is the highest accepted.
    GuestCall(kAddNode).args({999, s, 0xABCDEF01}).pops(0).result(Result::None).run();
    EXPECT_EQ(list_of(999), (std::vector<Node>{{s, 1}}));
    EXPECT_EQ(rd32(s + WaterSurface::kFlags), 5u) << "no mark";
    for (uint32_t key : {1000u, 0xFFFFu}) {
        GuestCall(kAddNode).args({key, s, 0}).pops(0).result(Result::None).run();
        EXPECT_EQ(rd32(Water::kNodeCount), 1u);
    }
    // Row 7 is one past the last row, so this node is refused; the surface s has row 6 and is
    // refused below only because the pool is full.
    const uint32_t deep = surface(0xFFFF, 0xFFFF, 7);
    GuestCall(kAddNode).args({5, deep, 0}).pops(0).result(Result::None).run();
    wr32(Water::kNodeCount, 1024);
    GuestCall(kAddNode).args({5, s, 0}).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(Water::kNodeCount), 1024u);
    EXPECT_EQ(list_of(5), std::vector<Node>{});
}

TEST_F(WaterLists, CountGetter) {
    for (uint32_t count : {0u, 1u, 1000u, 0x80000000u}) {
        wr32(Water::kListCount, count);
        const GuestCallResult r = GuestCall(0x00049630).pops(0).result(Result::Regs).run();
        // The count is tested as a signed number: 0x80000000 is negative and answers 0, though ecx
        // still carries it whole.
        EXPECT_EQ(r.eax, static_cast<int32_t>(count) > 0 ? 1u : 0u) << count;
        EXPECT_EQ(r.ecx, count);
    }
}

// Frame times below [0x18AC58] (0.125 here) or above [0x18AC68] (0.5 here)
// become 0.1; the bounds themselves and NaN pass.
TEST_F(WaterLists, FrameStartClampsTheFrameTime) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float dt;
        // Held as bits so that the NaN case can be compared too; 0x3DCCCCCD is 0.1f.
        uint32_t used;
    } cases[] = {{0.0001f, 0x3DCCCCCD}, {1000.0f, 0x3DCCCCCD}, {0.125f, bits(0.125f)}, {0.5f, bits(0.5f)},
                 {0.12f, 0x3DCCCCCD}, {0.51f, 0x3DCCCCCD}, {nan, bits(nan)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dt);
        ImagePlanter().roles().f32(WaterConstants::kMaxSeconds, 0.5f);
        // The wave update is replaced by a fake, so the frame time handed to it can be checked
        // apart from its effect on the table.
        FakeFn waves(kWaves, 0);
        waves.args(1);
        wr8(Water::kOn, 1);
        wrf(Water::kFrameSeconds, c.dt);
        wrf(Water::kTime, 2.0f);
        // The words the frame start must set or clear begin at the opposite value, so a store that
        // is left out shows.
        wr8(Water::kTimeSet, 0);
        wr32(Water::kReflectCount, 9);
        wr32(Water::kNodeCount, 9);
        const uint32_t view = heap(16);
        const GuestCallResult r = GuestCall(kFrameStart).args({view}).pops(0).result(Result::None).run();
        ASSERT_EQ(waves.calls.size(), 1u);
        EXPECT_EQ(waves.calls[0].arg(0), c.used);
        EXPECT_EQ(r.ecx, c.used);
        const float used = std::bit_cast<float>(c.used);
        // NaN compares unequal even to itself, so the time that has taken it up needs its own
        // check.
        if (std::isnan(used))
            EXPECT_TRUE(std::isnan(rdf(Water::kTime)));
        else
            EXPECT_EQ(rdf(Water::kTime), 2.0f + used);
        EXPECT_EQ(rd8(Water::kTimeSet), 1);
        EXPECT_EQ(rd32(Water::kView), view);
        EXPECT_EQ(rd32(Water::kReflectCount), 0u);
        EXPECT_EQ(rd32(Water::kNodeCount), 0u);
    }
}

// A second frame start with no dispatch between: the first frame's heads are
// cleared, so its keys are listed again.
TEST_F(WaterLists, FrameStartClearsStaleHeads) {
    ImagePlanter().roles().f32(WaterConstants::kMaxSeconds, 0.5f);
    FakeFn waves(kWaves, 0);
    wr8(Water::kOn, 1);
    wrf(Water::kFrameSeconds, 0.25f);
    const uint32_t a = surface(12, 0xFFFF), b = surface(30, 0xFFFF);
    // The clearing follows the list of keys, not the whole array of heads. Key 31 was never
    // listed, so its planted word shows the difference.
    wr32(Water::kListHeads + 4 * 31, 0x00ABC000);  // an unlisted key's word stays
    GuestCall(kFrameStart).args({heap(16)}).pops(0).result(Result::None).run();
    submit(a);
    submit(b);
    GuestCall(kFrameStart).args({heap(16)}).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(Water::kListHeads + 4 * 12), 0u);
    EXPECT_EQ(rd32(Water::kListHeads + 4 * 30), 0u);
    EXPECT_EQ(rd32(Water::kListHeads + 4 * 31), 0x00ABC000u);
    // Only b comes back. Were head 30 still set, key 30 would be missing from the new list and its
    // chain would lead on to an old node.
    submit(b);
    EXPECT_EQ(listed_keys(), (std::vector<uint32_t>{30}));
    EXPECT_EQ(list_of(30), (std::vector<Node>{{b, 0}}));
}

TEST_F(WaterLists, FrameStartWithTheWaterOffChangesNothing) {
    FakeFn waves(kWaves, 0);
    wr8(Water::kOn, 0);
    wr32(Water::kReflectCount, 9);
    wrf(Water::kFrameSeconds, 0.25f);
    // The x87 stack grows downwards modulo 8, so this is the slot the next push would take. It is
    // marked before the snapshot, which must come after all planting.
    g_fp_stack[(g_fp_top - 1) & 7] = kPoisonX87;
    const GuestSnapshot before;
    const GuestCallResult r = GuestCall(kFrameStart).args({heap(16)}).pops(0).result(Result::None).run();
    EXPECT_EQ(r.eax, 0u);
    // The 64 bytes below the stack pointer are left out of the comparison, since the call itself
    // writes there.
    EXPECT_EQ(before.changes({{g_esp - 64, g_esp}}, false), "");
    EXPECT_EQ(waves.count(), 0u);
}

// Phases advanced by speed x dt, wrapped once past the period (1.25 here);
// equality stays; a growth of more than one period stays above it. The
// register's third float against sine in double; the other floats stay 0.
TEST_F(WaterLists, WaveUpdate) {
    ImagePlanter().roles().f32(WaterConstants::kPhaseToAngle, 2.5f);
    struct Entry {
        uint32_t index;
        // Worked with dt 0.25: entry 33 goes 1.0 + 0.5 = 1.5, less 1.25 is 0.25; entry 150 goes 0
        // + 3.0, less one period is 1.75; entry 100 lands on 1.25 and stays. Entry 223 is the last
        // of 7 x 32, and its negative phase is not wrapped upwards.
        float phase, speed, after;
    } entries[] = {{0, 0.5f, 1.0f, 0.75f},   {33, 1.0f, 2.0f, 0.25f}, {100, 1.0f, 1.0f, 1.25f},
                   {150, 0.0f, 12.0f, 1.75f}, {223, -1.0f, 0.0f, -1.0f}};
    for (uint32_t o = 0; o < 7 * 512; o += 4) wr32(Water::kWaveTable + o, 0);
    for (const Entry& e : entries) {
        wrf(Water::kWavePhase + 4 * e.index, e.phase);
        wrf(Water::kWaveSpeed + 4 * e.index, e.speed);
    }
    GuestCall(kWaves).args({bits(0.25f)}).pops(0).result(Result::None).run();
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.index);
        EXPECT_EQ(rdf(Water::kWavePhase + 4 * e.index), e.after);
        // A row takes 512 bytes and a register 16: index 33 is row 1, column 1, at offset 528.
        const uint32_t r = Water::kWaveTable + 512 * (e.index / 32) + 16 * (e.index % 32);
        EXPECT_FLOAT_EQ(rdf(r + 8), static_cast<float>(0.625 * (1.25 + std::sin(e.after * 2.5))));
        EXPECT_EQ(rd32(r), 0u);
        EXPECT_EQ(rd32(r + 4), 0u);
        EXPECT_EQ(rd32(r + 12), 0u);
    }
    // Index 197, not among the entries: a register is written even when its phase stands still,
    // and sine 0 leaves 0.78125.
    const uint32_t untouched = Water::kWaveTable + 512 * 6 + 16 * 5;  // phase 0, speed 0
    EXPECT_FLOAT_EQ(rdf(untouched + 8), 0.625f * 1.25f);
}

// Two random draws per entry, rows then columns: the phase takes the first,
// the speed the second through the row's base; empty lists; then the ripple
// reset entered with eax, ecx, edx zeroed, returning to the caller.
TEST_F(WaterLists, LevelStart) {
    ImagePlanter p;
    p.roles().f32(WaterConstants::kSpeedBase, 0.75f).f32(WaterConstants::kSpeedSpread, 1.5f);
    for (uint32_t r = 0; r < 7; r++) p.f32(WaterConstants::kRowBase + 4 * r, 1.0f + 0.5f * r);
    uint32_t draws = 0;
    FakeFn random(0x000F8980, 0);
    // Draw n answers n / 1024, which a float holds exactly, so each stored value tells which draw
    // it came from.
    random.body([&](const FakeCall&) { vavodo_fpush(draws++ / 1024.0); });
    FakeFn reset(0x0004B1B0, 0);
    // Steps of 111 reach both ends of the key range, 0 and 999.
    for (uint32_t k = 0; k < 1000; k += 111) {
        wr32(Water::kListHeads + 4 * k, 0x1234);
        wr32(Water::kListKeys + 4 * k, 0x5678);
    }
    wrf(Water::kTime, 3.0f);
    wr8(Water::kTimeSet, 1);
    wr32(Water::kNodeCount, 4);
    wr32(Water::kListCount, 4);
    GuestCall(0x0004B2C0).args({0x00A00000, 0x00B00000}).ra(0x00054321).pops(0).result(Result::None).run();
    EXPECT_EQ(draws, 448u);
    for (uint32_t i : {0u, 31u, 32u, 100u, 223u}) {
        SCOPED_TRACE(i);
        const double base = 1.0 + 0.5 * (i / 32);
        EXPECT_EQ(rdf(Water::kWavePhase + 4 * i), static_cast<float>(2 * i / 1024.0));
        // For index 32 the row base is 1.5 and the draws are 64 and 65: the phase is 0.0625 and
        // the speed 0.75 x 1.5 + 1.5 x (1.5 x 65 / 1024), about 1.268.
        EXPECT_EQ(rdf(Water::kWaveSpeed + 4 * i), static_cast<float>(0.75 * base + 1.5 * (base * ((2 * i + 1) / 1024.0))));
    }
    for (uint32_t k = 0; k < 1000; k += 111) {
        EXPECT_EQ(rd32(Water::kListHeads + 4 * k), 0u);
        EXPECT_EQ(rd32(Water::kListKeys + 4 * k), 0u);
    }
    EXPECT_EQ(rd32(Water::kTextureTable), 0x00A00000u);
    EXPECT_EQ(rd32(Water::kLevelWord), 0x00B00000u);
    EXPECT_EQ(rdf(Water::kTime), 0.0f);
    EXPECT_EQ(rd8(Water::kTimeSet), 0);
    EXPECT_EQ(rd32(Water::kNodeCount), 0u);
    EXPECT_EQ(rd32(Water::kListCount), 0u);
    ASSERT_EQ(reset.calls.size(), 1u);
    // A call would have pushed a return address of its own; finding the caller's here shows a
    // jump, so the reset returns straight to the level start's caller.
    EXPECT_EQ(reset.calls[0].ra, 0x00054321u) << "entered, not called";
    EXPECT_EQ(reset.calls[0].eax, 0u);
    EXPECT_EQ(reset.calls[0].ecx, 0u);
    EXPECT_EQ(reset.calls[0].edx, 0u);
}

}  // namespace
