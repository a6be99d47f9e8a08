// The second family of parameter entries through their public pointers: the
// 3D setters (deferred or committed; refused on a voice without a 3D record),
// the device's deferred commit, the loop region (refused beyond the data
// without a wrapping sum), frequency, routing, buffer data, reverb listener.
#include <cstdint>
#include <memory>
#include <vector>

#include "dsound_fixture.h"
#include "runtime/vavodo.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace dsound;

// A device with its settings and one 3D buffer on its voice list; the
// voice routines are faked.
class ParameterEntries : public DSoundTest {
protected:
    // Builds the smallest set of linked records the entries walk through. The buffer carries its
    // voice and settings twice, at + 12 and + 16 and again from + 28 on, where the public pointer
    // leads.
    void SetUp() override {
        DSoundTest::SetUp();
        // One test raises this flag, and with it set the entries refuse before doing any work.
        wr32(kShutdownFlag, 0);
        device_ = heap(40);
        vavodo_fill(device_, 0, 40);
        device_settings_ = heap(168);
        vavodo_fill(device_settings_, 0, 168);
        wr32(device_ + 8, device_settings_);
        buffer_ = heap(36);
        vavodo_fill(buffer_, 0, 36);
        settings_ = heap(0xDC);
        vavodo_fill(settings_, 0, 0xDC);
        params_ = heap(124);
        vavodo_fill(params_, 0, 124);
        sound_voice_ = heap(0x160);
        wr32(settings_ + 0xB4, params_);
        // The data size of 4000 bytes bounds the loop regions, and the rate of 22050 below is what
        // a frequency of 0 falls back to.
        wr32(settings_ + 0xBC, 4000);
        wr32(settings_ + 0x10, 22050);
        wr32(buffer_ + 8, device_);
        wr32(buffer_ + 12, sound_voice_);
        wr32(buffer_ + 16, settings_);
        wr32(buffer_ + 28, settings_);
        wr32(buffer_ + 32, sound_voice_);
        // The device's voice list holds the buffer.
        wr32(device_ + 16, buffer_ + 20);
        // Together with the writes around it this closes a ring of the device's head at + 16 and
        // the buffer's links at + 20, so a walk over the list meets exactly one voice.
        wr32(device_ + 20, buffer_ + 20);
        wr32(buffer_ + 20, device_ + 16);
        wr32(buffer_ + 24, device_ + 16);
        refresh_ = std::make_unique<FakeFn>(0x0012E90C, 0);
        // handled is read at each call and not when the fake is made, so a test can change the
        // answer at any time.
        refresh_->body([this](const FakeCall&) { g_eax = handled; });
    }
    void TearDown() override {
        // The fake's body refers to this fixture, so it is removed before the base fixture is
        // taken down.
        refresh_.reset();
        DSoundTest::TearDown();
    }
    // An initializer list cannot be made from a vector at run time, so each length is written out.
    // The default case reads five elements, which makes 1 to 5 arguments the valid range. The
    // callee pops 4 bytes for each.
    uint32_t call(uint32_t entry, const std::vector<uint32_t>& a) {
        GuestCall c(entry);
        switch (a.size()) {
        case 1: c.args({a[0]}); break;
        case 2: c.args({a[0], a[1]}); break;
        case 3: c.args({a[0], a[1], a[2]}); break;
        case 4: c.args({a[0], a[1], a[2], a[3]}); break;
        default: c.args({a[0], a[1], a[2], a[3], a[4]}); break;
        }
        return c.pops(4 * static_cast<uint32_t>(a.size())).result(Result::Eax).run().eax;
    }
    // The entries take this inner address, not the start of the buffer. The device's counterpart
    // is device_ + 8.
    uint32_t pub() const { return buffer_ + 28; }

    uint32_t device_ = 0, device_settings_ = 0, buffer_ = 0, settings_ = 0, params_ = 0, sound_voice_ = 0;
    // The dirty bits that the faked refresh reports as done.
    uint32_t handled = 0;
    std::unique_ptr<FakeFn> refresh_;
};

// In each row, offset is where the first value lands in the 3D record and flags are the dirty bits
// the setter adds. Values are compared as raw bits, so floats appear as their encodings, such as
// 0x3F800000 for 1.0.
TEST_F(ParameterEntries, ThreeDSetters) {
    const struct {
        uint32_t entry;
        std::vector<uint32_t> values;
        uint32_t offset, flags;
    } rows[] = {
        {0x0012ADFE, {30, 60}, 28, 0x10},           {0x0012AE22, {0x3F800000, 2, 3}, 36, 0x18},
        {0x0012AE57, {0xFFFFFC18}, 48, 0x10},        {0x0012AE77, {0x447A0000}, 56, 0x04},
        {0x0012AE9B, {0x3F800000}, 52, 0x04},        {0x0012AEBF, {1}, 60, 0x00},
        {0x0012AEDF, {0x40000000}, 64, 0xE0},        {0x0012AF03, {0x3F000000}, 72, 0x80},
        {0x0012AF27, {0x40400000}, 68, 0x04},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.entry);
        // The last argument defers the change when it is 1 and commits it at once when it is 0.
        for (uint32_t apply : {1u, 0u}) {
            vavodo_fill(params_, 0, 124);
            // The voice and the listener start with different dirty bits, so the result tells
            // whether the listener's were merged. For the first row a commit gives 0x310, less the
            // handled 0x110, leaving 0x200.
            wr32(params_ + 120, 0x200);
            wr32(device_settings_ + 0xA4, 0x100);
            handled = 0x0110;
            std::vector<uint32_t> args{pub()};
            args.insert(args.end(), r.values.begin(), r.values.end());
            args.push_back(apply);
            // The fake keeps its calls across all rows, so only the difference counts.
            const size_t commits = refresh_->calls.size();
            EXPECT_EQ(call(r.entry, args), 0u);
            for (uint32_t k = 0; k < r.values.size(); k++) EXPECT_EQ(rd32(params_ + r.offset + 4 * k), r.values[k]);
            if (apply) {
                // Deferred: the record and its dirty bits alone.
                EXPECT_EQ(rd32(params_ + 120), 0x200 | r.flags);
                EXPECT_EQ(refresh_->calls.size(), commits);
            } else {
                // Committed with the listener's bits; exactly the handled ones cleared.
                ASSERT_EQ(refresh_->calls.size(), commits + 1);
                EXPECT_EQ(refresh_->calls.back().ecx, sound_voice_);
                EXPECT_EQ(rd32(params_ + 120), (0x300 | r.flags) & ~0x0110u);
            }
        }
    }
    // A 2D buffer: refused, nothing stored.
    wr32(settings_ + 0xB4, 0);
    EXPECT_EQ(call(0x0012ADFE, {pub(), 30, 60, 0}), 0x88780032u);
    EXPECT_EQ(call(0x0012AEBF, {pub(), 1, 0}), 0x88780032u);
    // Shut down: refused before the body.
    wr32(settings_ + 0xB4, params_);
    wr32(kShutdownFlag, 1);
    EXPECT_EQ(call(0x0012ADFE, {pub(), 1, 2, 0}), 0x80004005u);
    // Offset 28 would hold 1, the first value passed, had the entry gone on to store it.
    EXPECT_NE(rd32(params_ + 28), 1u);
}

// The voice must receive the listener's bits before the device clears them. It merges 0x0010 with
// 0x0701 and loses the handled 0x0010. The device then drops the 0x0300 its own routine reports,
// keeping 0x0401.
TEST_F(ParameterEntries, DeferredCommitOfTheDevice) {
    FakeFn listener(0x0012C7DC, 0);
    listener.returns_eax(0x0300);
    wr32(device_settings_ + 0xA4, 0x0701);
    wr32(params_ + 120, 0x0010);
    handled = 0x0010;
    EXPECT_EQ(call(0x0012AD92, {device_ + 8}), 0u);
    ASSERT_EQ(listener.calls.size(), 1u);
    ASSERT_EQ(refresh_->calls.size(), 1u);
    EXPECT_EQ(rd32(params_ + 120), 0x0701u & ~0x0010u);
    EXPECT_EQ(rd32(device_settings_ + 0xA4), 0x0401u);
}

// A length of 0 means the rest of the data, so start 1000 gives 3000. In 32 bits 0xFFFFFF00 +
// 0x200 wraps to 0x100 and 16 + 0xFFFFFFF8 to 8. Both sums look small enough, but both regions
// must be refused.
TEST_F(ParameterEntries, LoopRegionStaysInsideTheData) {
    FakeFn replay(0x0012F603, 0);
    const struct {
        uint32_t start, length, status, region_start, region_length;
    } rows[] = {
        {1000, 0, 0, 1000, 3000},       {1000, 3000, 0, 1000, 3000},          {1000, 3001, 0x88780032, 0, 0},
        {4000, 0, 0, 4000, 0},           {4001, 0, 0x88780032, 0, 0},          {0xFFFFFF00, 0x200, 0x88780032, 0, 0},
        {16, 0xFFFFFFF8, 0x88780032, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.start);
        // Cleared for each row, so that zeros after a refusal show that nothing was stored.
        wr32(settings_ + 0xC0, 0);
        wr32(settings_ + 0xC4, 0);
        const size_t replays = replay.calls.size();
        EXPECT_EQ(call(0x0012AF4B, {pub(), r.start, r.length}), r.status);
        EXPECT_EQ(rd32(settings_ + 0xC0), r.region_start);
        EXPECT_EQ(rd32(settings_ + 0xC4), r.region_length);
        // The replay runs once for an accepted region, even an empty one, and not at all after a
        // refusal.
        EXPECT_EQ(replay.calls.size() - replays, r.status ? 0u : 1u);
    }
}

TEST_F(ParameterEntries, FrequencyRoutingAndData) {
    FakeFn rate_to_pitch(0x00128CA8, 4), pitch(0x0012E65E, 0);
    pitch.returns_eax(0);
    // An easy conversion whose result can be followed: 24000 becomes 240, which must appear both
    // in the settings and in edx.
    rate_to_pitch.body([](const FakeCall& c) { g_eax = c.arg(0) / 100; });
    EXPECT_EQ(call(0x0012ADC6, {pub(), 24000}), 0u);
    EXPECT_EQ(rd32(settings_ + 0x18), 240u);
    ASSERT_EQ(pitch.calls.size(), 1u);
    EXPECT_EQ(pitch.calls[0].ecx, sound_voice_);
    EXPECT_EQ(pitch.calls[0].eax, buffer_);
    EXPECT_EQ(pitch.calls[0].edx, 240u);
    EXPECT_EQ(call(0x0012ADC6, {pub(), 0}), 0u);  // the format's own rate
    EXPECT_EQ(rate_to_pitch.calls.back().arg(0), 22050u);
    // The answer is the pitch programming's status, whatever it is.
    for (uint32_t status : {0x00000007u, 0x80004005u}) {
        SCOPED_TRACE(status);
        pitch.returns_eax(status);
        EXPECT_EQ(call(0x0012ADC6, {pub(), 24000}), status);
    }

    // Routing to the buffer already fed: nothing.
    FakeFn detach(0x0012E164, 0), attach(0x0012E9E3, 0), output(0x0012A48B, 4);
    const uint32_t target = heap(36);
    // Word 0xB0 is the buffer now fed. It holds the buffer's start, while the entry is given the
    // public pointer 28 bytes further on, so the two have to be brought to the same base.
    wr32(settings_ + 0xB0, target);
    EXPECT_EQ(call(0x0012ADE2, {pub(), target + 28}), 0u);
    EXPECT_TRUE(detach.calls.empty() && attach.calls.empty() && output.calls.empty());
    // Elsewhere: detached, routed, attached.
    EXPECT_EQ(call(0x0012ADE2, {pub(), 0x00A00000 + 28}), 0u);
    ASSERT_EQ(detach.calls.size(), 1u);
    // Detaching gets the old target, and the output routine below the new one with the 28 taken
    // off again.
    EXPECT_EQ(detach.calls[0].eax, target);
    EXPECT_EQ(output.calls[0].arg(0), 0x00A00000u);
    EXPECT_EQ(attach.calls.size(), 1u);

    // The same data and size: nothing reaches the voice.
    FakeFn data_changed(0x0012F99F, 4);
    // Together with the size of 4000 from SetUp this makes the call repeat what is already set.
    wr32(settings_ + 0xB8, 0x00ABC000);
    EXPECT_EQ(call(0x0012B4EA, {pub(), 0x00ABC000, 4000}), 0u);
    EXPECT_TRUE(data_changed.calls.empty());
}

// The twelve words are copied to 0x74 in the device settings and raise the dirty bits 0x300. With
// 0xFFFFFFFF at 0x0C the call is refused before anything is copied.
TEST_F(ParameterEntries, ReverbListener) {
    FakeFn listener(0x0012C7DC, 0);
    listener.returns_eax(0);
    const uint32_t block = heap(48);
    for (uint32_t k = 0; k < 12; k++) wr32(block + 4 * k, 0x100 + k);
    wr32(device_settings_ + 0x0C, 0xFFFFFFFF);
    EXPECT_EQ(call(0x0012B4CA, {device_ + 8, block, 0}), 0x88780032u);
    EXPECT_EQ(rd32(device_settings_ + 0x74), 0u);
    wr32(device_settings_ + 0x0C, 0);
    EXPECT_EQ(call(0x0012B4CA, {device_ + 8, block, 1}), 0u);
    for (uint32_t k = 0; k < 12; k++) EXPECT_EQ(rd32(device_settings_ + 0x74 + 4 * k), 0x100 + k);
    EXPECT_EQ(rd32(device_settings_ + 0xA4), 0x300u);
    EXPECT_TRUE(listener.calls.empty());
    // With 0 as the last argument the listener routine runs at once, where the deferred call
    // before it left only the dirty bits.
    EXPECT_EQ(call(0x0012B4CA, {device_ + 8, block, 0}), 0u);
    EXPECT_EQ(listener.calls.size(), 1u);
}

}  // namespace
