// The voice banks: which sound paths are served, the hero bank rebuilt with
// the extra hero's voices in hero 4's waves (shared waves kept shared, the
// voices cut to fit, the shots appended), the interface bank's select and
// confirm voices, the request repeat rule, the sound table with the shots'
// entries, and the files written whole or not at all. The voices are made
// by the real voice maker from planted source banks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "heroes_test.h"
#include "mods/fixes/game_words.h"
#include "mods/fixes/hero_state.h"
#include "mods/fixes/hook_select.h"
#include "mods/heroes/clip_measures.h"
#include "mods/heroes/hero_voice_make.h"
#include "mods/heroes/heroes_redirect.h"
#include "mods/heroes/shot_sounds.h"
#include "mods/heroes/voice_banks.h"
#include "pack_fixture.h"
#include "platform/settings_files.h"
#include "sound_builder.h"
#include "support/log_lines.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

constexpr const char* kHollik = "\\Device\\CdRom0\\sound\\WB_04HOLLI1.xwb";
constexpr const char* kHollikTable = "\\Device\\CdRom0\\sound\\04HOLLI1.tbl";
constexpr const char* kInterface = "\\Device\\CdRom0\\sound\\WB_INTRFACE.xwb";
constexpr int kGrosk = 3;
constexpr int kPellin = 2;  // of the skins with a shot family
// Hero 4's nine voice cues, in the voice rows' order.
constexpr uint32_t kCues[9] = {1, 3, 4, 6, 7, 8, 10, 11, 12};
constexpr uint32_t kWaveFormat = 44100 * 32 + 1;

// The source lines' rate: the voices' format word for a rate factor of 1.
constexpr uint32_t kLineRate = 16000;
constexpr uint32_t kVoiceFormat = kLineRate * 32 + 3;

// A voice or confirm sound as the voice maker makes it: format and bytes.
struct Voice {
    uint32_t format = 0;
    Bytes data;
};
Voice made_voice(const VoiceEntry& e, const char* bank, float silence = 0.0f, uint64_t limit = 0) {
    Voice v;
    uint64_t length = 0;
    uint8_t* b = voice_make(&e, bank, silence, limit, &v.format, &length);
    if (b) v.data.assign(b, b + length);
    std::free(b);
    return v;
}
Voice made_confirm(const ConfirmRow& row) {
    Voice v;
    uint64_t length = 0;
    uint8_t* b = confirm_make(&row, &v.format, &length);
    if (b) v.data.assign(b, b + length);
    std::free(b);
    return v;
}
// A source line of `blocks` ADPCM blocks at `rate` (16000 Hz unless given).
HeroBankWave line(uint32_t blocks, int tone, uint32_t rate = kLineRate) {
    return {v1_adpcm(rate), adpcm_of(sine(64 * size_t{blocks}, 2000 + 500 * tone, 17 + tone))};
}

class VoiceBanks : public HeroesTest {
protected:
    void SetUp() override {
        HeroesTest::SetUp();
        wr8(fixes::kHeroByte, 4);
        s_guest = kGrosk;
    }
    void TearDown() override {
        plat_set_rename_hook(nullptr);
        HeroesTest::TearDown();
    }
    // Pellin (hero 4's guest from here on) shoots.
    static void shots_on() { s_guest = kPellin; }
    // The guest's nine source lines in his row's bank: slot c's line
    // `blocks[c]` blocks long (0: none), a cue that repeats keeping its first.
    void lines(const uint32_t (&blocks)[9]) const {
        const VoiceRow& row = s_voice[s_guest];
        std::vector<HeroBankWave> waves;
        std::vector<uint32_t> cues;
        for (int c = 0; c < 9; c++) {
            if (!blocks[c]) continue;
            waves.push_back(line(blocks[c], c));
            cues.push_back(row.slot[c].cue);
        }
        const std::string bank = row.slot[0].bank;
        game_bytes("sound/" + bank + ".tbl", hero_sound_table(cues));
        game_bytes("sound/WB_" + bank + ".xwb", hero_wave_bank(waves));
        sound_banks_reset_for_tests();
    }
    void lines(uint32_t blocks) const {
        uint32_t all[9];
        std::fill(std::begin(all), std::end(all), blocks);
        lines(all);
    }
    // The voice of the guest's slot c as the bank gets it.
    static Voice slot_voice(int c, uint64_t limit = 0) {
        return made_voice(s_voice[s_guest].slot[c], "04HOLLI1", 0.0f, limit);
    }
    // A wave of `blocks` 36-byte blocks of `byte`.
    static HeroBankWave wave(uint32_t blocks, uint8_t byte) { return {kWaveFormat + byte, Bytes(36 * blocks, byte)}; }
    // Hollik's bank: waves 0 to 8 hero 4's cues, 9 to 11 others (10 shares
    // 9's data), each wave `blocks` blocks of its number + 1; its table.
    void hollik(uint32_t blocks = 100, size_t extra_waves = 0) {
        std::vector<HeroBankWave> waves;
        std::vector<uint32_t> cues(std::begin(kCues), std::end(kCues));
        for (uint8_t i = 0; i < 9; i++) waves.push_back(wave(blocks, static_cast<uint8_t>(i + 1)));
        waves.push_back(wave(blocks, 10));
        waves.push_back({kWaveFormat, {}, 9});
        waves.push_back(wave(blocks, 12));
        cues.insert(cues.end(), {700, 701, 702});
        for (size_t i = 0; i < extra_waves; i++) {
            waves.push_back(wave(1, 0x30));
            cues.push_back(800 + static_cast<uint32_t>(i));
        }
        bank_ = hero_wave_bank(waves);
        game_bytes("sound/WB_04HOLLI1.xwb", bank_);
        game_bytes("sound/04HOLLI1.tbl", hero_sound_table(cues, Bytes{'T', 'A', 'I', 'L'}));
    }
    void game_bytes(const std::string& relative, const Bytes& b) const { write_bytes(game / relative, b); }
    Bytes out_file(const std::string& name) const { return bytes_of(program / "heroes" / "voices" / name); }
    static Bytes bytes_of(const std::filesystem::path& p) {
        const std::string s = read_all(p);
        return Bytes(s.begin(), s.end());
    }
    // The path the voice banks answer: the program folder as it was given,
    // then "/heroes/voices/" and the name (on every host).
    std::string voices_path(const std::string& name) const { return program.string() + "/heroes/voices/" + name; }
    // Wave i of a bank: {format, offset, length} and its data.
    struct Wave {
        uint32_t format, offset, length;
        Bytes data;
    };
    static Wave wave_of(const Bytes& b, uint32_t i) {
        const uint32_t n = get32(b, 12), at = 80 + 20 * i;
        Wave w{get32(b, at), get32(b, at + 4), get32(b, at + 8), {}};
        const size_t data = 80 + 20 * n + w.offset;
        if (data + w.length <= b.size()) w.data.assign(b.begin() + data, b.begin() + data + w.length);
        return w;
    }
    Bytes bank_;
};

TEST_F(VoiceBanks, TheHeroBankTakesTheNineVoicesInHeroFoursWavesAndKeepsTheRest) {
    hollik();
    // 100 blocks each, exactly the room of the nine waves; cue 7: no line,
    // its own wave kept.
    lines({100, 100, 100, 100, 0, 100, 100, 100, 100});
    LogLines log;
    const char* out = voice_bank(kHollik, "WB_04HOLLI1.xwb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(out), voices_path("grosk.xwb"));
    const Bytes b = out_file("grosk.xwb");
    ASSERT_EQ(get32(b, 12), 12u);
    for (int c = 0; c < 9; c++) {
        const Wave w = wave_of(b, static_cast<uint32_t>(c));
        if (c == 4) {
            EXPECT_EQ(w.format, kWaveFormat + 5);
            EXPECT_EQ(w.data, Bytes(3600, 5)) << "cue 7 keeps hero 4's own wave";
            continue;
        }
        EXPECT_EQ(w.format, kVoiceFormat) << "cue " << kCues[c];
        EXPECT_EQ(w.data.size(), 3600u) << "cue " << kCues[c];
        EXPECT_EQ(w.data, slot_voice(c).data) << "cue " << kCues[c];
    }
    // The kept waves first, in wave order; the shared pair still one copy.
    EXPECT_EQ(wave_of(b, 4).offset, 0u);
    EXPECT_EQ(wave_of(b, 9).offset, 3600u);
    EXPECT_EQ(wave_of(b, 10).offset, 3600u);
    EXPECT_EQ(wave_of(b, 10).data, Bytes(3600, 10));
    EXPECT_EQ(wave_of(b, 11).data, Bytes(3600, 12));
    EXPECT_EQ(wave_of(b, 0).offset, 3 * 3600u) << "cue 1 at position 0: the first voice after the kept waves";
    EXPECT_EQ(b.size(), bank_.size()) << "eight voices of their waves' length and cue 7's own wave";
    EXPECT_EQ(count_of(log.text(), "[HEROES] voice 7 of grosk: no wave\n"), 1u);
    EXPECT_TRUE(log.has("[HEROES] voices: " + voices_path("grosk.xwb") + " (" + std::to_string(b.size()) + " bytes)\n"));
    EXPECT_FALSE(log.has("shortened")) << "one attempt";
}

TEST_F(VoiceBanks, VoicesLongerThanTheRoomAreCutToFitAndTwelveFailedAttemptsKeepTheBank) {
    {
        hollik();
        lines(120);  // 7680 samples each, 9 x 4320 bytes > 9 x 3600
        LogLines log;
        ASSERT_NE(voice_bank(kHollik, "WB_04HOLLI1.xwb"), nullptr);
        // 0.85 x 7680 = 6528 samples (102 blocks, still too long), then
        // 0.85 x 6528 = 5548 (87 blocks, 9 x 3132 bytes fit).
        EXPECT_TRUE(log.has("[HEROES] voices: grosk's shortened to 5548 samples to fit 04HOLLI1's bank\n"));
        const Bytes b = out_file("grosk.xwb");
        EXPECT_EQ(wave_of(b, 0).data.size(), 87u * 36);
        EXPECT_EQ(wave_of(b, 0).data, slot_voice(0, 5548).data);
        EXPECT_EQ(wave_of(b, 8).data, slot_voice(8, 5548).data);
    }
    {
        // Hero 4's waves of one block each: the nine voices never fit, not
        // even at the shortest limit of 2048 samples (32 blocks).
        now() += 20000;
        hollik(1);
        LogLines log;
        ASSERT_NE(voice_bank(kHollik, "WB_04HOLLI1.xwb"), nullptr);
        EXPECT_FALSE(log.has("shortened"));
        const Bytes b = out_file("grosk.xwb");
        EXPECT_EQ(b.size(), bank_.size());
        for (uint32_t i = 0; i < 12; i++) {
            const Wave before = wave_of(bank_, i), after = wave_of(b, i);
            EXPECT_EQ(after.format, before.format) << "wave " << i;
            EXPECT_EQ(after.data, before.data) << "wave " << i;
        }
        EXPECT_EQ(wave_of(b, 10).offset, wave_of(b, 9).offset);
    }
}

TEST_F(VoiceBanks, TheShotSoundsFollowAsTwoMoreWavesWithTheDataMovedOn) {
    hollik();
    shots_on();
    lines(100);
    // Pellin's shot: its kind's samples as ADPCM.
    uint64_t count = 0;
    int16_t* samples = synth_shot(shot_kind(kPellin), &count);
    ASSERT_NE(samples, nullptr);
    const Bytes shot_bytes = adpcm_of(Pcm(samples, samples + count));
    std::free(samples);
    const uint32_t shot_size = static_cast<uint32_t>(shot_bytes.size());
    LogLines log;
    ASSERT_NE(voice_bank(kHollik, "WB_04HOLLI1.xwb"), nullptr);
    const Bytes b = out_file("pellin.xwb");
    ASSERT_EQ(get32(b, 12), 14u);
    const Wave shot = wave_of(b, 12), quiet = wave_of(b, 13);
    const uint32_t size = static_cast<uint32_t>(bank_.size() - (80 + 20 * 12));
    EXPECT_EQ(shot.format, 512003u);
    EXPECT_EQ(shot.offset, size);
    EXPECT_EQ(shot.data, shot_bytes);
    EXPECT_EQ(quiet.format, 512003u);
    EXPECT_EQ(quiet.offset, size + shot_size);
    EXPECT_EQ(quiet.data, Bytes(360, 0x00)) << "640 samples of silence";
    EXPECT_EQ(wave_of(b, 1).data, slot_voice(1).data) << "the data area 40 bytes further on, its offsets as they were";
    EXPECT_EQ(b.size(), bank_.size() + 40 + shot_size + 360);
    EXPECT_TRUE(log.has("[HEROES] his shots' sounds: entries 12 and 13 of 04HOLLI1's bank\n"));
}

TEST_F(VoiceBanks, ABankOf499WavesTakesNoShots) {
    hollik(100, 499 - 12);
    shots_on();
    LogLines log;
    ASSERT_NE(voice_bank(kHollik, "WB_04HOLLI1.xwb"), nullptr);
    EXPECT_EQ(get32(out_file("pellin.xwb"), 12), 499u);
    EXPECT_TRUE(log.has("[HEROES] his shots' sounds: no room in 04HOLLI1's bank\n"));
}

TEST_F(VoiceBanks, VoicesThatDoNotFitTheBoundGiveNull) {
    hollik();
    lines(100);
    // Wave 11 lies past its file: the layout stops.
    put32(bank_, 88 + 20 * 11, 0x10000);
    game_bytes("sound/WB_04HOLLI1.xwb", bank_);
    EXPECT_EQ(voice_bank(kHollik, "WB_04HOLLI1.xwb"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(program / "heroes" / "voices" / "grosk.xwb"));

    // Voices that fit the room but not beside a wave whose voice failed:
    // the new data would pass the old length.
    now() += 20000;
    hollik();
    lines({0, 200, 100, 100, 100, 100, 100, 100, 100});
    LogLines log;
    EXPECT_EQ(voice_bank(kHollik, "WB_04HOLLI1.xwb"), nullptr);
    EXPECT_TRUE(log.has("[HEROES] voices: grosk's do not fit 04HOLLI1's bank\n"));
}

TEST_F(VoiceBanks, OnlyBanksOfTheSoundNamesAndOfAnExtraHeroFourAreServed) {
    hollik();
    game_bytes("sound/WB_X.xwb", bank_);
    game_bytes("sound/X.tbl", hero_sound_table({1}));
    game_bytes("sound/WB_012345678901234567890.xwb", bank_);
    game_bytes("sound/012345678901234567890.tbl", hero_sound_table({1}));
    game_bytes("sound/wb_04holli1.XWB", bank_);
    game_bytes("sound/04holli1.tbl", hero_sound_table({1}));
    const struct {
        const char* path;
        const char* base;
        int hero;
        int guest;
        const char* out;  // null: not served
    } cases[] = {
        {kHollik, "WB_04HOLLI1.xwb", 4, kGrosk, "grosk.xwb"},
        {"\\Device\\CdRom0\\sound\\wb_04holli1.XWB", "wb_04holli1.XWB", 4, kGrosk, "grosk.xwb"},
        {kHollik, "WB_04HOLLI1.xwb", 4, 0, "tavrin.xwb"},
        {kHollik, "WB_04HOLLI1.xwb", 4, 14, "troll2.xwb"},
        {kHollik, "WB_04HOLLI1.xwb", 3, kGrosk, nullptr},
        {kHollik, "WB_04HOLLI1.xwb", 4, -1, nullptr},
        {kHollik, "WB_04HOLLI1.xwb", 4, 16, nullptr},
        {kHollik, "WB_04HOLLI1.xwb", 4, 15, nullptr},  // the Sylvar without a shot family
        {"\\Device\\CdRom0\\sound\\WB_X.xwb", "WB_X.xwb", 4, kGrosk, "grosk.xwb"},  // 8 characters
        {"\\Device\\CdRom0\\sound\\WB_.xwb", "WB_.xwb", 4, kGrosk, nullptr},
        {"\\Device\\CdRom0\\sound\\WB_012345678901234567890.xwb", "WB_012345678901234567890.xwb", 4, kGrosk,
         "grosk.xwb"},  // 28 characters
        {kHollik, "XB_04HOLLI1.xwb", 4, kGrosk, nullptr},
        {kHollik, "WB_04HOLLI1.xwa", 4, kGrosk, nullptr},
        {kHollik, "WB_0123456789012345678901.xwb", 4, kGrosk, nullptr},  // 29 characters
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " hero " + std::to_string(c.hero) + " guest " + std::to_string(c.guest));
        now() += 20000;
        wr8(fixes::kHeroByte, static_cast<uint8_t>(c.hero));
        s_guest = c.guest;
        const char* out = voice_bank(c.path, c.base);
        if (!c.out) {
            EXPECT_EQ(out, nullptr);
            continue;
        }
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(std::string(out), voices_path(c.out));
    }
}

TEST_F(VoiceBanks, TheSylvarWithoutAShotFamilyIsNotServed) {
    hollik();
    shots_on();
    s_guest = 15;
    EXPECT_EQ(voice_bank(kHollik, "WB_04HOLLI1.xwb"), nullptr) << "no voices of his own";
    EXPECT_FALSE(std::filesystem::exists(program / "heroes" / "voices" / "sylvar.xwb"));
}

TEST_F(VoiceBanks, AnUnusableBankOrMissingTableGivesNull) {
    const auto one = [](uint32_t version, uint32_t count, size_t size) {
        Bytes b = hero_wave_bank({{kWaveFormat, Bytes(36, 1)}}, version);
        put32(b, 12, count);
        b.resize(size);
        // More entries than one: the rest empty waves, the first's data after them.
        if (count > 1) std::fill(b.begin() + 100, b.begin() + std::min<size_t>(size, 136), 0);
        return b;
    };
    const struct {
        const char* what;
        Bytes bank;
        bool served;
    } cases[] = {
        {"the usable bank", one(1, 1, 136), true},
        {"80 bytes", one(1, 1, 80), false},
        {"81 bytes with its one entry cut", one(1, 1, 81), false},
        {"version 2", one(2, 1, 136), false},
        {"no waves", one(1, 0, 136), false},
        {"501 waves", one(1, 501, 136), false},
        {"500 waves past the file", one(1, 500, 10079), false},
        {"500 waves, the table and the first wave inside", one(1, 500, 10080 + 36), true},
    };
    game_bytes("sound/04HOLLI1.tbl", hero_sound_table({1}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        now() += 20000;
        Bytes bank = c.bank;
        if (bank.size() >= 4) put_tag(bank, 0, "WBND");
        game_bytes("sound/WB_04HOLLI1.xwb", bank);
        EXPECT_EQ(voice_bank(kHollik, "WB_04HOLLI1.xwb") != nullptr, c.served);
    }
    Bytes magic = one(1, 1, 136);
    put_tag(magic, 0, "WBNE");
    game_bytes("sound/WB_04HOLLI1.xwb", magic);
    now() += 20000;
    EXPECT_EQ(voice_bank(kHollik, "WB_04HOLLI1.xwb"), nullptr);
    hollik();
    std::filesystem::remove(game / "sound" / "04HOLLI1.tbl");
    now() += 20000;
    EXPECT_EQ(voice_bank(kHollik, "WB_04HOLLI1.xwb"), nullptr) << "no table";
}

TEST_F(VoiceBanks, TheSameRequestWithinFifteenSecondsGetsThePathWithoutABuild) {
    hollik();
    lines(100);
    // A build writes the file: a file removed and not back is no build.
    const char* first = voice_bank(kHollik, "WB_04HOLLI1.xwb");
    ASSERT_NE(first, nullptr);
    const std::string path = first;
    std::filesystem::remove(path);
    now() += 14999;
    const char* again = voice_bank(kHollik, "WB_04HOLLI1.xwb");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(std::string(again), path);
    EXPECT_FALSE(std::filesystem::exists(path)) << "no build; the file is not looked at";
    // Another skin is another request.
    s_guest = 5;
    ASSERT_NE(voice_bank(kHollik, "WB_04HOLLI1.xwb"), nullptr);
    EXPECT_TRUE(std::filesystem::exists(voices_path(std::string(s_skins[5].key) + ".xwb")));
    s_guest = kGrosk;
    EXPECT_NE(voice_bank(kHollik, "WB_04HOLLI1.xwb"), nullptr);
    EXPECT_TRUE(std::filesystem::exists(path)) << "after another request: built";
    std::filesystem::remove(path);
    now() += 14999;
    EXPECT_NE(voice_bank(kHollik, "WB_04HOLLI1.xwb"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(path));
    now() += 1;
    EXPECT_NE(voice_bank(kHollik, "WB_04HOLLI1.xwb"), nullptr);
    EXPECT_TRUE(std::filesystem::exists(path)) << "15 s later: built again";
}

TEST_F(VoiceBanks, ABankWrittenHalfIsNoFileAndTheNextRequestBuildsItAgain) {
    hollik();
    lines(100);
    plat_set_rename_hook([](const char*, const char*) { return false; });
    EXPECT_EQ(voice_bank(kHollik, "WB_04HOLLI1.xwb"), nullptr);
    EXPECT_EQ(voice_bank(kHollik, "WB_04HOLLI1.xwb"), nullptr) << "the repeat within 15 s gets the same answer";
    const std::filesystem::path voices = program / "heroes" / "voices";
    EXPECT_TRUE(std::filesystem::is_empty(voices)) << "no file, no temporary left";
    plat_set_rename_hook(nullptr);
    now() += 15000;
    EXPECT_NE(voice_bank(kHollik, "WB_04HOLLI1.xwb"), nullptr);
    EXPECT_TRUE(std::filesystem::exists(voices / "grosk.xwb"));
}

class InterfaceBank : public VoiceBanks {
protected:
    void SetUp() override {
        VoiceBanks::SetUp();
        interface(3 * 36, line(10, 0));
        sources();
    }
    // The interface bank: a wave of `filler` bytes and one of 72, then the
    // select sources of cues 2729, 2731 and 2733, all three `source`'s data.
    void interface(size_t filler, const HeroBankWave& source) {
        bank_ = hero_wave_bank({{kWaveFormat, Bytes(filler, 0x11)},
                                {kWaveFormat, Bytes(72, 0x22)},
                                source,
                                {source.format, {}, 2},
                                {source.format, {}, 2}});
        game_bytes("sound/WB_INTRFACE.xwb", bank_);
        game_bytes("sound/INTRFACE.tbl", hero_sound_table({900, 901, 2729, 2731, 2733}));
        own_data_ = static_cast<uint32_t>(bank_.size() - kData);
        sound_banks_reset_for_tests();
    }
    // The other select voices' and the confirm voices' source banks.
    void sources() const {
        game_bytes("sound/13VARN1.tbl", hero_sound_table({1606, 1608, 1625}));
        game_bytes("sound/WB_13VARN1.xwb", hero_wave_bank({line(12, 3), line(14, 4), line(15, 5)}));
        game_bytes("sound/17TOP1.tbl", hero_sound_table({183, 189, 859, 826}));
        game_bytes("sound/WB_17TOP1.xwb", hero_wave_bank({line(9, 6), line(11, 7), line(13, 8), line(16, 9)}));
    }
    static constexpr uint32_t kData = 80 + 5 * 20;
    uint32_t own_data_ = 0;
};

TEST_F(InterfaceBank, TheSelectAndConfirmVoicesFollowTheBanksDataInTheirRecords) {
    wr8(fixes::kHeroByte, 1);  // whatever the hero
    s_guest = -1;
    s_selv_ok = 1;
    LogLines log;
    const char* out = voice_bank(kInterface, "WB_INTRFACE.xwb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(out), voices_path("select.xwb"));
    EXPECT_EQ(s_selv_ok, 1);
    const Bytes b = out_file("select.xwb");
    EXPECT_EQ(Bytes(b.begin(), b.begin() + kData + own_data_), bank_) << "its own table and waves untouched";
    uint32_t at = own_data_;
    const auto same = [&](const SelectVoice& v, const Voice& made) {
        ASSERT_FALSE(made.data.empty());
        EXPECT_EQ(v.format, made.format);
        EXPECT_EQ(v.offset, at);
        ASSERT_EQ(v.length, made.data.size());
        EXPECT_EQ(Bytes(b.begin() + kData + v.offset, b.begin() + kData + v.offset + v.length), made.data);
        at += v.length;
    };
    for (int r = 0; r < 7; r++) {
        SCOPED_TRACE(r);
        same(s_selv[r], made_voice(s_voice[r].select, nullptr, s_voice[r].select_silence));
        if (r == 1) {
            EXPECT_EQ(s_conf[r].length, 0u) << "row 1 has no confirm voice";
            continue;
        }
        EXPECT_EQ(s_conf[r].format, 705603u);
        same(s_conf[r], made_confirm(s_confirm[r]));
    }
    EXPECT_EQ(b.size(), kData + at);
    EXPECT_TRUE(log.has("[HEROES] voices: " + voices_path("select.xwb")));
}

TEST_F(InterfaceBank, AVoicePastTheSpanOrTheBufferIsLeftOutAndTheOthersStillFollow) {
    // Only the interface bank's own sources: the select voices of rows 0 to
    // 2 and 4 (rows 2 and 4 share theirs), 3600 bytes each; no confirm voices.
    std::filesystem::remove(game / "sound" / "WB_13VARN1.xwb");
    std::filesystem::remove(game / "sound" / "WB_17TOP1.xwb");
    {
        // A bank large enough for its buffer to reach past the span: row 2's
        // voice would end one byte past 0x2EFFFF bytes of the data start.
        const size_t filler = 0x2EFFFF + 1 - 3 * 3600 - 72 - 3600;
        interface(filler, line(100, 0));
        const uint32_t own = own_data_;
        ASSERT_EQ(own + 3 * 3600, 0x2EFFFFu + 1);
        ASSERT_NE(voice_bank(kInterface, "WB_INTRFACE.xwb"), nullptr);
        EXPECT_EQ(s_selv[0].offset, own);
        EXPECT_EQ(s_selv[1].offset, own + 3600);
        EXPECT_EQ(s_selv[2].length, 0u) << "past 0x2EFFFF bytes of the data start";
        EXPECT_EQ(s_selv[4].length, 0u);
        for (int r : {3, 5, 6}) EXPECT_EQ(s_selv[r].length, 0u) << r;
        for (const SelectVoice& c : s_conf) EXPECT_EQ(c.length, 0u);

        now() += 20000;
        interface(filler - 1, line(100, 0));
        ASSERT_NE(voice_bank(kInterface, "WB_INTRFACE.xwb"), nullptr);
        EXPECT_EQ(s_selv[2].offset, own - 1 + 7200) << "the last byte within the span";
        EXPECT_EQ(s_selv[2].offset + s_selv[2].length, 0x2EFFFFu);
        EXPECT_EQ(s_selv[4].length, 0u);
    }
    {
        // A small bank: its buffer has 2,000,000 bytes to spare. Voices of
        // 16000 blocks (576,000 bytes; a line at 262,143 Hz to stay within
        // the select voices' 4 s): three fit, the fourth passes the buffer
        // well within the span.
        now() += 20000;
        interface(3 * 36, line(16000, 0, 262143));
        const uint32_t own = own_data_;
        ASSERT_NE(voice_bank(kInterface, "WB_INTRFACE.xwb"), nullptr);
        EXPECT_EQ(s_selv[0].offset, own);
        EXPECT_EQ(s_selv[0].length, 576000u);
        EXPECT_EQ(s_selv[1].offset, own + 576000);
        EXPECT_EQ(s_selv[2].offset, own + 2 * 576000);
        EXPECT_EQ(s_selv[4].length, 0u) << "past the buffer";
        EXPECT_LE(own + 4 * 576000, 0x2EFFFFu);
    }
}

// The select screen's voice hook swaps the records just written into the
// game's sound slots of the confirm (2728) and select (2729) sounds.
TEST_F(InterfaceBank, TheSelectVoiceHookPlaysTheRecordsOfTheBankJustWritten) {
    ASSERT_NE(voice_bank(kInterface, "WB_INTRFACE.xwb"), nullptr);
    wr32(0x006B4588, 0x52544E49);  // "INTR": the interface bank is loaded
    wr32(0x006B458C, 0x45434146);  // "FACE"
    const uint32_t list = guest_ram(0x100);
    wr32(list, 2728);
    wr32(list + 8, 2729);
    wr32(0x006B6DCC, 2);
    wr32(0x006B6DD0, list);
    wr32(0x006B4584, 2);
    constexpr uint32_t kSlots = 0x006B45C8;
    const uint32_t game[2][3] = {{512003 + 32, 0x1200, 0x340}, {705603 + 32, 0x2400, 0x560}};
    for (uint32_t i = 0; i < 2; i++)
        for (uint32_t w = 0; w < 3; w++) wr32(kSlots + 20 * i + 4 * w, game[i][w]);
    const auto slot = [&](uint32_t i) {
        return SelectVoice{rd32(kSlots + 20 * i), rd32(kSlots + 20 * i + 4), rd32(kSlots + 20 * i + 8)};
    };
    const auto same = [](const SelectVoice& a, const SelectVoice& b) {
        return a.format == b.format && a.offset == b.offset && a.length == b.length;
    };
    select_voice(3);
    EXPECT_TRUE(same(slot(0), s_conf[3])) << "the confirm voice of skin 3";
    EXPECT_TRUE(same(slot(1), s_selv[3])) << "the select voice of skin 3";
    select_voice(5);
    EXPECT_TRUE(same(slot(1), s_selv[5]));
    select_voice(-1);
    EXPECT_TRUE(same(slot(0), SelectVoice{game[0][0], game[0][1], game[0][2]})) << "the game's own back";
    EXPECT_TRUE(same(slot(1), SelectVoice{game[1][0], game[1][1], game[1][2]}));
}

// The records are not ready while the bank is made and written.
int s_selv_ok_seen = -1;  // not per player

TEST_F(InterfaceBank, AFailedWriteLeavesTheRecordsNotReady) {
    plat_set_rename_hook([](const char*, const char*) {
        s_selv_ok_seen = s_selv_ok;
        return false;
    });
    s_selv_ok = 1;
    EXPECT_EQ(voice_bank(kInterface, "WB_INTRFACE.xwb"), nullptr);
    EXPECT_EQ(s_selv_ok_seen, 0) << "cleared while the bank is made";
    EXPECT_EQ(s_selv_ok, 0);
    EXPECT_FALSE(std::filesystem::exists(program / "heroes" / "voices" / "select.xwb"));
}

class ShotTable : public VoiceBanks {
protected:
    void SetUp() override {
        VoiceBanks::SetUp();
        shots_on();
        hollik();
    }
};

TEST_F(ShotTable, TheTableNamesTheTwoShotSoundsAfterTheBanksWaves) {
    LogLines log;
    const char* out = shot_tbl(kHollikTable, "04HOLLI1.tbl");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(out), voices_path("pellin_04HOLLI1.tbl"));
    const Bytes t = out_file("pellin_04HOLLI1.tbl");
    const Bytes own = bytes_of(game / "sound" / "04HOLLI1.tbl");
    ASSERT_EQ(t.size(), own.size() + 16);
    EXPECT_EQ(get32(t, 0), 0xDEADBEEFu);
    EXPECT_EQ(get32(t, 4), 14u);
    EXPECT_EQ(Bytes(t.begin() + 8, t.begin() + 8 + 96), Bytes(own.begin() + 8, own.begin() + 8 + 96));
    EXPECT_EQ(get32(t, 104), 32257u);
    EXPECT_EQ(get32(t, 108), 12u);
    EXPECT_EQ(get32(t, 112), 32258u);
    EXPECT_EQ(get32(t, 116), 13u);
    EXPECT_EQ(Bytes(t.begin() + 120, t.end()), (Bytes{'T', 'A', 'I', 'L'})) << "the game's further bytes";
    EXPECT_TRUE(log.has("[HEROES] his shots' sounds: " + voices_path("pellin_04HOLLI1.tbl") + "\n"));
    // Through the voice banks' entry too.
    EXPECT_NE(voice_bank(kHollikTable, "04HOLLI1.tbl"), nullptr);
}

TEST_F(ShotTable, ATableThatDoesNotMatchItsBankGivesNull) {
    const struct {
        const char* what;
        Bytes table;
    } cases[] = {
        {"a count of 11", hero_sound_table(std::vector<uint32_t>(12, 5), {}, 11)},
        {"a count of 13", hero_sound_table(std::vector<uint32_t>(12, 5), {}, 13)},
        {"entries cut", [] {
             Bytes t = hero_sound_table(std::vector<uint32_t>(12, 5));
             t.resize(t.size() - 1);
             return t;
         }()},
        {"no magic", [] {
             Bytes t = hero_sound_table(std::vector<uint32_t>(12, 5));
             put32(t, 0, 0xDEADBEEE);
             return t;
         }()},
        {"7 bytes", Bytes(7, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        game_bytes("sound/04HOLLI1.tbl", c.table);
        LogLines log;
        EXPECT_EQ(shot_tbl(kHollikTable, "04HOLLI1.tbl"), nullptr);
        EXPECT_TRUE(log.has("[HEROES] his shots' sounds: 04HOLLI1.tbl does not match the bank\n"));
    }
    // No bank beside it: no waves to match.
    game_bytes("sound/04HOLLI1.tbl", hero_sound_table({}));
    std::filesystem::remove(game / "sound" / "WB_04HOLLI1.xwb");
    EXPECT_EQ(shot_tbl(kHollikTable, "04HOLLI1.tbl"), nullptr);
}

TEST_F(ShotTable, OnlyAShootingExtraHeroFourGetsATable) {
    game_bytes("sound/WB_INTRFACE.xwb", bank_);
    game_bytes("sound/INTRFACE.tbl", bytes_of(game / "sound" / "04HOLLI1.tbl"));
    EXPECT_EQ(shot_tbl("\\Device\\CdRom0\\sound\\INTRFACE.tbl", "INTRFACE.tbl"), nullptr);
    EXPECT_EQ(voice_bank("\\Device\\CdRom0\\sound\\INTRFACE.tbl", "INTRFACE.tbl"), nullptr);
    s_guest = 0;  // tavrin: no shot family
    EXPECT_EQ(shot_tbl(kHollikTable, "04HOLLI1.tbl"), nullptr);
    s_guest = kPellin;
    wr8(fixes::kHeroByte, 2);
    EXPECT_EQ(shot_tbl(kHollikTable, "04HOLLI1.tbl"), nullptr);
    wr8(fixes::kHeroByte, 4);
    set_switch("MK_NOSHOTSND", "1");
    EXPECT_EQ(shot_tbl(kHollikTable, "04HOLLI1.tbl"), nullptr);
    set_switch("MK_NOSHOTSND", nullptr);
    EXPECT_NE(shot_tbl(kHollikTable, "04HOLLI1.tbl"), nullptr);
}

TEST_F(ShotTable, ABankTooFullForTheShotsGetsNoTable) {
    hollik(100, 499 - 12);
    LogLines log;
    EXPECT_EQ(shot_tbl(kHollikTable, "04HOLLI1.tbl"), nullptr);
    EXPECT_TRUE(log.has("[HEROES] his shots' sounds: no room in 04HOLLI1's bank\n"));
    hollik(100, 498 - 12);
    EXPECT_NE(shot_tbl(kHollikTable, "04HOLLI1.tbl"), nullptr);
}

TEST_F(ShotTable, ATableWrittenHalfIsNoFileAndTheNextRequestWritesIt) {
    plat_set_rename_hook([](const char*, const char*) { return false; });
    EXPECT_EQ(shot_tbl(kHollikTable, "04HOLLI1.tbl"), nullptr);
    EXPECT_TRUE(std::filesystem::is_empty(program / "heroes" / "voices"));
    plat_set_rename_hook(nullptr);
    EXPECT_NE(shot_tbl(kHollikTable, "04HOLLI1.tbl"), nullptr);
}

TEST_F(VoiceBanks, TheRedirectServesSoundPathsUnlessVoicesAreOff) {
    set_heroes(1);
    hollik();
    shots_on();
    lines(100);
    const char* bank = heroes_redirect(kHollik);
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(std::string(bank), voices_path("pellin.xwb"));
    const char* table = heroes_redirect(kHollikTable);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(std::string(table), voices_path("pellin_04HOLLI1.tbl"));
    set_switch("MK_NOVOICE", "1");
    now() += 20000;
    EXPECT_EQ(heroes_redirect(kHollik), nullptr);
    EXPECT_EQ(heroes_redirect(kHollikTable), nullptr);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
