// The planted game's sound data: the film player's sections, the sound
// engine's track descriptions and effects image, the sound library's
// virtual tables, mix tables, internal buffers and voice-list registers,
// the volumes and pitch constants a played sound reads, the sound kinds and
// the music modes.
#include "game/planted_game.h"

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "audio/apu.h"
#include "fuzz/sound_seeds.h"
#include "guest/sound/wave_file_builder.h"
#include "support/startup_image.h"

using namespace vavodo_test;

namespace vavodo_game_test {

namespace {

// The film player's code sections: the names' prefix, table and two
// suffixes; the section of name 13, which the start-up loads.
constexpr uint32_t kFilmSectionPrefix = 0x0018A944, kFilmSectionNames = 0x008F06E0,
                   kFilmSectionSuffixA = 0x0018A8F4, kFilmSectionSuffixB = 0x0018A8F0;
constexpr uint32_t kFilmSectionNameTexts = 0x001F0F40, kFilmCodeSection = 0x008F5000;
// The sound engine's start-up: the 61 track descriptions it rebases, and
// the section of the audio processor's effects image.
constexpr uint32_t kTrackDescriptions = 0x001D7C80, kTrackCount = 61, kTrackRecords = 0x001F1000;
constexpr uint32_t kTrackRecordBytes = 0x30, kTrackMarks = 2;
constexpr uint32_t kEffectsImageName = 0x0017D068, kEffectsImageSection = 0x008F6000, kEffectsImageBytes = 0x820;
// The sound library's virtual tables, slot by slot: a routine, kAddRef /
// kRelease for the reference pair every library object shares where its
// class names no routine of its own, or a trap (with the argument bytes
// its callers hand it) where no routine is named.
constexpr uint32_t kAddRef = 1, kRelease = 2, kTrap0 = 3, kTrap4 = 4, kTrap8 = 5, kTrap16 = 6;
constexpr uint32_t kSoundAddRef = 0x00128BD3, kSoundRelease = 0x00128BE0;
constexpr struct {
    uint32_t table;
    const char* what;
    uint32_t slot[9];  // 0 past the table's last slot
} kSoundTables[] = {
    {0x0018517C, "sound base", {0x00129995, kAddRef, kRelease}},
    {0x00185124, "sound device", {0x0012A371, kAddRef, 0x0012AFE5}},
    {0x0018513C, "sound voice", {0x0012A4FC, kAddRef, kRelease}},
    {0x00185148, "sound buffer", {0x0012A83B, 0x0012919D, 0x001291E4}},
    {0x00185154, "sound stream's voice part", {0x0012A8D6, 0x00129981, 0x0012998B}},
    {0x00185160, "sound stream", {0x0012966C, 0x001296B3, 0x00129701, 0x00129802, 0x00129853, 0x00129768, 0x001297B5}},
    {0x00185130, "voice settings", {0x0012B59B, kAddRef, kRelease}},
    {0x00185188, "buffer settings", {0x0012B809, kAddRef, kRelease}},
    {0x00185194, "stream settings", {0x0012B728, kAddRef, kRelease}},
    {0x001851A4, "audio engine override", {kTrap4}},
    {0x001851A8, "audio processor manager", {0x0012CC71, kAddRef, kRelease}},
    {0x001851B4, "hardware voice", {0x0012E7C1, kAddRef, kRelease, kTrap0, kTrap0, kTrap0, kTrap16, kTrap4, kTrap8}},
    {0x001851D8, "hardware buffer voice", {0x0012FA1F, kAddRef, kRelease, kTrap0, 0x0012F87D, 0x0012F225, 0x0012F307,
                                           0x0012F336, 0x0012F9D0}},
    {0x001851FC, "hardware stream voice", {0x0013073A, kAddRef, kRelease, kTrap0, 0x001304A5, 0x001303DE, 0x0012FF24,
                                           0x0012FF53, 0x001306EF}},
    {0x00185220, "range allocator", {0x00130BFB}},
    {0x00185224, "contiguous heap", {0x00130D01, kAddRef, kRelease}},
    {0x00185244, "audio processor device", {0x0013272B}},
    {0x00185248, "audio runtime", {0x0013825F, 0x00137CD2, 0x00138303, 0x00138398}},
};
// The default mix-bin lists ({count byte, pairs' address}, a pair {bin
// byte, volume}): the 3D voices' and, by channel count / 2, four more of
// 1, 2, 4 and 6 bins from 0.
constexpr uint32_t kDefaultBins3d = 0x001338DC, kDefaultBinsByChannels = 0x001339F8;
constexpr uint32_t kBinLists = 0x001F1D00, kBinPairs = 0x001F1E00;
// The audio processor's start-up: the two AC97 buffer sizes and the word
// naming the table of four mix bins (dwords +0, +8, +16, +24).
constexpr uint32_t kAc97Sizes = 0x00134078, kAc97BufferBytes = 0x2000;
constexpr uint32_t kMixBinTableWord = 0x001338E8, kMixBinTable = 0x001F1C00;
// The music start's five modes: four case addresses inside the routine,
// ranked by address (plain, switch, ramped, nothing); modes 3 and 4 do
// nothing.
constexpr uint32_t kMusicModes = 0x000C32B8;
constexpr uint32_t kMusicModeCase[5] = {0x000C31D0, 0x000C31E0, 0x000C31F0, 0x000C3200, 0x000C3200};
// The sound sets: the path formats of the wave and sound banks, the set
// table's key format, the three name suffixes, the path whose sector size
// the load asks, the six reserved sound names {name, index} and the fifteen
// sets {key, stream-name count, stream-name table}.
constexpr uint32_t kWavePathFormat = 0x0017D244, kBankPathFormat = 0x0017D22C, kSetKeyFormat = 0x0017D078;
constexpr uint32_t kSecondSuffix = 0x0017D3B8, kPlainSecondSuffix = 0x0017D300, kMainSuffix = 0x0017D3C4;
constexpr uint32_t kSectorPath = 0x0017D074, kReservedSounds = 0x001D7D78, kSoundSets = 0x001D6378;
constexpr uint32_t kSoundNameTexts = 0x001F2400;
// The sample sets: the path formats of the wave file and the definition
// file. The front end's sound set (samples and streams, 12 bytes) and its
// music (12 bytes).
constexpr uint32_t kSampleWavePathFormat = 0x0017D694, kSampleDefinitionPathFormat = 0x0017D684;
constexpr uint32_t kFrontEndSet = 0x0017B274, kFrontEndMusic = 0x0017B268;
// The sound banks' kinds 0 to 3 and the cases their levels take.
constexpr uint32_t kSoundKindCases = 0x000ECE7C;
constexpr uint32_t kSoundKindCase[4] = {0x000ECBAE, 0x000ECBC0, 0x000ECBD8, 0x000ECBEA};

// The device's four internal buffers: their wave format (PCM, one channel,
// 16 bits) and their 64 bytes of samples, silent.
constexpr uint32_t kInternalFormat = 0x00133A48, kInternalSamples = 0x00133A08, kInternalRate = 48000;
// The library's table of the audio processor's voice-list registers (top,
// current, next of the 2D, 3D and multipass lists).
constexpr uint32_t kListRegisterTable = 0x00133F5C;

// The effects volume the game starts with (current, saved, target) and the
// frame step's ramp: its epsilon and the longest frame it moves on.
constexpr uint32_t kEffectsVolume = 0x001B12F4, kVolumeEpsilon = 0x001702FC, kVolumeFrameLimit = 0x0017429C;
constexpr float kStartVolume = 0.75f;
// The ordinary sounds' volume factor, and the voice start's pitch constants:
// the rate factor (float), the logarithm's base and the scale (doubles), so
// that a sample plays at its own rate on the processor's 48 kHz.
constexpr uint32_t kClassZeroVolume = 0x001D7E50, kRateFactor = 0x0017D3D0, kPitchBase = 0x00174680,
                   kPitchScale = 0x0017D3C8;

// The sound sets the front end and level 0 load.
const char* const kLoadedSets[] = {"fe", "c00"};

// A sound set's samples: a wave bank of two sounds of `bytes` each.
std::string sample_bank(uint32_t bytes) {
    return vavodo_fuzz::wave_bank_file(2, 2 * bytes, vavodo_fuzz::pcm16_format(1, PlantedGame::kSampleRate));
}

// A sound set's files: its samples (a wave bank and an id list) and its
// streams (a streamed wave bank and a sound bank).
void add_sound_set_files(std::map<std::string, std::string>& files, const std::string& set) {
    files[set + ".swb"] = sample_bank(PlantedGame::kSampleBytes);
    files[set + ".sid"] = vavodo_fuzz::id_list_file({{7, 0}, {9, 1}});
    WaveFileBuilder streams;
    streams.name(set).streamed(true).block(0x800);
    for (uint32_t k = 0; k < 2; k++)
        streams.entry({.format = WaveFileBuilder::pcm16(1, 48000), .data = std::string(0x400 + 0x200 * k, '\x11')});
    files[set + ".wvb"] = streams.bytes();
    files[set + ".snb"] = vavodo_fuzz::sound_bank_file();
}

}  // namespace

void PlantedGame::plant_sound() {
    plant_film_sections();
    plant_sound_start_up();
    plant_sound_sets();
    plant_sound_levels();
    for (uint32_t mode = 0; mode < 5; mode++) plant(kMusicModes + 4 * mode, kMusicModeCase[mode]);
    open_data_.push_back("the music start's modes at 0x000C32B8: 0 plain, 1 switch, 2 ramped, 3 and 4 nothing");
    for (uint32_t kind = 0; kind < 4; kind++) plant(kSoundKindCases + 4 * kind, kSoundKindCase[kind]);
    open_data_.push_back("the sound kinds' cases at 0x000ECE7C: kinds 0 to 3 in the order the cases are listed");
}

void PlantedGame::plant_short_samples() {
    for (const char* set : kLoadedSets) files_[std::string(set) + ".swb"] = sample_bank(kShortSampleBytes);
}

void PlantedGame::plant_sound_levels() {
    const auto plant_double = [this](uint32_t at, double v) {
        uint64_t bits;
        memcpy(&bits, &v, 8);
        plant(at, static_cast<uint32_t>(bits));
        plant(at + 4, static_cast<uint32_t>(bits >> 32));
    };
    for (uint32_t k = 0; k < 3; k++) plant_float(kEffectsVolume + 4 * k, kStartVolume);
    plant_float(kVolumeEpsilon, 0.001f);
    plant_float(kVolumeFrameLimit, 0.25f);
    plant_float(kClassZeroVolume, 0.875f);
    plant_float(kRateFactor, 1.0f / 48000.0f);
    plant_double(kPitchBase, 2.0);
    plant_double(kPitchScale, 4096.0);
    open_data_.push_back("the effects volume at 0x001B12F4 (current, saved, target): 0.75 each; its ramp's epsilon "
                         "0x001702FC 0.001 and frame limit 0x0017429C 0.25 s; the ordinary sounds' factor 0x001D7E50 "
                         "0.875");
    open_data_.push_back("the voice start's pitch: rate factor 0x0017D3D0 1/48000, base 0x00174680 2.0 (also the "
                         "distance attenuation's), scale 0x0017D3C8 4096.0");
}

void PlantedGame::plant_film_sections() {
    ImageTexts texts(image_);
    texts.bytes(kFilmSectionPrefix, "film");
    texts.bytes(kFilmSectionSuffixA, "_hq");
    texts.bytes(kFilmSectionSuffixB, "_b");
    // Names 1 to 15 ("n01" on); entry 0 is never used.
    for (uint32_t h = 1; h < 16; h++) {
        char name[8];
        snprintf(name, sizeof name, "n%02u", h);
        texts.bytes(kFilmSectionNameTexts + 4 * h, name);
        plant(kFilmSectionNames + 4 * h, kFilmSectionNameTexts + 4 * h);
    }
    image_.section("filmn13", kFilmCodeSection, 0x100, std::vector<uint8_t>(0x100, 0xCC));
    open_data_.push_back("the film player's code sections: prefix \"film\", names \"n01\" to \"n15\", suffixes "
                         "\"_hq\" and \"_b\"; only \"filmn13\" is a section");
}

void PlantedGame::plant_sound_start_up() {
    // Each description: base, name, loop length, mark count, marks, fades,
    // then the name and the two marks and fades; the loop and the first
    // mark lie past the base, the second mark before it (kept as it is).
    for (uint32_t t = 0; t < kTrackCount; t++) {
        const uint32_t e = kTrackRecords + kTrackRecordBytes * t, name = e + 0x18, marks = e + 0x20, fades = e + 0x28;
        plant(kTrackDescriptions + 4 * t, e);
        plant(e, track_base(t));
        plant(e + 4, name);
        plant(e + 8, track_base(t) + 5000 + t);
        plant(e + 12, kTrackMarks);
        plant(e + 16, marks);
        plant(e + 20, fades);
        char text[8];
        snprintf(text, sizeof text, "trk%02u", t);
        ImageTexts(image_).bytes(name, text);
        plant(marks, track_base(t) + 700 + t);
        plant(marks + 4, track_base(t) - 1);
        plant(fades, 250 + t);
        plant(fades + 4, 400 + t);
    }
    for (const auto& t : kSoundTables)
        for (uint32_t n = 0; n < 9 && t.slot[n] != 0; n++) {
            const uint32_t at = t.table + 4 * n, v = t.slot[n];
            const std::string what = std::string(t.what) + " slot " + std::to_string(n);
            switch (v) {
            case kAddRef: plant(at, kSoundAddRef); break;
            case kRelease: plant(at, kSoundRelease); break;
            case kTrap0: plant_trap(at, what, 0); break;
            case kTrap4: plant_trap(at, what, 4); break;
            case kTrap8: plant_trap(at, what, 8); break;
            case kTrap16: plant_trap(at, what, 16); break;
            default: plant(at, v);
            }
        }
    open_data_.push_back("the sound library's virtual tables 0x0018517C to 0x00185248: the reference pair 0x00128BD3 "
                         "and 0x00128BE0 where a class names none, slot 4 the changed-format routine and slot 5 the "
                         "notifier handler of the hardware voices (by their roles)");
    const uint32_t bin_counts[4] = {1, 2, 4, 6};
    plant(kDefaultBins3d, 1);
    plant(kDefaultBins3d + 4, kBinPairs);
    for (uint32_t k = 0; k < 4; k++) {
        plant(kDefaultBinsByChannels + 4 * k, kBinLists + 8 * k);
        plant(kBinLists + 8 * k, bin_counts[k]);
        plant(kBinLists + 8 * k + 4, kBinPairs);
    }
    for (uint32_t i = 0; i < 6; i++) plant(kBinPairs + 8 * i, i);
    open_data_.push_back("the default mix-bin lists at 0x001338DC (bin 0) and named at 0x001339F8 (bins 0 to 0, 1, 3 "
                         "and 5 by channel count / 2)");
    // WAVEFORMATEX: tag 1, 1 channel, the rate, bytes a second, block 2, 16
    // bits; the extra size stays 0.
    plant(kInternalFormat, 0x00010001);
    plant(kInternalFormat + 4, kInternalRate);
    plant(kInternalFormat + 8, 2 * kInternalRate);
    plant(kInternalFormat + 12, 0x00100002);
    for (uint32_t at = 0; at < 64; at += 4) plant(kInternalSamples + at, 0);
    open_data_.push_back("the sound device's internal buffers: format at 0x00133A48 PCM, 1 channel, 48000 Hz, 16 bits; "
                         "their 64 bytes at 0x00133A08 silent");
    for (uint32_t l = 0; l < 3; l++)
        for (uint32_t k = 0; k < 3; k++) plant(kListRegisterTable + 12 * l + 4 * k, voice_list_regs[l][k]);
    open_data_.push_back("the voice-list registers at 0x00133F5C: 0x2054, 0x2058, 0x205C (2D), 0x2060, 0x2064, 0x2068 "
                         "(3D), 0x206C, 0x2070, 0x2074 (multipass)");
    plant(kAc97Sizes, kAc97BufferBytes);
    plant(kAc97Sizes + 4, kAc97BufferBytes);
    plant(kMixBinTableWord, kMixBinTable);
    for (uint32_t k = 0; k < 4; k++) plant(kMixBinTable + 8 * k, k);
    open_data_.push_back("the AC97 buffer sizes at 0x00134078: 0x2000 each; the mix-bin table named at 0x001338E8: "
                         "bins 0, 1, 2, 3");
    open_data_.push_back("the 61 track descriptions at 0x001D7C80: tracks \"trk00\" to \"trk60\", two marks each");
    ImageTexts(image_).bytes(kEffectsImageName, "dspfx");
    image_.section("dspfx", kEffectsImageSection, kEffectsImageBytes, std::vector<uint8_t>(kEffectsImageBytes, 0));
    open_data_.push_back("the audio processor's effects image (section \"dspfx\", named at 0x0017D068): no "
                         "program and no effects");
}

void PlantedGame::plant_sound_sets() {
    ImageTexts texts(image_);
    texts.bytes(kWavePathFormat, "D:\\%s.wvb");
    texts.bytes(kBankPathFormat, "D:\\%s.snb");
    texts.bytes(kSetKeyFormat, "%s");
    texts.bytes(kSecondSuffix, "_second01");
    texts.bytes(kPlainSecondSuffix, "_second");
    texts.bytes(kMainSuffix, "_m");
    texts.bytes(kSectorPath, "D:\\");
    for (uint32_t k = 0; k < 6; k++) {
        const uint32_t name = kSoundNameTexts + 8 * k;
        texts.bytes(name, "rsv" + std::to_string(k));
        plant(kReservedSounds + 8 * k, name);
        plant(kReservedSounds + 8 * k + 4, k);
    }
    for (uint32_t k = 0; k < 15; k++) {
        const uint32_t key = kSoundNameTexts + 0x40 + 8 * k;
        texts.bytes(key, "set" + std::to_string(k));
        plant(kSoundSets + 12 * k, key);
    }
    // The front end's set "fe" and its music.
    texts.bytes(kSampleWavePathFormat, "D:\\%s.swb");
    texts.bytes(kSampleDefinitionPathFormat, "D:\\%s.sid");
    texts.bytes(kFrontEndSet, "fe");
    texts.bytes(kFrontEndMusic, "music");
    // The front end's set and level 0's, named by its code.
    for (const char* set : kLoadedSets) add_sound_set_files(files_, set);
    open_data_.push_back("the sample sets' paths \"D:\\%s.swb\" (0x0017D694) and \"D:\\%s.sid\" (0x0017D684); "
                         "the front end's sound set \"fe\" (0x0017B274) and music \"music\" (0x0017B268); level 0's set \"c00\" "
                         "as the front end's");
    open_data_.push_back("the sound sets: bank paths \"D:\\%s.wvb\" and \"D:\\%s.snb\", suffixes \"_second01\", "
                         "\"_second\", \"_m\", reserved sounds \"rsv0\" to \"rsv5\", sets \"set0\" to \"set14\" "
                         "without stream names");
}

}  // namespace vavodo_game_test
