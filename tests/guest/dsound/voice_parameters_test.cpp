// The hardware words derived from a voice's settings: mix-bin slots and the
// routing word, attenuations per hardware voice, the pitch word, the voice
// list and the byte count of samples.
#include <cstdint>
#include <vector>

#include "dsound_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace dsound;

// A voice on settings with a 3D parameter block (mode at +60), a 3D source
// object (+0x70) and a 3D filter object (+0x74).
class VoiceParameters : public DSoundTest {
protected:
    void SetUp() override {
        DSoundTest::SetUp();
        manager_ = heap(0x7E0);
        vavodo_fill(manager_, 0, 0x7E0);
        voice_ = heap(0x90);
        settings_ = heap(0xD0);
        params3d_ = heap(0x80);
        source_ = heap(220);
        filter_ = heap(28);
        for (uint32_t at : {voice_, settings_, params3d_, source_, filter_}) vavodo_fill(at, 0, 0x80);
        vavodo_fill(source_, 0, 220);
        wr32(voice_ + 0x08, manager_);
        wr32(voice_ + 0x70, source_);
        wr32(voice_ + 0x74, filter_);
        wr32(voice_ + 0x78, settings_);
        wr32(settings_ + 0xB4, params3d_);
        wr8(voice_ + 0x64, 1);
    }
    // The list is a count and then one byte per bin. A shorter list leaves old bytes behind its
    // end, so the count alone must stop the reader.
    void bins(std::vector<uint8_t> b) {
        wr32(settings_ + 0x24, static_cast<uint32_t>(b.size()));
        for (size_t i = 0; i < b.size(); i++) wr8(settings_ + 0x28 + static_cast<uint32_t>(i), b[i]);
    }
    // The eight 12-bit attenuations of hardware voice i, from the nine words.
    std::vector<uint32_t> attenuations(uint32_t i) {
        const uint32_t words = heap(36);
        // With 0xEE bytes underneath, a word left unwritten reads back as 0xEEE, which no test
        // here expects.
        vavodo_fill(words, 0xEE, 36);
        GuestCall(0x0012D52F).ecx(voice_).args({words}).pops(4).run();
        // Hardware voice i owns words i, 3 + i and 6 + i. Each word holds two whole values, in
        // bits 4-15 and 20-31, for slots 0 to 5. The nibbles below them spell slots 6 and 7,
        // lowest nibble first: 0xABC in slot 6 leaves C in a, B in b and A in c.
        const uint32_t a = rd32(words + 4 * i), b = rd32(words + 12 + 4 * i), c = rd32(words + 24 + 4 * i);
        return {a >> 4 & 0xFFF,
                a >> 20,
                b >> 4 & 0xFFF,
                b >> 20,
                c >> 4 & 0xFFF,
                c >> 20,
                (a & 0xF) | (b & 0xF) << 4 | (c & 0xF) << 8,
                (a >> 16 & 0xF) | (b >> 16 & 0xF) << 4 | (c >> 16 & 0xF) << 8};
    }
    uint32_t manager_ = 0, voice_ = 0, settings_ = 0, params3d_ = 0, source_ = 0, filter_ = 0;
};

// The routing word has five bits per slot at shifts 0, 5, 10, 16, 21 and 26; slots 6 and 7 go to
// the low ten bits of the second word. Given bins 5 and 0, the free slots take 1, 2, 3, 4, 6 and 7
// in turn.
TEST_F(VoiceParameters, SlotsTakeTheSettingsBinsThenTheSmallestMissing) {
    const struct {
        const char* name;
        std::vector<uint8_t> bins;
        bool three_d;
        uint32_t routing, format_bits, flag204;
    } cases[] = {
        {"stereo", {0, 1}, false, 0x14830820, 0x0E6, 0xAAAA},
        {"bins 5 and 0", {5, 0}, false, 5 | 0 << 5 | 1 << 10 | 2 << 16 | 3 << 21 | 4u << 26, 6 | 7 << 5, 0xAAAA},
        {"3D with bin 2 in slot 4", {0, 1, 3, 4, 2}, true, 0 | 1 << 5 | 3 << 10 | 4 << 16 | 2 << 21 | 5u << 26,
         6 | 7 << 5, 1},
        {"3D with four bins", {0, 1, 3, 4}, true, 0 | 1 << 5 | 3 << 10 | 4 << 16 | 2 << 21 | 5u << 26, 6 | 7 << 5,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bins(c.bins);
        wr32(settings_ + 8, c.three_d ? 0x10 : 0);
        // For a 3D voice, +204 tells whether the settings asked for bin 2 (1) or it was filled in
        // as missing (0): the last two cases route alike and differ in this. A 2D voice must leave
        // the marker as it is.
        wr32(source_ + 204, 0xAAAA);
        const uint32_t out = heap(8);
        // The upper 22 bits must survive, while the stale 0x155 gives way to the two slots: 6 | 7
        // << 5 is 0xE6.
        wr32(out + 4, 0xFFFFFC00 | 0x155);
        EXPECT_EQ(GuestCall(0x0012D454).ecx(voice_).args({out, out + 4}).pops(8).result(Result::Eax).run().eax, 8u);
        EXPECT_EQ(rd32(out), c.routing);
        EXPECT_EQ(rd32(out + 4), 0xFFFFFC00 | c.format_bits);
        EXPECT_EQ(rd32(source_ + 204), c.flag204);
    }
}

TEST_F(VoiceParameters, EachHardwareVoiceOwnsItsShareOfTheSlots) {
    bins({0, 1, 2, 3, 4, 5});
    wr8(voice_ + 0x64, 3);
    for (uint32_t b = 0; b < 8; b++) wr32(settings_ + 0x30 + 4 * b, static_cast<uint32_t>(-600));
    for (uint32_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        const std::vector<uint32_t> v = attenuations(i);
        // Three hardware voices own two slots apiece, so voice 1 has slots 2 and 3 at 600 * 64 /
        // 100 = 384. For slots 6 and 7, l / 2 is 3, which no i reaches: they stay silent in all
        // three.
        for (uint32_t l = 0; l < 8; l++) EXPECT_EQ(v[l], l / 2 == i ? 384u : 0xFFFu) << l;
    }
}

TEST_F(VoiceParameters, AttenuationOfBinVolumeVolumeAnd3dLevels) {
    // Source levels: +40 -100, +44 -50 (L0 -150), +48 -20, +52 -30, +56 -40,
    // +60 -60; filter +4 -10, +8 -5; bin 9 has an extra -70.
    const struct {
        uint32_t at;
        int32_t v;
    } planted[] = {{source_ + 40, -100}, {source_ + 44, -50}, {source_ + 48, -20}, {source_ + 52, -30},
                   {source_ + 56, -40},  {source_ + 60, -60}, {filter_ + 4, -10},  {filter_ + 8, -5},
                   {source_ + 76 + 4 * 9, -70}};
    for (const auto& p : planted) wr32(p.at, static_cast<uint32_t>(p.v));
    wr32(source_ + 32, 1u << 9);
    // Turns hundredths of a decibel into 64ths: 300 gives 19200 / 100 = 192. The arithmetic is
    // unsigned, so a negative argument would turn huge and hit the 0xFFF cap, in line with the
    // positive level case, where a sum above zero is silent.
    auto att = [](int32_t level) {
        const uint32_t a = (static_cast<uint32_t>(level) << 6) / 100;
        return a >= 0x1000 ? 0xFFFu : a;
    };
    // The attenuations of the five levels still differ after rounding down (96, 153, 140, 121 and
    // 99), so a slot fed from the wrong level shows.
    const int32_t l0 = -150, l1 = -150 - 10 - 60 - 20, l2 = -150 - 10 - 40 - 20, l3 = -150 - 10 - 30, l4 = -155;
    const struct {
        const char* name;
        uint32_t flags, mode, flag204;
        int32_t volume, bin_volume;
        std::vector<uint32_t> expected;  // slots 0-7 over bins 2, 6, 8, 10, 9, 0, 1, 7
    } cases[] = {
        {"2D", 0, 0, 0, -100, -200, std::vector<uint32_t>(8, att(300))},
        {"positive level", 0, 0, 0, 0, 50, std::vector<uint32_t>(8, 0xFFF)},
        // 63.98 dB: 6398 * 64 / 100 = 4094.72, the attenuation 4094; 64 dB
        // gives 4096, the first past 12 bits: silent.
        {"63.98 dB", 0, 0, 0, 0, -6398, std::vector<uint32_t>(8, 0xFFE)},
        {"64 dB", 0, 0, 0, 0, -6400, std::vector<uint32_t>(8, 0xFFF)},
        {"3D, bin 2 from L0", 0x10, 0, 0, 0, 0,
         {att(-l0), att(-l2), att(-l3), att(-l4), att(-l3 + 70), att(-l0), att(-l0), att(-l2)}},
        {"3D, bin 2 from L1", 0x10, 0, 1, 0, 0,
         {att(-l1), att(-l2), att(-l3), att(-l4), att(-l3 + 70), att(-l0), att(-l0), att(-l2)}},
        {"3D processing off", 0x10, 2, 1, 0, -64, std::vector<uint32_t>(8, att(64))},
    };
    // The bins are out of order to show that a level goes by bin number, not by slot: 0 and 1 take
    // L0, 6 and 7 L2, 8 and 9 L3, and 10 L4.
    bins({2, 6, 8, 10, 9, 0, 1, 7});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(settings_ + 8, c.flags);
        // Mode 2 drops the source and filter levels although flag 0x10 stays set. The last case is
        // left with its bin volume of -64: 64 * 64 / 100 = 40.
        wr32(params3d_ + 60, c.mode);
        wr32(source_ + 204, c.flag204);
        wr32(settings_ + 0x1C, static_cast<uint32_t>(c.volume));
        for (uint32_t b = 0; b < 11; b++) wr32(settings_ + 0x30 + 4 * b, static_cast<uint32_t>(c.bin_volume));
        EXPECT_EQ(attenuations(0), c.expected);
    }
}

TEST_F(VoiceParameters, PitchWord) {
    const uint32_t target = heap(0x90), target_settings = heap(0xD0), target_params = heap(0x80),
                   target_source = heap(220), output = heap(0x40);
    vavodo_fill(target_settings, 0, 0xD0);
    wr32(target + 0x88, target_settings);
    wr32(target + 0x70, target_source);
    wr32(target_settings + 0xB4, target_params);
    wr32(target_params + 60, 0);
    wr32(target_source + 64, 7);
    // The target is found in two steps: settings +0xB0 leads to the output, and output +32 to the
    // voice mixed into.
    wr32(output + 32, target);
    // The offsets, 100 here and 7 on the target's source, are planted for all cases but count just
    // where their own voice has flag 0x10.
    wr32(source_ + 64, 100);
    const struct {
        const char* name;
        uint32_t flags;
        int32_t pitch;
        bool mixes_into, target_3d;
        uint32_t word;
    } cases[] = {
        {"plain", 0, 1234, false, false, 1234u << 16},
        {"above the top", 0, 9000, false, false, 8191u << 16},
        {"below the bottom", 0, -40000, false, false, 0x80010000},
        {"the bottom itself", 0, -32767, false, false, 0x80010000},  // -32767 << 16
        {"submix kind", 0x2000, 1234, true, false, 0},
        // Each bit of the submix kinds alone takes no pitch.
        {"submix kind 0x80000", 0x80000, 1234, false, false, 0},
        {"submix kind 0x100000", 0x100000, 1234, false, false, 0},
        {"3D adds its offset", 0x10, 1000, false, false, 1100u << 16},
        {"into a 3D target", 0, 1000, true, true, (1000u + 300 + 7) << 16},
        {"into a 2D target", 0, 1000, true, false, (1000u + 300) << 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(settings_ + 8, c.flags);
        // The signed pitch is held to -32767..8191 and then moved to the upper 16 bits: -40000
        // becomes -32767, or 0x8001, and the word 0x80010000.
        wr32(settings_ + 0x18, static_cast<uint32_t>(c.pitch));
        wr32(settings_ + 0xB0, c.mixes_into ? output : 0);
        wr32(target_settings + 8, c.target_3d ? 0x10 : 0);
        wr32(target_settings + 0x18, 300);
        const uint32_t out = heap(4);
        EXPECT_EQ(GuestCall(0x0012D74B).ecx(voice_).args({out}).pops(4).result(Result::Eax).run().eax, c.word);
        EXPECT_EQ(rd32(out), c.word);
    }
}

TEST_F(VoiceParameters, VoiceListAndInsertionPoint) {
    const uint32_t target = heap(0x90), before = heap(0x90), output = heap(0x40);
    wr32(output + 32, target);
    const struct {
        const char* name;
        uint32_t flags;
        bool mixes_into, target_first;
        uint8_t index;
        uint32_t insertion;
    } cases[] = {
        {"2D", 0, false, false, 0, 0},
        {"3D", 0x10, false, false, 1, 0},
        // Each bit of the submix kinds alone goes to list 2.
        {"submix kind 0x80000", 0x80000, false, false, 2, 0},
        {"submix kind 0x100000", 0x100000, false, false, 2, 0},
        {"submix kind 0x2000", 0x2000, false, false, 2, 0},
        {"into a target after another voice", 0, true, false, 2, before},
        {"into the first voice of list 2", 0x10, true, true, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(settings_ + 8, c.flags);
        wr32(settings_ + 0xB0, c.mixes_into ? output : 0);
        // Voices are linked by a node at +0x4C whose second word, at +0x50, points back. Taking
        // 0x4C off that link gives the voice before; a link to the list head in the manager means
        // there is none, and the answer is 0.
        wr32(target + 0x50, c.target_first ? manager_ + 0x738 : before + 0x4C);
        const uint32_t out = heap(8);
        vavodo_fill(out, 0xEE, 8);
        GuestCall(0x0012D7CD).ecx(voice_).args({out, out + 4}).pops(8).run();
        // A route to a target outranks the 3D flag: the last case has 0x10 set and still goes to
        // list 2, not list 1.
        EXPECT_EQ(rd8(out), c.index);
        EXPECT_EQ(rd32(out + 4), c.insertion);
    }
}

TEST_F(VoiceParameters, SamplesToBytes) {
    const struct {
        uint16_t tag;
        uint32_t align, samples, bytes;
    } cases[] = {{1, 4, 1000, 4000}, {0x69, 36, 130, 72}, {0x69, 36, 63, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        wr16(settings_ + 0x0C, c.tag);
        wr32(settings_ + 0x14, c.align);
        // Tag 1 simply multiplies. Tag 0x69, Xbox ADPCM, counts whole blocks of 64 samples and
        // drops the rest: 130 samples are two blocks of 36 bytes, and 63 are none.
        EXPECT_EQ(GuestCall(0x0012D198).ecx(voice_).args({c.samples}).pops(4).result(Result::Eax).run().eax, c.bytes);
    }
}

}  // namespace
