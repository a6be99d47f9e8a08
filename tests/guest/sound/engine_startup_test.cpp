// The engine's start-up step by step, its failing steps, and the enable
// that replays the queued requests.
#include <gtest/gtest.h>

#include <bit>
#include <map>

#include "engine_bench.h"
#include "guest/sound/sound_bank.h"
#include "runtime/guest_memory.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace sound;

uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

// Runs the engine's start-up in guest code with the routines it calls replaced by fakes. SetUp
// makes those fakes succeed, so a test changes just the step it is about; their bodies copy what
// the guest passes by pointer into the members below.
class SoundStartUp : public EngineBench {
protected:
    void SetUp() override {
        EngineBench::SetUp();
        s_ = std::make_unique<StartFakes>();
        // For the device, image and context calls 0 is success. The image part is the reverse, 0
        // being its failure, so it gets 1 further down. The allocation, buffer and setting fakes
        // are not listed because their bodies set the result themselves.
        for (FakeFn* f : {&s_->device, &s_->image_part, &s_->image, &s_->give_back, &s_->context, &s_->publish,
                          &s_->aligned, &s_->flags, &s_->frequency, &s_->counter, &s_->registered, &s_->print})
            f->returns_eax(0);
        s_->context.args(2);
        s_->registered.args(4);
        s_->device.args(3);
        s_->aligned.args(2);
        s_->frequency.args(1);
        s_->counter.args(1);
        s_->image.args(4).body([this](const FakeCall& c) {
            location = {rd32(c.arg(1)), rd32(c.arg(1) + 4)};
        });
        s_->image_part.returns_eax(1);
        s_->alloc.args(1).body([this](const FakeCall& c) { g_eax = c.arg(0) == 0x1000 ? 0x02500000 : 0x02510000; });
        s_->aligned.args(2).returns_eax(0x02600000);
        // Counts the buffers across starts and hands out 0x02A00001, 0x02A00002 and so on. Only
        // the first call copies the descriptor (six words) and the format it points to (nine
        // 16-bit halves). The count is raised before the comparison, so fail_at 0 never matches
        // and fail_at 4 fails the fourth call, whose output word is written all the same.
        s_->buffer.args(2).body([this](const FakeCall& c) {
            made++;
            if (made == 1) {
                for (uint32_t k = 0; k < 24; k += 4) descriptor.push_back(rd32(c.arg(0) + k));
                for (uint32_t k = 0; k < 18; k += 2) format.push_back(rd16(descriptor[3] + k));
            }
            wr32(c.arg(1), 0x02A00000 + made);
            g_eax = made == fail_at ? 0x80004005u : 0;
        });
        s_->setting.args(1).body([this](const FakeCall& c) {
            const auto it = settings.find(c.arg(0));
            g_eax = it == settings.end() ? 0 : it->second;
        });
        s_->publish.args(4).body([this](const FakeCall& c) {
            std::vector<uint32_t> block;
            for (uint32_t k = 0; k < c.arg(3); k += 4) block.push_back(rd32(c.arg(2) + k));
            published.push_back({c.arg(0), c.arg(1), block});
        });
        s_->print.args(1);
        // Track descriptions: all but two share one record without marks.
        const uint32_t plain = heap(24);
        for (uint32_t i = 0; i < kTrackDescriptionCount; i++) ImagePlanter().u32(kTrackDescriptions + 4 * i, plain);
        wr32(plain + description::kMarks, heap(4));
        // The two described tracks cover both sides of the base. With base 5, loop 3 and mark 2
        // lie below it and stay, while mark 9 becomes 4. With base 100, loop 500 becomes 400 and
        // the marks 100 and 300 become 0 and 200.
        first_ = describe(5, 3, {2, 9});
        second_ = describe(100, 500, {100, 300});
        ImagePlanter().u32(kTrackDescriptions, first_).u32(kTrackDescriptions + 4 * 60, second_);
        for (uint32_t n = 0; n < pool::kChannelCount; n++) wr32(channel_record(n) + channel::kBuffer, 0);
    }
    uint32_t describe(uint32_t base, uint32_t loop, std::vector<uint32_t> marks) {
        const uint32_t d = heap(24), m = heap(4 * static_cast<uint32_t>(marks.size()));
        wr32(d, base);
        wr32(d + description::kLoop, loop);
        wr32(d + description::kMarkCount, static_cast<uint32_t>(marks.size()));
        wr32(d + description::kMarks, m);
        for (uint32_t k = 0; k < marks.size(); k++) wr32(m + 4 * k, marks[k]);
        return d;
    }
    std::vector<uint32_t> marks(uint32_t d) {
        std::vector<uint32_t> v;
        for (uint32_t k = 0; k < rd32(d + description::kMarkCount); k++) v.push_back(rd32(rd32(d + description::kMarks) + 4 * k));
        return v;
    }
    uint8_t start() { return GuestCall(0x000EDED0).ecx(kEngine).pops(0).result(Result::Al).run().eax & 0xFF; }
    // Each fake has its guest address and the argument bytes the routine pops itself. Where that
    // number is 0 the caller cleans the stack, so args() in SetUp has to say how many words to
    // record.
    struct StartFakes {
        FakeFn device{0x0012B9DE, 12}, image_part{0x000F9CE1, 4}, image{0x0012A16F, 16}, give_back{0x000F9CFC, 4},
            context{0x00135E3E, 8}, buffer{0x0012BA25, 8}, publish{0x000E4870, 0}, alloc{0x000E6CE0, 0},
            aligned{0x000E6D30, 0}, flags{0x000FA6A5, 0}, frequency{0x000F8F50, 4}, counter{0x000F8F3F, 4},
            registered{0x000E51B0, 0}, setting{0x000E3AF0, 0}, print{0x000E3CA0, 0};
    };
    struct Published {
        uint32_t name, kind;
        std::vector<uint32_t> block;
        bool operator==(const Published&) const = default;
    };
    std::unique_ptr<StartFakes> s_;
    std::map<uint32_t, uint32_t> settings;
    std::vector<Published> published;
    uint32_t made = 0, fail_at = 0, first_ = 0, second_ = 0;
    std::vector<uint32_t> location, descriptor, format;
};

TEST_F(SoundStartUp, SucceedsInTheOrderGiven) {
    // The guest looks at the value behind the address, not at the address: 7 turns the verbose
    // byte into 1, while the 0 and the absent setting clear their bytes. Both of those start at 1
    // so that the clearing is visible.
    const uint32_t on = heap(4), off = heap(4);
    wr32(on, 7);
    wr32(off, 0);
    settings = {{0x17D5CC, on}, {0x17D5B0, off}};  // the third does not exist
    wr8(0x6B2D18, 1);
    wr8(0x6B2D19, 1);
    EXPECT_EQ(start(), 1u);
    EXPECT_EQ(rd32(first_ + description::kLoop), 3u);
    EXPECT_EQ(marks(first_), (std::vector<uint32_t>{2, 4}));
    EXPECT_EQ(rd32(second_ + description::kLoop), 400u);
    EXPECT_EQ(marks(second_), (std::vector<uint32_t>{0, 200}));
    EXPECT_EQ(rd8(kEngine + engine::kVerbose), 1u);
    EXPECT_EQ(rd8(0x6B2D18), 0u);
    EXPECT_EQ(rd8(0x6B2D19), 0u);
    EXPECT_EQ(s_->setting.calls.size(), 5u);  // looked up twice when it exists
    EXPECT_EQ(s_->device.calls[0].args, (std::vector<uint32_t>{0, kEngine + engine::kDirectSound, 0}));
    EXPECT_EQ(s_->image.calls[0].arg(0), 0x17D068u);
    EXPECT_EQ(location, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(s_->image.calls[0].arg(2), 1u);
    EXPECT_EQ(s_->give_back.calls.size(), 1u);
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rd32(kEngine + 0x10 + 4 * k), (std::vector<uint32_t>{48, 0, 16, 96})[k]);
    EXPECT_EQ(s_->context.calls[0].args, (std::vector<uint32_t>{kEngine + 0x10, kEngine + engine::kStreamContext}));
    ASSERT_EQ(s_->buffer.calls.size(), 48u);
    ASSERT_EQ(descriptor.size(), 6u);
    EXPECT_EQ(descriptor[0] | descriptor[1] | descriptor[2] | descriptor[4] | descriptor[5], 0u);
    // tag 1, 1 channel, 44100 and 88200 as 16-bit halves, align 2, 16 bits, no extra.
    EXPECT_EQ(format, (std::vector<uint32_t>{1, 1, 44100, 0, 88200 & 0xFFFF, 88200 >> 16, 2, 16, 0}));
    for (uint32_t n = 0; n < 48; n++) EXPECT_EQ(rd32(rd32(stack_entry(n)) + channel::kBuffer), 0x02A00001u + n);
    EXPECT_EQ(rdf(kDecibelScale), 2000.0f);
    EXPECT_EQ(rd32(0x6B2D1C), 300u);
    EXPECT_EQ(rd32(0x6B2D20), 530u);
    EXPECT_EQ(rd32(kLevelOffset), 650u);
    EXPECT_EQ(rdf(0x1D7E3C), 1.0f);
    // Each row is the address of the name, the kind and the block, whose first word is the address
    // of the published variable. Here kind 2 has four words with floats, compared by bit pattern,
    // and kind 1 has six integer words. The comparison covers the order of the calls too.
    const std::vector<Published> want = {
        {0x17D4DC, 2, {kDecibelScale, bits(1.0f), bits(10000.0f), bits(1.0f)}},
        {0x17D4C8, 1, {0x6B2D1C, 0, 6400, 1, 0, 0}},
        {0x17D4B4, 1, {0x6B2D20, 0, 6400, 1, 0, 0}},
        {0x17D498, 2, {0x1D7E3C, bits(0.0f), bits(1.0f), bits(0.1f)}},
        {0x17D480, 1, {0x6B2D24, 0, 6400, 1, 0, 0}},
        {0x17D468, 1, {0x1D7DAC, 0, 25, 1, 0, 0}},
        {0x17D44C, 1, {0x1D7DB8, 0, 25, 1, 0, 0}},
    };
    EXPECT_EQ(published, want);
    EXPECT_EQ(rd32(kEngine + engine::kIdListBlock), 0x02500000u);
    EXPECT_EQ(rd32(kEngine + engine::kSoundBankBlock), 0x02510000u);
    EXPECT_EQ(rd32(kEngine + engine::kWorkBlock), 0x02600000u);
    EXPECT_EQ(s_->aligned.calls[0].args, (std::vector<uint32_t>{0x271000, 16}));
    EXPECT_EQ(s_->frequency.calls[0].args, (std::vector<uint32_t>{kEngine + engine::kFrequency}));
    EXPECT_EQ(s_->counter.calls[0].args, (std::vector<uint32_t>{kEngine + engine::kLastCounter}));
    ASSERT_EQ(s_->registered.calls.size(), 2u);
    EXPECT_EQ(s_->registered.calls[0].args, (std::vector<uint32_t>{9, 0x17D438, 2, kEngine + engine::kWholeSeconds}));
    EXPECT_EQ(s_->registered.calls[1].args, (std::vector<uint32_t>{9, 0x17D424, 2, kEngine + engine::kWholeScaled}));
    // A second run subtracts the bases again.
    EXPECT_EQ(start(), 1u);
    // The values are already reduced, so the second pass works on 400, 0 and 200: 400 becomes 300,
    // 200 becomes 100, and the mark 0 is below the base 100 and stays. The first track has nothing
    // left at or above its base 5.
    EXPECT_EQ(marks(first_), (std::vector<uint32_t>{2, 4}));
    EXPECT_EQ(rd32(second_ + description::kLoop), 300u);
    EXPECT_EQ(marks(second_), (std::vector<uint32_t>{0, 100}));
}

// Bit 0 clear gives mode 1, bit 0 alone gives mode 0, and with bits 0 and 1 both set the mode is
// left as it was. The earlier values 5 and 9 are neither 0 nor 1, so an untouched mode can be told
// from a written one.
TEST_F(SoundStartUp, SpeakerModeFromTheAudioFlags) {
    struct Case {
        uint32_t flags, before, mode;
    };
    for (const Case c : {Case{0, 5, 1}, Case{1, 5, 0}, Case{2, 5, 1}, Case{3, 5, 5}, Case{7, 9, 9}}) {
        wr32(kSpeakerMode, c.before);
        s_->flags.returns_eax(c.flags);
        EXPECT_EQ(start(), 1u);
        EXPECT_EQ(rd32(kSpeakerMode), c.mode) << c.flags;
    }
}

// The steps fail in start-up order, and each fake is set back before the next one fails, so a
// later failure is reached through working earlier steps. Call records build up over the starts
// unless a test clears them.
TEST_F(SoundStartUp, FailingStepsEndTheStartUp) {
    // The device: its text, nothing after it.
    s_->device.returns_eax(0x80004005);
    EXPECT_EQ(start(), 0u);
    EXPECT_EQ(s_->print.calls.back().arg(0), 0x17D548u);
    EXPECT_EQ(s_->image_part.calls.size(), 0u);
    s_->device.returns_eax(0);
    // The effects image part, then its load: no text, the part kept.
    s_->print.calls.clear();
    s_->image_part.returns_eax(0);
    EXPECT_EQ(start(), 0u);
    EXPECT_EQ(s_->image.calls.size(), 0u);
    s_->image_part.returns_eax(1);
    s_->image.returns_eax(0x80004005);
    EXPECT_EQ(start(), 0u);
    // A successful start gives the part back once; a failed load ends before that.
    EXPECT_EQ(s_->give_back.calls.size(), 0u);
    EXPECT_EQ(s_->print.calls.size(), 0u);
    s_->image.returns_eax(0);
    // The stream context.
    s_->context.returns_eax(0x80004005);
    EXPECT_EQ(start(), 0u);
    EXPECT_EQ(s_->print.calls.back().arg(0), 0x17D500u);
    EXPECT_EQ(s_->buffer.calls.size(), 0u);
    s_->context.returns_eax(0);
    // The fourth buffer: three made, the rest 0, no constants.
    wrf(kDecibelScale, 3.0f);
    // No earlier start in this test got as far as the buffers, so the count still stands at 0 and
    // the fourth call is the one that fails.
    fail_at = 4;
    EXPECT_EQ(start(), 0u);
    EXPECT_EQ(s_->print.calls.back().arg(0), 0x17D3D8u);
    EXPECT_EQ(s_->buffer.calls.size(), 4u);
    EXPECT_EQ(rd32(rd32(stack_entry(2)) + channel::kBuffer), 0x02A00003u);
    EXPECT_EQ(rd32(rd32(stack_entry(4)) + channel::kBuffer), 0u);
    EXPECT_EQ(rdf(kDecibelScale), 3.0f);
    EXPECT_EQ(s_->alloc.calls.size(), 0u);
}

TEST_F(SoundStartUp, MissingWorkMemoryIsLoggedAndTheRestRuns) {
    // Both allocators give 0, yet the start returns 1 and still makes its two registrations, so
    // these blocks are not needed for success.
    s_->alloc.body([](const FakeCall&) { g_eax = 0; });
    s_->aligned.returns_eax(0);
    EXPECT_EQ(start(), 1u);
    EXPECT_EQ(rd32(kEngine + engine::kIdListBlock), 0u);
    EXPECT_EQ(rd32(kEngine + engine::kWorkBlock), 0u);
    EXPECT_EQ(s_->registered.calls.size(), 2u);
}

TEST_F(SoundStartUp, TheStartBetweenItsTexts) {
    EXPECT_EQ(GuestCall(0x000EEBD0).pops(0).result(Result::None).run().eax, 0u);
    ASSERT_EQ(s_->print.calls.size(), 2u);
    EXPECT_EQ(s_->print.calls[0].arg(0), 0x17D614u);
    EXPECT_EQ(s_->print.calls[1].arg(0), 0x17D5F0u);
    EXPECT_LT(s_->device.calls[0].seq, s_->print.calls[1].seq);
}

class SoundEnable : public EngineBench {};

TEST_F(SoundEnable, ReplaysTheQueuesInOrder) {
    FakeFn ramp(0x000EA3D0, 0), music(0x000EBF10, 40);
    ramp.args(5);
    // The check in the body runs during the replay: the direct byte must already be 1 when a music
    // request goes out, so it cannot be set after the loop.
    music.args(10).body([](const FakeCall&) { EXPECT_EQ(rd8(kEngine + engine::kDirect), 1u); });
    // Empty queues: only the enabled byte.
    GuestCall(0x000EC940).ecx(kEngine).pops(0).result(Result::None).run();
    EXPECT_EQ(rd8(kEngine + engine::kDirect), 1u);
    EXPECT_EQ(ramp.calls.size() + music.calls.size(), 0u);
    wr8(kEngine + engine::kDirect, 0);
    // A queued ramp is four words. For k = 1 they are 10, 11, 12 and 13, and the call gets 0, 13,
    // 10, 11, 12: a leading 0, then the last word ahead of the other three.
    for (uint32_t k = 0; k < 3; k++)
        for (uint32_t w = 0; w < 4; w++) wr32(kEngine + engine::kRampQueue + 16 * k + 4 * w, 10 * k + w);
    wr32(kEngine + engine::kRampQueueCount, 3);
    // A queued music request is 272 bytes: a byte, a word at 4, a block from 8 passed by address,
    // a word at 0x108 and two bytes after it. For k = 1 the call gets 2, 0x101, the block's
    // address, 0x201, 1, 1 and four zeros.
    for (uint32_t k = 0; k < 2; k++) {
        const uint32_t r = kEngine + engine::kMusicQueue + 272 * k;
        wr8(r, static_cast<uint8_t>(k + 1));
        wr32(r + 4, 0x100 + k);
        wr32(r + 0x108, 0x200 + k);
        wr8(r + 0x10C, 1);
        wr8(r + 0x10D, static_cast<uint8_t>(k));
    }
    wr32(kEngine + engine::kMusicQueueCount, 2);
    GuestCall(0x000EC940).ecx(kEngine).pops(0).result(Result::None).run();
    ASSERT_EQ(ramp.calls.size(), 3u);
    for (uint32_t k = 0; k < 3; k++)
        EXPECT_EQ(ramp.calls[k].args, (std::vector<uint32_t>{0, 10 * k + 3, 10 * k, 10 * k + 1, 10 * k + 2}));
    ASSERT_EQ(music.calls.size(), 2u);
    for (uint32_t k = 0; k < 2; k++) {
        const uint32_t r = kEngine + engine::kMusicQueue + 272 * k;
        EXPECT_EQ(music.calls[k].ecx, kEngine);
        EXPECT_EQ(music.calls[k].args, (std::vector<uint32_t>{k + 1, 0x100 + k, r + 8, 0x200 + k, 1, k, 0, 0, 0, 0}));
    }
    EXPECT_LT(ramp.calls.back().seq, music.calls[0].seq);
    EXPECT_EQ(rd32(kEngine + engine::kRampQueueCount), 0u);
    EXPECT_EQ(rd32(kEngine + engine::kMusicQueueCount), 0u);
}

class SoundStartUpDeathTest : public GuestCodeTest {};

// The start-up's successful return has a second entry that no game code calls.
TEST_F(SoundStartUpDeathTest, InnerEntryIsUnreached) {
    expect_unreached({0x000EE297});
}

}  // namespace
