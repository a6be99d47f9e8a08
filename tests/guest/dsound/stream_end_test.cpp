// A packet stream played through the library's entries alone and mixed by
// the landed audio processor emulation: the device with its internal
// buffers, a 16-bit stereo stream created through the device's stream entry,
// four packets of a ramp submitted through the stream's packet entry, then
// frame passes with a hand-stepped pass of the kernel timer thread after
// each (interrupt, DPC, the stream's notification handler) and the game's
// work call (completion delivery).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "guest/dsound/stream_fields.h"
#include "playback_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

const uint32_t kCallback = 0x0016E210;  // the stream's completion callback
const uint32_t kContext = 0x0000C0C0;
const uint32_t kPacketFrames = 256, kPackets = 4;

// Frame n of the whole run: 16 (n + 1) on the left, its negative on the right.
int16_t ramp(uint32_t n) { return static_cast<int16_t>(16 * (n + 1)); }

class StreamEnd : public PlaybackTest {
protected:
    void SetUp() override {
        PlaybackTest::SetUp();
        dsound::stream_logs_reset_for_tests();
        callback_ = std::make_unique<FakeFn>(kCallback, 12);
        callback_->returns_eax(0);
    }
    void TearDown() override {
        callback_.reset();
        PlaybackTest::TearDown();
    }

    // A 16-bit stereo stream at the processor's rate with four packet
    // records, the callback and the default mix bins; the stream object.
    uint32_t create_stream(uint32_t device) {
        const uint32_t format = heap(20), description = heap(24), out = heap(4);
        ImagePlanter().u16(format, 1).u16(format + 2, 2).u32(format + 4, 48000).u32(format + 8, 192000);
        ImagePlanter().u16(format + 12, 4).u16(format + 14, 16);
        ImagePlanter().words(description, {0, kPackets, format, kCallback, kContext, 0});
        EXPECT_EQ(GuestCall(0x0012B749).args({device, description, out, 0}).pops(16).result(Result::Eax).run().eax, 0u);
        return rd32(out);
    }
    // Packet i: frames i × 256 .. of the ramp in a page of its own; its
    // callback word is 0x100 + i.
    uint32_t ramp_packet(uint32_t i) {
        const uint32_t data = heap(4096, 4096), p = heap(24), outs = heap(8);
        for (uint32_t f = 0; f < kPacketFrames; f++) {
            const int16_t level = ramp(i * kPacketFrames + f);
            wr16(data + 4 * f, static_cast<uint16_t>(level));
            wr16(data + 4 * f + 2, static_cast<uint16_t>(-level));
        }
        ImagePlanter().words(outs, {0xDDDDDDDD, 0xEEEEEEEE});
        ImagePlanter().words(p, {data, 4 * kPacketFrames, outs, outs + 4, 0x100 + i, 0});
        return p;
    }
    // The device and a stream on it: the stream (0 when either failed).
    uint32_t open_stream() {
        const uint32_t device = create_device();
        EXPECT_NE(device, 0u);
        return device ? create_stream(device) : 0;
    }
    // The ramp's first `kPackets` packets, each submitted in turn.
    std::vector<uint32_t> submit_ramp(uint32_t stream) {
        std::vector<uint32_t> packets;
        for (uint32_t i = 0; i < kPackets; i++) {
            packets.push_back(ramp_packet(i));
            EXPECT_EQ(submit(stream, packets.back()), 0u) << i;
        }
        return packets;
    }
    uint32_t submit(uint32_t stream, uint32_t packet) {
        return GuestCall(0x00129853).args({stream, packet, 0}).pops(12).result(Result::Eax).run().eax;
    }
    uint32_t status(uint32_t voice) {
        const uint32_t word = heap(4);
        EXPECT_EQ(GuestCall(0x0012FBE0).ecx(voice).args({word}).pops(4).result(Result::Eax).run().eax, 0u);
        return rd32(word);
    }
    // One frame pass, then the timer thread's pass and the game's work call;
    // the frames mixed are appended to `left_` and `right_`.
    void pass() {
        const uint32_t slot = (state_->frame_counter % 8) * APU_FRAME_SAMPLES;
        frame();
        for (uint32_t k = 0; k < APU_FRAME_SAMPLES; k++) {
            left_.push_back(state_->period[slot + k][0]);
            right_.push_back(state_->period[slot + k][1]);
        }
        kernel_timer_tick();
        GuestCall(0x0012A146).run();
    }
    // What the frame pass makes of a sample: the stream's default volume of
    // -600 (its headroom), mix bins 0 and 1 at volume 0 with headroom 1, the
    // attenuation in 1/64 dB turned into a gain, the sum converted to 16 bits.
    static int16_t heard(int16_t sample) {
        const float attenuation = static_cast<float>(600u * 64 / 100);
        const float gain = static_cast<float>(std::pow(10.0, static_cast<double>(attenuation / -1280.0f))) / 2.0f;
        const float v = std::clamp(static_cast<float>(sample) * (1.0f / 32768.0f) * gain, -1.0f, 1.0f);
        return static_cast<int16_t>(v * 32767.0f);
    }
    // The index of the first frame of `out` from `from` on that is not silent.
    static size_t first_sound(const std::vector<int16_t>& out, size_t from = 0) {
        while (from < out.size() && out[from] == 0) from++;
        return from;
    }

    // How many frames of the ramp, from its frame `ramp_from`, the output
    // holds back to back from `at` on, each as the frame pass makes it.
    size_t heard_ramp(size_t at, uint32_t ramp_from) const {
        size_t n = 0;
        while (at + n < left_.size() && left_[at + n] != 0) {
            const uint32_t f = ramp_from + static_cast<uint32_t>(n);
            if (left_[at + n] != heard(ramp(f)) || right_[at + n] != heard(static_cast<int16_t>(-ramp(f)))) break;
            n++;
        }
        return n;
    }

    std::unique_ptr<FakeFn> callback_;
    std::vector<int16_t> left_, right_;
};

TEST_F(StreamEnd, FourPacketsPlayBackToBackCompleteInOrderAndLeaveTheStreamStarved) {
    testing::internal::CaptureStderr();
    const uint32_t stream = open_stream();
    ASSERT_NE(stream, 0u);
    const uint32_t voice = rd32(stream + 36);
    ASSERT_EQ(rd32(voice), dsound::kStreamVtable);
    EXPECT_EQ(rd32(voice + dsound::kStreamControl) >> 16, 0x0085u);  // 16-bit container, two channels
    EXPECT_EQ(status(voice), 0x00000001u);

    const std::vector<uint32_t> packets = submit_ramp(stream);
    EXPECT_EQ(rd16(voice + 0x12) & 3, 3);  // started by the first list
    EXPECT_EQ(rd32(voice + dsound::kStreamInFlight), 2u);

    for (int k = 0; k < 48; k++) pass();

    // Completed in order with status 0, the whole size each.
    ASSERT_EQ(callback_->calls.size(), size_t{kPackets});
    for (uint32_t i = 0; i < kPackets; i++) {
        EXPECT_EQ(callback_->calls[i].args, (std::vector<uint32_t>{kContext, 0x100 + i, 0})) << i;
        EXPECT_EQ(rd32(rd32(packets[i] + 8)), 4 * kPacketFrames) << i;
        EXPECT_EQ(rd32(rd32(packets[i] + 12)), 0u) << i;
    }
    // Then starved and paused, with a packet record free.
    EXPECT_EQ(status(voice), 0x00060001u);

    // The ramp came out back to back from its first frame on, no gap or
    // repeat at a packet boundary, every frame of the last packet too: the
    // processor reports a list played once the frames fetched from it have
    // left the voice's queue, and only then is the starved stream paused.
    // The very last frame is the one the resampler holds when its next
    // fetch finds no data; it goes, as at every underrun.
    const size_t first = first_sound(left_);
    ASSERT_LT(first, left_.size());
    const size_t played = heard_ramp(first, 0);
    EXPECT_EQ(played, kPackets * kPacketFrames - 1);
    EXPECT_EQ(first_sound(left_, first + played), left_.size());  // silent since

    // A fifth packet resumes the stream from its own first frame; it too is
    // heard to its last but one frame, and the stream is starved again.
    ASSERT_EQ(submit(stream, ramp_packet(kPackets)), 0u);
    const size_t resumed_at = left_.size();
    for (int k = 0; k < 32; k++) pass();
    testing::internal::GetCapturedStderr();

    const size_t again = first_sound(left_, resumed_at);
    ASSERT_LT(again, left_.size());
    EXPECT_EQ(heard_ramp(again, kPackets * kPacketFrames), kPacketFrames - 1);
    EXPECT_EQ(first_sound(left_, again + kPacketFrames - 1), left_.size());
    ASSERT_EQ(callback_->calls.size(), size_t{kPackets + 1});
    EXPECT_EQ(callback_->calls[kPackets].args, (std::vector<uint32_t>{kContext, 0x100 + kPackets, 0}));
    EXPECT_EQ(status(voice), 0x00060001u);
}

// Told that its data has ended (the stream's stop-when-drained entry) while
// all four packets are still queued, the stream plays them to the end, its
// last 256 frames included, and only then stops: it can take a packet and is
// neither playing nor paused, and nothing is heard after the ramp.
TEST_F(StreamEnd, AStreamToldItsDataHasEndedPlaysItsLastFramesBeforeItStops) {
    testing::internal::CaptureStderr();
    const uint32_t stream = open_stream();
    ASSERT_NE(stream, 0u);
    const uint32_t voice = rd32(stream + 36);
    submit_ramp(stream);
    EXPECT_EQ(GuestCall(0x00129768).args({stream}).pops(4).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd16(voice + 0x12) & 0x0800, 0x0800) << "stop once drained";

    for (int k = 0; k < 48; k++) pass();
    testing::internal::GetCapturedStderr();

    ASSERT_EQ(callback_->calls.size(), size_t{kPackets});
    for (uint32_t i = 0; i < kPackets; i++) {
        EXPECT_EQ(callback_->calls[i].args, (std::vector<uint32_t>{kContext, 0x100 + i, 0})) << i;
    }
    const size_t first = first_sound(left_);
    ASSERT_LT(first, left_.size());
    // Every frame up to the last but one (the resampler's held frame, see
    // above): the whole last packet of 256 frames but that one.
    EXPECT_EQ(heard_ramp(first, 0), kPackets * kPacketFrames - 1);
    EXPECT_EQ(first_sound(left_, first + kPackets * kPacketFrames - 1), left_.size());
    EXPECT_EQ(rd16(voice + 0x12) & 0x8803, 0x0001) << "stopped, its voices still held, the request done";
    EXPECT_EQ(status(voice), 0x00000001u);
}

}  // namespace
