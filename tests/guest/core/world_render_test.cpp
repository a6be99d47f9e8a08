// The world render entry points (frame preparation, scene draw, full render
// with its target-record pass), the end-state setter and the in-place actor
// constructor.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "guest/core/level_bench.h"
#include "runtime/guest_args.h"
#include "runtime/icall_record.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Each row gives a guest address, the bytes the callee itself removes from the stack and the
// argument words to record. 0x00093520 takes five words and removes all 20 bytes, while 0x000E60B0
// takes one word and removes none, so its caller must.
const Callee kRenderCallees[] = {
    {0x000E6080, 0, 0}, {0x000E60B0, 0, 1}, {0x000430B0, 0, 3}, {0x000E6AC0, 0, 0}, {0x00052370, 0, 2},
    {0x0008DAC0, 0, 1}, {0x000522E0, 0, 1}, {0x0005CC70, 4, 1}, {0x0005C940, 0, 0}, {0x0005CC90, 8, 2},
    {0x00093520, 20, 5}, {0x000CA250, 0, 0}, {0x00093920, 0, 0}, {0x000880D0, 0, 1}, {0x000E47D0, 0, 0},
};

// The calls shared by frame preparation, scene draw and full render, in order; tests for the last
// two append their own calls to a copy.
const uint32_t kPrepare[] = {0x000E6080, 0x000E60B0, 0x000430B0, 0x000E6AC0};

// Runs the real render code against faked callees, so a test sees the order, registers and stack
// words of the calls and nothing is drawn.
class WorldRender : public LevelBench {
protected:
    void SetUp() override {
        LevelBench::SetUp();
        fakes_ = std::make_unique<FakeSet>(kRenderCallees);
        // The frame length the render code reads. It truncates to 16, the value the draw item test
        // expects as its first argument.
        wrf(0x4B8B98, 16.6f);
    }
    // The reference belongs to the current set, so look it up again after a test replaces
    // `fakes_`.
    FakeFn& fake(uint32_t address) { return (*fakes_)[address]; }
    uint32_t view() const { return record() + WorldStep::kRenderView; }

    // The mode is the one stack word, and the routine must remove its 4 bytes itself.
    void prepare(uint32_t mode) {
        GuestCall(0x000F1240).ecx(record()).args({mode}).pops(4).result(Result::None).run();
    }
    void full_render() {
        GuestCall(0x000F1310).ecx(record()).pops(0).result(Result::None).run();
    }

    // Held by pointer so that a test can drop the set and start a case with empty call logs.
    std::unique_ptr<FakeSet> fakes_;
};

// A length above 100 becomes 100, and so do negative, NaN and huge values, so -5.0 must not reach
// the draw item as a negative count. Zero stays zero.
TEST_F(WorldRender, FrameLengthIsTruncatedAndLimited) {
    struct Case {
        float frame;
        uint32_t want;
    } cases[] = {
        {250.7f, 100}, {99.9f, 99}, {-5.0f, 100}, {std::numeric_limits<float>::quiet_NaN(), 100}, {1e10f, 100},
        {0.0f, 0},
    };
    // The first word rounds to nearest and the second rounds up. Under both, 99.9 would become 100
    // if the code relied on the current mode, so 99 proves that it truncates by itself.
    for (uint32_t control : {0x037Fu, 0x0B7Fu}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.frame);
            g_fp_control_word = control;
            wrf(0x4B8B98, c.frame);
            // The log grows over the cases, so the count is taken first and must rise by exactly
            // one before the last call is read.
            const size_t before = fake(0x000430B0).calls.size();
            prepare(1);
            ASSERT_EQ(fake(0x000430B0).calls.size(), before + 1);
            EXPECT_EQ(fake(0x000430B0).calls.back().arg(0), c.want);
            // Whatever the truncation does to the rounding mode has to be undone before the
            // return.
            EXPECT_EQ(g_fp_control_word, control);
        }
    }
}

TEST_F(WorldRender, FramePreparationRegistersTheDrawItemBetweenTheMarkers) {
    // `next` is the slot to be written next, so the newest entry is one behind it. The mask wraps
    // slot 0 back to the last slot of the ring.
    auto last_indirect = [] {
        vavodo_icall_record* r = vavodo_icall_thread_record();
        return r->trace[(r->next - 1) & (VAVODO_ICALL_RING - 1)];
    };
    std::vector<uint32_t> indirect;
    const uint32_t chain = rd32(g_fs_base);
    for (uint32_t a : kPrepare)
        fake(a).body([&, a](const FakeCall& c) {
            // Stores the address when the callee was reached by an indirect call, and 0 when the
            // newest indirect target is some other routine.
            indirect.push_back(last_indirect() == a ? a : 0);
            EXPECT_EQ(rd32(g_fs_base), chain) << "no exception record linked around the calls";
            EXPECT_NE(c.ra, 0x000D19A2u);
            g_eax = 0;
        });
    const uint32_t esp = g_esp;
    // 0x5A is neither 0 nor 1, so finding it in the draw item's third argument shows that the mode
    // is passed on unchanged.
    prepare(0x5A);
    EXPECT_EQ(g_esp, esp) << "the marker's argument removed by the caller";
    EXPECT_EQ(fakes_->order(), (std::vector<uint32_t>(std::begin(kPrepare), std::end(kPrepare))));
    // The 0 in third place is the draw item's registration, which is called directly; the other
    // three go through the indirect path.
    EXPECT_EQ(indirect, (std::vector<uint32_t>{0x000E6080, 0x000E60B0, 0, 0x000E6AC0}));
    EXPECT_EQ(fake(0x000E60B0).calls[0].arg(0), 3u);
    const FakeCall& item = fake(0x000430B0).calls[0];
    EXPECT_EQ(item.arg(0), 16u);
    EXPECT_EQ(item.arg(1), view());
    EXPECT_EQ(item.arg(2), 0x5Au);
}

// The caller's word 0x77 goes only to the draw call. The preparation gets the fixed mode 1,
// whatever that word is.
TEST_F(WorldRender, SceneDrawPreparesInModeOneThenDraws) {
    GuestCall(0x000F12E0).ecx(record()).args({0x77}).pops(4).result(Result::None).run();
    std::vector<uint32_t> want(std::begin(kPrepare), std::end(kPrepare));
    want.push_back(0x00052370);
    EXPECT_EQ(fakes_->order(), want);
    EXPECT_EQ(fake(0x000430B0).calls[0].arg(2), 1u);
    EXPECT_EQ(fake(0x00052370).calls[0].arg(0), view());
    EXPECT_EQ(fake(0x00052370).calls[0].arg(1), 0x77u);
}

// The target-record pass: a player whose +0x2EC names a target record.
class TargetPass : public WorldRender {
protected:
    static constexpr uint32_t kIndex = 0x2B;
    // Builds the memory the pass reads: the switch byte, the player with its index, and a target
    // record. The record holds 2 at +0x44 and the object indices 3 and 5 in its first two words,
    // which lead through the pointer table at 0x41F430 to two objects.
    void plant(bool pass, bool found, bool active) {
        wr8(0x8D24DD, pass ? 1 : 0);
        const uint32_t player = heap(0x300);
        wr32(player + 0x2EC, kIndex);
        wr32(0x43B15C, player);
        target_ = found ? heap(0x50) : 0;
        if (found) {
            wr32(target_ + 0x44, 2);
            wr32(target_ + 0, 3);
            wr32(target_ + 4, 5);
            for (uint32_t i : {3u, 5u}) {
                objects_[i] = heap(0x200);
                wr32(0x41F430 + 4 * i, objects_[i]);
            }
        }
        fake(0x0005CC70).body([this](const FakeCall&) { g_eax = target_; });
        // Both answers have the upper 24 bits set, so a caller that tested the whole register
        // instead of its low byte would take "inactive" for true.
        fake(0x0005C940).body([active](const FakeCall&) { g_eax = active ? 0xFFFFFF01 : 0xFFFFFF00; });
    }
    uint32_t target_ = 0;
    uint32_t objects_[8] = {};
};

TEST_F(TargetPass, FullRenderAcrossTheTargetCases) {
    struct Case {
        const char* name;
        bool pass, found, active;
    } cases[] = {
        {"pass off", false, true, true},
        {"no record", true, false, true},
        {"inactive", true, true, false},
        {"active", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old set has to go first. With the assignment alone, the new fakes would be built
        // while the old ones still existed for the same addresses.
        fakes_.reset();
        fakes_ = std::make_unique<FakeSet>(kRenderCallees);
        wrf(0x4B8B98, 42.9f);
        plant(c.pass, c.found, c.active);
        full_render();
        std::vector<uint32_t> want(std::begin(kPrepare), std::end(kPrepare));
        want.insert(want.end(), {0x0008DAC0, 0x000522E0});
        if (c.pass) want.push_back(0x0005CC70);
        if (c.pass && c.found) want.push_back(0x0005C940);
        // Only this one call depends on the active answer; the draws below happen for an inactive
        // target too.
        if (c.pass && c.found && c.active) want.push_back(0x0005CC90);
        // Eight calls: two objects with four parts each.
        if (c.pass && c.found) want.insert(want.end(), 8, 0x00093520);
        want.insert(want.end(), {0x000CA250, 0x00093920, 0x000880D0, 0x000E47D0});
        EXPECT_EQ(fakes_->order(), want);
        EXPECT_EQ(fake(0x000430B0).calls.at(0).arg(2), 0u) << "mode 0";
        EXPECT_EQ(fake(0x0008DAC0).calls.at(0).arg(0), view());
        EXPECT_EQ(fake(0x000522E0).calls.at(0).arg(0), view());
        // The frame length 42.9 is truncated once and handed on in two forms, as the float 42.0
        // here and as the integer 42 to 0x0005CC90.
        EXPECT_EQ(fake(0x000880D0).calls.at(0).arg(0), vavodo_bits(42.0f));
        if (c.pass) {
            EXPECT_EQ(fake(0x0005CC70).calls.at(0).ecx, 0x41F428u);
            EXPECT_EQ(fake(0x0005CC70).calls.at(0).arg(0), kIndex);
        }
        if (c.pass && c.found && c.active) {
            EXPECT_EQ(fake(0x0005CC90).calls.at(0).ecx, target_);
            EXPECT_EQ(fake(0x0005CC90).calls.at(0).arg(0), 42u);
            EXPECT_EQ(fake(0x0005CC90).calls.at(0).arg(1), view());
        }
        if (c.pass && c.found) {
            const auto& draws = fake(0x00093520).calls;
            // Fatal on a mismatch, because the loops below index all eight entries.
            ASSERT_EQ(draws.size(), 8u);
            const uint32_t index[2] = {3, 5};
            for (uint32_t w = 0; w < 2; w++) {
                for (uint32_t k = 0; k < 4; k++) {
                    const FakeCall& d = draws[4 * w + k];
                    // The parts lie 80 bytes apart from +0x38. Draw 6 is w = 1, k = 2, so it must
                    // get object 5 plus 0x38 + 160 = 0xD8.
                    EXPECT_EQ(d.ecx, objects_[index[w]] + 0x38 + 80 * k);
                    // The object's index travels in eax beside the five stack words, so the
                    // register has to be loaded again for each object.
                    EXPECT_EQ(d.eax, index[w]);
                    EXPECT_EQ(d.arg(0), view());
                    EXPECT_EQ(d.arg(1), vavodo_bits(1.0f));
                    EXPECT_EQ(d.arg(2), w);
                    EXPECT_EQ(d.arg(3), vavodo_bits(1.0f));
                    EXPECT_EQ(d.arg(4), vavodo_bits(1.0f));
                }
            }
        }
    }
}

// The last callee must see the return address that was pushed for the render itself, which holds
// only if the render leaves by a jump with its stack already restored.
TEST_F(WorldRender, EndsInTheEmptyRoutineReturningToTheCaller) {
    full_render();
    ASSERT_EQ(fake(0x000E47D0).calls.size(), 1u);
    EXPECT_EQ(fake(0x000E47D0).calls[0].ra, 0x00012345u) << "a jump: the render's own return address";
}

// The value is both stored in the record and returned in eax.
TEST_F(WorldRender, EndStateSetterThroughItsForwarder) {
    const GuestCallResult r =
        GuestCall(0x000F1230).ecx(record()).args({0x0E5D}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(r.eax, 0x0E5Du);
    EXPECT_EQ(rd32(record() + WorldStep::kEndState), 0x0E5Du);
}

// The two fakes overwrite the vtable word to expose the order: base constructor, vtable store,
// tracker constructor, vtable store again. Losing either store leaves a wrong value in one of the
// checks.
TEST_F(WorldRender, ActorKindConstructorWords) {
    FakeFn base(0x00097620, 0);
    FakeFn tracker(0x000BF8E0, 0);
    base.body([](const FakeCall& c) { wr32(c.ecx, 0x1111); });
    uint32_t vtable_at_reset = 0;
    tracker.body([&](const FakeCall& c) {
        // The tracker is embedded at +0x130, so stepping back by that much gives the object's
        // first word.
        vtable_at_reset = rd32(c.ecx - 0x130);
        wr32(c.ecx - 0x130, 0x2222);  // a callee that changes the vtable word
    });
    const uint32_t object = heap(0x180);
    wr32(object + 0x124, 0x10);
    wr32(object + 0x110, 0x81FFF);
    wr32(object + 0x16C, 0x99);
    const GuestCallResult r = GuestCall(0x000F11E0).ecx(object).pops(0).result(Result::Eax).run();
    EXPECT_EQ(r.eax, object);
    ASSERT_EQ(base.calls.size(), 1u);
    EXPECT_EQ(base.calls[0].ecx, object);
    ASSERT_EQ(tracker.calls.size(), 1u);
    EXPECT_EQ(tracker.calls[0].ecx, object + 0x130);
    EXPECT_EQ(vtable_at_reset, 0x174830u);
    EXPECT_EQ(rd32(object), 0x174830u);
    // Bits 0x40002 are added to the planted 0x10, and the old bit survives.
    EXPECT_EQ(rd32(object + 0x124), 0x40012u);
    // 0x81FFF loses 0x80000 and 0x1000 and gets 0x1000 back, which gives 0x1FFF. The low twelve
    // bits must stay untouched.
    EXPECT_EQ(rd32(object + 0x110), (0x81FFFu & ~0x81000u) | 0x1000u);
    EXPECT_EQ(rd32(object + 0x16C), 0u);
}

}  // namespace
