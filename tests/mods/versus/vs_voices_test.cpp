// The versus sounds from the game's wave banks: the ADPCM decoder, the bank
// and cue table readers with their bounds, the decoded-cue cache, and the
// players on the host mixer (hero sounds and voices, the Sylvar's named
// waves, enemies' and named banks' sounds, the Options ring).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "audio/apu.h"
#include "mods/coop/coop_state.h"
#include "mods/heroes/hero_voices.h"
#include "mods/versus/vs_voices.h"
#include "runtime/guest_memory.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/log_lines.h"
#include "mods/versus/sound_bench.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// Guest address of the current level's number. The hero and enemy players choose their bank by it,
// so a test changes the bank by writing here through level().
constexpr uint32_t kLevelWord = 0x001BB2A4;
constexpr int kHollowLevel = 3;   // "04HOLLI1"
constexpr int kThicketLevel = 5;  // "14THIC2"

// Only a view of the string's bytes: it is valid while the string lives and is not resized.
const uint8_t* u8(const std::string& bytes) { return reinterpret_cast<const uint8_t*>(bytes.data()); }

// An in-memory bank of at least `size` bytes: zeros between the entries and
// the data segment (the reader takes no bank below 256 bytes).
std::string padded_bank(const std::vector<BankWave>& waves, size_t size = 256) {
    std::string b = memory_bank(waves);
    // The zeros go in after the 80-byte header and the 20-byte entries, at byte 100 for one wave,
    // so the data segment stays at the file's end, where the reader looks for it. A bank already
    // long enough is returned unchanged.
    if (b.size() < size) b.insert(80 + 20 * waves.size(), size - b.size(), '\0');
    return b;
}

// Starts each test on level 3, whose bank is 04HOLLI1. The tests write small banks and cue tables
// into the game's sound folder, call a player or the cache, and then look at the mixer's voices.
// Each wave has its own flat sample value, so the first sample of a voice tells which cue it
// plays.
class VsVoices : public SoundBench {
protected:
    void SetUp() override {
        SoundBench::SetUp();
        level(kHollowLevel);
    }

    static void level(int n) { wr32(kLevelWord, static_cast<uint32_t>(n)); }
    // The in-memory bank `code` and its cue table, cue i being wave i.
    void bank(const std::string& code, const std::vector<uint32_t>& cues, const std::vector<BankWave>& waves) const {
        sound_file("WB_" + code + ".xwb", padded_bank(waves));
        sound_file(code + ".tbl", cue_table(cues));
    }
    // One cue of `blocks` flat blocks at `rate` in its bank format.
    void one_cue(const std::string& code, uint32_t cue, int16_t sample, int blocks = 2, uint32_t rate = 11025) const {
        // The channel field is 0 here, as the cue reader wants it;
        // FailuresAreCachedAndNeverTriedAgain shows that a 1 is refused. Two blocks decode to 130
        // samples.
        bank(code, {cue}, {{xbox_format(3, 0, rate), adpcm_blocks(blocks, sample)}});
    }
    void remove_sounds() const {
        // Empties the folder but keeps it, so that whatever still plays afterwards must come from
        // memory.
        std::filesystem::remove_all(game / "sound");
        std::filesystem::create_directories(game / "sound");
    }
};

// --- the decoder ---------------------------------------------------------------------

TEST_F(VsVoices, TheDecoderGivesSixtyFiveSamplesABlockAndStopsAtWhatDoesNotFit) {
    std::string in = adpcm_blocks(3, 1234);
    // A block is 36 bytes, so these 35 are one short and must give no samples.
    in.resize(in.size() + 35);  // a partial fourth block
    int16_t out[4 * 65 + 1];
    // There is room for four blocks, so the input is the limit: three whole blocks of 65 samples
    // make 195.
    EXPECT_EQ(xadpcm(u8(in), in.size(), out, 4 * 65), 195u);
    for (int i = 0; i < 195; i++) ASSERT_EQ(out[i], 1234) << i;
    // Now the room is the limit: 194 samples hold two blocks and 64 of the 65 that the third
    // needs, so decoding stops at 130.
    EXPECT_EQ(xadpcm(u8(in), in.size(), out, 2 * 65 + 64), 130u) << "a block past the room is not written";
    EXPECT_EQ(xadpcm(u8(in), 35, out, 65), 0u);
    EXPECT_EQ(xadpcm(nullptr, 36, out, 65), 0u);
}

// Each case decodes one block with a single code set. The step comes from the index, and the
// code's bits add step >> 3, step >> 2, step >> 1 and the step itself, with the top bit as the
// sign.
TEST_F(VsVoices, TheStepIndexIsAnUnsignedByteClampedToTheTablesEnd) {
    struct {
        uint8_t index, code;
        int16_t second;
    } const cases[] = {
        {0, 0x1, 1},           // step 7: 7 >> 3 + 7 >> 2
        {0, 0x7, 11},          // 0 + 7 + 3 + 1
        {0, 0xF, -11},         // the sign bit
        {88, 0x4, 32767},      // 32767 + 4095: clamped
        {200, 0x4, 32767},     // read as 88, not as a negative index
        {89, 0xC, -32768},     // 0 - (32767 + 4095): clamped
    };
    for (const auto& c : cases) {
        // Index and code in one number for the failure message: 200 and 4 show as 20004.
        SCOPED_TRACE(static_cast<int>(c.index) * 100 + c.code);
        // All zeros means a starting sample of 0, so out[0] is 0 and out[1] is exactly the change
        // made by the first code.
        std::string in(36, '\0');
        // Byte 2 of the block is the step index; the codes begin at byte 4, low half first.
        in[2] = c.index;
        in[4] = c.code;
        int16_t out[65];
        ASSERT_EQ(xadpcm(u8(in), in.size(), out, 65), 65u);
        EXPECT_EQ(out[0], 0);
        EXPECT_EQ(out[1], c.second);
    }
}

// --- the readers' bounds -------------------------------------------------------------

TEST_F(VsVoices, CueTablesAreReadWithinTheirBytes) {
    // The id 9 is there twice, and the first entry that has it, number 1, is the answer.
    const std::string t = cue_table({7, 9, 9});
    EXPECT_EQ(wave_cue_index(u8(t), t.size(), 9), 1);
    EXPECT_EQ(wave_cue_index(u8(t), t.size(), 8), -1);
    EXPECT_EQ(wave_cue_index(u8(t), 7, 7), -1) << "shorter than 8 bytes";
    // Entry 1's id ends at byte 20. With 19 bytes it is cut and must not be read; with 20 it is
    // complete, and the entry is found even though the file stops right there.
    EXPECT_EQ(wave_cue_index(u8(t), 19, 9), -1) << "entry 1's id ends past the file";
    EXPECT_EQ(wave_cue_index(u8(t), 20, 9), 1);
    std::string big = t;
    // The id asked for is not in the table, so the walk cannot stop early and has to meet the end
    // of the bytes.
    poke32(big, 4, 0xFFFFFFFFu);  // a count past the file: the walk ends at the file
    EXPECT_EQ(wave_cue_index(u8(big), big.size(), 1234), -1);
}

TEST_F(VsVoices, BankEntriesLieInTheDataSegmentAtTheFilesEnd) {
    const std::string b = padded_bank({{xbox_format(3, 0, 8000), adpcm_blocks(1, 5)}, {xbox_format(3, 0, 9000), adpcm_blocks(2, 6)}});
    wave_span s{};
    ASSERT_EQ(wave_bank_entry(u8(b), b.size(), 1, 256, &s), 1);
    EXPECT_EQ(s.format, xbox_format(3, 0, 9000));
    // Entry 1's two blocks are 72 bytes and the last in the file. The segment is placed by
    // counting back from the end, so the padding before it does no harm.
    EXPECT_EQ(s.at, b.size() - 72);
    EXPECT_EQ(s.length, 72u);
    EXPECT_EQ(wave_bank_entry(u8(b), b.size(), 2, 256, &s), 0) << "past the count";
    // The fourth argument is the smallest size the caller accepts; one byte more than the file has
    // is enough for a refusal.
    EXPECT_EQ(wave_bank_entry(u8(b), b.size(), 0, b.size() + 1, &s), 0) << "smaller than the smallest bank";
    std::string bad = b;
    bad[0] = 'X';
    EXPECT_EQ(wave_bank_entry(u8(bad), bad.size(), 0, 256, &s), 0) << "no magic";
}

TEST_F(VsVoices, BanksWhoseFieldsWrapInThirtyTwoBitsGiveNothing) {
    const std::string good = padded_bank({{xbox_format(3, 0, 8000), adpcm_blocks(1, 5)}});
    wave_span s{};
    {
        // 80 + 20 x 0x0CCCCCCD wraps to 84 in 32 bits.
        std::string b = good;
        // Byte 12 holds the entry count. The wrapped 84 lies well inside the file, so a check done
        // in 32 bits would let this count through.
        poke32(b, 12, 0x0CCCCCCDu);
        EXPECT_EQ(wave_bank_entry(u8(b), b.size(), 0, 256, &s), 0);
    }
    {
        // D above the file: the segment would begin before the file.
        std::string b = good;
        // Entry 0 starts at byte 80, with its offset at 84 and its length at 88. D is the
        // segment's size, taken from where the entries end, and it is subtracted from the file's
        // size.
        poke32(b, 88, static_cast<uint32_t>(b.size() + 1));
        EXPECT_EQ(wave_bank_entry(u8(b), b.size(), 0, 256, &s), 0);
    }
    {
        // offset + length wrapping to a small D.
        std::string b = good;
        // 0xFFFFFFF0 + 0x20 is 0x10 in 32 bits: a segment of 16 bytes that would seem to fit.
        poke32(b, 84, 0xFFFFFFF0u);
        poke32(b, 88, 0x20u);
        EXPECT_EQ(wave_bank_entry(u8(b), b.size(), 0, 256, &s), 0);
    }
}

// A streaming bank held in memory for the reader.
struct MemoryFile {
    std::string bytes;
    static int read(void* file, uint64_t at, void* buffer, uint32_t length) {
        const std::string& b = static_cast<MemoryFile*>(file)->bytes;
        // The order matters: b.size() - at would wrap for a start past the end, so that is ruled
        // out first. A read is given in full or not at all.
        if (at > b.size() || length > b.size() - at) return 0;
        std::memcpy(buffer, u8(b) + at, length);
        return 1;
    }
    // The answer is 1 for a usable wave, 0 when the bank itself cannot be used, and -1 when the
    // bank is fine but the wave is missing or not acceptable. The length is taken at each call, so
    // a test can cut the bytes short beforehand.
    int find(const char* name, wave_span* out) { return stream_bank_find(&MemoryFile::read, this, bytes.size(), name, out); }
};

TEST_F(VsVoices, StreamingBanksFindNamedMonoWavesWithinTheFile) {
    MemoryFile f{stream_bank({{"Other", xbox_format(1, 1, 22050), adpcm_blocks(1, 1)},
                              {"Sylvar_01", xbox_format(1, 1, 22050), adpcm_blocks(2, 2)},
                              {"Stereo", xbox_format(1, 2, 22050), adpcm_blocks(1, 3)},
                              {"Sylvar_0", xbox_format(1, 1, 22050), adpcm_blocks(1, 4)}})};
    wave_span s{};
    ASSERT_EQ(f.find("Sylvar_01", &s), 1);
    EXPECT_EQ(s.length, 72u);
    // The waves lie in entry order, so Sylvar_01's 72 bytes are followed by 36 of Stereo and 36 of
    // Sylvar_0.
    EXPECT_EQ(s.at, f.bytes.size() - 72 - 36 - 36);
    // The longer Sylvar_01 comes earlier and begins with the same letters, so a match on the
    // beginning alone would return the wrong wave.
    EXPECT_EQ(f.find("Sylvar_0", &s), 1) << "the shorter name is its own entry";
    EXPECT_EQ(s.length, 36u);
    // The name is there, but the wave has two channels and only mono is accepted.
    EXPECT_EQ(f.find("Stereo", &s), -1);
    EXPECT_EQ(f.find("Sylvar_02", &s), -1);
}

// Each case spoils one field of a good bank. Faults in the header or the bank data give 0, because
// no entry can be relied on; faults in the wave's own format, place or length give -1.
TEST_F(VsVoices, StreamingBankBoundsAndRegionsOutsideTheFile) {
    const std::string good = stream_bank({{"Sylvar_01", xbox_format(1, 1, 22050), adpcm_blocks(2, 2)}});
    // Where the bank data and the first entry begin. In the bank data the count is at 4, the entry
    // size at 24 and the name size at 28; in the entry the format is at 4, the offset at 8 and the
    // length at 12.
    const uint32_t data_at = 48, meta_at = 84;
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        int found;
    } const cases[] = {
        {"count 0", data_at + 4, 0, 0},          {"count 4097", data_at + 4, 4097, 0},
        {"metadata of 15", data_at + 24, 15, 0}, {"names of 7", data_at + 28, 7, 0},
        {"names of 257", data_at + 28, 257, 0},  {"bank data past the file", 8, 0xFFFFFFF0u, 0},
        {"names past the file", 24, 0xFFFFFFF0u, 0},
        {"a big count x metadata", data_at + 24, 0x40000000u, 0},
        {"codec 3", meta_at + 4, xbox_format(3, 1, 22050), -1},
        {"8 MiB + 1", meta_at + 12, 8u * 1024 * 1024 + 1, -1},
        {"8 MiB, past the file", meta_at + 12, 8u * 1024 * 1024, -1},
        {"wave data wrapping", meta_at + 8, 0xFFFFFFF0u, -1},
        {"wave data region past the file", 32, 0xFFFFFF00u, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so that one case's damage does not reach the next.
        MemoryFile f{good};
        poke32(f.bytes, c.at, c.value);
        wave_span s{};
        EXPECT_EQ(f.find("Sylvar_01", &s), c.found);
    }
    MemoryFile magic{good};
    magic.bytes[3] = 'X';
    wave_span s{};
    EXPECT_EQ(magic.find("Sylvar_01", &s), 0);
    MemoryFile cut{good};
    // 40 bytes end before the bank data, which begins at byte 48.
    cut.bytes.resize(40);
    EXPECT_EQ(cut.find("Sylvar_01", &s), 0) << "a header that does not fit";
}

// --- the cache -----------------------------------------------------------------------

TEST_F(VsVoices, TheSameCueOfTwoBanksIsTwoEntriesEachDecodedOnce) {
    // The two banks share the cue id but differ in sample, length and rate, so a cache that looked
    // at the id alone would be caught by any of the checks below.
    one_cue("04HOLLI1", 40, 100, 2, 11025);
    one_cue("17TOP1", 40, -200, 3, 8000);
    LogLines log;
    const vs_vox* a = vox_get("04HOLLI1", 40);
    const vs_vox* b = vox_get("17TOP1", 40);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->count, 130u);
    EXPECT_EQ(a->samples[0], 100);
    EXPECT_EQ(a->rate, 22050u) << "twice the bank's rate";
    EXPECT_EQ(b->count, 195u);
    EXPECT_EQ(b->samples[194], -200);
    EXPECT_EQ(b->rate, 16000u);
    EXPECT_TRUE(log.has("[VS] voice 04HOLLI1 40 decoded: 130 samples at 22050 Hz, peak 100, rms 100\n")) << log.text();
    // With the files gone, the same pointers can only come from the cache, while cue 41, never
    // asked for before, has nowhere to come from.
    remove_sounds();
    EXPECT_EQ(vox_get("04HOLLI1", 40), a) << "kept for the run";
    EXPECT_EQ(vox_get("17TOP1", 40), b);
    EXPECT_EQ(vox_get("17TOP1", 41), nullptr);
}

TEST_F(VsVoices, WithTheRateSwitchCuesPlayAtTheBanksRate) {
    // Set before the cue is first fetched, because the decoded entry is kept together with its
    // rate.
    set_switch("MK_VS_VOXRATE1", "1");
    one_cue("04HOLLI1", 40, 100, 2, 11025);
    const vs_vox* a = vox_get("04HOLLI1", 40);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->rate, 11025u);
}

// Each case spoils one thing: the channel field, the codec, the size (255 bytes, one below the
// minimum) or the cue's id.
TEST_F(VsVoices, FailuresAreCachedAndNeverTriedAgain) {
    struct Case {
        const char* what;
        std::vector<uint32_t> cues;
        uint32_t format;
        size_t size;
    } const cases[] = {
        {"a channel field", {40}, xbox_format(3, 1, 11025), 256},
        {"another codec", {40}, xbox_format(3, 0, 11025) ^ 1, 256},
        {"a bank of 255 bytes", {40}, xbox_format(3, 0, 11025), 255},
        {"no such cue", {41}, xbox_format(3, 0, 11025), 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A kept failure would answer for the following cases as well, so each one starts from an
        // empty cache.
        vs_reset_for_tests();
        const std::string b = padded_bank({{c.format, adpcm_blocks(2, 1)}}, c.size);
        ASSERT_EQ(b.size(), c.size);
        sound_file("WB_04HOLLI1.xwb", b);
        sound_file("04HOLLI1.tbl", cue_table(c.cues));
        EXPECT_EQ(vox_get("04HOLLI1", 40), nullptr);
        // Now a good bank and table are in place and a second try would succeed; the null that
        // follows shows that there is none.
        one_cue("04HOLLI1", 40, 100);
        EXPECT_EQ(vox_get("04HOLLI1", 40), nullptr) << "the failure is kept";
        EXPECT_EQ(mk_vs_bank_sound("04HOLLI1", 40, 1.0f), 0);
    }
}

TEST_F(VsVoices, AFullCacheGivesNothingNew) {
    one_cue("04HOLLI1", 40, 100);
    // A cue that is not found takes an entry too, so these misses fill the cache. Cue 40 does
    // exist in the bank, so its null afterwards can only come from the lack of room.
    for (uint32_t cue = 1000; cue < 1000 + kVsVoxEntries; cue++) EXPECT_EQ(vox_get("04HOLLI1", cue), nullptr);
    EXPECT_EQ(vox_get("04HOLLI1", 40), nullptr);
}

// --- hero sounds ---------------------------------------------------------------------

TEST_F(VsVoices, HeroSoundsComeFromTheLevelsBankThenTheSkinsOn8RotatingVoices) {
    std::vector<uint32_t> cues;
    std::vector<BankWave> waves;
    // Nine cues for eight voices, with samples 100 to 108 to tell them apart.
    for (uint32_t k = 0; k < 9; k++) {
        cues.push_back(40 + k);
        waves.push_back({xbox_format(3, 0, 11025), adpcm_blocks(40, static_cast<int16_t>(100 + k))});
    }
    bank("04HOLLI1", cues, waves);
    // An id with a voice slot would be played as a voice line, on other voices and at another
    // volume, so these ids must have none.
    for (uint32_t id : cues) ASSERT_EQ(mk_heroes_voice_slot(id), -1) << id;
    LogLines log;
    std::vector<int> used;
    for (uint32_t k = 0; k < 8; k++) {
        ASSERT_EQ(mk_vs_hero_sound("caldrin", 40 + k, 0.5f), 1) << k;
        used = playing_voices();
    }
    ASSERT_EQ(used.size(), 8u);
    EXPECT_EQ(std::set<int>(used.begin(), used.end()).size(), 8u);
    for (size_t k = 0; k < 8; k++) {
        EXPECT_EQ(mixer_voice(used[k]).samples[0], 100 + static_cast<int>(k));
        EXPECT_EQ(mixer_voice(used[k]).channels, 1u);
        EXPECT_EQ(mixer_voice(used[k]).rate, 22050u);
        // The size is in bytes: 40 blocks of 65 samples at 2 bytes each, 5200.
        EXPECT_EQ(mixer_voice(used[k]).size, 2u * 40 * 65);
        EXPECT_FLOAT_EQ(mixer_voice(used[k]).volume, 0.5f);
    }
    // The ninth cuts the first off and takes its voice.
    ASSERT_EQ(mk_vs_hero_sound("caldrin", 48, 1.0f), 1);
    // The list of playing voices has not changed, so no ninth voice was taken; the first one now
    // holds cue 48's sample and starts from position 0.
    EXPECT_EQ(playing_voices(), used);
    EXPECT_EQ(mixer_voice(used[0]).samples[0], 108);
    EXPECT_EQ(mixer_voice(used[0]).position, 0u);
    EXPECT_TRUE(log.has("[VS] caldrin's sound 40 from 04HOLLI1 (0.12 s)\n")) << log.text();
}

// The volume asked for is first held between 0.05 and 1, then id 3000 is cut to three quarters,
// then the switch multiplies. For id 3000 at 1.0 with the switch at 2 that is 1 x 0.75 x 2 = 1.5,
// so the upper limit does not apply to the result.
TEST_F(VsVoices, HeroSoundVolumesAndTheirSwitches) {
    bank("04HOLLI1", {40, 3000}, {{xbox_format(3, 0, 11025), adpcm_blocks(1, 1)}, {xbox_format(3, 0, 11025), adpcm_blocks(1, 2)}});
    struct Case {
        const char* what;
        uint32_t id;
        float volume;
        const char* herosfx;
        float played;
    } const cases[] = {
        {"one", 40, 1.0f, nullptr, 1.0f},          {"above one", 40, 7.0f, nullptr, 1.0f},
        {"quiet", 40, 0.01f, nullptr, 0.05f},      {"negative", 40, -1.0f, nullptr, 0.05f},
        {"id 3000", 3000, 0.8f, nullptr, 0.6f},    {"the switch", 40, 0.5f, "1.5", 0.75f},
        {"the switch and 3000", 3000, 1.0f, "2", 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_switch("MK_VS_HEROSFX", c.herosfx);
        // Both resets are needed: silent voices, so that exactly one plays, and the versus state
        // begun afresh under the case's switch.
        apu_mixer_reset_for_tests();
        vs_reset_for_tests();
        ASSERT_EQ(mk_vs_hero_sound("caldrin", c.id, c.volume), 1);
        ASSERT_EQ(playing_voices().size(), 1u);
        EXPECT_FLOAT_EQ(mixer_voice(playing_voices()[0]).volume, c.played);
    }
}

// A 0 tells the caller to let the game play its own sound. It comes back without a hero name, with
// the switch set, and for a cue that no bank has.
TEST_F(VsVoices, HeroSoundsLeftToTheGame) {
    one_cue("04HOLLI1", 40, 1);
    EXPECT_EQ(mk_vs_hero_sound(nullptr, 40, 1.0f), 0);
    set_switch("MK_VS_GAMESOUNDS", "1");
    EXPECT_EQ(mk_vs_hero_sound("caldrin", 40, 1.0f), 0);
    set_switch("MK_VS_GAMESOUNDS", nullptr);
    EXPECT_EQ(mk_vs_hero_sound("caldrin", 41, 1.0f), 0) << "no cue";
    EXPECT_TRUE(playing_voices().empty());
}

TEST_F(VsVoices, TheSkinsOwnBankAndTheTrollsWhoosh) {
    level(kThicketLevel);
    one_cue("00HALV1", 40, 7);  // seradel's model comes from 00HALV1
    one_cue("14THIC2", 41, 8);
    // Level 5's bank 14THIC2 has only cue 41, so cue 40 is looked for in the skin's bank, and
    // sample 7 shows that it was found there.
    ASSERT_EQ(mk_vs_hero_sound("seradel", 40, 1.0f), 1);
    EXPECT_EQ(mixer_voice(playing_voices()[0]).samples[0], 7);
    ASSERT_EQ(mk_vs_hero_sound("seradel", 41, 1.0f), 1) << "the level's bank first";
    EXPECT_EQ(mk_vs_hero_sound("caldrin", 40, 1.0f), 0) << "a hero without a skin bank";
    // The troll's swing: cue 930 of 04HOLLI1 with its switch.
    one_cue("04HOLLI1", 930, 9);
    apu_mixer_reset_for_tests();
    vs_reset_for_tests();
    // The level is still 5, so 04HOLLI1 is not the level's bank; the swing can reach it only
    // through the switch.
    EXPECT_EQ(mk_vs_hero_sound("troll", 185, 1.0f), 0);
    set_switch("MK_VS_TROLLWHOOSH", "1");
    // These two ids lie just outside the range that counts as a swing, so they stay silent even
    // with the switch on.
    for (uint32_t id : {182u, 191u}) EXPECT_EQ(mk_vs_hero_sound("troll", id, 1.0f), 0) << id;
    ASSERT_EQ(mk_vs_hero_sound("troll", 190, 1.0f), 1);
    EXPECT_EQ(mixer_voice(playing_voices()[0]).samples[0], 9);
}

TEST_F(VsVoices, TheFirstThirtyHeroSoundsAndTwentyVoicesAreLogged) {
    char code[16];
    uint32_t cue = 0;
    float gain = 0;
    ASSERT_EQ(mk_heroes_voice_src("caldrin", 0, code, sizeof code, &cue, &gain), 1);
    // Both cues are written into one bank below, which works only while the voice line comes from
    // this same bank.
    ASSERT_STREQ(code, "04HOLLI1");
    bank("04HOLLI1", {40, cue}, {{xbox_format(3, 0, 11025), adpcm_blocks(1, 1)}, {xbox_format(3, 0, 11025), adpcm_blocks(1, 2)}});
    const auto count_of = [](const std::string& text, const std::string& piece) {
        size_t n = 0;
        for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) n++;
        return n;
    };
    LogLines log;
    // Forty rounds go past both limits, and each call must still return 1: only the log lines
    // stop, not the sounds.
    for (int k = 0; k < 40; k++) {
        ASSERT_EQ(mk_vs_hero_sound("caldrin", 40, 1.0f), 1);
        ASSERT_EQ(mk_vs_voice("caldrin", 0, 1.0f), 1);
    }
    EXPECT_EQ(count_of(log.text(), "[VS] caldrin's sound 40 from 04HOLLI1"), 30u);
    EXPECT_EQ(count_of(log.text(), "[VS] voice: caldrin slot 0"), 20u);
    EXPECT_EQ(count_of(log.text(), "decoded"), 2u) << "each cue decoded once";
}

// --- voices --------------------------------------------------------------------------

TEST_F(VsVoices, VoiceLinesComeFromTheVoiceSourceAtItsRateOnFourVoices) {
    char code[16];
    uint32_t cue = 0;
    float gain = 0;
    ASSERT_EQ(mk_heroes_voice_src("caldrin", 0, code, sizeof code, &cue, &gain), 1);
    // The bank's 10000 Hz is doubled as for other cues, and the voice source's gain then
    // multiplies the rate, not the volume.
    one_cue(code, cue, 300, 2, 10000);
    LogLines log;
    std::set<int> used;
    for (int k = 0; k < 5; k++) {
        ASSERT_EQ(mk_vs_voice("caldrin", 0, 0.8f), 1);
        // Voices are gathered over all five calls, so a fifth one would show; four means that the
        // last line took over a voice already used.
        for (int v : playing_voices()) used.insert(v);
    }
    EXPECT_EQ(used.size(), 4u);
    const apu_mixer_voice& v = mixer_voice(*used.begin());
    EXPECT_EQ(v.rate, static_cast<uint32_t>(20000.0 * gain));
    EXPECT_FLOAT_EQ(v.volume, 0.8f);
    EXPECT_TRUE(log.has("[VS] voice: caldrin slot 0 (" + std::string(code) + " " + std::to_string(cue) + ", 0.01 s)\n"))
        << log.text();
    EXPECT_EQ(mk_vs_voice("caldrin", 9, 1.0f), 0);
    set_switch("MK_VS_NOVOICES", "1");
    EXPECT_EQ(mk_vs_voice("caldrin", 0, 1.0f), 0);
}

TEST_F(VsVoices, AHeroSoundOfAVoiceTypeIsTheVoiceLineLouder) {
    char code[16];
    uint32_t cue = 0;
    float gain = 0;
    ASSERT_EQ(mk_heroes_voice_src("caldrin", 7, code, sizeof code, &cue, &gain), 1);
    one_cue(code, cue, 300);
    // Id 285 belongs to voice slot 7, so the hero sound is sent on as a voice line.
    ASSERT_EQ(mk_heroes_voice_slot(285), 7);
    ASSERT_EQ(mk_vs_hero_sound("caldrin", 285, 0.0f), 1);
    // The volume 0 is first raised to 0.05 and then lifted: 0.55 + 0.45 x 0.05 = 0.5725, so even
    // the quietest request stays easy to hear.
    EXPECT_FLOAT_EQ(mixer_voice(playing_voices()[0]).volume, 0.55f + 0.45f * 0.05f);
}

TEST_F(VsVoices, TheSylvarSpeaksOneLineAtATimeCutAndFaded) {
    // 6 s at 1000 Hz: 93 blocks of 65.
    sound_file("S_WB_14THIC2.xwb", stream_bank({{"Sylvar_02", xbox_format(1, 1, 1000), adpcm_blocks(2, 50)},
                                                {"Sylvar_01", xbox_format(1, 1, 1000), adpcm_blocks(93, 1000)}}));
    LogLines log;
    EXPECT_EQ(mk_vs_voice("sylvar", 3, 1.0f), 0) << "no effort lines";
    const uint64_t t0 = now();
    ASSERT_EQ(mk_vs_voice("sylvar", 4, 1.0f), 1);
    ASSERT_EQ(playing_voices().size(), 1u);
    const apu_mixer_voice& v = mixer_voice(playing_voices()[0]);
    // The wave decodes to 93 x 65 = 6045 samples, and at 1000 Hz the cut after 4.5 s leaves 4500.
    // The last 800 of them, from 3700 on, fade towards silence: sample 4499 is 1000 x 1 / 800,
    // truncated to 1.
    ASSERT_EQ(v.size, 2u * 4500);
    // Unlike the cues of the in-memory banks, the rate is not doubled.
    EXPECT_EQ(v.rate, 1000u);
    EXPECT_EQ(v.samples[3699], 1000);
    EXPECT_EQ(v.samples[3700], 1000);  // k = 0: (800 - 0) / 800
    EXPECT_EQ(v.samples[3701], 998);   // 1000 x 799 / 800, truncated
    EXPECT_EQ(v.samples[4499], 1);
    EXPECT_TRUE(log.has("[VS] voice S_WB_14THIC2's Sylvar_01 decoded: 4500 samples at 1000 Hz\n")) << log.text();
    // The line lasts 4.5 s; the next may start 600 ms before its end.
    now() = t0 + 2000;
    EXPECT_EQ(mk_vs_voice("sylvar", 5, 1.0f), 0);
    // 4500 - 600 = 3900, so 3899 ms after the start is the last moment at which a new line is
    // refused.
    now() = t0 + 3899;
    EXPECT_EQ(mk_vs_voice("sylvar", 5, 1.0f), 0);
    now() = t0 + 3900;
    ASSERT_EQ(mk_vs_voice("sylvar", 5, 1.0f), 1);
    // The new line gets a voice of its own, so the end of the first is not cut off.
    EXPECT_EQ(playing_voices().size(), 2u);
    // Sylvar_03 is missing: a line, then quiet.
    now() += 10000;
    // The clock was moved on by 10 s so that the earlier line is over; otherwise the 0 below could
    // simply mean that the Sylvar was still speaking.
    LogLines missing;
    EXPECT_EQ(mk_vs_voice("sylvar", 7, 1.0f), 0);
    EXPECT_EQ(mk_vs_voice("sylvar", 7, 1.0f), 0);
    EXPECT_TRUE(missing.has("[VS] voice S_WB_14THIC2's Sylvar_03: not found or not mono Xbox ADPCM\n")) << missing.text();
}

TEST_F(VsVoices, AMissingSylvarBankFailsQuietlyOnce) {
    LogLines log;
    EXPECT_EQ(mk_vs_voice("sylvar", 4, 1.0f), 0);
    // The bank now exists and has the wave, but the first failure to open it is remembered.
    sound_file("S_WB_14THIC2.xwb", stream_bank({{"Sylvar_01", xbox_format(1, 1, 1000), adpcm_blocks(2, 50)}}));
    EXPECT_EQ(mk_vs_voice("sylvar", 4, 1.0f), 0) << "not tried again";
    // A bank that is not there leaves no line about the wave, whereas a wave missing from a bank
    // that is there does.
    EXPECT_EQ(log.text().find("Sylvar_01"), std::string::npos) << log.text();
}

// --- enemies and named banks ---------------------------------------------------------

TEST_F(VsVoices, EnemySoundsFromTheArenasBankOnSixVoices) {
    std::vector<uint32_t> cues;
    std::vector<BankWave> waves;
    for (uint32_t k = 0; k < 7; k++) {
        cues.push_back(60 + k);
        waves.push_back({xbox_format(3, 0, 8000), adpcm_blocks(30, static_cast<int16_t>(k))});
    }
    bank("04HOLLI1", cues, waves);
    set_switch("MK_VS_FOESFX", "0.5");
    // Seven sounds for six voices, with k as the sample. The switch scales the volume: 0.8 x 0.5 =
    // 0.4.
    for (uint32_t k = 0; k < 7; k++) ASSERT_EQ(mk_vs_foe_sound(60 + k, 0.8f), 1) << k;
    const std::vector<int> used = playing_voices();
    ASSERT_EQ(used.size(), 6u);
    EXPECT_FLOAT_EQ(mixer_voice(used[0]).volume, 0.4f);
    EXPECT_EQ(mixer_voice(used[0]).samples[0], 6) << "the seventh on the first voice";
    set_switch("MK_VS_GAMEFOESOUNDS", "1");
    EXPECT_EQ(mk_vs_foe_sound(60, 1.0f), 0);
    set_switch("MK_VS_GAMEFOESOUNDS", nullptr);
    // Both levels below give 0 but for different reasons: 14 is beyond the levels handled here,
    // while 13 is handled and its bank has no file.
    level(14);
    EXPECT_EQ(mk_vs_foe_sound(60, 1.0f), 0) << "levels above 13 are the game's";
    level(13);
    EXPECT_EQ(mk_vs_foe_sound(60, 1.0f), 0) << "21OBSI2 has no such bank";
}

TEST_F(VsVoices, NamedBankSoundsOnTwoVoices) {
    one_cue("16HARRO1", 2477, 5);
    set_switch("MK_VS_BLASTVOL", "2");
    EXPECT_EQ(mk_vs_bank_sound(nullptr, 2477, 1.0f), 0);
    // The bank is given by name, so it plays although the level is still 3. The third sound reuses
    // one of the two voices, and the switch makes the volume 0.25 x 2 = 0.5.
    for (int k = 0; k < 3; k++) ASSERT_EQ(mk_vs_bank_sound("16HARRO1", 2477, 0.25f), 1);
    ASSERT_EQ(playing_voices().size(), 2u);
    EXPECT_FLOAT_EQ(mixer_voice(playing_voices()[0]).volume, 0.5f);
}

// --- the Options ring ----------------------------------------------------------------

TEST_F(VsVoices, TheRingPlaysEntriesElevenAndTwelveAsStereoOnItsOwnVoice) {
    // Thirteen entries, so that 12 is the last index. Entry 11 becomes the left side and entry 12
    // the right, with different lengths and rates to show which one counts.
    std::vector<BankWave> waves(13, BankWave{xbox_format(3, 0, 44100), adpcm_blocks(1, 0)});
    waves[11] = {xbox_format(3, 0, 24000), adpcm_blocks(2, 111)};
    waves[12] = {xbox_format(3, 0, 8000), adpcm_blocks(1, -222)};
    sound_file("WB_INTRFACE.xwb", padded_bank(waves, 1024));
    LogLines log;
    // The second ring starts again on the same voice, so only one is playing afterwards.
    for (int k = 0; k < 2; k++) ASSERT_EQ(mk_vs_play_ring(), 1);
    ASSERT_EQ(playing_voices().size(), 1u);
    const apu_mixer_voice& v = mixer_voice(playing_voices()[0]);
    EXPECT_EQ(v.channels, 2u);
    EXPECT_EQ(v.rate, 24000u) << "entry 11's rate as it stands";
    // The longer side sets the length: 130 frames of two 2-byte samples, 520 bytes.
    EXPECT_EQ(v.size, 130u * 4);
    EXPECT_FLOAT_EQ(v.volume, 0.9f);
    EXPECT_EQ(v.samples[0], 111);
    EXPECT_EQ(v.samples[1], -222);
    // The sides alternate, frame n being at 2n and 2n + 1. Frame 64 is the right side's last; from
    // frame 65 on it is silent while the left goes on to frame 129.
    EXPECT_EQ(v.samples[2 * 64 + 1], -222);
    EXPECT_EQ(v.samples[2 * 65 + 1], 0) << "the shorter side padded";
    EXPECT_EQ(v.samples[2 * 129], 111);
    EXPECT_TRUE(log.has("[VS] the Options' ring from WB_INTRFACE: 24000 Hz, 0.01 s\n")) << log.text();
}

TEST_F(VsVoices, AnUnusableInterfaceBankLeavesTheGamesCueWithOneLine) {
    const auto ring_bank = [](size_t count, uint32_t format11, size_t size) {
        std::vector<BankWave> waves(count, BankWave{xbox_format(3, 0, 44100), adpcm_blocks(1, 0)});
        // Entry 11 exists only when there are at least 12 entries, so the count is checked before
        // its format is changed.
        if (count > 11) waves[11].format = format11;
        return padded_bank(waves, size);
    };
    struct Case {
        const char* what;
        std::string bank;
    } const cases[] = {
        {"missing", {}},
        {"12 entries", ring_bank(12, xbox_format(3, 0, 44100), 1024)},
        {"257 entries", ring_bank(257, xbox_format(3, 0, 44100), 1024)},
        {"entry 11 not codec 3", ring_bank(13, xbox_format(3, 0, 44100) ^ 1, 1024)},
        {"below 1024 bytes", ring_bank(13, xbox_format(3, 0, 44100), 1023)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without the reset the first case's failure would be kept, and the later banks would not
        // be read at all.
        vs_reset_for_tests();
        remove_sounds();
        if (!c.bank.empty()) sound_file("WB_INTRFACE.xwb", c.bank);
        LogLines log;
        EXPECT_EQ(mk_vs_play_ring(), 0);
        EXPECT_EQ(mk_vs_play_ring(), 0);
        const std::string line = "[VS] the Options' ring could not be read: the game's own cue\n";
        const std::string& text = log.text();
        EXPECT_NE(text.find(line), std::string::npos) << text;
        // The first and the last place of the line are the same, so two calls wrote it once.
        EXPECT_EQ(text.find(line), text.rfind(line)) << "once";
        EXPECT_TRUE(playing_voices().empty());
    }
}


// --- through the game's positional sound ------------------------------------------------

class VsVoicesSite : public VsVoices {
protected:
    // Sets up two characters in guest memory, with player 2 as ithvane, and puts a fake in place
    // of the game's own play function. A test can then tell the two outcomes apart: a voice on the
    // mixer, or a call to the fake.
    void SetUp() override {
        VsVoices::SetUp();
        set_versus_on(1);
        hero_ = guest_ram(0x400);
        other_ = guest_ram(0x400);
        coop_first_char = hero_;
        coop_p2 = other_;
        mk_coop_p2_char_now = "ithvane";
        play_ = std::make_unique<FakeFn>(0x000ED2F0, 0);
        // 0x5150 is only a mark: found in eax, it shows that the result came from the game's
        // function.
        play_->args(12).returns_eax(0x5150);
    }
    // The sound `id` from the characters' sound site played by player 2's character: eax.
    uint32_t players_two_sound(uint32_t id) {
        // The site takes the character making the sound from esi; other_ is what coop_p2 holds, so
        // the sound counts as player 2's.
        g_esi = other_;
        // The return address tells the code which site is calling. Volumes travel as the bits of a
        // float, and the 0.5 is the volume that later appears on the mixer voice.
        return GuestCall(0x000C3B90)
            .ra(0x00085B90)
            .args({id, vavodo_bits(0.5f), vavodo_bits(1.0f), 0, 0, 0, 0, 0, 0, 0})
            .pops(0)
            .result(Result::Eax)
            .run()
            .eax;
    }

    uint32_t hero_ = 0, other_ = 0;
    // Made in SetUp and not with the fixture, because the base SetUp has to run before the fake is
    // put in place.
    std::unique_ptr<FakeFn> play_;
};

// Cue 40 is in the level's bank, so the versus sound plays and eax is 0. Cue 41 is not, so the
// call goes on to the game's function with its id unchanged, and that function's result is
// returned.
TEST_F(VsVoicesSite, PlayerTwosHeroSoundIsTheVersusOneAndWithoutACueTheGames) {
    one_cue("04HOLLI1", 40, 77);
    EXPECT_EQ(players_two_sound(40), 0u);
    EXPECT_EQ(play_->count(), 0u) << "the game's sound not played";
    ASSERT_EQ(playing_voices().size(), 1u);
    EXPECT_EQ(mixer_voice(playing_voices()[0]).samples[0], 77);
    EXPECT_FLOAT_EQ(mixer_voice(playing_voices()[0]).volume, 0.5f);
    EXPECT_EQ(players_two_sound(41), 0x5150u);
    EXPECT_EQ(play_->count(), 1u);
    EXPECT_EQ(play_->calls[0].arg(0), 41u);
}

}  // namespace VAVODO_TEST_FILE
