// The world step (its calls in order for the normal and the reduced step,
// the frame values, the object passes, the view vector, the exception
// record, the markers), the level start and the area package load.
#include <gtest/gtest.h>

#include <csignal>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <memory>
#include <vector>

#include "guest/core/level_bench.h"
#include "runtime/icall_record.h"
#include "runtime/startup.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Reads up to the first zero byte with no length limit, so the guest memory at `a` must hold a
// terminated string.
std::string guest_string(uint32_t a) {
    std::string s;
    for (uint8_t c; (c = rd8(a)) != 0; a++) s += static_cast<char>(c);
    return s;
}

// Compares floats by their exact bits. A plain comparison would fail for NaN, which one of the
// frame cases expects to be passed through.
uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Runs the real world step with its callees faked, so each test checks which calls are made, in
// what order and with what arguments. The image constants are replaced by unusual values, which a
// hard-coded number in the step would not match.
class WorldStepTest : public LevelBench {
protected:
    void SetUp() override {
        LevelBench::SetUp();
        fakes_ = std::make_unique<FakeSet>(kWorldStepCallees);
        // Odd image constants.
        ImagePlanter()
            .f32(0x1705F8, 130.5f)  // frame limit
            .f32(0x1702F8, 0.00125f)  // step scale
            .f32(0x170334, 1.25f)  // view scale
            .f32(0x001850F4, -0.0001f)
            .f32(0x0017AFE4, 0.0001f)
            .f32(0x001850F8, 1e-12f);
        wrf(0x4B8B98, 33.0f);
        factory_ = heap(64);
        wr32(0x4B8328, factory_);
        player_ = heap(0x200);
        wr32(0x43B15C, player_);
        // Four different words, so the copy to 0x1D7FF0 is checked for order as well as content.
        for (uint32_t k = 0; k < 4; k++) wr32(player_ + 0xF0 + 4 * k, 0x1000 + k);
        // This address and the next only have to be recognisable: the step hands them to faked
        // callees in ecx.
        wr32(0x43B160, 0x02F00000);
        wr32(0x43B164, 0x02F00100);
    }

    // The step takes the record in ecx and no stack words. It returns the record's end state.
    uint32_t step() {
        return GuestCall(0x000F2FF0).ecx(record()).pops(0).result(Result::Eax).run().eax;
    }

    std::unique_ptr<FakeSet> fakes_;
    uint32_t factory_ = 0, player_ = 0;
};

// The full sequence of a step with no scene, no view override and no objects. Some addresses occur
// two or three times, so a test that edits a copy has to mind which occurrence it changes.
std::vector<uint32_t> normal_order() {
    return {0x000E6080, 0x000E60B0, 0x000C7350, 0x0001BBD0, 0x0009E1D0, 0x0009C380, 0x00089220, 0x000D43E0,
            0x0008F230, 0x0008E360, 0x000881C0, 0x00087E00, 0x00093870, 0x0008C340, 0x0008D6C0, 0x000DBBE0,
            0x00043C00, 0x00043C20, 0x0004DFB0, 0x0008D860, 0x0004DD10, 0x0004D9F0, 0x00054E70, 0x00042AE0,
            0x000E60B0, 0x000E60B0, 0x0005AAC0, 0x000C73E0, 0x00054E70, 0x000C8010, 0x000C73E0, 0x0005CC40,
            0x000CA210, 0x000E6AC0};
}

TEST_F(WorldStepTest, NormalStepCallsInOrderAndReturnsTheEndState) {
    wr32(record() + WorldStep::kEndState, 0x5E);
    const uint32_t chain = rd32(g_fs_base);
    std::vector<uint32_t> levels;
    uint32_t frame = 0;
    (*fakes_)[0x0004D9F0].body([&](const FakeCall&) {
        // Read from inside a callee, since the step's exception record is linked only while the
        // step runs.
        frame = rd32(g_fs_base);
        levels.push_back(rd32(frame + 4));
        levels.push_back(rd32(frame + 8));
        g_eax = 0;
    });
    EXPECT_EQ(step(), 0x5Eu);
    EXPECT_EQ(fakes_->order(), normal_order());
    // The record's handler address, then its try level: 0 while this callee runs.
    EXPECT_EQ(levels, (std::vector<uint32_t>{0x108828, 0}));
    EXPECT_EQ(rd32(g_fs_base), chain);
    // The step has returned, but its record can still be read from the guest stack. The link to
    // the previous record must be intact.
    EXPECT_EQ(rd32(frame), chain);
    EXPECT_EQ(rd32(frame + 8), 0xFFFFFFFFu) << "try level -1 before the return";
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rd32(0x1D7FF0 + 4 * k), 0x1000 + k);
    auto& m = (*fakes_)[0x000E60B0];
    // The marker with an argument opens twice with 1 and once with 2 in between. Fatal on a
    // mismatch, as the three calls are indexed next.
    ASSERT_EQ(m.calls.size(), 3u);
    EXPECT_EQ(m.calls[0].arg(0), 1u);
    EXPECT_EQ(m.calls[1].arg(0), 2u);
    EXPECT_EQ(m.calls[2].arg(0), 1u);
    for (uint32_t a : {0x000E6080u, 0x000E60B0u, 0x000E6AC0u})
        for (auto& c : (*fakes_)[a].calls) EXPECT_NE(c.ra, 0x000D19A2u);
    EXPECT_EQ((*fakes_)[0x000C7350].calls[0].ecx, 0x43C628u);
    EXPECT_EQ((*fakes_)[0x00054E70].calls[0].ecx, 0x02F00000u);
    EXPECT_EQ((*fakes_)[0x000C8010].calls[0].ecx, 0x46C870u);
    EXPECT_EQ((*fakes_)[0x0005CC40].calls[0].ecx, 0x41F428u);
}

TEST_F(WorldStepTest, MarkersAreReachedThroughTheIndirectPath) {
    // At each marker's call the indirect-call record's newest target is the
    // marker itself; a direct callee leaves the record as it was.
    auto last_indirect = [] {
        vavodo_icall_record* r = vavodo_icall_thread_record();
        return r->trace[(r->next - 1) & (VAVODO_ICALL_RING - 1)];
    };
    std::vector<uint32_t> seen;
    // The fourth address is an ordinary direct callee, added as a counter-example; it accounts for
    // the 0 in the expected list.
    for (uint32_t a : {0x000E6080u, 0x000E60B0u, 0x000E6AC0u, 0x0001BBD0u})
        (*fakes_)[a].body([&, a](const FakeCall& c) {
            seen.push_back(last_indirect() == a ? a : 0);
            // The return address must lie within the step's own code, so the marker was called
            // from there and not through a helper elsewhere.
            EXPECT_GE(c.ra, 0x000F2FF0u);
            EXPECT_LT(c.ra, 0x000F3430u);
            EXPECT_NE(c.ra, 0x000D19A2u);
            g_eax = 0;
        });
    step();
    EXPECT_EQ(seen, (std::vector<uint32_t>{0x000E6080, 0x000E60B0, 0, 0x000E60B0, 0x000E60B0, 0x000E6AC0}));
}

// Each case changes one input and derives the expected order by editing the normal one, so only
// the difference is spelled out.
TEST_F(WorldStepTest, ReducedStepVariants) {
    struct Case {
        const char* name;
        bool scene;
        uint32_t view_first, factory_byte;
    } cases[] = {
        {"scene byte set", true, 0, 0},
        {"view query answers 1", false, 1, 0},
        {"factory byte +4 set", false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes_.reset();
        fakes_ = std::make_unique<FakeSet>(kWorldStepCallees);
        wr8(record() + WorldStep::kCutsceneScene, c.scene);
        wr8(factory_ + 4, c.factory_byte);
        (*fakes_)[0x00043C00].returns_eax(0xFFFFFF00 | c.view_first);
        // Filler that differs from the player's words, so the scene case can show that the copy
        // did not happen.
        for (uint32_t k = 0; k < 4; k++) wr32(0x1D7FF0 + 4 * k, 0x77);
        step();
        std::vector<uint32_t> want = normal_order();
        // Removes only the first match. An address that occurs twice needs two calls, as
        // 0x00054E70 and 0x000C73E0 do below.
        auto erase = [&](uint32_t a) {
            for (auto it = want.begin(); it != want.end(); ++it)
                if (*it == a) {
                    want.erase(it);
                    return;
                }
        };
        // Also acts on the first match, and does nothing when the anchor is missing, so an anchor
        // must still be in the list.
        auto insert_after = [&](uint32_t after, uint32_t a) {
            for (auto it = want.begin(); it != want.end(); ++it)
                if (*it == after) {
                    want.insert(it + 1, a);
                    return;
                }
        };
        if (c.scene) {
            // Inserts first and erases second: 0x0009C380 marks the place where its replacement
            // goes, so it has to be there until then.
            insert_after(0x0009C380, 0x00068DC0);
            erase(0x0009C380);
            erase(0x00054E70);
            erase(0x0005AAC0);
            erase(0x000C73E0);
            erase(0x00054E70);
            erase(0x000C8010);
            erase(0x000C73E0);
            EXPECT_EQ((*fakes_)[0x00068DC0].calls.at(0).ecx, 0x02F00100u);
            EXPECT_EQ((*fakes_)[0x00068DC0].calls.at(0).arg(0), bits(33.0f));
            // With a scene the player's four words are not copied, and the old contents stay.
            for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rd32(0x1D7FF0 + 4 * k), 0x77u);
        }
        if (c.view_first) {
            // On an answer of 1, 0x0004D270 takes the place of 0x00043C20 directly after the
            // query.
            erase(0x00043C20);
            insert_after(0x00043C00, 0x0004D270);
            ASSERT_EQ((*fakes_)[0x0004D270].calls.size(), 1u);
            EXPECT_EQ((*fakes_)[0x0004D270].calls[0].arg(1), record() + 0x2090);
        }
        if (c.factory_byte) {
            // An added call, not a replacement: the rest of the order is as in a normal step.
            insert_after(0x0005CC40, 0x0006A130);
            EXPECT_EQ((*fakes_)[0x0006A130].calls.at(0).arg(0), 0xFFFFFFFFu);
            EXPECT_EQ((*fakes_)[0x0006A130].calls.at(0).arg(1), 1u);
        }
        EXPECT_EQ(fakes_->order(), want);
    }
}

// A cutscene scene in a level whose camera record could not be allocated:
// the real view update gets the null record (page zero traps) and skips
// itself; the rest of the step runs as with a record.
TEST_F(WorldStepTest, ACutsceneSceneWithoutACameraRecord) {
    fakes_.reset();
    // The listed address is left out of the fakes, so the real view update runs and meets the null
    // camera.
    fakes_ = std::make_unique<FakeSet>(kWorldStepCallees, std::initializer_list<uint32_t>{0x00068DC0});
    wr8(record() + WorldStep::kCutsceneScene, 1);
    wr32(0x43B164, 0);
    // The update reports the missing record on stderr, and the captured text shows that it took
    // that path.
    testing::internal::CaptureStderr();
    step();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[CAMERA] no camera record"), std::string::npos);
    // The normal view routine is not used as a fallback when the scene's camera is missing.
    EXPECT_EQ((*fakes_)[0x0009C380].calls.size(), 0u);
    EXPECT_EQ((*fakes_)[0x00089220].calls.size(), 1u) << "the steps after the view update still run";
    EXPECT_EQ((*fakes_)[0x000E6AC0].calls.size(), 1u);
}

// 0x00042AE0 answers 1 here, which adds a call to 0x000E47D0 with the render view; the normal
// order does not contain it.
TEST_F(WorldStepTest, EmptyRoutineRunsWhenTheWorldAnswersOne) {
    (*fakes_)[0x00042AE0].returns_eax(1);
    step();
    ASSERT_EQ((*fakes_)[0x000E47D0].calls.size(), 1u);
    EXPECT_EQ((*fakes_)[0x000E47D0].calls[0].arg(0), record() + 0x2090);
}

// A frame above the limit becomes 100 and not the limit: 140.25 gives 100, while exactly 130.5 is
// kept. Negative and NaN frames are not corrected. The integer form is truncated towards zero, so
// -2.5 gives -2, or 0xFFFFFFFE.
TEST_F(WorldStepTest, FrameValues) {
    const float limit = 130.5f, scale = 0.00125f;
    struct Case {
        float frame;
        float t;
        uint32_t n;
    } cases[] = {
        {140.25f, 100.0f, 100},
        {limit, limit, 130},
        {33.75f, 33.75f, 33},
        {-2.5f, -2.5f, 0xFFFFFFFE},
        {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(), 0x80000000},
    };
    for (const Case& c : cases) {
        fakes_.reset();
        fakes_ = std::make_unique<FakeSet>(kWorldStepCallees);
        wrf(0x4B8B98, c.frame);
        g_fp_control_word = 0x027F;  // round to nearest: the step truncates on its own
        step();
        // The step has to hand back the caller's control word unchanged.
        EXPECT_EQ(g_fp_control_word, 0x027Fu);
        // The product is formed in double and rounded to float once. For a frame of 140.25 that is
        // 100 * 0.00125, or about 0.125.
        const float s = static_cast<float>(static_cast<double>(c.t) * static_cast<double>(scale));
        auto& fk = *fakes_;
        EXPECT_EQ(fk[0x0001BBD0].calls.at(0).arg(0), bits(c.t)) << c.frame;
        EXPECT_EQ(fk[0x0004DFB0].calls.at(0).arg(0), bits(c.t)) << c.frame;
        EXPECT_EQ(fk[0x0008C340].calls.at(0).arg(0), c.n) << c.frame;
        EXPECT_EQ(fk[0x000CA210].calls.at(0).arg(0), c.n) << c.frame;
        // This callee gets the truncated count turned back into a float: 33.0 for a frame of
        // 33.75.
        EXPECT_EQ(fk[0x0008D6C0].calls.at(0).arg(0), bits(static_cast<float>(static_cast<int32_t>(c.n))));
        EXPECT_EQ(fk[0x00089220].calls.at(0).arg(0), bits(s)) << c.frame;
        EXPECT_EQ(fk[0x00093870].calls.at(0).arg(0), bits(s)) << c.frame;
        EXPECT_EQ(fk[0x000C8010].calls.at(0).arg(0), bits(s)) << c.frame;
    }
}

// The vector (3, 0, 4) has length 5, so it becomes (0.6, 0, 0.8) with a fourth component of 1. The
// scale 1.25 applies to all four, giving about 0.75, 0, 1 and 1.25.
TEST_F(WorldStepTest, ViewVectorIsNormalisedScaledAndPassedByValue) {
    wrf(record() + 0x24C4, 3.0f);
    wrf(record() + 0x24D4, 0.0f);
    wrf(record() + 0x24E4, 4.0f);
    step();
    const double r = 1.0 / 5.0;
    const float rf = static_cast<float>(r);
    // x and y use the reciprocal already rounded to float, while z uses the double. The check is
    // on exact bits, so this mix of precisions has to be kept.
    const float x = rf * 3.0f, y = rf * 0.0f, z = static_cast<float>(r * 4.0f);
    const float want[4] = {x, y, z, 1.0f};
    auto& c = (*fakes_)[0x0004DD10].calls.at(0);
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(c.arg(k), bits(static_cast<float>(static_cast<double>(want[k]) * 1.25))) << k;
}

// The first pass visits all buckets but 12 and 13; the second takes only some, of which 1 and 17
// are populated here. Bucket 0 therefore gets one call, 1 and 17 get two, and 12 and 13 none.
TEST_F(WorldStepTest, ObjectPassesByBucket) {
    FakeFn slot1(0, 4), slot20(0, 0);
    slot1.args(1);
    std::map<uint32_t, uint32_t> bucket_of;
    for (uint32_t b : {0u, 1u, 12u, 13u, 17u}) {
        const uint32_t o = object(b, 0x100 + b);
        // The numbers are byte offsets into the vtable: 4 is entry 1 and 0x50 is entry 20.
        vtable(o).slot(4, slot1).slot(0x50, slot20);
        // All bits set, so the final value shows exactly which bits the step clears.
        wr32(o + 0x110, 0xFFFFFFFF);
        bucket_of[o] = b;
    }
    slot1.body([&](const FakeCall& c) {
        EXPECT_EQ(rd32(c.ecx + 0x110) & 0x8000, 0x8000u) << "cleared after the call";
    });
    step();
    std::vector<uint32_t> pass1, pass2;
    for (auto& c : slot1.calls) {
        pass1.push_back(bucket_of[c.ecx]);
        // The objects get the same scaled frame time as the callee 0x00089220.
        EXPECT_EQ(c.arg(0), (*fakes_)[0x00089220].calls[0].arg(0));
    }
    for (auto& c : slot20.calls) pass2.push_back(bucket_of[c.ecx]);
    EXPECT_EQ(pass1, (std::vector<uint32_t>{0, 1, 17}));
    EXPECT_EQ(pass2, (std::vector<uint32_t>{1, 17}));
    // Only bit 0x8000 is cleared, and only on objects the first pass visited; those in buckets 12
    // and 13 keep every bit.
    for (auto& [o, b] : bucket_of)
        EXPECT_EQ(rd32(o + 0x110), (b == 12 || b == 13) ? 0xFFFFFFFFu : 0xFFFF7FFFu) << b;
}

// The step must survive a list that changes under it: after b removes itself, the first pass still
// goes on to a and c.
TEST_F(WorldStepTest, AnObjectMayUnlinkItselfDuringItsCall) {
    FakeFn slot1(0, 4), slot20(0, 0), unlink(0x000198D0, 8);
    // b is added after a, so it is the head of bucket 2.
    const uint32_t a = object(2, 0x21), b = object(2, 0x22), c = object(3, 0x23);
    for (uint32_t o : {a, b, c}) vtable(o).slot(4, slot1).slot(0x50, slot20);
    // The head (b) unlinks itself with the real database routine.
    slot1.body([&](const FakeCall& call) {
        if (call.ecx == b) {
            // Bucket heads are 4 bytes each from the start of the record, so +8 is bucket 2.
            const uint32_t head = rd32(record() + 8);
            // Makes b's successor the new head, taking 16 off because links point at the
            // successor's link word. b's own link stays as it was, so a walk standing on b can
            // still go on.
            wr32(record() + 8, rd32(head + 16) ? rd32(head + 16) - 16 : 0);
        }
    });
    step();
    std::vector<uint32_t> seen;
    for (auto& call : slot1.calls) seen.push_back(call.ecx);
    EXPECT_EQ(seen, (std::vector<uint32_t>{b, a, c}));
    seen.clear();
    for (auto& call : slot20.calls) seen.push_back(call.ecx);
    // The second pass starts again from the bucket heads, so it no longer finds b.
    EXPECT_EQ(seen, (std::vector<uint32_t>{a, c}));
}

TEST_F(WorldStepTest, EmptyDatabaseAsksTheWalkOncePerPass) {
    FakeFn walk(0x000196D0, 12);
    std::vector<uint32_t> start_index;
    // The third argument points to the walk's index. It is read during the call, since the
    // variable may have changed or gone by the time the step returns.
    walk.body([&](const FakeCall& c) { start_index.push_back(rd32(c.arg(2))); });
    step();
    ASSERT_EQ(walk.calls.size(), 2u);
    EXPECT_EQ(walk.calls[0].arg(0), 0u);
    // Bits 12 and 13 are clear, which is what keeps those two buckets out of the first pass.
    EXPECT_EQ(walk.calls[0].arg(1), 0xFFFFCFFFu);
    EXPECT_EQ(walk.calls[0].ecx, record());
    // Selects buckets 1, 2, 3, 17, 22 and 23. Bucket 0 is not among them, so the index can begin
    // at 1.
    EXPECT_EQ(walk.calls[1].arg(1), 0x00C2000Eu);
    EXPECT_EQ(start_index, (std::vector<uint32_t>{0, 1})) << "pass 2 starts at bucket 1";
}

// The level start and the package load.
const Callee kStartCallees[] = {
    {0x000E51B0, 0, 4}, {0x000E4E00, 0, 2}, {0x000C7B20, 0, 0}, {0x000C6EB0, 0, 0}, {0x000D3C00, 0, 2},
    {0x000E3CA0, 0, 2}, {0x0001FD10, 0, 0}, {0x0009E4D0, 0, 0}, {0x000C80D0, 0, 0}, {0x00055B70, 0, 0},
    {0x0005CC20, 0, 0}, {0x00089C60, 0, 0}, {0x00024020, 0, 1}, {0x00036510, 0, 0}, {0x00096250, 0, 0},
    {0x000575F0, 0, 0}, {0x00097B10, 0, 0}, {0x00089210, 0, 0}, {0x000D4100, 0, 0}, {0x0008F050, 0, 0},
    {0x000186B0, 0, 1}, {0x0008E270, 0, 0}, {0x000232C0, 0, 0}, {0x000C9D80, 0, 0}, {0x00088320, 0, 0},
    {0x00087E70, 0, 0}, {0x000522C0, 0, 0}, {0x00089BF0, 0, 0}, {0x0008D800, 0, 0}, {0x0008D5D0, 0, 0},
    {0x000DBAF0, 0, 0}, {0x0003ED30, 0, 0}, {0x000D2520, 0, 2}, {0x0004F110, 4, 1}, {0x0004E890, 16, 4},
    {0x000E3AF0, 0, 1}, {0x000D1BF0, 0, 0}, {0x000D2760, 0, 0},
};

// Prepares the least a level start needs to run through: a factory with a vtable, a camera record
// and a level name in the image.
class LevelStartTest : public LevelBench {
protected:
    void SetUp() override {
        LevelBench::SetUp();
        // The package load is then made to answer 1, because a low byte of 0 would end the process
        // before any later step.
        fakes_ = std::make_unique<FakeSet>(kStartCallees);
        (*fakes_)[0x000D3C00].returns_eax(1);
        factory_ = heap(64);
        wr32(factory_, heap(64));
        wr32(0x4B8328, factory_);
        // A virtual call of the factory, at byte offset 12. It has no fixed address, so it sits
        // outside the set and does not show up in `order()`.
        vslot3_ = std::make_unique<FakeFn>(0, 0);
        FakeVtable(rd32(factory_)).slot(12, *vslot3_);
        camera_ = heap(16);
        wr32(0x43B164, camera_);
        // The camera's first word, the angle from which the perspective factor is computed.
        wrf(camera_, 0.7f);
        ImagePlanter().f32(0x17056C, 1.125f).f32(0x18434C, 57.3f).f32(0x184350, 2.75f).cstr(kName, "odd_area");
        // Two marker values that must arrive as the last two arguments of the perspective call.
        wr32(0x1D7FE8, 0x1111);
        wr32(0x1D7FEC, 0x2222);
    }
    void start() { GuestCall(0x000F2C50).ecx(record()).args({kName}).pops(4).result(Result::None).run(); }

    static constexpr uint32_t kName = 0x00300000;
    std::unique_ptr<FakeSet> fakes_;
    std::unique_ptr<FakeFn> vslot3_;
    uint32_t factory_ = 0, camera_ = 0;
};

TEST_F(LevelStartTest, ClearsTheLevelGlobalsAndRunsItsStepsInOrder) {
    // Covers the end of the name buffer, the statistics and the byte after them with a non-zero
    // pattern.
    for (uint32_t a = 0x8D2480; a < 0x8D24E0; a += 4) wr32(a, 0xABABABAB);
    wr8(record() + WorldStep::kScene, 1);
    wr32(record() + WorldStep::kSceneWord, 9);
    wr8(0x4382E8, 3);
    (*fakes_)[0x000D1BF0].returns_eax(4);
    start();
    EXPECT_EQ(rd8(0x8D2440), 'o') << "the name copied after the clear";
    for (uint32_t a = 0x8D248C; a <= 0x8D24D4; a += 4) EXPECT_EQ(rd32(a), 0u) << std::hex << a;
    // This word and the one at 0x8D2488 lie inside the 76-byte name buffer but past the end of
    // "odd_area", so the rest of the buffer has to be zero.
    EXPECT_EQ(rd32(0x8D2480), 0u);
    EXPECT_EQ(rd32(0x8D2488), 0u);
    EXPECT_EQ(rd8(0x8D24DC), 0u);
    EXPECT_EQ(rd8(record() + WorldStep::kScene), 0u);
    EXPECT_EQ(rd32(record() + WorldStep::kSceneWord), 0u);
    EXPECT_EQ(rd8(0x4382E8), 0u);
    // The run from 0x0001FD10 to 0x00089C60 is the record's own reset sequence, which the level
    // start goes through after the package load. That is why 0x000C6EB0 appears twice.
    std::vector<uint32_t> want = {
        0x000C7B20, 0x000C6EB0, 0x000D3C00, 0x0001FD10, 0x0009E4D0, 0x000C80D0, 0x000C6EB0, 0x00055B70,
        0x00055B70, 0x0005CC20, 0x00089C60, 0x00024020, 0x00036510, 0x00096250, 0x000575F0, 0x00097B10,
        0x00089210, 0x000D4100, 0x0008F050, 0x000186B0, 0x0008E270, 0x000232C0, 0x000C9D80, 0x00088320,
        0x00087E70, 0x000522C0, 0x00089BF0, 0x0008D800, 0x0008D5D0, 0x000DBAF0, 0x0003ED30, 0x000D2520,
        0x0004F110, 0x0004E890, 0x000E3AF0, 0x000D1BF0, 0x000D2760};
    EXPECT_EQ(fakes_->order(), want) << "no registrations while 0x1D8018 is 0";
    auto& fk = *fakes_;
    EXPECT_EQ(fk[0x000C7B20].calls[0].ecx, 0x46C870u);
    EXPECT_EQ(fk[0x000C6EB0].calls[0].ecx, 0x43C628u);
    EXPECT_EQ(fk[0x000D3C00].calls[0].arg(0), kName);
    EXPECT_EQ(fk[0x000186B0].calls[0].arg(0), 0u);
    EXPECT_EQ(fk[0x000D2520].calls[0].arg(0), 0x1D7FE8u);
    EXPECT_EQ(fk[0x000D2520].calls[0].arg(1), 0x1D7FECu);
    EXPECT_EQ(fk[0x0004F110].calls[0].ecx, record() + 0x2090);
    EXPECT_EQ(fk[0x0004F110].calls[0].arg(0), factory_);
    EXPECT_EQ(fk[0x000E3AF0].calls[0].arg(0), 0x18488Cu);
    ASSERT_EQ(vslot3_->calls.size(), 1u);
    EXPECT_EQ(vslot3_->calls[0].ecx, factory_);
    // The virtual call is missing from the list above, so its place is fixed by sequence numbers:
    // after the perspective call and before the settings lookup.
    EXPECT_LT(fk[0x0004E890].calls[0].seq, vslot3_->calls[0].seq);
    EXPECT_LT(vslot3_->calls[0].seq, fk[0x000E3AF0].calls[0].seq);
}

TEST_F(LevelStartTest, PerspectiveFactorInDoubleWithOddConstants) {
    start();
    auto& c = (*fakes_)[0x0004E890].calls.at(0);
    const double fov = static_cast<double>(0.7f), k34c = static_cast<double>(57.3f), k56c = static_cast<double>(1.125f);
    // The angle is multiplied by 57.3 first and by 1.125 second, both in double, with one rounding
    // to float at the end: about 45.12. Another grouping could change the last bit.
    EXPECT_EQ(c.arg(0), bits(static_cast<float>(k56c * (fov * k34c))));
    EXPECT_EQ(c.arg(1), bits(2.75f));
    EXPECT_EQ(c.arg(2), 0x1111u);
    EXPECT_EQ(c.arg(3), 0x2222u);
    EXPECT_EQ(c.ecx, record() + 0x2090);
}

TEST_F(LevelStartTest, RegistersTheDebugValuesOnceWhenPending) {
    // A value other than 1, to show that any non-zero byte counts as pending.
    wr8(0x1D8018, 0x5A);
    start();
    EXPECT_EQ(rd8(0x1D8018), 0u);
    auto& reg = (*fakes_)[0x000E51B0];
    // Two separate entries and then the 20 statistics.
    ASSERT_EQ(reg.calls.size(), 22u);
    EXPECT_EQ(reg.calls[0].args, (std::vector<uint32_t>{0, 0x1849D4, 5, 0x1D7FF0}));
    EXPECT_EQ(reg.calls[1].args, (std::vector<uint32_t>{0, 0x17C25C, 9, 0x8D2440}));
    const uint32_t names[20] = {0x1849C8, 0x1849C0, 0x1849B4, 0x1849A4, 0x184994, 0x184984, 0x184974,
                                0x184964, 0x184954, 0x184948, 0x184938, 0x184928, 0x184918, 0x184908,
                                0x1848F8, 0x1848E8, 0x1848E0, 0x1848D4, 0x1848C8, 0x1848B8};
    // Name k belongs to the word at 0x8D248C + 4 * k. The last one, k = 19, is 0x8D24D8, so a
    // change in the order of the names would label the wrong statistic.
    for (uint32_t k = 0; k < 20; k++)
        EXPECT_EQ(reg.calls[2 + k].args, (std::vector<uint32_t>{0, names[k], 2, 0x8D248C + 4 * k}));
    auto& toggle = (*fakes_)[0x000E4E00];
    ASSERT_EQ(toggle.calls.size(), 1u);
    EXPECT_EQ(toggle.calls[0].args, (std::vector<uint32_t>{0x18489C, record() + WorldStep::kScene}));
    // The registrations come before the first ordinary step of the level start.
    EXPECT_LT(toggle.calls[0].seq, (*fakes_)[0x000C7B20].calls.at(0).seq);
    // The second level start registers nothing more.
    start();
    // The log still holds the first start's calls, so an unchanged 22 means that the second start
    // added none.
    EXPECT_EQ(reg.calls.size(), 22u);
}

// The setting is stored as 0 or 1, so a value of 5 gives 1. When the lookup finds nothing, the
// byte at factory +5 keeps its old 7. The cases also show that 0x000D2760 is called for levels 0
// and 2 but not for 13.
TEST_F(LevelStartTest, LevelNumberAndSettingsByte) {
    struct Case {
        uint32_t level;
        uint32_t first, tweak;
        uint8_t before, byte;
        size_t per_hero;
    } cases[] = {
        {13, 0, 0, 7, 7, 0},  // no setting: the byte unchanged
        {2, 1, 5, 0, 1, 1},
        {0, 1, 0, 1, 0, 1},
    };
    const uint32_t tweak = heap(4);
    for (const Case& c : cases) {
        fakes_.reset();
        fakes_ = std::make_unique<FakeSet>(kStartCallees);
        (*fakes_)[0x000D3C00].returns_eax(1);
        (*fakes_)[0x000D1BF0].returns_eax(c.level);
        wr32(tweak, c.tweak);
        int n = 0;
        FakeFn setting(0x000E3AF0, 0);
        // The first lookup answers with a pointer or with 0 for "not found"; later lookups return
        // the pointer. The counter starts again for each case.
        setting.args(1).body([&](const FakeCall&) { g_eax = n++ == 0 ? (c.first ? tweak : 0) : tweak; });
        wr8(factory_ + 5, c.before);
        start();
        EXPECT_EQ(rd8(factory_ + 5), c.byte) << c.level;
        // A setting that is found is looked up a second time to read it, so two calls are
        // expected, and one when it is missing.
        EXPECT_EQ(setting.calls.size(), c.first ? 2u : 1u);
        EXPECT_EQ((*fakes_)[0x000D2760].calls.size(), c.per_hero) << c.level;
    }
}

// Calls the package load on its own, with the level start's fixture, to separate what the load
// clears from what the start clears.
class AreaPackageTest : public LevelStartTest {
protected:
    // ecx holds a junk value, because the load takes only the name on the stack.
    void load(uint32_t name) { GuestCall(0x000F20A0).ecx(0xDEAD).args({name}).pops(4).result(Result::None).run(); }
};

TEST_F(AreaPackageTest, ClearsTheStatisticsButOneAndCopiesTheName) {
    for (uint32_t a = 0x8D2440; a < 0x8D24E0; a += 4) wr32(a, 0xCDCDCDCD);
    load(kName);
    EXPECT_EQ(guest_string(0x8D2440), "odd_area");
    // The load leaves this one statistic alone. A level start does end with it at 0, so the start
    // has to clear it separately.
    EXPECT_EQ(rd32(0x8D2490), 0xCDCDCDCDu);
    for (uint32_t a = 0x8D248C; a <= 0x8D24D8; a += 4)
        if (a != 0x8D2490) {
            EXPECT_EQ(rd32(a), 0u) << std::hex << a;
        }
    // The word after the statistics is outside the load's range and must keep its pattern.
    EXPECT_EQ(rd32(0x8D24DC), 0xCDCDCDCDu);
    EXPECT_EQ((*fakes_)[0x000D3C00].calls.at(0).args, (std::vector<uint32_t>{kName, 0}));
}

// The buffer runs from 0x8D2440 to the first statistic at 0x8D248C, which is 76 bytes: 75
// characters and the terminator.
TEST_F(AreaPackageTest, ALongNameIsCutAt75Characters) {
    // One name that just fits and one well beyond the limit.
    const std::string exact(75, 'e'), long_(120, 'L');
    ImagePlanter().cstr(0x00300100, exact).cstr(0x00300200, long_);
    load(0x00300100);
    EXPECT_EQ(guest_string(0x8D2440), exact);
    wr32(0x8D24DC, 0x12345678);
    load(0x00300200);
    EXPECT_EQ(guest_string(0x8D2440), std::string(75, 'L'));
    // The first word after the buffer. A copy without the limit would have left letters here.
    EXPECT_EQ(rd32(0x8D248C), 0u);
    EXPECT_EQ(rd32(0x8D24DC), 0x12345678u);
}

// The load's answer has a low byte of 0 under set upper bits, so only a test of that byte
// recognises the failure.
TEST_F(AreaPackageTest, AMissingPackageEndsTheProcess) {
    (*fakes_)[0x000D3C00].returns_eax(0xFFFFFF00);
    // The load runs in a child process, since it does not return. The signal handler is installed
    // there first, so the abort ends with the expected exit code and the message can be matched on
    // stderr.
    EXPECT_EXIT(
        {
            std::signal(SIGABRT, mk_abort_handler);
            load(kName);
        },
        testing::ExitedWithCode(3), "\\[LEVEL\\] area package \"odd_area\" was not found; the level cannot start");
}

}  // namespace
