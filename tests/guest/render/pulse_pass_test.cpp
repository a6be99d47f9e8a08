// The pulse effect's frame: spawning for the time that passed, the spawn's
// place and size, ageing and retiring, and the draw (its calls, the copy,
// spot and composite quads, the jitter, the ring's wrap and the vertex
// count), each as a table of planted queues; the missing textures; the
// inner entries nothing may reach.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "guest/feedback/distortion.h"
#include "guest/render/render_state.h"
#include "guest/render/screen_pass_fakes.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;
using feedback::PulseEffect;
using feedback::PulseEntry;
using Q = feedback::PulseEffect;

namespace VAVODO_TEST_FILE {

// Plants the pulse effect's global words and a ring of entries, runs the whole pass or one of its
// parts, and reads back the ring, the timers and the recorded draws. A pass stores the view row,
// moves the running time on and spawns for the intervals gone by, then ages the ring, and draws if
// entries are still live and both textures are set. The ring is held by a read index, a write
// index and a separate live count. All of this sits at fixed guest addresses, so each test or
// table row plants again the words it depends on.
constexpr uint32_t kPass = 0x00022550, kSpawn = 0x000224C0, kAge = 0x00021D90,
                   kAppend = 0x00021AA0;
constexpr uint32_t kTextureA = 0x00A0A000, kTextureB = 0x00B0B000, kSurfaceA = 0x00C0C000;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// One step of the generator behind both the spawn and the jitter seed, repeated here to work out
// expected values. The unsigned arithmetic wraps modulo 2^32, and the tests rely on that.
uint32_t next(uint32_t seed) { return seed * 435898247u + 938284287u; }

// Odd constants: one 1.25, h 0.625, zero 0.125 (roles); left-edge factor
// -0.5, jitter period 0.75, alpha scale 100; the effect's words: lifetime
// 2.5, gain 3.25, height factor 1.5, texture A 320x240, ring 64x32, screen
// scales 0.5 and 0.25, frame time 0.5.
void plant() {
    ImagePlanter().roles().f32(0x00170620, -0.5f).f32(0x00170634, 0.75f).f32(0x00170458, 100.0f);
    wrf(Q::kLifetime, 2.5f);
    wrf(Q::kStretchGain, 3.25f);
    wrf(Q::kHeightFactor, 1.5f);
    wr32(Q::kWidthA, 320);
    wr32(Q::kHeightA, 240);
    wr32(Q::kWidthB, 64);
    wr32(Q::kHeightB, 32);
    wrf(Q::kScaleX, 0.5f);
    wrf(Q::kScaleY, 0.25f);
    wrf(feedback::kFrameSeconds, 0.5f);
    wr32(Q::kTextureA, kTextureA);
    wr32(Q::kTextureB, kTextureB);
    wr32(Q::kSurfaceA, kSurfaceA);
}

struct Entry {
    int32_t x, y, size;
    float age;
};
// The ring from `read`, one entry per slot; write index after them.
void put_queue(uint32_t read, const std::vector<Entry>& entries, int32_t live) {
    for (uint32_t i = 0; i < entries.size(); i++) {
        // The slot wraps at kSlots: four entries from read index 98 fill slots 98, 99, 0 and 1 and
        // leave the write index at 2.
        const uint32_t at = Q::entry((read + i) % Q::kSlots);
        wr32(at + PulseEntry::kX, static_cast<uint32_t>(entries[i].x));
        wr32(at + PulseEntry::kY, static_cast<uint32_t>(entries[i].y));
        wr32(at + PulseEntry::kSize, static_cast<uint32_t>(entries[i].size));
        wrf(at + PulseEntry::kAge, entries[i].age);
    }
    wr32(Q::kReadIndex, read);
    wr32(Q::kWriteIndex, (read + static_cast<uint32_t>(entries.size())) % Q::kSlots);
    // Passed in separately and not taken from the entries, so a test can plant a count that
    // disagrees with the indices.
    wr32(Q::kLiveCount, static_cast<uint32_t>(live));
}

class PulsePass : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        plant();
        view_ = heap(0x700);
        // The stack probe lowers the caller's esp by eax (the test's stack
        // is not in the kernel's page table).
        probe_ = std::make_unique<FakeFn>(0x000FF900, 0);
        probe_->body([](const FakeCall& c) { g_esp = c.esp - c.eax; });
    }
    // The view's camera row 1 (x, y, z) at +0x6B0 + 0x10.
    void view_row(float x, float y, float z) {
        wrf(view_ + 0x6C0, x);
        wrf(view_ + 0x6C4, y);
        wrf(view_ + 0x6C8, z);
    }
    void pass() { GuestCall(kPass).args({view_}).pops(0).result(Result::None).run(); }
    // The pass with its reports captured.
    std::string logged_pass() {
        testing::internal::CaptureStderr();
        pass();
        return testing::internal::GetCapturedStderr();
    }
    uint32_t view_ = 0;
    std::unique_ptr<FakeFn> probe_;
};

// --- spawning ------------------------------------------------------------

struct SpawnCase {
    // The rows give the times before the pass; last_after and z_stored are what the pass must
    // leave in the spawn time and in the third word of the view row.
    const char* name;
    float rate, running, last, frame, z;
    uint32_t spawns;
    float last_after, z_stored;
};

TEST_F(PulsePass, SpawnsOneEntryPerIntervalThatPassed) {
    // Interval = 2.5 / 1.25 = 2.
    const std::vector<SpawnCase> cases = {
        {"rate at the floor: the spawn time follows", 0.125f, 3.0f, 1.0f, 0.5f, 0.25f, 0, 3.5f, 0.25f},
        {"NaN rate: the spawn time follows", kNaN, 3.0f, 1.0f, 0.5f, 0.25f, 0, 3.5f, 0.25f},
        {"three intervals, the last one exact", 1.25f, 10.0f, 4.5f, 0.5f, 0.25f, 3, 10.5f, 0.25f},
        {"less than an interval", 1.25f, 3.0f, 1.5f, 0.25f, 0.25f, 0, 1.5f, 0.25f},
        {"z below the floor: stored 0, no spawn", 1.25f, 10.0f, 4.5f, 0.5f, 0.0625f, 0, 10.5f, 0.0f},
        {"z at the floor spawns", 1.25f, 10.0f, 4.5f, 0.5f, 0.125f, 3, 10.5f, 0.125f},
        {"NaN z is kept and spawns nothing", 1.25f, 10.0f, 4.5f, 0.5f, kNaN, 0, 10.5f, kNaN},
        {"NaN running time ends the loop", 1.25f, kNaN, 4.5f, 0.5f, 0.25f, 0, 4.5f, 0.25f},
    };
    // For three intervals the running time becomes 10.5 and the spawn time goes 4.5, 6.5, 8.5,
    // 10.5; the last gap is exactly 2 and still counts. A z below the floor or a NaN z stops the
    // spawns, but the spawn time moves on all the same. A NaN running time fails the loop's first
    // comparison, so the spawn time stays at 4.5.
    for (const SpawnCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The ring starts empty and the spawn is faked, so nothing is queued and the pass must end
        // without a draw call.
        put_queue(0, {}, 0);
        wrf(Q::kRate, c.rate);
        wrf(Q::kRunningTime, c.running);
        wrf(Q::kLastSpawn, c.last);
        wrf(feedback::kFrameSeconds, c.frame);
        // Preset to a nonzero value, because the pass has to write 0 here itself.
        wr32(Q::kViewRowW, 0x12345678);
        view_row(7.5f, -2.25f, c.z);
        FakeFn spawn(kSpawn, 0);
        ScreenPassFakes fakes;
        pass();
        EXPECT_EQ(spawn.calls.size(), c.spawns);
        if (std::isnan(c.running)) {
            EXPECT_TRUE(std::isnan(rdf(Q::kRunningTime)));
        } else {
            EXPECT_EQ(rdf(Q::kRunningTime), c.running + c.frame);
        }
        EXPECT_EQ(rdf(Q::kLastSpawn), c.last_after);
        EXPECT_EQ(rdf(Q::kViewRow), 7.5f);
        EXPECT_EQ(rdf(Q::kViewRow + 4), -2.25f);
        if (std::isnan(c.z_stored)) {
            EXPECT_TRUE(std::isnan(rdf(Q::kViewRow + 8)));
        } else {
            EXPECT_EQ(rdf(Q::kViewRow + 8), c.z_stored);
        }
        EXPECT_EQ(rd32(Q::kViewRowW), 0u);
        EXPECT_TRUE(fakes.calls().empty()) << "an empty queue draws nothing";
    }
}

// An interval that no longer moves the spawn time stops the loop.
TEST_F(PulsePass, SpawnLoopStopsWhenTheIntervalCannotAdvance) {
    put_queue(0, {}, 0);
    // A lifetime of 0 makes the interval 0 / 1.25 = 0. The gap of 3.5 - 1 would then satisfy the
    // loop for good, so it has to notice that adding the interval left the spawn time the same.
    // That is found after the first spawn, hence one call and one report.
    wrf(Q::kLifetime, 0.0f);
    wrf(Q::kRate, 1.25f);
    wrf(Q::kRunningTime, 3.0f);
    wrf(Q::kLastSpawn, 1.0f);
    view_row(0, 0, 0.25f);
    FakeFn spawn(kSpawn, 0);
    const std::string log = logged_pass();
    EXPECT_EQ(spawn.calls.size(), 1u);
    EXPECT_NE(log.find("[PULSE] spawn interval 0 does not advance the spawn time\n"), std::string::npos) << log;
}

// The spawn's place and size from three steps of its seed, scaled to
// texture A and truncated.
TEST_F(PulsePass, SpawnPlacesARandomEntry) {
    for (uint32_t seed : {0u, 0x9E3779B9u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(seed);
        wr32(Q::kSpawnSeed, seed);
        FakeFn append(kAppend, 0);
        append.args(3);
        GuestCall(kSpawn).pops(0).result(Result::None).run();
        // Each step feeds one value: x, then y, then the size, and the third is also the seed kept
        // for the next spawn. From seed 0 the first step is 938284287, whose remainder by 640 is
        // 127, so x is 63 after halving and truncating. The size lies between 8 and 23.
        const uint32_t a1 = next(seed), a2 = next(a1), a3 = next(a2);
        EXPECT_EQ(rd32(Q::kSpawnSeed), a3);
        ASSERT_EQ(append.calls.size(), 1u);
        // x in 0..639 halved, y in 0..479 quartered, both toward zero.
        EXPECT_EQ(append.calls[0].arg(0), (a1 % 640) / 2);
        EXPECT_EQ(append.calls[0].arg(1), (a2 % 480) / 4);
        EXPECT_EQ(append.calls[0].arg(2), (a3 & 15) + 8);
        // The return address ties the append to its one expected call site inside the spawn
        // routine.
        EXPECT_EQ(append.calls[0].ra, 0x0002253Eu);
    }
}

// Into a full queue (99 live) the entry is dropped; the seed has moved.
TEST_F(PulsePass, SpawnIntoAFullQueueIsDropped) {
    std::vector<Entry> full(99, {1, 2, 3, 0.5f});
    // With 99 entries from slot 40 the write index is 39. One more would bring it round to 40, the
    // read index, and the walk takes equal indices as an empty ring, so one of the 100 slots has
    // to stay free.
    put_queue(40, full, 99);
    wr32(Q::kSpawnSeed, 77);
    GuestCall(kSpawn).pops(0).result(Result::None).run();
    // The three random steps come before the append is refused, so a dropped spawn still changes
    // where the next one lands.
    EXPECT_EQ(rd32(Q::kSpawnSeed), next(next(next(77))));
    EXPECT_EQ(rd32(Q::kLiveCount), 99u);
    EXPECT_EQ(rd32(Q::kWriteIndex), 39u);
    EXPECT_EQ(rd32(Q::kReadIndex), 40u);
}

// --- ageing ----------------------------------------------------------------

struct AgeCase {
    // The live count is given apart from the ages, because the walk goes by the indices and only
    // lowers the count by one for each retired entry.
    const char* name;
    uint32_t read;
    std::vector<float> ages;
    int32_t live;
    uint32_t read_after;
    int32_t live_after;
};

TEST_F(PulsePass, AgeingRetiresEntriesPastTheLifetime) {
    // Frame 0.5, lifetime 2.5.
    const std::vector<AgeCase> cases = {
        {"age reaching the lifetime stays", 10, {2.0f, 1.0f}, 2, 10, 2},
        {"age past it retires", 10, {2.25f, 1.0f}, 2, 11, 1},
        {"all retire", 10, {2.25f, 2.5f}, 2, 12, 0},
        {"the slot after 99 is 0", 98, {3.0f, 3.0f, 3.0f, 0.0f}, 4, 1, 1},
        {"live count kept apart from the walk", 5, {3.0f, 0.0f}, 7, 6, 6},
        {"empty queue", 30, {}, 0, 30, 0},
    };
    // An age of 2.0 becomes 2.5, which equals the lifetime and stays; 2.25 becomes 2.75 and
    // retires, moving the read index from 10 to 11. In the wrapping row slots 98, 99 and 0 retire
    // and the read index ends at 1. With a planted count of 7 and one retirement the count becomes
    // 6, though a single entry remains in the ring.
    for (const AgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Entry> entries;
        for (float a : c.ages) entries.push_back({0, 0, 8, a});
        put_queue(c.read, entries, c.live);
        GuestCall(kAge).pops(0).result(Result::None).run();
        EXPECT_EQ(rd32(Q::kReadIndex), c.read_after);
        EXPECT_EQ(static_cast<int32_t>(rd32(Q::kLiveCount)), c.live_after);
        // Retired entries are checked as well: retiring moves the read index and the count but
        // leaves the slot with its new age.
        for (uint32_t i = 0; i < c.ages.size(); i++)
            EXPECT_EQ(rdf(Q::entry((c.read + i) % 100) + PulseEntry::kAge), c.ages[i] + 0.5f) << i;
    }
}

TEST_F(PulsePass, RingIndicesOutsideTheQueueAgeNothing) {
    // 100 is the first index past the ring, and 0xFFFFFFFF would be -1 if taken as signed. Both
    // must leave the entry and the index as they were.
    for (uint32_t read : {100u, 0xFFFFFFFFu}) {
        put_queue(0, {{0, 0, 8, 1.0f}}, 1);
        wr32(Q::kReadIndex, read);
        testing::internal::CaptureStderr();
        GuestCall(kAge).pops(0).result(Result::None).run();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rdf(Q::entry(0) + PulseEntry::kAge), 1.0f);
        EXPECT_EQ(rd32(Q::kReadIndex), read);
        if (read == 100u) {
            EXPECT_NE(log.find("[PULSE] ring indices 100, 1 outside the queue\n"), std::string::npos) << log;
        }
    }
}

// --- the draw --------------------------------------------------------------

std::vector<RecordedVertex> quad_of(float x0, float y0, float x1, float y1, uint32_t colour, float u, float v) {
    // The corners run round the quad, as the spot draws need them. The copy and composite quads
    // list theirs in a zigzag, so they are written out where they are checked.
    return {{x0, y0, 1, 1, colour, 0, 0}, {x0, y1, 1, 1, colour, 0, v}, {x1, y1, 1, 1, colour, u, v},
            {x1, y0, 1, 1, colour, u, 0}};
}
void expect_vertices(const std::vector<RecordedVertex>& got, size_t first, const std::vector<RecordedVertex>& want) {
    // Stops a short draw from being indexed past its end. A failed ASSERT leaves this helper
    // alone, and the calling test goes on.
    ASSERT_GE(got.size(), first + want.size());
    for (size_t i = 0; i < want.size(); i++) {
        const RecordedVertex &g = got[first + i], &w = want[i];
        EXPECT_EQ(g.x, w.x) << first + i;
        EXPECT_EQ(g.y, w.y) << first + i;
        EXPECT_EQ(g.z, w.z) << first + i;
        EXPECT_EQ(g.rhw, w.rhw) << first + i;
        EXPECT_EQ(g.colour, w.colour) << std::hex << first + i;
        EXPECT_EQ(g.u, w.u) << first + i;
        EXPECT_EQ(g.v, w.v) << first + i;
    }
}

// Entries are planted 0.5 younger than drawn: the frame ages them first.
//   age 0:   t 0,   fade 1.25 -> alpha 125; s = trunc(16 x 0.78125) = 12;
//            q 1.25; height 1.25 x 18 = 22.5; du -6; dv 0 - 14.0625.
//   age 1.0: t 0.5, fade 1.0 -> alpha 100; s = trunc(8 x 0.9375) = 7;
//            A = (3.25 - 1.25)(1.25 - 0.25) = 2, q 2.25; height 23.625;
//            du -3.5; dv 4.375 - 14.765625.
const std::vector<RecordedVertex> kSpotA = quad_of(4, 5.9375f, 16, 28.4375f, 0x7DFFFFFF, 64, 32);
// Left edge 100 - 3.5 = 96.5 and right edge 96.5 + 7 = 103.5; top 50 + 4.375 - 14.765625 =
// 39.609375 and bottom 23.625 below that, 63.234375. Alpha 100 is 0x64, and the texture
// coordinates span the whole 64x32 ring texture.
const std::vector<RecordedVertex> kSpotB = quad_of(96.5f, 39.609375f, 103.5f, 63.234375f, 0x64FFFFFF, 64, 32);

TEST_F(PulsePass, DrawCopiesCutsAndComposites) {
    put_queue(97, {{10, 20, 16, -0.5f}, {100, 50, 8, 0.5f}}, 2);
    // A rate of 0 is below the floor, so the pass spawns nothing and the planted entries are the
    // ones drawn.
    wrf(Q::kRate, 0.0f);
    view_row(0, 0, 0.25f);
    // A bit set beforehand shows that the pass adds its own bit 0 to the word and does not
    // overwrite it.
    wr32(d3d::kDirtyWord, 0x40000000);
    ScreenPassFakes fakes;
    pass();
    // The header lies in the pass's stack frame, so its address is taken from the recorded call
    // and put into the expected call texts.
    const std::string header = [&] {
        char s[16];
        snprintf(s, sizeof s, "%X", fakes.drawn_header().calls.at(0).arg(0));
        return std::string(s);
    }();
    // The order matters: the copy is drawn while surface A is the target, both spot draws follow
    // into the same target, and the target is set back before texture A is bound for the
    // composite. The final call unbinds the texture.
    EXPECT_EQ(fakes.calls(),
              (std::vector<std::string>{"reset", "shader 38", "state 4035C = 0", "state 40354 = 207", "cull 0",
                                        "target C0C000, 0", "drawn header " + header, "texture 0, " + header,
                                        "draw 6, 4, 28", "texture 0, B0B000", "state 40304 = 1", "state 40300 = 1",
                                        "state 4033C = 204", "state 40340 = 0", "state 40358 = 10101",
                                        "state 40350 = 800B", "state 40344 = 302", "state 40348 = 1", "draw 8, 8, 28",
                                        "state 40358 = 1000000", "state 40350 = 8006", "state 40344 = 302",
                                        "state 40348 = 0", "draw 8, 8, 28", "state 40358 = 1010101", "target 0, 0",
                                        "texture 0, A0A000", "state 40344 = 302", "state 40348 = 303",
                                        "state 40350 = 8006", "draw 6, 4, 28", "texture 0, 0"}));
    const std::vector<RecordedDraw>& d = fakes.draws();
    ASSERT_EQ(d.size(), 4u);
    // The buffer runs from 0x14 above the header up to the return address.
    const uint32_t quads = fakes.drawn_header().calls[0].arg(0) + 0x14;
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(fakes.draw_fake().calls[k].arg(2), quads) << k;
    // The copy shrinks 640x480 source coordinates onto 320x240 positions with alpha 0; the
    // composite below does the opposite with full alpha.
    expect_vertices(d[0].vertices, 0,
                    {{0, 0, 1, 1, 0x00FFFFFF, 0, 0}, {0, 240, 1, 1, 0x00FFFFFF, 0, 480},
                     {320, 0, 1, 1, 0x00FFFFFF, 640, 0}, {320, 240, 1, 1, 0x00FFFFFF, 640, 480}});
    // Both spot draws use the same vertices; what differs is the states set before each of them.
    for (size_t k : {1u, 2u}) {
        expect_vertices(d[k].vertices, 0, kSpotA);
        expect_vertices(d[k].vertices, 4, kSpotB);
    }
    expect_vertices(d[3].vertices, 0,
                    {{0, 0, 1, 1, 0xFFFFFFFF, 0, 0}, {0, 480, 1, 1, 0xFFFFFFFF, 0, 240},
                     {640, 0, 1, 1, 0xFFFFFFFF, 320, 0}, {640, 480, 1, 1, 0xFFFFFFFF, 320, 240}});
    const uint32_t stage[6] = {3, 3, 3, 2, 2, 0};
    for (uint32_t w = 0; w < 6; w++) EXPECT_EQ(rd32(render::stage_word(0, w)), stage[w]) << w;
    EXPECT_EQ(rd32(d3d::kDirtyWord), 0x40000001u);
    // Each shadow word must end on the last value sent for its state. The blend equation, for one,
    // is sent as 0x800B and later as 0x8006.
    const std::pair<uint32_t, uint32_t> shadows[] = {
        {render::kDepthWriteEnable, 0}, {render::kDepthFunction, 0x207}, {render::kBlendEnable, 1},
        {render::kAlphaTestEnable, 1},  {0x00124478, 0x204},            {0x00124484, 0},
        {render::kColourWriteMask, 0x01010101}, {render::kBlendEquation, 0x8006},
        {render::kBlendSource, 0x302},  {render::kBlendDestination, 0x303}};
    for (auto [word, value] : shadows) EXPECT_EQ(rd32(word), value) << std::hex << word;
    // The jitter timer grows by the frame time in a pass that draws.
    EXPECT_EQ(rdf(Q::kJitterTimer), 0.5f);
}

struct DrawCase {
    const char* name;
    uint32_t read;
    std::vector<Entry> entries;
    int32_t live;
    float timer, alpha_scale, z;
    uint32_t vertices;  // drawn per spot draw
    std::vector<std::vector<RecordedVertex>> quads;
    float timer_after;
};

TEST_F(PulsePass, SpotsAsATable) {
    // The jitter seed whose two steps give +1 across and -1 down.
    uint32_t jitter_seed = 0;
    while (!(next(jitter_seed) % 3 == 2 && next(next(jitter_seed)) % 3 == 0)) jitter_seed++;
    const auto moved = [](std::vector<RecordedVertex> q, float dx, float dy) {
        for (RecordedVertex& v : q) {
            v.x += dx;
            v.y += dy;
        }
        return q;
    };
    // 0.25 + 2^-24: the frame's 0.5 makes it the float just above the period.
    const float above_period = std::nextafter(std::nextafter(0.25f, 1.0f), 1.0f);
    const std::vector<DrawCase> cases = {
        {"the live count decides the vertices", 3, {{10, 20, 16, -0.5f}, {100, 50, 8, 0.5f}}, 1, 0, 100, 0.25f, 4,
         {kSpotA}, 0.5f},
        {"alpha unclamped: 300 -> 0x2C", 3, {{10, 20, 16, -0.5f}}, 1, 0, 240, 0.25f, 4,
         {quad_of(4, 5.9375f, 16, 28.4375f, 0x2CFFFFFF, 64, 32)}, 0.5f},
        {"timer at the period: no jitter", 3, {{10, 20, 16, -0.5f}, {100, 50, 8, 0.5f}}, 2, 0.25f, 100, 0.25f, 8,
         {kSpotA, kSpotB}, 0.75f},
        {"timer above: the first spot only", 3, {{10, 20, 16, -0.5f}, {100, 50, 8, 0.5f}}, 2,
         above_period, 100, 0.25f, 8, {moved(kSpotA, 1, -1), kSpotB}, 0.0f},
        // z stored as 0: A = 2 x 1.25 = 2.5, q 2.5, height 26.25,
        // dv 5.46875 - 16.40625.
        {"z below the floor stretches by (G - one) x one", 3, {{10, 20, 16, -0.5f}, {100, 50, 8, 0.5f}}, 2, 0, 100,
         0.0625f, 8, {kSpotA, quad_of(96.5f, 39.0625f, 103.5f, 65.3125f, 0x64FFFFFF, 64, 32)}, 0.5f},
    };
    // Adding 0.5 to a timer of 0.25 gives exactly the period, so no spot moves and the timer
    // stands at 0.75. Just above it the first spot moves, the timer returns to 0 and the seed goes
    // two steps on. For the alpha row, 1.25 x 240 = 300 is 0x12C, of which the low byte 0x2C is
    // kept.
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.name);
        put_queue(c.read, c.entries, c.live);
        wrf(Q::kRate, 0.0f);
        // The timer and seed are planted for each row because the pass before has changed them.
        wrf(Q::kJitterTimer, c.timer);
        wr32(Q::kJitterSeed, jitter_seed);
        ImagePlanter().f32(0x00170458, c.alpha_scale);
        view_row(0, 0, c.z);
        ScreenPassFakes fakes;
        pass();
        const std::vector<RecordedDraw>& d = fakes.draws();
        ASSERT_EQ(d.size(), 4u);
        EXPECT_EQ(d[1].count, c.vertices);
        EXPECT_EQ(d[2].count, c.vertices);
        for (size_t q = 0; q < c.quads.size(); q++) expect_vertices(d[1].vertices, 4 * q, c.quads[q]);
        EXPECT_EQ(rdf(Q::kJitterTimer), c.timer_after);
        const bool jittered = c.timer_after == 0.0f;
        EXPECT_EQ(rd32(Q::kJitterSeed), jittered ? next(next(jitter_seed)) : jitter_seed);
    }
}

// 99 live entries from slot 50: slot 99 is followed by slot 0, and the
// buffer holds them all.
TEST_F(PulsePass, RingWrapsAtTheHundredthSlot) {
    std::vector<Entry> entries;
    // Each entry's x is its own slot number, so the drawn left edges reveal the order of the walk.
    // Quad 49 comes from slot 99 and starts at 93; quad 50 comes from slot 0 and starts at -6. The
    // age of -0.5 becomes 0 in the pass, which gives the left offset of 6.
    for (int32_t i = 0; i < 99; i++) entries.push_back({(50 + i) % 100, 0, 16, -0.5f});
    put_queue(50, entries, 99);
    wrf(Q::kRate, 0.0f);
    view_row(0, 0, 0.25f);
    ScreenPassFakes fakes;
    pass();
    const std::vector<RecordedDraw>& d = fakes.draws();
    ASSERT_EQ(d.size(), 4u);
    ASSERT_EQ(d[1].vertices.size(), 396u);
    for (int32_t q = 0; q < 99; q++) EXPECT_EQ(d[1].vertices[4 * q].x, static_cast<float>((50 + q) % 100 - 6)) << q;
}

TEST_F(PulsePass, NothingDrawnWhenEveryEntryRetires) {
    // The ages become 3.0 and 2.75, both past the lifetime of 2.5. The live count is tested after
    // the ageing, so this pass makes no draw calls and the jitter timer stays at 0.
    put_queue(20, {{0, 0, 8, 2.5f}, {0, 0, 8, 2.25f}}, 2);
    wrf(Q::kRate, 0.0f);
    view_row(0, 0, 0.25f);
    ScreenPassFakes fakes;
    pass();
    EXPECT_EQ(rd32(Q::kLiveCount), 0u);
    EXPECT_EQ(rd32(Q::kReadIndex), 22u);
    EXPECT_TRUE(fakes.calls().empty());
    EXPECT_EQ(rdf(Q::kJitterTimer), 0.0f);
}

TEST_F(PulsePass, NothingDrawnWithoutBothTextures) {
    for (uint32_t missing : {Q::kTextureA, Q::kTextureB}) {
        // Puts back the texture that the round before took away, so just one is missing at a time.
        plant();
        wr32(missing, 0);
        put_queue(0, {{10, 20, 16, 0.0f}}, 1);
        wrf(Q::kRate, 0.0f);
        view_row(0, 0, 0.25f);
        ScreenPassFakes fakes;
        const std::string log = logged_pass();
        EXPECT_TRUE(fakes.calls().empty());
        EXPECT_EQ(rdf(Q::entry(0) + PulseEntry::kAge), 0.5f) << "the entries still age";
        if (missing == Q::kTextureA) {
            EXPECT_NE(log.find("[DISTORT] no screen-copy texture\n"), std::string::npos) << log;
        }
    }
}

// A live count above the ring draws the ring's 100 quads.
TEST_F(PulsePass, LiveCountAboveTheRingIsBounded) {
    // One real entry with a count of 250: the count sets the number of quads, so it must be cut to
    // 100, giving 400 vertices. Without the bound the vertices would run past the buffer in the
    // stack frame.
    put_queue(0, {{10, 20, 16, -0.5f}}, 250);
    wrf(Q::kRate, 0.0f);
    view_row(0, 0, 0.25f);
    ScreenPassFakes fakes;
    const std::string log = logged_pass();
    ASSERT_EQ(fakes.draws().size(), 4u);
    EXPECT_EQ(fakes.draws()[1].count, 400u);
    EXPECT_NE(log.find("[PULSE] live count 250 drawn as 100\n"), std::string::npos) << log;
}

class PulsePassDeathTest : public GuestCodeTest {};

TEST_F(PulsePassDeathTest, InnerEntriesAreUnreached) {
    expect_unreached({0x00021F88, 0x00022010, 0x00022108, 0x00022135, 0x000221A7, 0x000224C3, 0x000224EF,
                      0x00024255, 0x0002426D, 0x000243D0});
}

}  // namespace
