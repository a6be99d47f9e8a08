// The planted game's fifth stage, a sound: the walk's step plays its sample
// through the game's sound engine, whose channel buffer starts a voice in
// the audio processor's 2D list, and the processor's output is not silent
// from the step on; a short step ends, gives its channel back and leaves
// the list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "audio/apu.h"
#include "game/game_run.h"
#include "game/planted_game.h"
#include "game/scripted_pad.h"
#include "guest/dsound/dsound_globals.h"
#include "guest/dsound/voice_writes.h"
#include "guest/sound/engine_layout.h"
#include "mods/fixes/sound_rules.h"
#include "runtime/guest_memory.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_game_test;
using namespace sound;

constexpr uint32_t kHeroUpdate = 0x000843F0, kPlayerCharacter = 0x0043B15C, kMoveState = 0x41C;
constexpr uint32_t kWalking = 1;

// The step: the walk animation's random choice reaches the character's
// positional sound case while he walks, which plays the chosen sound
// through the game's sound engine at his position: the engine answers with
// the sound's handle.
constexpr uint32_t kPositionalSound = 0x000C3B90, kPositionalSoundCase = 0x00085B3E, kCaseBytes = 0x80;

TEST(PlantedGameSound, TheWalksStepPlaysItsSoundThroughTheSoundEngine) {
    PlantedGame game;
    game.plant_named_units();
    game.plant_walking_hero();
    GameRun run(game);
    ScriptedPad pad(run.folder(), std::string(kNewGameScript) + kWalkScript);
    StopPoint stop{kPositionalSound, 0, [](const vavodo_test::FakeCall& call, Findings& found) {
                       const uint32_t hero = rd32(kPlayerCharacter);
                       if (mk_snd3d_last_id != PlantedGame::kStepSound || mk_snd3d_last_from < kPositionalSoundCase ||
                           mk_snd3d_last_from >= kPositionalSoundCase + kCaseBytes || hero == 0 ||
                           rd32(hero + kMoveState) != kWalking)
                           found.fail("the sound " + std::to_string(mk_snd3d_last_id) + " from " +
                                      hex(mk_snd3d_last_from) + " in the hero's state " + hex(rd32(hero + kMoveState)));
                       if (call.eax == 0) found.fail("the sound engine gave no handle");
                   }};
    stop.after_return = true;
    const RunOutcome out = run.run_to(stop);
    EXPECT_TRUE(out.clean()) << out.report();
}

// The sound library: a buffer's public pointer lies 28 bytes into it, its
// voice at +32; the device's four internal buffers' public pointers.
constexpr uint32_t kBufferPublic = 28, kBufferVoice = 32;
constexpr uint32_t kDeviceInternalBuffers = 24, kInternalBuffers = 4;
// An entry of the engine's sound table.
constexpr uint32_t kSoundEntryBytes = 20;
// The processor's output rate and period, in frames.
constexpr double kOutputRate = 48000.0;
constexpr size_t kPeriodFrames = 256;
// The processor's voice fetch runs ahead of its output by up to its queue
// of decoded frames (256 at the voice's rate): so many periods around the
// step's start are left out of the silence test.
constexpr size_t kStartSlack = 4;
// The hero's update at which to look: the walk is over, the step's sample
// is not.
constexpr uint32_t kLookAtUpdate = 250;

uint32_t sound_voice(uint32_t buffer_public) {
    return rd32(buffer_public - kBufferPublic + kBufferVoice);
}

// The handles of the voices in one of the processor's lists, top first.
std::vector<uint32_t> list_voices(MCPXAPUState* apu, uint32_t list) {
    std::vector<uint32_t> handles;
    const uint32_t voices = apu->regs[APU_VPVADDR].load();
    uint32_t h = apu->regs[voice_list_regs[list][0]].load() & 0xFFFF;
    while (h != APU_NO_VOICE && handles.size() < APU_LIST_CAP) {
        handles.push_back(h);
        h = voice_get_mask(apu, voices, h, VD_NEXT, 0xFFFF);
    }
    return handles;
}

// The processor's output so far, 16-bit stereo frames in whole periods.
std::vector<int16_t> dumped_output(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / (4 * kPeriodFrames) * 2 * kPeriodFrames);
    memcpy(samples.data(), bytes.data(), 2 * samples.size());
    return samples;
}

bool period_silent(const std::vector<int16_t>& samples, size_t period) {
    for (size_t k = 0; k < 2 * kPeriodFrames; k++)
        if (samples[2 * kPeriodFrames * period + k] != 0) return false;
    return true;
}

// The hardware voices of the device's internal buffers, in order.
std::vector<uint32_t> internal_voices() {
    const uint32_t device = rd32(dsound::kDevicePointer);
    std::vector<uint32_t> voices;
    for (uint32_t k = 0; k < kInternalBuffers; k++)
        voices.push_back(dsound::hardware_voice(sound_voice(rd32(device + kDeviceInternalBuffers + 4 * k)), 0));
    std::sort(voices.begin(), voices.end());
    return voices;
}

// The walk's run with the processor's output dumped into the run's folder;
// the samples of the loaded sets are short ones when asked.
struct WalkHeard {
    explicit WalkHeard(bool short_samples) : run(planted(game, short_samples)) {}
    static const PlantedGame& planted(PlantedGame& game, bool short_samples) {
        game.plant_named_units();
        game.plant_walking_hero();
        if (short_samples) game.plant_short_samples();
        return game;
    }
    PlantedGame game;
    GameRun run;
    ScriptedPad pad{run.folder(), std::string(kNewGameScript) + kWalkScript};
    std::string dump = (run.folder() / "processor_output.raw").string();
    RunSwitches output{{{"VAVODO_AUDIO_DUMP", dump}}};
};

// The engine's one taken channel plays the step's table entry (the sample
// as the wave bank gives it: 16-bit mono at its rate) under a live handle:
// the channel record, or 0.
uint32_t step_channel(Findings& found) {
    if (rd32(kPool + pool::kTaken) != 1) {
        found.fail("taken channels " + hex(rd32(kPool + pool::kTaken)));
        return 0;
    }
    const uint32_t channel = rd32(stack_entry(0)), id = rd32(channel + channel::kId);
    // The step's table index, as the engine's id list gives it.
    uint32_t index = ~0u;
    const uint32_t ids = rd32(kEngine + engine::kIdListFirst);
    for (uint32_t i = 0; i < rd32(kEngine + engine::kIdListCount); i++)
        if (rd32(ids + 8 * i) == PlantedGame::kStepSound) index = rd32(ids + 8 * i + 4);
    const uint32_t handle = rd32(kChannelSounds + kChannelSoundBytes * id + channel_sound::kHandle);
    if (rd32(channel + channel::kSound) != index || handle == 0 || (handle & 0x3F) != id)
        found.fail("channel " + hex(id) + " plays table entry " + hex(rd32(channel + channel::kSound)) +
                   " (the step's is " + hex(index) + ") with the handle " + hex(handle));
    const uint32_t entry = kEngine + engine::kSoundTable + kSoundEntryBytes * index;
    // The format word: 16-bit samples, the rate, one channel.
    const uint32_t format = 0x80000000u | PlantedGame::kSampleRate << 4 | 1u << 1;
    if (rd32(entry) != format || rd32(entry + 8) != PlantedGame::kSampleBytes)
        found.fail("the step's table entry: format " + hex(rd32(entry)) + ", " + hex(rd32(entry + 8)) + " bytes");
    return channel;
}

// The channel's buffer plays through one hardware voice, active in the
// processor's 2D list beside the device's four internal buffers (silent;
// the other lists are empty), at the sample's own rate on the processor's
// clock, short of its last sample: its position, or 0.
uint32_t step_voice_position(MCPXAPUState* apu, uint32_t channel, Findings& found) {
    const uint32_t voice = sound_voice(rd32(channel + channel::kBuffer));
    if (dsound::hardware_voice_count(voice) != 1) {
        found.fail("hardware voices " + hex(dsound::hardware_voice_count(voice)));
        return 0;
    }
    const uint32_t h = dsound::hardware_voice(voice, 0);
    std::vector<uint32_t> expected = internal_voices();
    expected.push_back(h);
    std::vector<uint32_t> listed = list_voices(apu, 0);
    std::sort(expected.begin(), expected.end());
    std::sort(listed.begin(), listed.end());
    const size_t in_3d = list_voices(apu, 1).size(), in_multipass = list_voices(apu, 2).size();
    if (listed != expected || in_3d != 0 || in_multipass != 0)
        found.fail("the processor's lists hold " + std::to_string(listed.size()) + ", " + std::to_string(in_3d) +
                   " and " + std::to_string(in_multipass) + " voices");
    const uint32_t voices = apu->regs[APU_VPVADDR].load();
    for (uint32_t v : listed)
        if (!(voice_get_mask(apu, voices, v, VD_STATE, ~0u) & VS_ACTIVE)) found.fail("voice " + hex(v) + " is idle");
    const int32_t pitch = static_cast<int16_t>(voice_get_mask(apu, voices, h, VD_NEXT, ~0u) >> 16);
    const double octaves = std::log2(PlantedGame::kSampleRate * static_cast<double>(1.0f / 48000.0f));
    const uint32_t end = voice_get_mask(apu, voices, h, VD_END, 0xFFFFFF);
    const uint32_t position = voice_get_mask(apu, voices, h, VD_CUR, 0xFFFFFF);
    if (pitch != static_cast<int32_t>(std::trunc(4096.0 * octaves)) || end != PlantedGame::kSampleBytes / 2 - 1 ||
        position == 0 || position >= end) {
        found.fail("the step's voice at pitch " + std::to_string(pitch) + ", at " + std::to_string(position) +
                   " of " + std::to_string(end));
        return 0;
    }
    return position;
}

// The processor's output up to now was silent until the voice began (as
// far back as its position reaches) and sounds from then on.
void check_output(const std::string& dump, uint32_t position, Findings& found) {
    const std::vector<int16_t> output = dumped_output(dump);
    const size_t periods = output.size() / (2 * kPeriodFrames);
    const size_t played = static_cast<size_t>(position * kOutputRate / PlantedGame::kSampleRate) / kPeriodFrames;
    if (periods < played + 2 * kStartSlack) {
        found.fail(std::to_string(periods) + " periods of output, " + std::to_string(played) + " since the step");
        return;
    }
    const size_t start = periods - played;
    const std::string at = " (the step at " + std::to_string(start) + ")";
    for (size_t p = 0; p < start - kStartSlack; p++)
        if (!period_silent(output, p)) return found.fail("period " + std::to_string(p) + " sounds" + at);
    for (size_t p = start + kStartSlack; p < periods; p++)
        if (period_silent(output, p)) return found.fail("period " + std::to_string(p) + " is silent" + at);
}

// Well after the step began it still plays, on the engine's one channel,
// through a voice of the audio processor, which the processor's output
// carries. The processor is held still meanwhile, so that its voices and
// its output agree.
TEST(PlantedGameSound, TheStepsVoicePlaysInTheAudioProcessorAndItsOutputIsNotSilent) {
    WalkHeard walk(false);
    StopPoint stop{kHeroUpdate, 0, [dump = walk.dump](const vavodo_test::FakeCall&, Findings& found) {
                       const uint32_t channel = step_channel(found);
                       if (channel == 0) return;
                       MCPXAPUState* apu = apu_current_state();
                       std::lock_guard<std::recursive_mutex> still(apu->lock);
                       if (const uint32_t position = step_voice_position(apu, channel, found))
                           check_output(dump, position, found);
                   }};
    stop.nth = kLookAtUpdate;
    const RunOutcome out = walk.run.run_to(stop);
    EXPECT_TRUE(out.clean()) << out.report();
}

// One stretch of the output sounds, as long as a short sample (it may
// straddle the periods at both ends), and the output is silent after it.
void check_one_stretch(const std::vector<int16_t>& output, Findings& found) {
    const size_t periods = output.size() / (2 * kPeriodFrames);
    std::vector<size_t> starts, ends;
    for (size_t p = 0; p < periods; p++) {
        const bool sounds = !period_silent(output, p), before = p > 0 && !period_silent(output, p - 1);
        if (sounds && !before) starts.push_back(p);
        if (!sounds && before) ends.push_back(p);
    }
    const double length =
        PlantedGame::kShortSampleBytes / 2 * kOutputRate / PlantedGame::kSampleRate / kPeriodFrames;
    const bool one = starts.size() == 1 && ends.size() == 1;
    if (!one || ends[0] - starts[0] < length - 1 || ends[0] - starts[0] > length + 2)
        found.fail(std::to_string(starts.size()) + " sounding stretches in " + std::to_string(periods) +
                   " periods, the first " + (one ? std::to_string(ends[0] - starts[0]) : std::string("open")) +
                   " long, not " + std::to_string(length));
}

// A sound that has ended: the engine took its channel back and cleared its
// handle, its voice left the processor's 2D list, which holds the device's
// four internal buffers alone and ends; the processor's output sounded once,
// for the sample's length, and is silent again.
constexpr uint32_t kAfterTheStepUpdate = 300;

TEST(PlantedGameSound, AShortStepEndsLeavesTheProcessorsListAndItsOutputIsSilentAgain) {
    WalkHeard walk(true);
    StopPoint stop{kHeroUpdate, 0, [dump = walk.dump](const vavodo_test::FakeCall&, Findings& found) {
                       const uint32_t taken = rd32(kPool + pool::kTaken);
                       if (taken != 0) found.fail("taken channels " + hex(taken));
                       for (uint32_t n = 0; n < pool::kChannelCount; n++) {
                           const uint32_t at = kChannelSounds + kChannelSoundBytes * n + channel_sound::kHandle;
                           if (rd32(at) != 0) found.fail("channel " + hex(n) + " keeps the handle " + hex(rd32(at)));
                       }
                       MCPXAPUState* apu = apu_current_state();
                       std::lock_guard<std::recursive_mutex> still(apu->lock);
                       std::vector<uint32_t> listed = list_voices(apu, 0), expected = internal_voices();
                       std::sort(listed.begin(), listed.end());
                       if (listed != expected)
                           found.fail("the 2D list holds " + std::to_string(listed.size()) + " voices");
                       check_one_stretch(dumped_output(dump), found);
                   }};
    stop.nth = kAfterTheStepUpdate;
    const RunOutcome out = walk.run.run_to(stop);
    EXPECT_TRUE(out.clean()) << out.report();
}

}  // namespace
