// The sound interface's emitters: append, accessors, remove and suspend all,
// the pause around them and the per-frame range update.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "guest/sound/interface_globals.h"
#include "runtime/guest_memory.h"
#include "runtime/x87.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace sound;

uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }
uint32_t record(uint32_t k) { return kEmitters + kEmitterBytes * k; }

class SoundEmitters : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        stop_ = std::make_unique<FakeFn>(0x000ED6A0, 0);
        stop_->args(1);
        wr32(kEmitterCount, 0);
    }
    uint32_t append(uint32_t id, uint32_t enabled) {
        return GuestCall(0x000C3970)
            .args({id, bits(1.0f), bits(2.0f), bits(3.0f), bits(1.0f), enabled, bits(0.5f), bits(10.0f)})
            .pops(0)
            .result(Result::Eax)
            .run()
            .eax;
    }
    std::unique_ptr<FakeFn> stop_;
};

TEST_F(SoundEmitters, AppendUpToFiftyThenRefuse) {
    FakeFn print(0x000E3CA0, 0);
    print.args(1);
    wr8(record(0) + emitter::kEnabled, 0);
    wr8(record(1) + emitter::kEnabled, 1);  // left from before: only set, never cleared
    EXPECT_EQ(append(7, 0x100), record(0));
    EXPECT_EQ(rd8(record(0) + emitter::kEnabled), 0u);
    EXPECT_EQ(append(8, 0), record(1));
    EXPECT_EQ(rd8(record(1) + emitter::kEnabled), 1u);
    EXPECT_EQ(rd32(record(1) + emitter::kId), 8u);
    EXPECT_EQ(rdf(record(1) + emitter::kPosition + 8), 3.0f);
    EXPECT_EQ(rdf(record(1) + emitter::kVolume), 0.5f);
    EXPECT_EQ(rdf(record(1) + emitter::kRadius), 10.0f);
    for (uint32_t k = 2; k < 50; k++) EXPECT_EQ(append(k, 1), record(k));
    EXPECT_EQ(rd32(kEmitterCount), 50u);
    wr32(record(50), 0xABCD);  // just past the table
    EXPECT_EQ(append(51, 1), 0u);
    EXPECT_EQ(rd32(kEmitterCount), 50u);
    EXPECT_EQ(rd32(record(50)), 0xABCDu);
    ASSERT_EQ(print.calls.size(), 1u);
    EXPECT_EQ(print.calls[0].arg(0), 0x17B350u);
    // Remove all: cleared, sounds stopped, count 0; then appends restart at the table's start.
    wr32(record(3) + emitter::kHandle, 0x3FC3);
    GuestCall(0x000C3A10).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(kEmitterCount), 0u);
    EXPECT_EQ(stop_->calls.size(), 1u);
    EXPECT_EQ(stop_->calls[0].args, (std::vector<uint32_t>{0x3FC3}));
    EXPECT_EQ(rd32(record(3) + emitter::kHandle), 0u);
    EXPECT_EQ(rd32(record(3) + emitter::kId), 0u);
    EXPECT_EQ(rdf(record(3) + emitter::kPosition + 12), 1.0f);
    EXPECT_EQ(rdf(record(3) + emitter::kPosition), 0.0f);
    EXPECT_EQ(rd8(record(3) + emitter::kEnabled), 0u);
    EXPECT_EQ(rdf(record(3) + emitter::kVolume), 0.5f);
    EXPECT_EQ(append(9, 0), kEmitters);
}

TEST_F(SoundEmitters, Accessors) {
    const uint32_t e = append(7, 0), point = heap(16);
    for (uint32_t k = 0; k < 4; k++) wrf(point + 4 * k, 5.0f + static_cast<float>(k));
    EXPECT_EQ(GuestCall(0x000C39E0).args({e, point}).pops(0).result(Result::Eax).run().eax, e);
    EXPECT_EQ(rdf(e + 12), 8.0f);
    EXPECT_EQ(GuestCall(0x000C34F0).args({e}).pops(0).result(Result::Eax).run().eax, e);
    EXPECT_EQ(GuestCall(0x000C3510).args({e}).pops(0).result(Result::Al).run().eax & 0xFF, 1u);
    EXPECT_EQ(GuestCall(0x000C3500).args({e}).pops(0).result(Result::Eax).run().eax, e);
    EXPECT_EQ(GuestCall(0x000C3510).args({e}).pops(0).result(Result::Al).run().eax & 0xFF, 0u);
    for (uint32_t address : {0x000C39E0u, 0x000C34F0u, 0x000C3500u})
        EXPECT_EQ(GuestCall(address).args({0, point}).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(GuestCall(0x000C3510).args({0}).pops(0).result(Result::Al).run().eax & 0xFF, 0u);
}

TEST_F(SoundEmitters, SuspendPauseAndResume) {
    FakeFn pause(0x000ECE90, 0), resume(0x000ECEB0, 0);
    pause.returns_eax(1);
    resume.returns_eax(1);
    for (uint32_t k = 0; k < 3; k++) append(k, 1);
    wr32(record(1) + emitter::kHandle, 0x11);
    EXPECT_EQ(GuestCall(0x000C3520).pops(0).result(Result::Eax).run().eax, 3u);
    for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(rd8(record(k) + emitter::kSuspended), 1u);
    EXPECT_EQ(stop_->calls.size(), 1u);
    EXPECT_EQ(rd8(record(3) + emitter::kSuspended), 0u);
    GuestCall(0x000C35C0).pops(0).result(Result::Al).run();
    for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(rd8(record(k) + emitter::kSuspended), 0u);
    EXPECT_EQ(resume.calls.size(), 1u);
    wr32(record(2) + emitter::kHandle, 0x22);
    GuestCall(0x000C35B0).pops(0).result(Result::Al).run();
    EXPECT_EQ(stop_->calls.size(), 2u);
    EXPECT_EQ(rd8(record(0) + emitter::kSuspended), 1u);
    ASSERT_EQ(pause.calls.size(), 1u);
    EXPECT_LT(stop_->calls.back().seq, pause.calls[0].seq);
}

TEST_F(SoundEmitters, RangeUpdate) {
    FakeFn distance(0x00061FB0, 0), play(0x000ED4E0, 0);
    double d = 0;
    distance.args(2).body([&d](const FakeCall&) { vavodo_fpush(d); });
    play.args(9).returns_eax(0x7FC7);
    ImagePlanter().f32(0x17044C, 1.5f);
    const uint32_t e = append(42, 1);  // radius 10: reach 15
    auto update = [e] { GuestCall(0x000C37A0).ecx(e).pops(0).result(Result::None).run(); };
    struct Step {
        double d;
        uint8_t enabled, suspended;
        uint32_t handle;
        size_t plays, stops;
    };
    const Step steps[] = {
        {14.999, 1, 0, 0x7FC7, 1, 0},      // in range: starts
        {10.0, 1, 0, 0x7FC7, 1, 0},        // playing: left alone
        {15.0, 1, 0, 0, 1, 1},             // exactly radius × K: out of range
        {std::nan(""), 1, 0, 0x7FC7, 2, 1},  // NaN is in range
        {5.0, 0, 0, 0, 2, 2},              // disabled: stopped
        {50.0, 1, 1, 0, 2, 2},             // suspended: left alone
    };
    for (const Step& s : steps) {
        d = s.d;
        wr8(e + emitter::kEnabled, s.enabled);
        wr8(e + emitter::kSuspended, s.suspended);
        update();
        EXPECT_EQ(rd32(e + emitter::kHandle), s.handle) << s.d;
        EXPECT_EQ(play.calls.size(), s.plays) << s.d;
        EXPECT_EQ(stop_->calls.size(), s.stops) << s.d;
    }
    EXPECT_EQ(distance.calls[0].args, (std::vector<uint32_t>{0x1B13AC, e}));
    EXPECT_EQ(play.calls[0].args, (std::vector<uint32_t>{42, bits(0.5f), 0, bits(1.0f), bits(2.0f), bits(3.0f),
                                                         bits(1.0f), bits(10.0f), 1}));
}

}  // namespace
