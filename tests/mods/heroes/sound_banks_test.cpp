// The game's sound banks and ADPCM: the block decoder and encoder (against
// the audio processor's own block decoder too), the table-and-bank pair with
// its cache, and the streaming bank's named waves, with damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/apu.h"
#include "heroes_test.h"
#include "kernel/path_mapping.h"
#include "mods/heroes/sound_banks.h"
#include "runtime/hook_word.h"
#include "sound_builder.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// One answer of bank_wave.
struct Wave {
    bool found = false;
    Pcm samples;
    uint32_t rate = 0;
};
Wave ask(const char* bank, const char* fallback, uint32_t id, const char* name = nullptr) {
    uint64_t len = 0;
    uint32_t rate = 0;
    int16_t* s = bank_wave(bank, fallback, id, name, &len, &rate);
    Wave w;
    if (s) {
        w = Wave{true, Pcm(s, s + len), rate};
        std::free(s);
    }
    return w;
}

class SoundBanks : public HeroesTest {
protected:
    void plant(const std::string& file, const Bytes& b) const { write_bytes(game / "sound" / file, b); }
    // The pair "<name>.tbl" / "WB_<name>.xwb": ids 100, 101, ... for the waves.
    void pair(const std::string& name, const std::vector<HeroBankWave>& waves) const {
        std::vector<uint32_t> ids;
        for (size_t i = 0; i < waves.size(); i++) ids.push_back(100 + static_cast<uint32_t>(i));
        plant(name + ".tbl", hero_sound_table(ids));
        plant("WB_" + name + ".xwb", hero_wave_bank(waves));
    }
    void remove(const std::string& file) const { std::filesystem::remove(game / "sound" / file); }
    static HeroBankWave adpcm_wave(const Pcm& s, uint32_t rate) { return {v1_adpcm(rate), adpcm_of(s)}; }
};

// --- the decoder --------------------------------------------------------------

TEST(SoundAdpcm, TheDecoderGivesSixtyFourSamplesForEveryWholeBlock) {
    const struct {
        uint64_t bytes, samples;
    } cases[] = {{0, 0}, {35, 0}, {36, 64}, {71, 64}, {72, 128}, {36 * 5 + 35, 320}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const Bytes data(c.bytes + 1, 0);
        uint64_t samples = 99;
        int16_t* s = adpcm_dec(data.data(), c.bytes, &samples);
        ASSERT_NE(s, nullptr) << "fewer than 36 bytes: a block of 128 bytes and no samples";
        EXPECT_EQ(samples, c.samples);
        if (!c.samples) std::memset(s, 0, 128);  // the sanitizer sees a shorter block
        std::free(s);
    }
}

TEST(SoundAdpcm, TheDecoderStepsByTheImaTablesAndIgnoresTheLastCode) {
    Bytes block(36, 0);
    put16(block, 0, static_cast<uint16_t>(-100));
    block[2] = 10;                 // step 19
    block[4] = 0xF7;               // code 0 = 7: +2+19+9+4; code 1 = 15: step 41, -(5+41+20+10)
    Pcm s = pcm_of(block);
    ASSERT_EQ(s.size(), 64u);
    EXPECT_EQ(s[0], -100);
    EXPECT_EQ(s[1], -66);
    EXPECT_EQ(s[2], -142);
    // Index 18 + 8 = 26 (step 88), then codes 0 lower the index by 1 each: -11 a step.
    EXPECT_EQ(s[3], -142 + (88 >> 3));

    Bytes last = block;
    last[35] = 0xF0;  // code 63, the high nibble of the last byte
    EXPECT_EQ(pcm_of(last), s) << "code 63 is not decoded";
    last[35] = 0x0F;  // code 62
    EXPECT_NE(pcm_of(last), s);

    // Index bytes above 88 read as 88.
    Bytes top = block, over = block;
    top[2] = 88;
    for (uint8_t index : {89, 200, 255}) {
        over[2] = index;
        EXPECT_EQ(pcm_of(over), pcm_of(top)) << int(index);
    }
    // The predictor saturates at both ends.
    Bytes high(36, 0x77), low(36, 0xFF);
    put16(high, 0, 32000);
    high[2] = 88;
    high[3] = 0;
    put16(low, 0, static_cast<uint16_t>(-32000));
    low[2] = 88;
    low[3] = 0;
    EXPECT_EQ(pcm_of(high)[1], 32767);
    EXPECT_EQ(pcm_of(low)[1], -32768);
}

// --- the encoder --------------------------------------------------------------

TEST(SoundAdpcm, TheEncoderWritesOneZeroedBlockForEverySixtyFourSamplesBegun) {
    const struct {
        uint64_t count, bytes;
    } cases[] = {{0, 0}, {1, 36}, {64, 36}, {65, 72}, {128, 72}, {129, 108}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        const Pcm samples(c.count + 1, 0);
        uint64_t bytes = 99;
        uint8_t* b = adpcm_enc(samples.data(), c.count, &bytes);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(bytes, c.bytes);
        // At least one block is there, all zero for silence.
        for (uint64_t i = 0; i < std::max<uint64_t>(bytes, 36); i++) ASSERT_EQ(b[i], 0) << i;
        std::free(b);
    }
    EXPECT_EQ(adpcm_of(Pcm(640, 0)), Bytes(360, 0)) << "the shots' silent block";
}

TEST(SoundAdpcm, SixtyFiveSamplesEncodeTheLastOnceMoreThenSilence) {
    const Pcm x = sine(65, 9000, 37);
    const Bytes b = adpcm_of(x);
    ASSERT_EQ(b.size(), 72u);
    EXPECT_EQ(static_cast<int16_t>(b[36] | b[37] << 8), x[64]) << "the second header holds sample 64";
    EXPECT_EQ(b[39], 0);
    EXPECT_EQ(b[2], 0) << "the first block starts at index 0";
    // The same blocks as 128 samples whose 66th repeats sample 64 and whose
    // rest is silence: code 0 of the second block encodes sample 64 again.
    Pcm y(x);
    y.push_back(x[64]);
    y.resize(128, 0);
    EXPECT_EQ(adpcm_of(y), b);
    // The header index of a block is the one the block before ended with.
    const Pcm long_sine = sine(640, 20000, 50);
    const Bytes lb = adpcm_of(long_sine);
    for (size_t block = 1; block < 10; block++) EXPECT_NE(lb[36 * block + 2], 0) << block;
}

// The planted signals of the reference checks.
struct Signal {
    const char* what;
    Pcm samples;
    size_t slewed;  // codes at most that do not reach their sample: a smooth signal, only while the index rises
};
std::vector<Signal> planted_signals() {
    return {
        {"sine", sine(64 * 40, 12000, 211), 6},
        {"fast sine", sine(64 * 20, 30000, 9), SIZE_MAX},
        {"silence", Pcm(64 * 8, 0), 0},
        {"full-scale square", square(64 * 20, 128), SIZE_MAX},
        {"quiet noise", noise(64 * 20, 300), SIZE_MAX},
        {"full-scale noise", noise(64 * 20, 32767), SIZE_MAX},
    };
}

// The audio processor plays 64 of its decoder's 65 samples a block: they are
// the decoder's here, for every block the encoder writes.
TEST(SoundAdpcm, TheAudioProcessorDecodesEveryEncodedBlockAsTheDecoderDoes) {
    for (const Signal& c : planted_signals()) {
        SCOPED_TRACE(c.what);
        const Bytes b = adpcm_of(c.samples);
        const Pcm ours = pcm_of(b);
        ASSERT_EQ(ours.size(), c.samples.size());
        for (size_t block = 0; block < b.size() / 36; block++) {
            int16_t out[2][65];
            adpcm_decode_block(b.data() + 36 * block, 1, out);
            for (size_t i = 0; i < 64; i++)
                ASSERT_EQ(out[0][i], ours[64 * block + i]) << "block " << block << " sample " << i;
        }
    }
}

// Every code of every block, the 65th sample's (code 63) too, brings the
// decoder within the quantisation error of its step of the sample it
// encodes, or is the largest step towards it when the signal moves faster
// than the step allows. Block headers are their first samples exactly and
// carry the index the block before ended with.
TEST(SoundAdpcm, PlantedSignalsComeBackWithinTheCodecsStepError) {
    for (const Signal& c : planted_signals()) {
        SCOPED_TRACE(c.what);
        const Pcm& x = c.samples;
        const Bytes b = adpcm_of(x);
        const Pcm ours = pcm_of(b);
        ASSERT_EQ(b.size(), x.size() / 64 * 36);
        int index = 0;
        size_t slewed = 0;
        for (size_t block = 0; block < b.size() / 36; block++) {
            const uint8_t* blk = b.data() + 36 * block;
            const size_t first = 64 * block;
            ASSERT_EQ(static_cast<int16_t>(blk[0] | blk[1] << 8), x[first]) << block;
            ASSERT_EQ(blk[2], index) << "block " << block << ": the index carried over";
            ASSERT_EQ(blk[3], 0);
            int16_t apu[2][65];
            adpcm_decode_block(blk, 1, apu);
            for (size_t j = 0; j < 64; j++) {
                const uint32_t code = blk[4 + j / 2] >> (4 * (j & 1)) & 0xF;
                const int step = s_ima_step[index];
                const int before = ours[first + std::min<size_t>(j, 63)];
                const int target = x[first + std::min<size_t>(j + 1, 63)];
                const int after = j < 63 ? ours[first + j + 1] : apu[0][64];
                SCOPED_TRACE(testing::Message() << "block " << block << " code " << j);
                EXPECT_EQ((code & 8) != 0, target < before) << "the sign";
                const bool within = std::abs(target - after) <= step / 8 + 2;
                const bool largest_towards = (code & 7) == 7 && (target - after > 0) == (target - before > 0) &&
                                             std::abs(target - after) < std::abs(target - before);
                EXPECT_TRUE(within || largest_towards) << target << " from " << before << " to " << after;
                slewed += !within;
                index = std::clamp(index + s_ima_idx[code & 7], 0, 88);
            }
        }
        EXPECT_LE(slewed, c.slewed);
    }
    // The square's levels are held within one percent away from its edges.
    const Pcm sq = square(64 * 20, 128);
    const Pcm back = pcm_of(adpcm_of(sq));
    for (size_t i = 0; i < sq.size(); i++)
        if (i % 128 >= 12) {
            EXPECT_LE(std::abs(back[i] - sq[i]), 328) << i;
        }
}

// --- the table-and-bank pair -------------------------------------------------

TEST_F(SoundBanks, ThePairGivesTheWaveOfTheFirstIdMatchWithItsRate) {
    const Pcm a = sine(128, 5000, 40), b = sine(192, 7000, 30);
    std::vector<HeroBankWave> waves = {adpcm_wave(a, 22050), adpcm_wave(b, 11025)};
    waves[1].format |= 0xFF800000u;  // bits above 22 are not the rate
    plant("X.tbl", hero_sound_table({7, 9, 9}));
    plant("WB_X.xwb", hero_wave_bank(waves));
    const Wave w = ask("X", nullptr, 9);
    ASSERT_TRUE(w.found);
    EXPECT_EQ(w.rate, 11025u);
    EXPECT_EQ(w.samples, pcm_of(adpcm_of(b)));
    EXPECT_EQ(ask("X", nullptr, 7).rate, 22050u);
    EXPECT_FALSE(ask("X", nullptr, 8).found);
    EXPECT_TRUE(ask(nullptr, "X", 7).found) << "no bank: the fallback";
    EXPECT_FALSE(ask(nullptr, nullptr, 7).found);
}

TEST_F(SoundBanks, OnlyMonoAdpcmWithARateIsRead) {
    const Pcm s = sine(64, 3000, 20);
    const struct {
        uint32_t format;
        bool found;
    } cases[] = {
        {v1_adpcm(44100), true},  {44100 << 5 | 1, false}, {44100 << 5 | 0x13, false},
        {1 << 5 | 3, true},       {0x3FFFF << 5 | 3, true}, {0 << 5 | 3, false},  // no rate: nothing to play
        {1u << 23 | 3, false},    // rate bits 5-22 are 0, a bit above them set
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        sound_banks_reset_for_tests();
        pair("X", {{c.format, adpcm_of(s)}});
        EXPECT_EQ(ask("X", nullptr, 100).found, c.found);
    }
}

TEST_F(SoundBanks, DamagedPairsGiveNull) {
    const Bytes wave = adpcm_of(sine(128, 3000, 20));
    const Bytes good = hero_wave_bank({{v1_adpcm(22050), wave}, {v1_adpcm(22050), wave}});
    const auto with = [](Bytes b, size_t at, uint32_t v) {
        put32(b, at, v);
        return b;
    };
    const auto cut = [&](size_t size) { return Bytes(good.begin(), good.begin() + size); };
    const struct {
        const char* what;
        Bytes table, bank;
        bool found;
    } cases[] = {
        {"good", hero_sound_table({100, 101}), good, true},
        {"the wave ends at the file's end", hero_sound_table({100, 101}), cut(good.size()), true},
        {"the wave one byte past", hero_sound_table({100, 101}), cut(good.size() - 1), false},
        {"offset near 2^32", hero_sound_table({100, 101}), with(good, 80 + 20 + 4, 0xFFFFFF00u), false},
        {"offset near 2^32, length 0x200", hero_sound_table({100, 101}),
         with(with(good, 80 + 20 + 4, 0xFFFFFF00u), 80 + 20 + 8, 0x200), false},
        {"an index past the count", hero_sound_table({100, 101}), with(good, 12, 1), false},
        {"the entry table past the file", hero_sound_table({100, 101}), with(good, 12, 100), false},
        {"version 2", hero_sound_table({100, 101}), with(good, 4, 2), false},
        {"no magic", hero_sound_table({100, 101}), with(good, 0, 0x444E4258), false},
        {"80 bytes", hero_sound_table({100, 101}), cut(80), false},
        {"table of 7 bytes", [] {
             Bytes t = hero_sound_table({101});
             t.resize(7);
             return t;
         }(), good, false},
        {"table without magic", [] {
             Bytes t = hero_sound_table({100, 101});
             put32(t, 0, 0xDEADBEEE);
             return t;
         }(), good, false},
        {"the id's entry past the table's end", [] {
             Bytes t = hero_sound_table({100, 101});
             t.resize(t.size() - 1);
             return t;
         }(), good, false},
        {"the id's entry past the count", hero_sound_table({100, 101}, {}, 1), good, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sound_banks_reset_for_tests();
        plant("X.tbl", c.table);
        plant("WB_X.xwb", c.bank);
        EXPECT_EQ(ask("X", nullptr, 101).found, c.found);
    }
}

TEST_F(SoundBanks, ThePairIsReadOnceForAsksInAnyCase) {
    pair("Lvl1", {adpcm_wave(sine(64, 100, 10), 8000)});
    ASSERT_TRUE(ask("Lvl1", nullptr, 100).found);
    remove("Lvl1.tbl");
    remove("WB_Lvl1.xwb");
    EXPECT_TRUE(ask("LVL1", nullptr, 100).found) << "the cache, not the files";
    EXPECT_TRUE(ask("lvl1", nullptr, 100).found);
    EXPECT_FALSE(ask("Other", nullptr, 100).found);
    EXPECT_FALSE(ask("Lvl1", nullptr, 100).found) << "another name released it";

    // A pair that could not be read stays absent until another name is asked.
    pair("Lvl1", {adpcm_wave(sine(64, 100, 10), 8000)});
    EXPECT_FALSE(ask("lvl1", nullptr, 100).found);
    EXPECT_FALSE(ask("Other", nullptr, 100).found);
    EXPECT_TRUE(ask("LVL1", nullptr, 100).found);

    // A name longer than 31 characters is read at every ask.
    const std::string long_name(32, 'a');
    pair(long_name, {adpcm_wave(sine(64, 100, 10), 8000)});
    EXPECT_TRUE(ask(long_name.c_str(), nullptr, 100).found);
    remove(long_name + ".tbl");
    EXPECT_FALSE(ask(long_name.c_str(), nullptr, 100).found);
}

// The game's own files: the redirect chain declines on the reading thread
// while the path is translated; its hook word is never touched.
int g_nowhere_asks = 0;  // not per player
const char* redirect_to_nowhere(const char*) {
    g_nowhere_asks++;
    return "/nonexistent/redirected";
}

TEST_F(SoundBanks, TheGamesOwnFilesAreReadWithThePathRedirectOff) {
    pair("X", {adpcm_wave(sine(64, 100, 10), 8000)});
    const RedirectChain chain(&redirect_to_nowhere);
    g_nowhere_asks = 0;
    EXPECT_TRUE(ask("X", nullptr, 100).found);
    EXPECT_EQ(g_nowhere_asks, 0);
    EXPECT_EQ(vavodo_hook_get(xbox_path_redirect), &redirect_all);
    char16_t host[600];
    xbox_translate_path("\\Device\\CdRom0\\sound\\X.tbl", host, 600);
    EXPECT_EQ(g_nowhere_asks, 1) << "the chain asked again once the bank is read";
}

// --- the streaming bank ------------------------------------------------------

TEST_F(SoundBanks, TheStreamingBankGivesTheFirstWaveOfTheNameIgnoringCase) {
    const Pcm a = sine(128, 4000, 33), b = sine(64, 8000, 17);
    plant("S_WB_Music.xwb", stream_bank_of({{"intro", v2_adpcm(32000), text_of(adpcm_of(a))},
                                         {"Hero_Line", v2_adpcm(24000), text_of(adpcm_of(b))},
                                         {"hero_line", v2_adpcm(11025), text_of(adpcm_of(a))}}));
    const Wave w = ask("S:Music", nullptr, 0, "HERO_LINE");
    ASSERT_TRUE(w.found);
    EXPECT_EQ(w.rate, 24000u);
    EXPECT_EQ(w.samples, pcm_of(adpcm_of(b)));
    EXPECT_EQ(ask("S:MUSIC", nullptr, 0, "intro").rate, 32000u) << "the streaming bank is not cached by name";
    EXPECT_FALSE(ask("S:Music", nullptr, 0, "hero").found);
    EXPECT_FALSE(ask("S:Music", nullptr, 0, nullptr).found);
    EXPECT_TRUE(ask(nullptr, "S:Music", 0, "intro").found) << "the fallback may name a streaming bank";

    // A name filling its whole field, no zero after it, still matches.
    plant("S_WB_Full.xwb", stream_bank_of({{"abcdefgh", v2_adpcm(8000), text_of(adpcm_of(a))}}, 24, 8));
    EXPECT_TRUE(ask("S:Full", nullptr, 0, "ABCDEFGH").found);
    EXPECT_FALSE(ask("S:Full", nullptr, 0, "abcdefg").found);
}

TEST_F(SoundBanks, AStreamingEntryThatIsNotMonoAdpcmGivesNullEvenWithALaterOne) {
    const std::string w = text_of(adpcm_of(sine(64, 4000, 33)));
    const struct {
        uint32_t format;
        bool found;
    } cases[] = {
        {v2_adpcm(22050), true},
        {22050 << 5 | 2 << 2 | 1, false},  // two channels
        {22050 << 5 | 1 << 2 | 0, false},  // PCM
        {22050 << 5 | 1 << 2 | 3, false},
        {0 << 5 | 1 << 2 | 1, false},  // no rate
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        plant("S_WB_B.xwb", stream_bank_of({{"line", c.format, w}, {"line", v2_adpcm(22050), w}}));
        EXPECT_EQ(ask("S:B", nullptr, 0, "line").found, c.found);
    }
}

TEST_F(SoundBanks, DamagedStreamingBanksGiveNull) {
    const std::string w = text_of(adpcm_of(sine(64, 4000, 33)));
    const auto bank = [&](uint32_t entry_size, uint32_t name_size) {
        return stream_bank_of({{"line", v2_adpcm(22050), w}}, entry_size, name_size);
    };
    const auto with = [](Bytes b, size_t at, uint32_t v) {
        put32(b, at, v);
        return b;
    };
    const Bytes good = bank(24, 64);
    const size_t entry = 84;  // the entry table after 36 bytes of bank data
    const struct {
        const char* what;
        Bytes file;
        bool found;
    } cases[] = {
        {"good", good, true},
        {"entries of 16 bytes", bank(16, 64), true},
        {"entries of 64 bytes", bank(64, 64), true},
        {"entries of 15 bytes", with(bank(24, 64), 48 + 24, 15), false},
        {"entries of 65 bytes", with(bank(24, 64), 48 + 24, 65), false},
        {"names of 0 bytes", with(good, 48 + 28, 0), false},
        {"names of 65 bytes", with(good, 48 + 28, 65), false},
        {"no entries", with(good, 48 + 4, 0), false},
        {"4096 entries", with(good, 48 + 4, 4096), false},
        {"the entry table past the file", with(good, 48 + 4, 4095), false},
        {"version 1", with(good, 4, 1), false},
        {"no magic", with(good, 0, 0), false},
        {"the bank data past the file", with(good, 8, static_cast<uint32_t>(good.size())), false},
        {"a wave of 8,000,001 bytes", with(good, entry + 12, 8000001), false},
        {"the wave one byte past", with(good, entry + 12, static_cast<uint32_t>(w.size() + 1)), false},
        {"offset near 2^32", with(with(good, entry + 8, 0xFFFFFF00u), entry + 12, 0x200), false},
        {"the header cut", Bytes(good.begin(), good.begin() + 47), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plant("S_WB_D.xwb", c.file);
        EXPECT_EQ(ask("S:D", nullptr, 0, "line").found, c.found);
    }
    plant("S_WB_D.xwb", stream_bank_of({{"line", v2_adpcm(22050), w}}, 24, 1));
    EXPECT_TRUE(ask("S:D", nullptr, 0, "L").found) << "names of 1 byte";
    // A wave of 8,000,000 bytes is the longest taken.
    plant("S_WB_D.xwb", stream_bank_of({{"line", v2_adpcm(22050), std::string(8000000, '\0')}}));
    const Wave longest = ask("S:D", nullptr, 0, "line");
    EXPECT_TRUE(longest.found);
    EXPECT_EQ(longest.samples.size(), 8000000u / 36 * 64);
    // 4095 entries are taken.
    std::vector<StreamWave> many(4095, StreamWave{"other", v2_adpcm(22050), ""});
    many.back() = StreamWave{"line", v2_adpcm(22050), w};
    plant("S_WB_D.xwb", stream_bank_of(many, 16, 8));
    EXPECT_TRUE(ask("S:D", nullptr, 0, "line").found);
    remove("S_WB_D.xwb");
    EXPECT_FALSE(ask("S:D", nullptr, 0, "line").found) << "no file";
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
