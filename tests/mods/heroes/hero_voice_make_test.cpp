// Hero voices and confirm sounds made from planted game banks: the cut, the
// fade and the lead silence, the playback rate in the format word, the
// fallback bank, the resampling to 22050 Hz and the confirm sound's mix and
// soft clip.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "heroes_test.h"
#include "mods/heroes/hero_voice_make.h"
#include "mods/heroes/hero_voices.h"
#include "mods/heroes/sound_banks.h"
#include "mods/heroes/voice_banks.h"
#include "sound_builder.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// A finished sound copied out of the maker's buffer. `made` tells a null result from a sound with
// no blocks, and the default state stands for "nothing was made".
struct Made {
    bool made = false;
    uint32_t format = 0;
    Bytes blocks;
};
Made voice(const VoiceEntry& line, const char* fallback = nullptr, float lead = 0.0f, uint64_t max_samples = 0) {
    Made m;
    uint64_t bytes = 0;
    // The buffer belongs to the caller and comes from malloc, so it is copied and then freed; free
    // accepts the null of a failed call. A `max_samples` of 0 sets no limit.
    uint8_t* b = voice_make(&line, fallback, lead, max_samples, &m.format, &bytes);
    if (b) m = Made{true, m.format, Bytes(b, b + bytes)};
    std::free(b);
    return m;
}
Made confirm(const ConfirmRow& row) {
    Made m;
    uint64_t bytes = 0;
    uint8_t* b = confirm_make(&row, &m.format, &bytes);
    // The format is read from `m` before the new value replaces it, so the word the call wrote is
    // kept.
    if (b) m = Made{true, m.format, Bytes(b, b + bytes)};
    std::free(b);
    return m;
}
// A line as floating-point samples at 22050 Hz, before any encoding, which lets the tests compare
// exact values.
struct Resampled {
    bool made = false;
    std::vector<float> samples;
};
Resampled pcm22(const VoiceEntry& line) {
    uint64_t len = 0;
    float* s = voice_pcm22(&line, &len);
    Resampled r;
    if (s) {
        // Writes one element past the reported length: the buffer must have that room, and a
        // memory checker would stop here if it didn't. The copy below leaves this sample out.
        s[len] = 0.5f;  // the room for one more sample
        r = Resampled{true, std::vector<float>(s, s + len)};
    }
    std::free(s);
    return r;
}
VoiceEntry entry(const char* bank, uint32_t id, float speed = 1.0f, float seconds = 0.0f,
                 const char* sound_name = nullptr) {
    // Filled by position, so a field added to VoiceEntry shifts these values. A speed of 1 and 0
    // seconds mean the line's own rate and no limit on its length.
    return VoiceEntry{bank, id, 0, sound_name, speed, seconds};
}

class HeroVoiceMake : public HeroesTest {
protected:
    // The pair "<name>.tbl" / "WB_<name>.xwb" with one line per id (from 100),
    // each ADPCM at its rate; the lines as the decoder gives them back.
    std::vector<Pcm> bank(const std::string& name, const std::vector<std::pair<Pcm, uint32_t>>& lines) const {
        std::vector<HeroBankWave> waves;
        std::vector<uint32_t> ids;
        std::vector<Pcm> decoded;
        for (size_t i = 0; i < lines.size(); i++) {
            waves.push_back({v1_adpcm(lines[i].second), adpcm_of(lines[i].first)});
            ids.push_back(100 + static_cast<uint32_t>(i));
            // ADPCM loses detail, so expected values must be built from the decoded blocks and not
            // from the samples passed in.
            decoded.push_back(pcm_of(waves.back().data));
        }
        write_bytes(game / "sound" / (name + ".tbl"), hero_sound_table(ids));
        write_bytes(game / "sound" / ("WB_" + name + ".xwb"), hero_wave_bank(waves));
        sound_banks_reset_for_tests();  // a pair of that name may be kept
        return decoded;
    }
};

TEST_F(HeroVoiceMake, TheLineIsCutFadedAndPrecededBySilence) {
    // A line at 100 Hz, 0.5 s kept and 0.1 s of lead: 10 zeros, 35 samples
    // as they were, 15 faded from 15/15 down to 1/15.
    const Pcm line = bank("V", {{sine(100, 20000, 23), 100}})[0];
    // The cut and the fade are counted at the line's own 100 Hz: 0.5 s is 50 samples and the 0.15
    // s fade is 15. The raised rate of 4000 shows in the format word alone.
    const Made m = voice(entry("V", 100, 1.0f, 0.5f), nullptr, 0.1f);
    ASSERT_TRUE(m.made);
    Pcm expected(10, 0);
    for (int i = 0; i < 35; i++) expected.push_back(line[i]);
    for (int k = 0; k < 15; k++) expected.push_back(static_cast<int16_t>(line[35 + k] * (15 - k) / 15));
    ASSERT_EQ(expected.size(), 60u);
    EXPECT_EQ(m.blocks, adpcm_of(expected));
    EXPECT_EQ(m.format, 4000u * 32 + 3) << "100 Hz raised to 4000";

    // No limits: the whole line, no fade.
    EXPECT_EQ(voice(entry("V", 100)).blocks, adpcm_of(line));
}

TEST_F(HeroVoiceMake, TheSampleLimitFadesAllItsSamplesWhenShorterThanTheFade) {
    const Pcm line = bank("V", {{sine(256, 30000, 61), 1000}})[0];  // 0.15 x 1000 = 150 >= 40
    Pcm expected;
    // Just 40 samples remain, fewer than the 150 of a full fade, so the fade spans all of them,
    // from 40/40 down to 1/40.
    for (int k = 0; k < 40; k++) expected.push_back(static_cast<int16_t>(line[k] * (40 - k) / 40));
    EXPECT_EQ(voice(entry("V", 100), nullptr, 0.0f, 40).blocks, adpcm_of(expected));
    // Both limits: the smaller; a limit at or above the line keeps it whole.
    EXPECT_EQ(voice(entry("V", 100, 1.0f, 0.2f), nullptr, 0.0f, 40).blocks, adpcm_of(expected));
    // Here the seconds are the smaller limit: 0.04 s at 1000 Hz is 40 samples, against 1000.
    EXPECT_EQ(voice(entry("V", 100, 1.0f, 0.04f), nullptr, 0.0f, 1000).blocks, adpcm_of(expected));
    EXPECT_EQ(voice(entry("V", 100), nullptr, 0.0f, 256).blocks, adpcm_of(line));
    // A longer line fades over 0.15 s only.
    const Pcm long_line = bank("W", {{sine(640, 30000, 61), 1000}})[0];
    // 0.4 s at 1000 Hz keeps 400 samples; the first 250 stay as they were and the last 150 fade.
    Pcm cut(long_line.begin(), long_line.begin() + 400);
    for (int k = 0; k < 150; k++) cut[250 + k] = static_cast<int16_t>(long_line[250 + k] * (150 - k) / 150);
    EXPECT_EQ(voice(entry("W", 100, 1.0f, 0.4f)).blocks, adpcm_of(cut));
}

// The format word holds the rate from bit 5 up, above a low part of 3, so each case can be read
// back as rate x 32 + 3. Results are held between 4000 and 96000.
TEST_F(HeroVoiceMake, ThePlaybackRateIsTheRateTimesTheSpeedRoundedAndClamped) {
    const struct {
        uint32_t rate;
        float speed;
        uint32_t played;
    } cases[] = {
        {22050, 1.2f, 26460}, {1000, 0.5f, 4000},  {4000, 1.0f, 4000},     {4001, 1.0f, 4001},
        {8001, 0.5f, 4001},   {8003, 0.5f, 4002},  {96000, 1.0f, 96000},   {80000, 1.25f, 96000},
        {44100, 0.0f, 4000},  {44100, -1.0f, 4000}, {48000, 2.0f, 96000},  {44100, 1.0f, 44100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " x " + std::to_string(c.speed));
        bank("R", {{sine(64, 1000, 10), c.rate}});
        const Made m = voice(entry("R", 100, c.speed));
        ASSERT_TRUE(m.made);
        EXPECT_EQ(m.format, c.played * 32 + 3);
        // 64 samples fill one 36-byte block at any speed: the speed changes the format word, not
        // the data.
        EXPECT_EQ(m.blocks.size(), 36u);
    }
}

TEST_F(HeroVoiceMake, TheFallbackBankIsAskedOnlyWhenBothNamesAreGiven) {
    // The two banks differ in length as well as loudness, 64 samples against 128, so a result
    // shows which bank it came from.
    const Pcm own = bank("OWN", {{sine(64, 1000, 10), 8000}})[0];
    const Pcm other = bank("FALL", {{sine(128, 2000, 10), 8000}})[0];
    EXPECT_EQ(voice(entry("OWN", 100), "FALL").blocks, adpcm_of(own)) << "the entry's bank first";
    EXPECT_EQ(voice(entry("NONE", 100), "FALL").blocks, adpcm_of(other)) << "retried with the fallback";
    EXPECT_EQ(voice(entry(nullptr, 100), "FALL").blocks, adpcm_of(other)) << "no bank: the fallback is the bank";
    EXPECT_FALSE(voice(entry("NONE", 100)).made);
    EXPECT_FALSE(voice(entry(nullptr, 100)).made);
    EXPECT_FALSE(voice(entry("OWN", 101), "FALL").made) << "no such id in either";
    // The resampler takes no fallback name, so a missing bank ends the search at once.
    EXPECT_FALSE(pcm22(entry("NONE", 100)).made);
}

TEST_F(HeroVoiceMake, AWaveWithoutARateMakesNoSound) {
    const Bytes blocks = adpcm_of(sine(128, 3000, 20));
    write_bytes(game / "sound" / "Z.tbl", hero_sound_table({100}));
    // The format word has the same low part as the other waves but a rate of 0, so the line is
    // found and decodable and fails for its rate alone.
    write_bytes(game / "sound" / "WB_Z.xwb", hero_wave_bank({{0u << 5 | 3, blocks}}));
    EXPECT_FALSE(voice(entry("Z", 100)).made);
    EXPECT_FALSE(voice(entry("NONE", 100), "Z").made);
    EXPECT_FALSE(pcm22(entry("Z", 100)).made);
    const ConfirmRow row{entry("Z", 100), entry("Z", 100), 0.25f, 0};
    EXPECT_FALSE(confirm(row).made);

    // Beside a line that has a rate, the rateless one is a line not found:
    // the confirm sound is the other line alone.
    const Pcm line = sine(128, 3000, 20);
    write_bytes(game / "sound" / "Y.tbl", hero_sound_table({100, 101}));
    // Both lines hold the same samples, so whatever differs between the two confirm sounds comes
    // from a line's place in the row.
    write_bytes(game / "sound" / "WB_Y.xwb",
                hero_wave_bank({{0u << 5 | 3, adpcm_of(line)}, {v1_adpcm(22050), adpcm_of(line)}}));
    sound_banks_reset_for_tests();
    const Pcm decoded = pcm_of(adpcm_of(line));
    Pcm quieter(decoded.size());
    // The first line of a row is played at 0.8 of its level even when it is alone, and the cast
    // drops the fraction. The second line keeps its full level.
    for (size_t i = 0; i < decoded.size(); i++) quieter[i] = static_cast<int16_t>(0.8 * decoded[i]);
    EXPECT_EQ(confirm(ConfirmRow{entry("Y", 100), entry("Y", 101), 0.0f, 0}).blocks, adpcm_of(decoded))
        << "the second line alone";
    EXPECT_EQ(confirm(ConfirmRow{entry("Y", 101), entry("Y", 100), 0.0f, 0}).blocks, adpcm_of(quieter))
        << "the first line alone";
    EXPECT_FALSE(voice(entry("Y", 100)).made);
    EXPECT_TRUE(voice(entry("Y", 101)).made);
}

// A streaming bank's line is found by the entry's name (+16), not its id.
TEST_F(HeroVoiceMake, AStreamingBanksLineIsFoundByTheEntrysName) {
    const Pcm a = sine(128, 8000, 31), b = sine(64, 5000, 11);
    const Bytes blocks_a = adpcm_of(a), blocks_b = adpcm_of(b);
    // The bank name "S:STR" leads to the file S_WB_STR.xwb, and no .tbl is written, as the wave
    // names stand in the bank itself.
    write_bytes(game / "sound" / "S_WB_STR.xwb",
                stream_bank_of({{"other", v2_adpcm(16000), text_of(blocks_b)},
                                {"hero_hi", v2_adpcm(22050), text_of(blocks_a)},
                                {"no_rate", 0u << 5 | 1 << 2 | 1, text_of(blocks_a)}}));
    // Asked for in capitals while the bank has it in small letters: the name matches in any case.
    // The id 7 belongs to no line and must play no part.
    const Made m = voice(entry("S:STR", 7, 1.0f, 0.0f, "HERO_HI"));
    ASSERT_TRUE(m.made);
    // The voice's word has the low part 3, as for a line from a plain bank, and not the form of
    // the streaming bank's own word.
    EXPECT_EQ(m.format, 22050u * 32 + 3);
    EXPECT_EQ(m.blocks, adpcm_of(pcm_of(blocks_a)));
    const Resampled r = pcm22(entry("S:STR", 7, 1.0f, 0.0f, "hero_hi"));
    ASSERT_EQ(r.samples.size(), 128u);
    EXPECT_EQ(r.samples[5], pcm_of(blocks_a)[5]);
    EXPECT_FALSE(voice(entry("S:STR", 7)).made) << "no name";
    // The fallback is searched by the same sound name. "other" has 16000 Hz, which tells it from
    // the 22050 Hz line.
    EXPECT_EQ(voice(entry("NONE", 7, 1.0f, 0.0f, "other"), "S:STR").format, 16000u * 32 + 3)
        << "the fallback may be a streaming bank";

    // A streaming wave without a rate: no voice, no resampled line, no
    // confirm sound from it.
    const VoiceEntry no_rate = entry("S:STR", 0, 1.0f, 0.0f, "no_rate");
    EXPECT_FALSE(voice(no_rate).made);
    EXPECT_FALSE(pcm22(no_rate).made);
    EXPECT_FALSE(confirm(ConfirmRow{no_rate, no_rate, 0.1f, 0}).made);
}

TEST_F(HeroVoiceMake, TheLineIsResampledTo22050ByTheSpeedWithLinearSteps) {
    // The step through the source is its rate times the speed, divided by 22050: 1, 0.5 and 2 for
    // these three lines, so 128 samples become 128, 256 and 64.
    const std::vector<Pcm> lines = bank("P", {{sine(128, 10000, 13), 22050}, {sine(128, 10000, 13), 11025},
                                              {sine(128, 10000, 13), 44100}});
    {
        const Resampled r = pcm22(entry("P", 100));
        ASSERT_TRUE(r.made);
        ASSERT_EQ(r.samples.size(), 128u);
        for (size_t i = 0; i < 128; i++) EXPECT_EQ(r.samples[i], lines[0][i]) << i;
    }
    {
        // Step 0.5: every other sample halfway between two; the last one alone.
        const Resampled r = pcm22(entry("P", 101));
        ASSERT_EQ(r.samples.size(), 256u);
        const Pcm& x = lines[1];
        for (size_t i = 0; i < 127; i++) {
            EXPECT_EQ(r.samples[2 * i], x[i]);
            EXPECT_EQ(r.samples[2 * i + 1], static_cast<float>(x[i + 1] * 0.5 + x[i] * 0.5));
        }
        EXPECT_EQ(r.samples[254], x[127]);
        EXPECT_EQ(r.samples[255], x[127]) << "past the last pair: the last sample";
    }
    {
        // At step 2 every second sample is taken as it is, with no averaging of the ones between.
        const Resampled r = pcm22(entry("P", 102));
        ASSERT_EQ(r.samples.size(), 64u);
        for (size_t i = 0; i < 64; i++) EXPECT_EQ(r.samples[i], lines[2][2 * i]);
        // A speed of 0.5 at 44100 is step 1 again.
        const Resampled half = pcm22(entry("P", 102, 0.5f));
        ASSERT_EQ(half.samples.size(), 128u);
        for (size_t i = 0; i < 128; i++) EXPECT_EQ(half.samples[i], lines[2][i]);
    }
    // A step of zero or below would never reach the end of the line, so no samples are given.
    EXPECT_FALSE(pcm22(entry("P", 100, 0.0f)).made);
    EXPECT_FALSE(pcm22(entry("P", 100, -1.0f)).made);
    // The maximum length cuts and fades over 0.12 s (1 s at 22050: 2646 samples).
    const Pcm x = bank("Q", {{sine(64 * 400, 10000, 97), 22050}})[0];
    const Resampled r = pcm22(entry("Q", 100, 1.0f, 1.0f));
    ASSERT_EQ(r.samples.size(), 22050u);
    for (size_t i = 0; i < 22050 - 2646; i++) ASSERT_EQ(r.samples[i], x[i]) << i;
    // The weight is made an int before the product: with the unsigned k, a negative sample would
    // turn into a huge positive number. Its largest product, about 32768 x 2646, still fits in 32
    // bits.
    for (size_t k = 0; k < 2646; k++)
        ASSERT_EQ(r.samples[22050 - 2646 + k], static_cast<int16_t>(x[22050 - 2646 + k] * int(2646 - k) / 2646)) << k;
}

TEST_F(HeroVoiceMake, TheConfirmSoundMixesTheLinesWithAGapAndASoftClip) {
    const std::vector<Pcm> lines = bank("C", {{sine(64, 10000, 17), 22050}, {sine(128, 9000, 29), 22050}});
    // The gap runs from the start of the first line, not from its end: 0.5 s x 22050 = 11025,
    // where counting from the end would give 11089.
    const ConfirmRow row{entry("C", 100), entry("C", 101), 0.5f, 0};
    const Made m = confirm(row);
    ASSERT_TRUE(m.made);
    // 22050 x 32 + 3: the mix is always stored at 22050 Hz.
    EXPECT_EQ(m.format, 705603u);
    // The second line from sample 11025, after silence from 64 on.
    Pcm expected(11025 + 128, 0);
    for (size_t i = 0; i < 64; i++) expected[i] = static_cast<int16_t>(0.8 * lines[0][i]);
    for (size_t i = 0; i < 128; i++) expected[11025 + i] = lines[1][i];
    EXPECT_EQ(m.blocks, adpcm_of(expected));

    // One line is enough; neither gives none.
    const ConfirmRow first_only{entry("C", 100), entry("C", 109), 0.0f, 0};
    Pcm a(64);
    for (size_t i = 0; i < 64; i++) a[i] = static_cast<int16_t>(0.8 * lines[0][i]);
    EXPECT_EQ(confirm(first_only).blocks, adpcm_of(a));
    EXPECT_TRUE(confirm(ConfirmRow{entry("C", 109), entry("C", 101), 0.0f, 0}).made);
    EXPECT_FALSE(confirm(ConfirmRow{entry("C", 109), entry("C", 108), 0.0f, 0}).made);
}

// Above 30000 a fifth of the excess is kept: 40000 becomes 30000 + 10000 x 0.2 = 32000. Negative
// sums mirror this, and what still exceeds 16 bits is held at the limit.
TEST_F(HeroVoiceMake, ALoudSumIsSoftClippedAboveThirtyThousand) {
    // Block headers are exact samples: 0.8 x 25000 + 20000 = 40000 -> 32000;
    // 0.8 x 25000 + 9000 = 29000 stays; -(0.8 x 32768) - 32768 = -58982.4 ->
    // -35796.48 -> -32768; 0.8 x 30000 + 10000 = 34000 -> 30800.
    const auto block = [](int16_t first) {
        // One 36-byte block with zeros after the header's sample. Just the first sample of the mix
        // is checked, so the rest needs no planned values.
        Bytes b(36, 0);
        put16(b, 0, static_cast<uint16_t>(first));
        return b;
    };
    const struct {
        int16_t a, b, out;
    } cases[] = {{25000, 20000, 32000}, {25000, 9000, 29000}, {-32768, -32768, -32768}, {-25000, -20000, -32000},
                 {30000, 10000, 30800}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " + " + std::to_string(c.b));
        write_bytes(game / "sound" / "K.tbl", hero_sound_table({1, 2}));
        write_bytes(game / "sound" / "WB_K.xwb",
                    hero_wave_bank({{v1_adpcm(22050), block(c.a)}, {v1_adpcm(22050), block(c.b)}}));
        sound_banks_reset_for_tests();
        // With no gap both lines start at sample 0, so their two header samples are added to each
        // other.
        const Made m = confirm(ConfirmRow{entry("K", 1), entry("K", 2), 0.0f, 0});
        ASSERT_TRUE(m.made);
        // The first two bytes of the block, low byte first, are the first sample stored exactly,
        // so the clipped value can be compared without ADPCM loss.
        EXPECT_EQ(static_cast<int16_t>(m.blocks[0] | m.blocks[1] << 8), c.out);
    }
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
