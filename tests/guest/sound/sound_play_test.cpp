// Playing sounds by id: the entries' clamps, records, scale factors and
// handles; the positional channel take with its steal; the voice start.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "engine_bench.h"
#include "runtime/guest_memory.h"
#include "runtime/x87.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace sound;

// Runs guest routines at fixed addresses and checks the guest memory they leave behind and the
// arguments they pass on. SoundPlay fakes the conversion and spatial routines, and its tests also
// fake the voice start, so they see the path from id to channel, record, scale and handle by
// itself. SoundVoiceStart inherits that setup but leaves the voice start real and fakes the calls
// beneath it. The pool, the channel records, the handle serial and the planted constants are
// shared guest state, so within a test each step builds on what the steps before it left.
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }
constexpr uint32_t kNoSound = 999, kUnknown = 404, kFound = 3;
// The list passed in ecx to the unlink routine; the pointer to its first record is at +4, which is
// where the steal test plants it.
constexpr uint32_t kList = 0x6B7A7C;

// Channel sound records lie in one array indexed by channel number, so a record's address alone
// tells its channel.
uint32_t record_of(uint32_t ch) { return kChannelSounds + kChannelSoundBytes * ch; }

class SoundPlay : public EngineBench {
protected:
    // The planted upper bound is 1.25 rather than 1, so a pan limited to 1.0 can be told apart
    // from one limited by the planted bounds.
    static constexpr float kLow = -0.25f, kHigh = 1.25f, kMinus = -1.25f, kMaster = 0.5f, kF50 = 0.6f, kF5C = 0.9f,
                           kClass = 0.7f;
    void SetUp() override {
        EngineBench::SetUp();
        // The first two words are the id that means no sound and the serial that follows 0xFFFFF.
        // The floats are the clamp bounds, the scale factors and the default radius that the
        // expected values below are computed from.
        ImagePlanter()
            .u32(0x1D7E74, kNoSound)
            .u32(0x1D7E78, 0x123)
            .f32(kLowerBound, kLow)
            .f32(kUpperBound, kHigh)
            .f32(0x170334, kMinus)
            .f32(kEffectsMaster, kMaster)
            .f32(0x1D7E50, kF50)
            .f32(0x1D7E5C, kF5C)
            .f32(0x1D7E68, kClass)
            .f32(kDefaultRadius, 33.0f);
        // The first handle on channel ch is therefore 0x40 * 4096 + 0xFC0 + ch, or 0x40FC0 + ch.
        wr32(kHandleSerial, 0x40);
        p_ = std::make_unique<PlayFakes>();
        // The routine returns four levels through esi, edi and its first two arguments. The four
        // different values show where each one ends up: -100 and -200 become the voice start's
        // arguments 2 and 3, -300 and -400 its arguments 8 and 9.
        p_->convert.args(5).body([](const FakeCall& c) {
            wr32(c.esi, static_cast<uint32_t>(-100));
            wr32(c.edi, static_cast<uint32_t>(-200));
            wr32(c.arg(0), static_cast<uint32_t>(-300));
            wr32(c.arg(1), static_cast<uint32_t>(-400));
        });
        // Three results leave through the third argument, ebx and edi, and land in the record at
        // +0x1C, +0x20 and +0x24. The 1.5 lies above the upper bound, so the positional entries
        // must clamp it to 1.25.
        p_->spatial.args(3).body([](const FakeCall& c) {
            wrf(c.arg(2), 1.5f);
            wrf(c.ebx, -0.5f);
            wrf(c.edi, 0.25f);
        });
    }
    struct PlayFakes {
        FakeFn convert{0x000E9870, 0}, spatial{0x000E9660, 0};
    };
    PlayFakes& p() { return *p_; }
    // The voice start faked: the channel's sound index set as a found id.
    std::unique_ptr<FakeFn> fake_voice_start() {
        // The caller must keep the returned pointer for as long as the fake is needed. The body
        // sets no return value: success or failure shows only in the channel's sound index, 3 for
        // a found id and -1 for kUnknown. The 40 bytes are the ten arguments the callee pops.
        auto v = std::make_unique<FakeFn>(0x000EC620, 40);
        v->args(10).body([](const FakeCall& c) {
            for (uint32_t n = 0; n < pool::kChannelCount; n++)
                if (rd32(channel_record(n) + channel::kId) == c.arg(1))
                    wr32(channel_record(n) + channel::kSound, c.arg(0) == kUnknown ? 0xFFFFFFFFu : kFound);
        });
        return v;
    }
    uint32_t one_shot(uint32_t address, uint32_t id, float volume, float pan, float balance, uint32_t classed,
                      uint32_t a7, uint32_t a8) {
        // The third argument is fixed at 0.5 and reaches the voice start unchanged as its argument
        // 4.
        return GuestCall(address)
            .args({id, bits(volume), bits(0.5f), bits(pan), bits(balance), classed, a7, a8})
            .pops(0)
            .result(Result::Eax)
            .run()
            .eax;
    }
    uint32_t positional(uint32_t address, uint32_t id, float radius, uint32_t flag, uint32_t classed, uint32_t a11,
                        uint32_t a12) {
        GuestCall g(address);
        // The entry at 0x000ED2F0 takes twelve arguments, the other only nine, so classed, a11 and
        // a12 are dropped for it.
        if (address == 0x000ED2F0)
            g.args({id, bits(0.75f), bits(0.5f), bits(1.0f), bits(2.0f), bits(3.0f), bits(4.0f), bits(radius), flag, classed, a11, a12});
        else
            g.args({id, bits(0.75f), bits(0.5f), bits(1.0f), bits(2.0f), bits(3.0f), bits(4.0f), bits(radius), flag});
        return g.pops(0).result(Result::Eax).run().eax;
    }
    std::unique_ptr<PlayFakes> p_;
};

TEST_F(SoundPlay, NoSoundIdAndPausedPlayNothing) {
    const auto voice = fake_voice_start();
    for (uint32_t address : {0x000ED0E0u, 0x000ECED0u})
        EXPECT_EQ(one_shot(address, kNoSound, 1.0f, 0, 0, 0, 0, 0), 0u);
    for (uint32_t address : {0x000ED2F0u, 0x000ED4E0u}) EXPECT_EQ(positional(address, kNoSound, 5.0f, 0, 0, 0, 0), 0u);
    wr8(kSoundPaused, 1);
    for (uint32_t address : {0x000ED2F0u, 0x000ED4E0u}) EXPECT_EQ(positional(address, 7, 5.0f, 0, 0, 0, 0), 0u);
    // Nothing taken and no serial used: these calls must return before they touch the pool,
    // otherwise a channel would stay taken with no handle to it.
    EXPECT_EQ(rd32(kPool + pool::kTaken), 0u);
    EXPECT_EQ(rd32(kHandleSerial), 0x40u);
    EXPECT_EQ(voice->calls.size(), 0u);
}

TEST_F(SoundPlay, OneShotAndLoopedClampRecordAndScale) {
    const auto voice = fake_voice_start();
    struct Case {
        uint32_t address;
        float volume, pan, balance;
        uint32_t classed, a7, a8;
        float v, p, b;
        double s;
        uint32_t loop;
    };
    const double ordinary = kMaster * (static_cast<double>(kF50) * kF5C), classed = static_cast<double>(kMaster) * kClass;
    // A class other than 0 selects 0.5 * 0.7 = 0.35 whatever a7 and a8 are. With class 0 and both
    // flags 0 the scale is 0.5 * 0.6 * 0.9 = 0.27; with both set it is 0.5 for the one-shot and
    // 1.25 for the looped entry. The one-shot limits pan to -1..1, while the looped entry keeps
    // 1.25 and -1.25.
    const Case cases[] = {
        {0x000ED0E0, 1.5f, 3.0f, 3.0f, 0, 0, 0, kHigh, 1.0f, kHigh, ordinary, 0},
        {0x000ED0E0, -0.5f, -3.0f, -3.0f, 2, 1, 0, kLow, -1.0f, kMinus, classed, 0},
        {0x000ED0E0, 0.5f, 0.25f, -0.5f, 0, 1, 1, 0.5f, 0.25f, -0.5f, kMaster, 0},
        {0x000ECED0, 0.5f, 1.25f, -1.25f, 0, 1, 1, 0.5f, 1.25f, -1.25f, kHigh, 1},
        {0x000ECED0, 1.25f, -1.25f, 1.25f, 1, 0, 1, kHigh, -1.25f, kHigh, classed, 1},
    };
    for (const Case& c : cases) {
        voice->calls.clear();
        const uint32_t serial = rd32(kHandleSerial);
        // The count of taken channels is also the index of the next free stack entry, so the
        // channel must be read before the call moves the count on.
        const uint32_t ch = rd32(rd32(stack_entry(rd32(kPool + pool::kTaken))) + channel::kId);
        const uint32_t handle = one_shot(c.address, 7, c.volume, c.pan, c.balance, c.classed, c.a7, c.a8);
        EXPECT_EQ(handle, serial * 4096 + 0xFC0 + ch);
        const uint32_t r = record_of(ch);
        EXPECT_EQ(rd32(r + channel_sound::kHandle), handle);
        EXPECT_EQ(rdf(r + 0x1C), c.v);
        EXPECT_EQ(rdf(r + 0x20), c.p);
        EXPECT_EQ(rdf(r + 0x24), c.b);
        EXPECT_EQ(rdf(r + channel_sound::kBaseVolume), 1.0f);
        EXPECT_EQ(rd8(r + channel_sound::kPositional), 0u);
        EXPECT_EQ(rdf(r + channel_sound::kPosition + 12), 1.0f);
        EXPECT_EQ(rd8(r + channel_sound::kByte49), c.classed);
        const FakeCall& k = p().convert.calls.back();
        // The product is formed in double and rounded to float once, because the comparison is on
        // exact bits. The first row gives 0.27 * 1.25 = 0.3375: the clamped volume is scaled,
        // though pan and balance are passed on raw.
        EXPECT_EQ(k.args[2], bits(static_cast<float>(c.s * static_cast<double>(c.v))));
        EXPECT_EQ(k.args[3], bits(c.pan));  // unclamped
        EXPECT_EQ(k.args[4], bits(c.balance));
        EXPECT_EQ(k.ebx & 0xFF, 0u);
        ASSERT_EQ(voice->calls.size(), 1u);
        EXPECT_EQ(voice->calls[0].ecx, kEngine);
        EXPECT_EQ(voice->calls[0].args,
                  (std::vector<uint32_t>{7, ch, static_cast<uint32_t>(-100), static_cast<uint32_t>(-200), bits(0.5f), 0,
                                         c.loop, 0, static_cast<uint32_t>(-300), static_cast<uint32_t>(-400)}));
    }
}

TEST_F(SoundPlay, HandlesSerialsAndFullPool) {
    const auto voice = fake_voice_start();
    const uint32_t first = one_shot(0x000ED0E0, 7, 1.0f, 0, 0, 0, 0, 0);
    // Giving the channel back makes the next play take the same one, so the two handles differ by
    // the serial alone, one step of 4096.
    GuestCall(0x000EB630).ecx(kPool).args({rd32(stack_entry(0))}).pops(4).result(Result::Eax).run();
    const uint32_t second = one_shot(0x000ED0E0, 7, 1.0f, 0, 0, 0, 0, 0);
    EXPECT_EQ(second - first, 4096u);
    // The serial fills the 20 bits above the low 12 of a handle. A step to 0x100000 would shift
    // out of 32 bits, so the counter goes on from the planted 0x123 instead.
    wr32(kHandleSerial, 0xFFFFF);
    EXPECT_EQ(one_shot(0x000ED0E0, 7, 1.0f, 0, 0, 0, 0, 0) >> 12, 0xFFFFFu);
    EXPECT_EQ(rd32(kHandleSerial), 0x123u);
    // An unknown id: the start gave the channel back, so no handle and no serial.
    EXPECT_EQ(one_shot(0x000ED0E0, kUnknown, 1.0f, 0, 0, 0, 0, 0), 0u);
    EXPECT_EQ(rd32(kHandleSerial), 0x123u);
    // All taken: the one-shot gives 0 and the count stays.
    wr32(kPool + pool::kTaken, rd32(kPool + pool::kCapacity));
    voice->calls.clear();
    EXPECT_EQ(one_shot(0x000ED0E0, 7, 1.0f, 0, 0, 0, 0, 0), 0u);
    EXPECT_EQ(rd32(kPool + pool::kTaken), rd32(kPool + pool::kCapacity));
    EXPECT_EQ(voice->calls.size(), 0u);
    // A zero entry or a negative id: 0, the count already increased.
    wr32(kPool + pool::kTaken, 0);
    const uint32_t entry = rd32(stack_entry(0));
    wr32(stack_entry(0), 0);
    EXPECT_EQ(one_shot(0x000ED0E0, 7, 1.0f, 0, 0, 0, 0, 0), 0u);
    EXPECT_EQ(rd32(kPool + pool::kTaken), 1u);
    // The failed take above left the count at 1, so the next call reads stack entry 1; the entry
    // with the negative id has to be put there.
    wr32(stack_entry(1), entry);
    wr32(entry + channel::kId, 0xFFFFFFFF);
    EXPECT_EQ(one_shot(0x000ED0E0, 7, 1.0f, 0, 0, 0, 0, 0), 0u);
    EXPECT_EQ(rd32(kPool + pool::kTaken), 2u);
}

TEST_F(SoundPlay, PositionalRecordsAndScale) {
    const auto voice = fake_voice_start();
    struct Case {
        uint32_t address;
        float radius;
        uint32_t flag, classed, a11, a12;
        float r;
        double s;
        uint32_t stored_class;
    };
    const double ordinary = kMaster * (static_cast<double>(kF50) * kF5C), classed = static_cast<double>(kMaster) * kClass;
    // The radius is replaced only when it is below -0.25 or not a number; -0.25 itself is kept. In
    // the last row class 9 and both flags are never passed, so the ordinary scale applies and the
    // stored class is 0.
    const Case cases[] = {
        {0x000ED2F0, 12.0f, 1, 0, 0, 0, 12.0f, ordinary, 0},
        {0x000ED2F0, -0.5f, 0, 3, 1, 0, 33.0f, classed, 3},  // below the lower bound: the default radius
        {0x000ED2F0, std::nanf(""), 0, 0, 1, 1, 33.0f, kHigh, 0},
        {0x000ED2F0, -0.25f, 0, 0, 0, 0, -0.25f, ordinary, 0},  // at the bound
        {0x000ED4E0, 12.0f, 1, 9, 1, 1, 12.0f, ordinary, 0},
    };
    for (const Case& c : cases) {
        const uint32_t ch = rd32(rd32(stack_entry(rd32(kPool + pool::kTaken))) + channel::kId);
        const uint32_t handle = positional(c.address, 7, c.radius, c.flag, c.classed, c.a11, c.a12);
        EXPECT_EQ(handle & 0xFFF, 0xFC0 + ch);
        const FakeCall& sp = p().spatial.calls.back();
        EXPECT_EQ(sp.args[0], bits(0.75f));
        // The default radius is put in before the spatial call, so that call and the record at
        // kWord40 see the same value.
        EXPECT_EQ(sp.args[1], bits(c.r));
        EXPECT_EQ(rdf(sp.esi), 1.0f);  // the position arguments in place
        EXPECT_EQ(rdf(sp.esi + 12), 4.0f);
        const uint32_t r = record_of(ch);
        EXPECT_EQ(rdf(r + 0x1C), kHigh);  // 1.5 clamped
        EXPECT_EQ(rdf(r + 0x20), -0.5f);
        EXPECT_EQ(rdf(r + 0x24), 0.25f);
        // The base volume is the caller's 0.75, not the computed volume at +0x1C; one-shot and
        // looped sounds store 1.0 here.
        EXPECT_EQ(rdf(r + channel_sound::kBaseVolume), 0.75f);
        EXPECT_EQ(rd8(r + channel_sound::kPositional), 1u);
        EXPECT_EQ(rd8(r + channel_sound::kByte2D), c.flag);
        EXPECT_EQ(rdf(r + channel_sound::kPosition + 8), 3.0f);
        EXPECT_EQ(rdf(r + channel_sound::kWord40), c.r);
        EXPECT_EQ(rd8(r + channel_sound::kByte49), c.stored_class);
        const FakeCall& k = p().convert.calls.back();
        EXPECT_EQ(k.args[2], bits(static_cast<float>(c.s * static_cast<double>(kHigh))));
        EXPECT_EQ(k.ebx & 0xFF, c.flag);
        EXPECT_EQ(voice->calls.back().arg(5), 1u);
    }
}

TEST_F(SoundPlay, StealTakesTheFarthestSoundsOwnChannel) {
    const auto voice = fake_voice_start();
    FakeFn distance(0x00061FB0, 0), unlink(0x000D0AB0, 4);
    // The result is returned on the x87 stack. The new sound is thus 10 away, nearer than channels
    // 7 and 12 and farther than channel 2.
    distance.args(2).body([](const FakeCall&) { vavodo_fpush(10.0); });
    unlink.args(1);
    // With the count at capacity a plain take finds nothing, which is what sends the positional
    // entry on to the steal.
    wr32(kPool + pool::kTaken, rd32(kPool + pool::kCapacity));
    // The list farthest first: channels 7 (30), 12 (20), 2 (5); none writes +0x0C.
    const uint32_t chans[3] = {7, 12, 2};
    const float far[3] = {30.0f, 20.0f, 5.0f};
    for (uint32_t k = 0; k < 3; k++) {
        const uint32_t r = record_of(chans[k]);
        wr32(r + 4, k + 1 < 3 ? record_of(chans[k + 1]) : 0);
        wrf(r + channel_sound::kWord44, far[k]);
        wr32(r + channel_sound::kHandle, 0x5000 + k);
    }
    wr32(kList + 4, record_of(7));
    // Every channel holds a sound beforehand, so clearing the wrong one would show.
    for (uint32_t n = 0; n < pool::kChannelCount; n++) wr32(channel_record(n) + channel::kSound, 5);
    const uint32_t position = heap(16);
    EXPECT_EQ(GuestCall(0x000ECAE0).args({position}).pops(0).result(Result::Eax).run().eax, 7u);
    ASSERT_EQ(unlink.calls.size(), 1u);
    EXPECT_EQ(unlink.calls[0].ecx, kList);
    EXPECT_EQ(unlink.calls[0].arg(0), record_of(7));
    EXPECT_EQ(distance.calls[0].args, (std::vector<uint32_t>{position, 0x1D7ECC}));
    EXPECT_EQ(rd32(record_of(7) + channel_sound::kHandle), 0u);
    EXPECT_EQ(rd32(channel_record(7) + channel::kSound), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(channel_record(0) + channel::kSound), 5u);  // channel 0 keeps its sound
    EXPECT_EQ(rd32(record_of(12) + channel_sound::kHandle), 0x5001u);
    // Through the entry: the victim's channel carries the new sound.
    wr32(kList + 4, record_of(12));
    const uint32_t handle = positional(0x000ED2F0, 8, 5.0f, 0, 0, 0, 0);
    EXPECT_EQ(handle & 0x3F, 12u);
    EXPECT_EQ(rd32(record_of(12) + channel_sound::kHandle), handle);
    // No sound farther than the new one (or NaN distances): -1 and the entry 0.
    wrf(record_of(12) + channel_sound::kWord44, 10.0f);
    wrf(record_of(2) + channel_sound::kWord44, std::nanf(""));
    EXPECT_EQ(GuestCall(0x000ECAE0).args({position}).pops(0).result(Result::Eax).run().eax, 0xFFFFFFFFu);
    EXPECT_EQ(positional(0x000ED4E0, 8, 5.0f, 0, 0, 0, 0), 0u);
    wr32(kList + 4, 0);
    EXPECT_EQ(GuestCall(0x000ECAE0).args({position}).pops(0).result(Result::Eax).run().eax, 0xFFFFFFFFu);
}

class SoundVoiceStart : public SoundPlay {
protected:
    void SetUp() override {
        SoundPlay::SetUp();
        v_ = std::make_unique<VoiceFakes>();
        // The lookup answers twice: the index goes through its second argument, and eax is 1 for a
        // found id or 0 for an unknown one.
        v_->lookup.args(2).body([](const FakeCall& c) {
            wr32(c.arg(1), c.arg(0) == kUnknown ? 0xFFFFFFFFu : kFound);
            g_eax = c.arg(0) == kUnknown ? 0 : 1;
        });
        for (FakeFn* f : {&v_->format, &v_->data, &v_->pitch, &v_->start}) f->returns_eax(0);
        // Entries are 20 bytes each, so index 3 lies 60 bytes into the table at +0x78. The first
        // word carries the rate shifted left by 4, the next two the data address and size handed
        // to the data call.
        const uint32_t entry = kEngine + 0x78 + 20 * kFound;
        wr32(entry, (22050u << 4) | 0x80000003u);
        wr32(entry + 4, 0x02800000);
        wr32(entry + 8, 0x1000);
        ImagePlanter().f32(0x17D3D0, 0.0625f).f64(0x174680, 3.0).f64(0x17D3C8, 1500.0).f32(kReverbSend, 0.5f);
    }
    struct VoiceFakes {
        FakeFn lookup{0x000EAA30, 8}, format{0x0012ADAA, 8}, data{0x0012AF4B, 12}, pitch{0x00129EED, 8},
            start{0x00129FD5, 16};
    };
    uint32_t start_voice(uint32_t id, uint32_t ch, int32_t fl, int32_t fr, float pitch, uint32_t loop, int32_t time,
                         int32_t bl, int32_t br) {
        // All ten arguments are popped by the callee, hence 40; the sixth is fixed at 9.
        return GuestCall(0x000EC620)
            .ecx(kEngine)
            .args({id, ch, static_cast<uint32_t>(fl), static_cast<uint32_t>(fr), bits(pitch), 9, loop,
                   static_cast<uint32_t>(time), static_cast<uint32_t>(bl), static_cast<uint32_t>(br)})
            .pops(40)
            .result(Result::Eax)
            .run()
            .eax;
    }
    std::unique_ptr<VoiceFakes> v_;
};

TEST_F(SoundVoiceStart, BufferGetsFormatDataBinsPitchAndStart) {
    std::vector<MixPair> bins;
    // The bins are copied while the call is running, and each call replaces the last copy, so
    // later checks see the newest start only.
    lib().assign_bins.body([&bins](const FakeCall& c) { bins = read_mix_bins(c.arg(1)); });
    struct Case {
        uint32_t loop;
        int32_t time;
        uint32_t flags, high;
    };
    // Any loop value other than 0 gives flags 3, as 7 shows, and 0 gives 2. The time is widened to
    // 64 bits with its sign, so -2 needs a high word of 0xFFFFFFFF.
    for (const Case c : {Case{1, 500, 3, 0}, Case{0, -2, 2, 0xFFFFFFFF}, Case{7, 0, 3, 0}}) {
        start_voice(7, 5, 5, -20000, 0.25f, c.loop, c.time, -3000, 0);
        const uint32_t buffer = rd32(channel_record(5) + channel::kBuffer);
        EXPECT_EQ(rd32(channel_record(5) + channel::kSound), kFound);
        EXPECT_EQ(v_->lookup.calls.back().ecx, kEngine);
        EXPECT_EQ(v_->format.calls.back().arg(0), buffer);
        EXPECT_EQ(rd32(v_->format.calls.back().arg(1) + 4), 22050u);  // the built format's rate
        EXPECT_EQ(v_->data.calls.back().args, (std::vector<uint32_t>{buffer, 0x02800000, 0x1000}));
        // u = 0.5 × 0.5 → trunc(2500 log10 0.25) = -1505; plus the quieter front (-10000): floored.
        EXPECT_EQ(bins, (std::vector<MixPair>{{0, 0}, {1, -10000}, {4, -3000}, {5, 0}, {10, -10000}}));
        const double rate = 22050.0;
        // The rate becomes a logarithm to the planted base 3: 22050 * 0.0625 = 1378.125, whose log
        // is about 6.5796. Adding 0.25 and multiplying by 1500 gives about 10244.5, cut to 10244.
        const int32_t p = static_cast<int32_t>(std::trunc((0.25 + std::log(rate * 0.0625) / std::log(3.0)) * 1500.0));
        EXPECT_EQ(v_->pitch.calls.back().args, (std::vector<uint32_t>{buffer, static_cast<uint32_t>(p)}));
        EXPECT_EQ(v_->start.calls.back().args,
                  (std::vector<uint32_t>{buffer, static_cast<uint32_t>(c.time), c.high, c.flags}));
    }
    // The send below the floor: -6400 plus the quieter front, floored.
    ImagePlanter().f32(kReverbSend, 0.001f);
    // The quieter of the two front levels is added: -6400 - 200 = -6600. The next two starts
    // straddle the lower limit, with -3600 reaching exactly -10000 and -3599 stopping at -9999.
    start_voice(7, 5, -100, -200, 0.0f, 0, 0, 0, 0);
    EXPECT_EQ(bins.back(), (MixPair{10, -6600}));
    start_voice(7, 5, -3599, -3600, 0.0f, 0, 0, 0, 0);
    EXPECT_EQ(bins.back(), (MixPair{10, -9999 - 1}));
    start_voice(7, 5, -3599, -3599, 0.0f, 0, 0, 0, 0);
    EXPECT_EQ(bins.back(), (MixPair{10, -9999}));
}

TEST_F(SoundVoiceStart, FailuresStopWhereTheySay) {
    // An unknown id: handle cleared, the channel released, nothing played.
    take_channel();
    const uint32_t ch = rd32(rd32(stack_entry(0)) + channel::kId);
    wr32(record_of(ch) + channel_sound::kHandle, 0x777);
    start_voice(kUnknown, ch, 0, 0, 0.0f, 0, 0, 0, 0);
    EXPECT_EQ(rd32(record_of(ch) + channel_sound::kHandle), 0u);
    EXPECT_EQ(rd32(kPool + pool::kTaken), 0u);
    EXPECT_EQ(v_->format.calls.size() + lib().assign_bins.calls.size(), 0u);
    // A failing bin assignment or volume call: no pitch, no start.
    lib().assign_bins.returns_eax(0x80004005);
    start_voice(7, 5, 0, 0, 0.0f, 0, 0, 0, 0);
    EXPECT_EQ(lib().bin_volumes.calls.size(), 0u);
    lib().assign_bins.returns_eax(0);
    lib().bin_volumes.returns_eax(0x80004005);
    start_voice(7, 5, 0, 0, 0.0f, 0, 0, 0, 0);
    EXPECT_EQ(lib().bin_volumes.calls.size(), 1u);
    EXPECT_EQ(v_->pitch.calls.size() + v_->start.calls.size(), 0u);
    // Both failing starts had already set their data, while the unknown id never got that far. The
    // order is therefore data, bins, volumes, and only then pitch and start.
    EXPECT_EQ(v_->data.calls.size(), 2u);
}

}  // namespace
