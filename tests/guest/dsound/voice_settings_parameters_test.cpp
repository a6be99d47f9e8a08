// Voice parameters in the settings record: pitch from a rate, mix bins and
// their volumes, the notification list (ascending unsigned positions), the
// 3D commit, the setters and their locked implementations.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dsound_fixture.h"
#include "runtime/vavodo.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace dsound;

// Read through rd8 one byte at a time, so the caller may pick a window wider than the record. The
// refusal tests take 0x500 bytes from settings_, well past its 0xDC, to catch a stray store behind
// it.
std::vector<uint8_t> guest_bytes(uint32_t at, uint32_t n) {
    std::vector<uint8_t> out;
    for (uint32_t i = 0; i < n; i++) out.push_back(rd8(at + i));
    return out;
}

// A DSoundBuffer (voice record at +0) with its settings and a bare sound
// voice whose programming routines are faked; the device's settings hold
// the listener's dirty bits.
class VoiceSettingsParameters : public DSoundTest {
protected:
    // Links the records the way the setters walk them: buffer +8 to the device, +12 to the sound
    // voice, +16 and +28 both to the one settings record. The sound voice is left unfilled, since
    // the programming routines that would work on it are faked below.
    void SetUp() override {
        DSoundTest::SetUp();
        wr32(kShutdownFlag, 0);
        settings_ = heap(0xDC);
        vavodo_fill(settings_, 0, 0xDC);
        buffer_ = heap(36);
        vavodo_fill(buffer_, 0, 36);
        sound_voice_ = heap(0x160);
        device_ = heap(40);
        device_settings_ = heap(168);
        vavodo_fill(device_settings_, 0, 168);
        wr32(device_ + 8, device_settings_);
        wr32(buffer_ + 8, device_);
        wr32(buffer_ + 12, sound_voice_);
        wr32(buffer_ + 16, settings_);
        wr32(buffer_ + 28, settings_);
        // The fakes are made afresh for each test, so the call counts start at zero, and TearDown
        // drops them before the base fixture goes down.
        volumes_ = std::make_unique<FakeFn>(0x0012E5C6, 0);
        routing_ = std::make_unique<FakeFn>(0x0012E505, 0);
        pitch_ = std::make_unique<FakeFn>(0x0012E65E, 0);
        // The programming routines have no status: what they leave in eax
        // is not the setter's answer.
        for (auto* f : {&volumes_, &routing_, &pitch_}) (*f)->returns_eax(0x80004005);
    }
    void TearDown() override {
        for (auto* f : {&volumes_, &routing_, &pitch_}) f->reset();
        DSoundTest::TearDown();
    }
    // Calls a setter with the object and value on the stack. pops(8) also holds the routine to
    // removing both arguments itself.
    uint32_t run(uint32_t routine, uint32_t object, uint32_t value) {
        return GuestCall(routine).args({object, value}).pops(8).result(Result::Eax).run().eax;
    }
    // Calls a settings-record routine directly, with the record in ecx and the list as its one
    // stack argument. No lock or shutdown check is expected on this path. Result::None means the
    // returned eax carries no answer, so callers look at the record instead.
    uint32_t bins(uint32_t routine, uint32_t list) {
        return GuestCall(routine).ecx(settings_).args({list}).pops(4).result(Result::None).run().eax;
    }
    // A list record {count, pairs} over {bin, volume} pairs.
    uint32_t list(uint32_t count, const std::vector<std::pair<uint32_t, uint32_t>>& pairs) {
        // The count is passed apart from the pairs so that a test can make them disagree, as with
        // count 2 over three pairs. The 8 spare bytes keep the allocation from being empty when
        // there are no pairs.
        const uint32_t l = heap(8), p = heap(8 * static_cast<uint32_t>(pairs.size()) + 8);
        wr32(l, count);
        wr32(l + 4, p);
        for (uint32_t i = 0; i < pairs.size(); i++) {
            wr32(p + 8 * i, pairs[i].first);
            wr32(p + 8 * i + 4, pairs[i].second);
        }
        return l;
    }
    // The count is a dword at +0x24 and the bins are single bytes from +0x28. Eight of them fill
    // the space up to the volumes at +0x30.
    std::vector<uint32_t> current_bins() const {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < rd32(settings_ + 0x24); i++) out.push_back(rd8(settings_ + 0x28 + i));
        return out;
    }
    // The 32 volumes are dwords indexed by bin number, not by place in the list: bin 5 is at +0x44
    // and bin 31 at +0xAC. A bin 32 would land on +0xB0, the output buffer pointer.
    uint32_t bin_volume(uint32_t bin) const { return rd32(settings_ + 0x30 + 4 * bin); }

    uint32_t settings_ = 0, buffer_ = 0, sound_voice_ = 0, device_ = 0, device_settings_ = 0;
    std::unique_ptr<FakeFn> volumes_, routing_, pitch_;
};

// The fake ratio routine records the float it is handed, so the test checks the scaling of the
// rate apart from the conversion to a pitch.
TEST_F(VoiceSettingsParameters, PitchFromARate) {
    FakeFn ratio_to_pitch(0x0012D019, 4);
    ratio_to_pitch.returns_eax(0x1234);
    // The scale and the 2^32 constant are planted in the image because the routine reads them from
    // there. Read as signed, 0x80000000 is -2147483648, and adding 2^32 gives the 2147483648
    // expected further down.
    ImagePlanter().u32(0x0017D3D0, vavodo_bits(1.0f / 48000.0f)).u32(0x00170628, vavodo_bits(4294967296.0f));
    // 48000 is the rate of pitch 0 and is answered without asking the ratio routine.
    EXPECT_EQ(GuestCall(0x00128CA8).args({48000}).pops(4).result(Result::Eax).run().eax, 0u);
    EXPECT_TRUE(ratio_to_pitch.calls.empty());
    EXPECT_EQ(GuestCall(0x00128CA8).args({24000}).pops(4).result(Result::Eax).run().eax, 0x1234u);
    ASSERT_EQ(ratio_to_pitch.calls.size(), 1u);
    // The comparison is bit for bit, so the expected value must round as the routine does: the
    // float scale is widened to double, multiplied, and rounded to float once. Writing 1.0 /
    // 48000.0 instead could differ in the last bit.
    EXPECT_EQ(ratio_to_pitch.calls[0].arg(0), vavodo_bits(static_cast<float>(24000.0 * double{1.0f / 48000.0f})));
    // A rate with bit 31 counts as unsigned.
    GuestCall(0x00128CA8).args({0x80000000}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(ratio_to_pitch.calls[1].arg(0),
              vavodo_bits(static_cast<float>(2147483648.0 * double{1.0f / 48000.0f})));
    // A folded scale would not see this.
    ImagePlanter().u32(0x0017D3D0, vavodo_bits(1.0f / 24000.0f));
    // With the new scale 12000 gives about 0.5. A scale of 1/48000 built into the code would give
    // about 0.25.
    GuestCall(0x00128CA8).args({12000}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(ratio_to_pitch.calls[2].arg(0), vavodo_bits(static_cast<float>(12000.0 * double{1.0f / 24000.0f})));
}

// The stored volume is the caller's value less the headroom. With headroom 600, -600 is stored as
// -1200. Changing the headroom to 0 adds the old 600 back and leaves -600, so the caller's volume
// survives the change.
TEST_F(VoiceSettingsParameters, VolumeAndHeadroomKeepTheirRelation) {
    wr32(settings_ + 0x20, 600);
    EXPECT_EQ(run(0x001299B1, buffer_, static_cast<uint32_t>(-600)), 0u);
    EXPECT_EQ(static_cast<int32_t>(rd32(settings_ + 0x1C)), -1200);
    EXPECT_EQ(run(0x00129B37, buffer_, 0), 0u);
    EXPECT_EQ(static_cast<int32_t>(rd32(settings_ + 0x1C)), -600);
    EXPECT_EQ(rd32(settings_ + 0x20), 0u);
    // A headroom change alters the stored volume, so it goes through the same volume routine: one
    // call for each setter.
    EXPECT_EQ(volumes_->calls.size(), 2u);
    EXPECT_EQ(volumes_->calls[0].ecx, sound_voice_);

    // The stream implementations work on the voice record at stream + 4.
    const uint32_t stream = heap(40);
    // Copies the dwords at buffer +8 to +20 to stream +12 to +24, so that the record at stream + 4
    // names the same device, sound voice and settings.
    for (uint32_t k = 0; k < 4; k++) wr32(stream + 4 + 8 + 4 * k, rd32(buffer_ + 8 + 4 * k));
    EXPECT_EQ(run(0x00129C21, stream, 0x321), 0u);
    EXPECT_EQ(rd32(settings_ + 0x18), 0x321u);
    ASSERT_EQ(pitch_->calls.size(), 1u);
    EXPECT_EQ(pitch_->calls[0].ecx, sound_voice_);

    // Shut down: nothing stored.
    wr32(kShutdownFlag, 1);
    // The fakes leave this same number in eax, so the status alone would not show a refusal. The
    // volume still being -600 on the next line does: a store would have made it 5.
    EXPECT_EQ(run(0x001299B1, buffer_, 5), 0x80004005u);
    EXPECT_EQ(static_cast<int32_t>(rd32(settings_ + 0x1C)), -600);
}

TEST_F(VoiceSettingsParameters, MixBins) {
    // A buffer used as a destination: its settings are reached through +28, and the byte at +0xD0
    // there is its input bin, 5.
    const uint32_t output = heap(36), output_settings = heap(0xDC);
    wr32(output + 28, output_settings);
    wr32(output_settings + 0xD0, 5);
    // Bin 5 is left out on purpose. With eight bins already listed there is no room to append the
    // destination's bin, so it takes the last place: 8 is dropped and 5 stands there instead.
    const std::vector<std::pair<uint32_t, uint32_t>> eight = {{0, 1}, {1, 2}, {2, 3}, {3, 4},
                                                              {4, 5}, {6, 6}, {7, 7}, {8, 8}};
    // Each row gives a list and the bins that must result. A destination adds its input bin 5 at
    // the end unless the list already has it. Only the low byte of the count is used, so 0x102
    // takes two pairs and ignores the third.
    const struct {
        const char* name;
        bool into_output;
        uint32_t count;
        std::vector<std::pair<uint32_t, uint32_t>> pairs;
        std::vector<uint32_t> bins;
    } rows[] = {
        {"three", false, 3, {{0, 10}, {1, 11}, {2, 12}}, {0, 1, 2}},
        {"into a buffer", true, 3, {{0, 10}, {1, 11}, {2, 12}}, {0, 1, 2, 5}},
        {"already its bin", true, 2, {{5, 10}, {1, 11}}, {5, 1}},
        {"eight into a buffer", true, 8, eight, {0, 1, 2, 3, 4, 6, 7, 5}},
        {"count byte only", false, 0x102, {{9, 10}, {10, 11}, {11, 12}}, {9, 10}},
        {"none into a buffer", true, 0, {}, {5}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // 0x8C bytes from +0x24 clear the count, the bins and all 32 volumes, and stop just short
        // of the output pointer at +0xB0.
        vavodo_fill(settings_ + 0x24, 0, 0x8C);
        wr32(settings_ + 0xB0, r.into_output ? output : 0);
        // A leftover volume in bin 5, so that the 0 expected below proves the appended bin had its
        // volume reset.
        wr32(settings_ + 0x30 + 4 * 5, 0x77);
        bins(0x00128E8F, list(r.count, r.pairs));
        EXPECT_EQ(current_bins(), r.bins);
        // When the list names bin 5 itself, its volume comes from the list (10) and is not reset,
        // so that row is left out here.
        if (r.into_output && r.name != std::string("already its bin")) { EXPECT_EQ(bin_volume(5), 0u); }
        if (!r.pairs.empty() && r.bins[0] == r.pairs[0].first) { EXPECT_EQ(bin_volume(r.pairs[0].first), r.pairs[0].second); }
    }

    // Volumes: the whole count dword and the whole bin dword.
    vavodo_fill(settings_ + 0x24, 0, 0x8C);
    // The count of 2 leaves out the pair for bin 4. Bin 17 is valid here because a volume list
    // indexes the 32 volumes, not the eight bin places.
    bins(0x00128E6A, list(2, {{3, 30}, {17, 170}, {4, 40}}));
    EXPECT_EQ(bin_volume(3), 30u);
    EXPECT_EQ(bin_volume(17), 170u);
    EXPECT_EQ(bin_volume(4), 0u);
    EXPECT_EQ(rd32(settings_ + 0x24), 0u);

    // Defaults: behind the table by channel count, or the 3D list.
    const uint32_t stereo = list(1, {{12, 0}}), mono = list(1, {{11, 0}}), spatial = list(1, {{13, 0}}),
                   four = list(1, {{14, 0}}), high = list(1, {{15, 0}});
    // The table is indexed by the channel count without its bit 0, each
    // other bit alone reaching its own word.
    ImagePlanter().u32(0x001339F8, mono).u32(0x001339FC, stereo).u32(0x00133A00, four).u32(0x00133AF8, high);
    // The word for a channel count is at the table plus twice the count without bit 0. For bit 3
    // that is 8 channels at +0x10, holding a list of bin 16. Each list names a bin of its own, so
    // the bin found tells which word was read.
    for (uint32_t bit = 3; bit < 7; bit++) ImagePlanter().u32(0x001339F8 + (2u << bit), list(1, {{13 + bit, 0}}));
    // The 3D default is a list record lying in the image itself, not a pointer to one, so its
    // count and its pairs pointer are planted directly.
    ImagePlanter().u32(0x001338DC, 1).u32(0x001338E0, rd32(spatial + 4));
    // Only flag 0x10 selects the 3D list: 0xEF has every other low bit and still goes by channels,
    // while 0x110 goes to bin 13. Odd counts fall to the even one below, so 3 reads the word for
    // 2.
    const struct {
        uint32_t flags;
        uint8_t channels;
        uint32_t bin;
    } defaults[] = {{0, 2, 12},    {0, 3, 12},    {0, 1, 11},    {0x10, 2, 13}, {0, 4, 14},
                    {0, 5, 14},    {0, 0x80, 15}, {0, 0x81, 15}, {0xEF, 2, 12}, {0x110, 1, 13},
                    {0x100, 2, 12},  {0, 8, 16},    {0, 0x10, 17}, {0, 0x20, 18}, {0, 0x40, 19}};
    for (const auto& d : defaults) {
        SCOPED_TRACE(d.channels * 0x100 + d.flags);
        wr32(settings_ + 0xB0, 0);
        wr32(settings_ + 0x08, d.flags);
        wr8(settings_ + 0x0E, d.channels);
        // A null list asks for the default.
        bins(0x00128E8F, 0);
        EXPECT_EQ(current_bins(), std::vector<uint32_t>{d.bin});
    }

    // Through the setter: stored, then routing programmed.
    EXPECT_EQ(run(0x00129B85, buffer_, list(1, {{4, 0}})), 0u);
    EXPECT_EQ(current_bins(), std::vector<uint32_t>{4});
    EXPECT_EQ(routing_->calls.size(), 1u);
}

// A list that would take more than eight bins or name a volume beyond the
// 32 is refused whole: nothing in or behind the record changes, and the
// setter answers the invalid-call status without programming the routing.
TEST_F(VoiceSettingsParameters, MixBinListsBeyondTheBinsAreRefusedWhole) {
    const uint32_t output = heap(36), output_settings = heap(0xDC);
    wr32(output + 28, output_settings);
    const struct {
        const char* name;
        uint32_t count;
        std::vector<uint32_t> bins;
        int input;  // the output buffer's input bin, or -1 for none
        bool fits;
    } rows[] = {
        {"eight pairs up to bin 31", 8, {0, 1, 2, 3, 4, 5, 6, 31}, -1, true},
        {"nine pairs", 9, {0, 1, 2, 3, 4, 5, 6, 7, 8}, -1, false},
        {"bin 32", 1, {32}, -1, false},
        {"bin 255", 1, {0xFF}, -1, false},
        {"only a bin's low byte is read", 1, {0x1FF05}, -1, true},
        {"an input bin of 31", 1, {0}, 31, true},
        {"an input bin of 32", 1, {0}, 32, false},
    };
    // A refusal is reported on stderr. The output is captured here and checked once after all the
    // rows.
    testing::internal::CaptureStderr();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<std::pair<uint32_t, uint32_t>> pairs;
        for (uint32_t bin : r.bins) pairs.push_back({bin, 0x55});
        const uint32_t l = list(r.count, pairs);
        // For an input of -1 the pointer is null, so the 0xFF that the next line stores as the
        // input bin is not used.
        wr32(settings_ + 0xB0, r.input < 0 ? 0 : output);
        wr8(output_settings + 0xD0, static_cast<uint8_t>(r.input));
        // Each list goes through the record routine and then through the locked buffer setter,
        // with the record cleared in between so that the second result does not lean on the first.
        for (uint32_t routine : {0x00128E8Fu, 0x00129B85u}) {
            vavodo_fill(settings_ + 0x24, 0, 0x8C);
            // The window must reach the place an unchecked bin would hit: bin 255 would store at
            // +0x30 + 4 * 255 = +0x42C. The refused row with input bin 32 also shows that its
            // valid bin 0 is not stored first.
            const std::vector<uint8_t> before = guest_bytes(settings_, 0x500);
            const size_t programmed = routing_->calls.size();
            if (routine == 0x00128E8F) {
                bins(routine, l);
            } else {
                EXPECT_EQ(run(routine, buffer_, l), r.fits ? 0u : 0x88780032u);
                EXPECT_EQ(routing_->calls.size(), programmed + (r.fits ? 1 : 0));
            }
            if (r.fits) {
                // A destination's input bin counts too: one pair and an input bin of 31 make 2.
                EXPECT_EQ(rd32(settings_ + 0x24), r.count + (r.input < 0 ? 0 : 1));
            } else {
                EXPECT_EQ(guest_bytes(settings_, 0x500), before);
            }
        }
    }
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[DSOUND] mix-bin list"), std::string::npos);
}

// Volume lists index the 32 volumes with each pair's whole bin word and hold
// at most one pair per volume.
TEST_F(VoiceSettingsParameters, MixBinVolumeListsBeyondTheVolumesAreRefusedWhole) {
    std::vector<std::pair<uint32_t, uint32_t>> all;
    for (uint32_t bin = 0; bin < 32; bin++) all.push_back({bin, 0x100 + bin});
    std::vector<std::pair<uint32_t, uint32_t>> one_more = all;
    // The 33rd pair names bin 0, which is valid, so only the count can cause the refusal.
    one_more.push_back({0, 0x77});
    const struct {
        const char* name;
        uint32_t count;
        std::vector<std::pair<uint32_t, uint32_t>> pairs;
        bool fits;
    } rows[] = {
        {"32 pairs up to bin 31", 32, all, true},
        {"33 pairs", 33, one_more, false},
        {"bin 32", 1, {{32, 1}}, false},
        {"bin 0x100", 1, {{0x100, 1}}, false},
        {"bin 0x80000000", 1, {{0x80000000, 1}}, false},
    };
    testing::internal::CaptureStderr();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const uint32_t l = list(r.count, r.pairs);
        for (uint32_t routine : {0x00128E6Au, 0x00129BD3u}) {
            vavodo_fill(settings_ + 0x24, 0, 0x8C);
            // The bad bins would all store inside this window: 32 at +0xB0, 0x100 at +0x430, and
            // 0x80000000 at +0x30, because four times it wraps to 0 in 32 bits and hits the volume
            // of bin 0.
            const std::vector<uint8_t> before = guest_bytes(settings_, 0x500);
            const size_t programmed = volumes_->calls.size();
            if (routine == 0x00128E6A) {
                bins(routine, l);
            } else {
                EXPECT_EQ(run(routine, buffer_, l), r.fits ? 0u : 0x88780032u);
                EXPECT_EQ(volumes_->calls.size(), programmed + (r.fits ? 1 : 0));
            }
            if (r.fits) {
                EXPECT_EQ(bin_volume(31), 0x11Fu);
            } else {
                EXPECT_EQ(guest_bytes(settings_, 0x500), before);
            }
        }
    }
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[DSOUND] mix-bin volume list"), std::string::npos);
}

TEST_F(VoiceSettingsParameters, NotificationListInAscendingUnsignedOrder) {
    // The two entries at 100 keep their given order, 2 before 4, so equal positions must not be
    // swapped. A signed comparison would put 0x80000000 and 0xFFFFFFFF ahead of 0.
    const struct {
        std::vector<std::pair<uint32_t, uint32_t>> given, stored;
    } rows[] = {
        {{{300, 1}, {100, 2}, {200, 3}, {100, 4}}, {{100, 2}, {100, 4}, {200, 3}, {300, 1}}},
        {{{0xFFFFFFFF, 1}, {0x80000000, 2}, {0, 3}}, {{0, 3}, {0x80000000, 2}, {0xFFFFFFFF, 1}}},
        {{{0xFFFFFFFF, 1}, {200, 2}, {100, 3}}, {{100, 3}, {200, 2}, {0xFFFFFFFF, 1}}},
        {{{7, 1}}, {{7, 1}}},
    };
    for (const auto& r : rows) {
        // Only the pairs array is wanted from list(), since this routine takes the count and the
        // pairs as separate arguments.
        const uint32_t pairs = rd32(list(0, r.given) + 4);
        EXPECT_EQ(GuestCall(0x00129095)
                      .ecx(settings_)
                      .args({static_cast<uint32_t>(r.given.size()), pairs})
                      .pops(8)
                      .result(Result::Eax)
                      .run()
                      .eax,
                  0u);
        // Checked with ASSERT because the loop below reads as many stored pairs as the row
        // expects.
        ASSERT_EQ(rd32(settings_ + 0xD8), r.stored.size());
        const uint32_t at = rd32(settings_ + 0xD4);
        for (uint32_t i = 0; i < r.stored.size(); i++) {
            EXPECT_EQ(rd32(at + 8 * i), r.stored[i].first) << i;
            EXPECT_EQ(rd32(at + 8 * i + 4), r.stored[i].second) << i;
        }
    }
    // (0, 0) frees the list.
    FakeFn free_block(0x0012BBAA, 4);
    // Read before the call, which clears the pointer.
    const uint32_t held = rd32(settings_ + 0xD4);
    GuestCall(0x00129095).ecx(settings_).args({0, 0}).pops(8).result(Result::Eax).run();
    ASSERT_EQ(free_block.calls.size(), 1u);
    EXPECT_EQ(free_block.calls[0].arg(0), held);
    EXPECT_EQ(rd32(settings_ + 0xD4), 0u);
    // No memory: the status, no list, the count kept.
    FakeFn no_memory(0x0012BB42, 12);
    no_memory.returns_eax(0);
    EXPECT_EQ(GuestCall(0x00129095).ecx(settings_).args({3, 0x1000}).pops(8).result(Result::Eax).run().eax,
              0x8007000Eu);
    EXPECT_EQ(rd32(settings_ + 0xD4), 0u);
    EXPECT_EQ(rd32(settings_ + 0xD8), 3u);
}

// The list's bytes are the count times 8 in 32 bits: the last count that
// fits asks for them, the first that does not is refused with the old list
// and count kept.
TEST_F(VoiceSettingsParameters, NotificationCountsWhoseBytesPass32BitsAreRefused) {
    // The allocation is made to fail, so the huge count that fits is checked by the size it asks
    // for without any pairs being copied.
    FakeFn allocate(0x0012BB42, 12);
    allocate.returns_eax(0);
    FakeFn free_block(0x0012BBAA, 4);
    const uint32_t old = heap(16);
    // 0x1FFFFFFF * 8 is 0xFFFFFFF8, the largest size that fits. 0x20000000 * 8 would wrap to 0,
    // and 0xFFFFFFFF * 8 would wrap back to 0xFFFFFFF8.
    const struct {
        uint32_t count;
        bool fits;
    } rows[] = {{0x1FFFFFFF, true}, {0x20000000, false}, {0xFFFFFFFF, false}};
    testing::internal::CaptureStderr();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.count);
        allocate.calls.clear();
        free_block.calls.clear();
        // The old list is put back for each row, because the row that fits changes the count.
        wr32(settings_ + 0xD4, old);
        wr32(settings_ + 0xD8, 2);
        const uint32_t result =
            GuestCall(0x00129095).ecx(settings_).args({r.count, heap(16)}).pops(8).result(Result::Eax).run().eax;
        if (r.fits) {
            EXPECT_EQ(result, 0x8007000Eu);
            ASSERT_EQ(allocate.calls.size(), 1u);
            EXPECT_EQ(allocate.calls[0].arg(1), 0xFFFFFFF8u);
            EXPECT_EQ(rd32(settings_ + 0xD8), r.count);
        } else {
            EXPECT_EQ(result, 0x88780032u);
            EXPECT_TRUE(allocate.calls.empty());
            EXPECT_TRUE(free_block.calls.empty());
            EXPECT_EQ(rd32(settings_ + 0xD4), old);
            EXPECT_EQ(rd32(settings_ + 0xD8), 2u);
        }
    }
    EXPECT_NE(testing::internal::GetCapturedStderr().find("notification positions refused"), std::string::npos);
}

TEST_F(VoiceSettingsParameters, CommitClearsExactlyTheHandledBits) {
    FakeFn refresh(0x0012E90C, 0);
    const uint32_t params = heap(124);
    vavodo_fill(params, 0, 124);
    // The 3D parameters hang off +0xB4, with the voice's own dirty bits at +0x78.
    wr32(settings_ + 0xB4, params);
    wr32(params + 0x78, 0x0011);
    wr32(device_settings_ + 0xA4, 0x0300);
    // The listener's bits must already be merged when the refresh runs: 0x0011 | 0x0300 = 0x0311.
    // The body then sets eax to 0x0101, the bits it claims to have handled.
    refresh.body([params](const FakeCall&) {
        EXPECT_EQ(rd32(params + 0x78), 0x0311u);
        g_eax = 0x0101;
    });
    EXPECT_EQ(GuestCall(0x0012905C).args({buffer_}).pops(4).result(Result::Eax).run().eax, 0u);
    ASSERT_EQ(refresh.calls.size(), 1u);
    EXPECT_EQ(refresh.calls[0].ecx, sound_voice_);
    // 0x0311 without the handled 0x0101 leaves 0x0210, so unhandled bits from both sources wait
    // for a later commit.
    EXPECT_EQ(rd32(params + 0x78), 0x0210u);
}

}  // namespace
