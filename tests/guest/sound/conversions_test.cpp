// The conversions: decibels, the pan law and speaker attenuations, handles,
// wave formats, the name table and the volume factors.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "engine_bench.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "runtime/x87.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace sound;

uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }
int32_t level(uint32_t address) { return static_cast<int32_t>(rd32(address)); }

class SoundConversions : public EngineBench {
protected:
    void SetUp() override {
        EngineBench::SetUp();
        ImagePlanter().f32(kUpperBound, 1.25f).f32(kLowerBound, -0.25f);
        // The worked gains of the pan law are for H = 0.5, the image's value;
        // HalfPowerPlantedOdd runs it at another.
        ImagePlanter::natural().f32(kHalfPower, 0.5f);
    }
    int32_t db(float x) { return static_cast<int32_t>(GuestCall(0x000E9840).args({bits(x)}).pops(0).result(Result::Eax).run().eax); }
};

TEST_F(SoundConversions, Decibels) {
    ImagePlanter().f32(kDecibelScale, 2000.0f);  // the worked numbers of the set-up's scale
    EXPECT_EQ(db(1.0f), 0);
    EXPECT_EQ(db(0.5f), -602);
    EXPECT_EQ(db(kFloor), -6400);          // at the planted floor
    EXPECT_EQ(db(0.0021f), -5355);         // just above it: 2000 × log10 0.0021 = -5355.56
    EXPECT_EQ(db(-1.0f), -6400);
    EXPECT_EQ(db(std::bit_cast<float>(0x7FC00000u)), -6400);
    ImagePlanter().f32(kDecibelScale, kScale);
    EXPECT_EQ(db(0.5f), -752);             // 2500 × log10 0.5 = -752.57
}

TEST_F(SoundConversions, PanLawAndItsSlotStores) {
    const uint32_t out = heap(16);
    struct Case {
        float pan, balance;
        float fl, fr, bl, br;
    };
    // H = 0.5: pan 0 / balance 0 gives volume × 0.5 each; pan +1 silences the left.
    for (const Case c : {Case{0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f}, Case{1.0f, 0.0f, 0.0f, 1.4142135f, 0.0f, 1.4142135f},
                         Case{-1.0f, 1.0f, 2.0f, 0.0f, 0.0f, 0.0f}}) {
        GuestCall(0x000E95C0)
            .ecx(out + 4)
            .edx(out + 8)
            .eax(0)
            .args({out, out + 12, bits(2.0f), bits(c.pan), bits(c.balance)})
            .pops(0)
            .result(Result::None)
            .run();
        EXPECT_FLOAT_EQ(rdf(out), c.fl) << c.pan << " " << c.balance;
        EXPECT_FLOAT_EQ(rdf(out + 4), c.fr) << c.pan << " " << c.balance;
        EXPECT_FLOAT_EQ(rdf(out + 8), c.bl) << c.pan << " " << c.balance;
        EXPECT_FLOAT_EQ(rdf(out + 12), c.br) << c.pan << " " << c.balance;
        // The caller's pan slot (the fourth argument, just below the caller's
        // esp less 4) holds H × balance, its balance slot left, as floats.
        EXPECT_EQ(rdf(g_esp - 8), 0.5f * c.balance);
        EXPECT_FLOAT_EQ(rdf(g_esp - 4), std::sqrt(0.5f - 0.5f * c.pan));
    }
    // The split switched off (byte set, flag 0): front = back = ONE, planted 1.25.
    ImagePlanter().u8(kNoFrontBack, 1);
    GuestCall(0x000E95C0).ecx(out + 4).edx(out + 8).eax(0x100).args({out, out + 12, bits(1.0f), 0, bits(1.0f)})
        .pops(0).result(Result::None).run();
    EXPECT_FLOAT_EQ(rdf(out + 8), 1.25f * std::sqrt(0.5f));
    // A flag byte other than 0 keeps the split.
    GuestCall(0x000E95C0).ecx(out + 4).edx(out + 8).eax(1).args({out, out + 12, bits(1.0f), 0, bits(1.0f)})
        .pops(0).result(Result::None).run();
    EXPECT_FLOAT_EQ(rdf(out + 8), 0.0f);
}

TEST_F(SoundConversions, HalfPowerPlantedOdd) {
    ImagePlanter().f32(kHalfPower, 0.625f);
    const uint32_t out = heap(16);
    GuestCall(0x000E95C0).ecx(out + 4).edx(out + 8).eax(0).args({out, out + 12, bits(2.0f), 0, 0})
        .pops(0).result(Result::None).run();
    for (uint32_t k = 0; k < 4; k++) EXPECT_FLOAT_EQ(rdf(out + 4 * k), 1.25f) << k;  // 2 × sqrt(H)²
}

TEST_F(SoundConversions, SpeakerAttenuations) {
    ImagePlanter().f32(kDecibelScale, 2000.0f).f32(kBehindFactor, 0.5f);
    const uint32_t out = heap(16);
    auto run = [&](uint32_t mode, uint32_t flag, float balance) {
        wr32(kSpeakerMode, mode);
        g_ebx = flag;
        GuestCall(0x000E9870).args({out + 8, out + 12, bits(1.0f), 0, bits(balance)})
            .pops(0).result(Result::None).run();
    };
    g_esi = out;
    g_edi = out + 4;
    g_ebx = 0;
    // Stereo: the back is -6400 whatever the balance. Pan 0, balance 0: 0.5 each = -602.
    run(0, 0, -1.0f);
    EXPECT_EQ(level(out + 8), -6400);
    EXPECT_EQ(level(out + 12), -6400);
    run(1, 0, 0.0f);
    EXPECT_EQ(level(out), -602);
    EXPECT_EQ(level(out + 4), -602);
    // Surround: four levels.
    run(2, 0, 0.0f);
    EXPECT_EQ(level(out + 8), -602);
    EXPECT_EQ(level(out + 12), -602);
    // Behind with no split: front = back = ONE (1.25), k = 0.5 through the guest routine.
    ImagePlanter().u8(kNoFrontBack, 1);
    run(2, 0, -0.5f);
    // 0.5 × sqrt(0.5) × 1.25 = 0.44194: 2000 × log10 = -709.3.
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(level(out + 4 * k), -709) << k;
    run(2, 0x100, -0.5f);  // only the low byte of ebx is the flag
    EXPECT_EQ(level(out + 8), -709);
    // The flag keeps the split: front sqrt(0.25), back sqrt(0.75).
    run(2, 1, -0.5f);
    EXPECT_EQ(level(out), -903);
    EXPECT_EQ(level(out + 8), -425);
    // At the lower bound itself the sound is not behind: plain levels (sqrt(0.5) × 1.25 = 0.8839 → -107).
    run(2, 0, -0.25f);
    EXPECT_EQ(level(out), -107);
}

TEST_F(SoundConversions, HandleMaking) {
    auto make = [](uint32_t first, uint32_t second) {
        g_esi = first;
        return GuestCall(0x000E9AE0).edx(second).pops(0).result(Result::Eax).run().eax;
    };
    ImagePlanter().u32(kSerialRestart, 0x321);
    wr32(kHandleSerial, 0x55);
    EXPECT_EQ(make(5, 63), 0x55000u | (63u << 6) | 5);
    EXPECT_EQ(make(47, 47), 0x56000u | (47u << 6) | 47);
    EXPECT_EQ(rd32(kHandleSerial), 0x57u);
    EXPECT_EQ(make(48, 63), 0u);
    EXPECT_EQ(make(0, 48), 0u);
    EXPECT_EQ(make(0, 50), 0u);
    EXPECT_EQ(make(0, 62), 0u);
    EXPECT_EQ(rd32(kHandleSerial), 0x57u);
    wr32(kHandleSerial, 0xFFFFE);
    EXPECT_EQ(make(1, 63) >> 12, 0xFFFFEu);
    EXPECT_EQ(rd32(kHandleSerial), 0xFFFFFu);
    EXPECT_EQ(make(1, 63) >> 12, 0xFFFFFu);
    EXPECT_EQ(rd32(kHandleSerial), 0x321u);
}

TEST_F(SoundConversions, HandleTest) {
    auto live = [](uint32_t handle) {
        return GuestCall(0x000EA390).args({handle}).pops(0).result(Result::Al).run().eax & 0xFF;
    };
    auto hold = [](uint32_t channel, uint32_t handle) {
        wr32(kChannelSounds + kChannelSoundBytes * channel + channel_sound::kHandle, handle);
    };
    const uint32_t single = 0x7000u | (63u << 6) | 3, pair = 0x7000u | (47u << 6) | 3, bad = 0x7000u | (50u << 6) | 3;
    EXPECT_EQ(live(0), 0u);
    hold(3, single);
    EXPECT_EQ(live(single), 1u);
    hold(3, pair);
    EXPECT_EQ(live(pair), 0u);
    hold(47, pair);
    EXPECT_EQ(live(pair), 1u);
    hold(3, bad);
    EXPECT_EQ(live(bad), 0u);
    EXPECT_EQ(live(0x7000u | (63u << 6) | 48), 0u);
}

TEST_F(SoundConversions, WaveFormats) {
    const uint32_t word = heap(4), format = heap(20);
    struct Case {
        uint32_t word;
        uint16_t tag, channels;
        uint32_t rate, bytes;
        uint16_t align, bits, extra, per_block;
    };
    const uint32_t base = (1u << 1) | (22050u << 4);
    for (const Case c : {Case{base | 0x80000000u, 1, 1, 22050, 44100, 2, 16, 0, 0},
                         Case{base | 0x80000001u, 0x69, 1, 22050, 12384, 36, 4, 2, 64},
                         Case{base, 1, 1, 22050, 22050, 1, 8, 0, 0},
                         Case{(7u << 1) | (0x7FFFFFFu << 4), 1, 7, 0x7FFFFFF, 7 * 0x7FFFFFFu, 7, 8, 0, 0}}) {
        wr32(word, c.word);
        for (uint32_t k = 0; k < 20; k += 4) wr32(format + k, 0xEEEEEEEE);
        GuestCall(0x000E9B20).eax(word).ecx(format).pops(0).result(Result::None).run();
        EXPECT_EQ(rd16(format), c.tag) << std::hex << c.word;
        EXPECT_EQ(rd16(format + 2), c.channels);
        EXPECT_EQ(rd32(format + 4), c.rate);
        EXPECT_EQ(rd32(format + 8), c.bytes) << std::hex << c.word;
        EXPECT_EQ(rd16(format + 12), c.align);
        EXPECT_EQ(rd16(format + 14), c.bits);
        EXPECT_EQ(rd16(format + 16), c.extra);
        EXPECT_EQ(rd16(format + 18), c.per_block);
    }
}

TEST_F(SoundConversions, NameTable) {
    const uint32_t table = heap(68 * 3), name = heap(16);
    const char* names[3] = {"RAIN", "WIND", "RAIN"};
    for (uint32_t k = 0; k < 3; k++) {
        for (uint32_t i = 0; names[k][i]; i++) wr8(table + 68 * k + i, static_cast<uint8_t>(names[k][i]));
        wr32(table + 68 * k + 64, 10 + k);
    }
    auto find = [&](const char* text, uint32_t count) {
        for (uint32_t i = 0; i < 16; i++) wr8(name + i, 0);
        for (uint32_t i = 0; text[i]; i++) wr8(name + i, static_cast<uint8_t>(text[i]));
        return static_cast<int32_t>(GuestCall(0x000E9550).args({table, count, name}).pops(0).result(Result::Eax).run().eax);
    };
    EXPECT_EQ(find("WIND", 3), 11);
    EXPECT_EQ(find("RAIN", 3), 10);   // the first equal entry
    EXPECT_EQ(find("WIND", 1), -1);   // past the count
    EXPECT_EQ(find("WIN", 3), -1);
    EXPECT_EQ(find("WINDS", 3), -1);
    EXPECT_EQ(find("WIND", 0), -1);
    EXPECT_EQ(find("WIND", 0xFFFFFFFF), -1);
}

TEST_F(SoundConversions, VolumeFactors) {
    ImagePlanter().f32(kEffectsMaster, 0.125f).f32(kStreamVolume, 0.25f);
    EXPECT_EQ(GuestCall(0x000EA4A0).pops(0).result(Result::X87).run().st0, 0.125);
    EXPECT_EQ(GuestCall(0x000EA4B0).pops(0).result(Result::X87).run().st0, 0.25);
    auto pair = [](float x, float y) {
        GuestCall(0x000EA4D0).args({bits(x), bits(y)}).pops(0).result(Result::None).run();
    };
    wrf(kClassZeroVolume, 7.0f);
    pair(1.5f, -1.0f);
    EXPECT_EQ(rdf(kSecondVolume), 1.0f);
    EXPECT_EQ(rdf(kClassZeroVolume), 1.0f);
    EXPECT_EQ(GuestCall(0x000EA4C0).pops(0).result(Result::X87).run().st0, 1.0);
    wrf(kClassZeroVolume, 7.0f);
    pair(0.3f, 2.0f);
    EXPECT_EQ(rdf(kSecondVolume), 0.3f);
    EXPECT_EQ(rdf(kSecondVolumeB), 2.0f);
    EXPECT_EQ(rdf(kClassZeroVolume), 7.0f);
    pair(-0.5f, -0.25f);  // the lower bound itself counts as y ≥ Z
    EXPECT_EQ(rdf(kSecondVolume), 0.0f);
    EXPECT_EQ(rdf(kSecondVolumeB), -0.25f);
    pair(1.25f, std::bit_cast<float>(0x7FC00000u));
    EXPECT_EQ(rdf(kSecondVolume), 1.25f);
    EXPECT_EQ(rdf(kClassZeroVolume), 1.0f);
    GuestCall(0x000EA370).pops(0).result(Result::None).run();
    EXPECT_EQ(rdf(kMasterLevel), 1.0f);
    EXPECT_EQ(rdf(kMasterTarget), 1.0f);
}

}  // namespace

namespace VAVODO_TEST_FILE {

class SoundPositions : public SoundConversions {
protected:
    void SetUp() override {
        SoundConversions::SetUp();
        // B and C planted odd; ONE is the fixture's 1.25.
        ImagePlanter().f64(kDistanceBase, 3.0).f32(kCentreRadius, 4.0f);
        distance_ = std::make_unique<FakeFn>(0x00061FB0, 0);
        distance_->args(2).body([](const FakeCall& c) {
            double sum = 0;
            for (uint32_t k = 0; k < 3; k++) {
                const double d = static_cast<double>(rdf(c.arg(0) + 4 * k)) - rdf(c.arg(1) + 4 * k);
                sum += d * d;
            }
            vavodo_fpush(std::sqrt(sum));
        });
        for (uint32_t a : {kListenerPosition, kListenerReference}) for (uint32_t k = 0; k < 16; k += 4) wr32(a + k, 0);
        wrf(kListenerFacing, 0.0f);
        wrf(kListenerFacing + 4, 1.0f);
        wrf(kListenerFacing + 8, 0.0f);
        wrf(kListenerFacing + 12, 0.0f);
    }
    struct Out {
        float volume, pan, balance;
    };
    Out place(float x, float y, float volume, float radius) {
        const uint32_t position = heap(16), out = heap(12);
        wrf(position, x);
        wrf(position + 4, y);
        wrf(position + 8, 7.0f);  // height does not count for direction
        g_esi = position;
        g_ebx = out + 4;
        g_edi = out + 8;
        GuestCall(0x000E9660).args({bits(volume), bits(radius), out}).pops(0).result(Result::None).run();
        return {rdf(out), rdf(out + 4), rdf(out + 8)};
    }
    std::unique_ptr<FakeFn> distance_;
};

TEST_F(SoundPositions, DistanceVolumeAndDirection) {
    // At the radius itself (the distance includes the height 7: 10 = sqrt(51 + 49)).
    Out at = place(0.0f, std::sqrt(51.0f), 2.0f, 10.0f);
    EXPECT_FLOAT_EQ(at.volume, 2.0f);
    EXPECT_NEAR(at.pan, 0.0f, 1e-6);
    EXPECT_FLOAT_EQ(at.balance, 1.0f);  // straight ahead
    // Twice the radius: volume × ONE / B^(2 − ONE) = 2 × 1.25 / 3^0.75.
    Out far = place(0.0f, std::sqrt(351.0f), 2.0f, 10.0f);
    EXPECT_FLOAT_EQ(far.volume, 1.0967283f);
    // Half the centre radius (the height does not count for h): drawn in by
    // ONE − h / C = 0.75.
    Out near = place(0.0f, 2.0f, 1.0f, 100.0f);
    EXPECT_FLOAT_EQ(near.volume, 1.0f);
    EXPECT_FLOAT_EQ(near.balance, 0.25f);
    // To the right: positive pan, no balance.
    Out right = place(10.0f, 0.0f, 1.0f, 100.0f);
    EXPECT_GT(right.pan, 0.5f);
    EXPECT_NEAR(right.balance, 0.0f, 1e-6);
    ASSERT_GE(distance_->calls.size(), 2u);
    EXPECT_EQ(distance_->calls[0].arg(1), kListenerReference);
}

}  // namespace
