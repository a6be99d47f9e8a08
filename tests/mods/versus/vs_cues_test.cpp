// The versus cues: WAV files from versus/ beside the program, converted once
// and played on one mixer voice each; the troll battle's own forms; the
// failures logged once; and the chunk walk's bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/vs_sound_seeds.h"
#include "mods/versus/sound_bench.h"
#include "mods/versus/vs_credits.h"
#include "mods/versus/vs_cues.h"
#include "mods/versus/vs_wav.h"
#include "support/log_lines.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// Plays cues through the shared mixer and turns WAV bytes into 16-bit samples, checking both from
// the outside. A play looks its name up in s_snd, loads and converts the file the first time, and
// then starts the entry's voice from the beginning. Failed loads keep their entry too, so a file
// is asked for and logged once, and failures use up room in the table of sixteen. The conversion
// tests skip the mixer and hand bytes straight to the converter, which gives either samples or a
// reason for refusing.
class VsCues : public SoundBench {
protected:
    // The voice the cue `name` plays on (-1 none).
    static int voice_of(const char* name) {
        // -1 comes back both for a name not in the table and for an entry without a voice. Stored
        // names are cut to 31 characters, so a longer one would not be found here.
        for (int i = 0; i < s_nsnd; i++)
            if (std::strcmp(s_snd[i].name, name) == 0) return s_snd[i].voice;
        return -1;
    }
    static std::vector<int16_t> converted(const std::string& file) {
        const vs_cue_pcm pcm = vs_cue_convert(reinterpret_cast<const uint8_t*>(file.data()), file.size());
        // EXPECT and not ASSERT, here and in refused: a fatal assertion needs a function that
        // returns void.
        EXPECT_TRUE(pcm.ok) << pcm.why;
        return pcm.samples;
    }
    static std::string refused(const std::string& file) {
        const vs_cue_pcm pcm = vs_cue_convert(reinterpret_cast<const uint8_t*>(file.data()), file.size());
        EXPECT_FALSE(pcm.ok);
        return pcm.why;
    }
};

TEST_F(VsCues, ACueRestartsOnItsOneVoiceAndTwoCuesPlayTogether) {
    // 100 stereo frames are 200 samples, 400 bytes. The ramp's last sample is 199 * 3 - 150 = 447,
    // so a wrong length or channel order would show.
    cue_file("fight.wav", wav16_of(2, 22050, 100, [](size_t n) { return static_cast<int>(n) * 3 - 150; }));
    cue_file("round_win.wav", wav16(1, 44100, {7, -7, 9}));
    LogLines log;
    mk_vs_play_wav("fight.wav", 0.7f);
    const int fight = voice_of("fight.wav");
    ASSERT_GE(fight, 0);
    // A reference to the live voice, so the checks after the second play see its new state.
    const apu_mixer_voice& v = mixer_voice(fight);
    EXPECT_TRUE(v.playing);
    EXPECT_EQ(v.loop, 0);
    EXPECT_EQ(v.channels, 2u);
    EXPECT_EQ(v.rate, 22050u);
    EXPECT_EQ(v.size, 400u);
    EXPECT_EQ(v.volume, 0.7f);
    EXPECT_EQ(voice_samples(fight)[199], 199 * 3 - 150);
    // The position keeps the frame above 16 bits of fraction, so this is frame 40. A replay has to
    // set it back to 0.
    g_mixer_voices[fight].position = 40 << 16;  // partway through
    mk_vs_play_wav("fight.wav", 1.0f);
    EXPECT_EQ(voice_of("fight.wav"), fight) << "the same voice";
    EXPECT_EQ(voice_frame(fight), 0u) << "from its start again";
    EXPECT_EQ(v.volume, 1.0f);
    mk_vs_play_wav("round_win.wav", 1.0f);
    const int win = voice_of("round_win.wav");
    EXPECT_NE(win, fight);
    // Which voice is free first is not part of the rule, so the pair is put in order before it is
    // compared.
    EXPECT_EQ(playing_voices(), (std::vector<int>{std::min(fight, win), std::max(fight, win)}));
    EXPECT_EQ(mixer_voice(win).channels, 1u);
    EXPECT_EQ(voice_samples(win), (std::vector<int16_t>{7, -7, 9}));
    // Once for two plays: the line belongs to the load. 100 frames at 22050 Hz are 4.5 ms, printed
    // as 0.00.
    EXPECT_EQ(count_of(log.text(), "[VS] sound " + cue_path("fight.wav") + ": 22050 Hz, 2 channels, 0.00 s\n"), 1u)
        << log.text();
    EXPECT_EQ(s_nsnd, 2);
}

TEST_F(VsCues, SampleFormatsBecomeSixteenBits) {
    // 8-bit unsigned: centred.
    EXPECT_EQ(converted(wav_file(1, 1, 8000, 8, std::string("\x80\x00\xFF\x7F", 4))),
              (std::vector<int16_t>{0, -32768, 32512, -256}));
    // 24-bit: the upper two bytes.
    EXPECT_EQ(converted(wav_file(1, 1, 8000, 24, std::string("\x11\x34\x12\xFF\xCD\xAB", 6))),
              (std::vector<int16_t>{0x1234, static_cast<int16_t>(0xABCD)}));
    // 32-bit float: scaled, clamped, toward zero; not a number is silence.
    std::string floats;
    for (float f : {1.5f, -1.5f, 0.5f, -0.5f, 1.0f, -1.0f, 0.0001f, std::nanf("")}) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        put32(floats, bits);
    }
    // The scale is 32767, so 0.5 gives 16383.5, cut to 16383, and -1.0 gives -32767. Only a value
    // beyond the range, such as -1.5, reaches -32768. Not-a-number needs its own case, since
    // converting it to an integer is undefined in C++.
    EXPECT_EQ(converted(wav_file(3, 2, 8000, 32, floats)),
              (std::vector<int16_t>{32767, -32768, 16383, -16383, 32767, -32767, 3, 0}));
    // The extensible form takes its sub-format's tag.
    EXPECT_EQ(converted(riff_wave({{"fmt ", fmt_extensible(1, 1, 8000, 16)}, {"data", pcm16_bytes({5, -5})}})),
              (std::vector<int16_t>{5, -5}));
    // The bytes are the float 1.5, which clamps to 32767. Read by the sub-format's tag 3 they are
    // one float sample.
    EXPECT_EQ(converted(riff_wave({{"fmt ", fmt_extensible(3, 1, 8000, 32)}, {"data", std::string("\0\0\xC0\x3F", 4)}})),
              (std::vector<int16_t>{32767}));
    // A trailing partial sample is dropped.
    EXPECT_EQ(converted(wav_file(1, 1, 8000, 16, std::string("\x01\x00\x02", 3))), (std::vector<int16_t>{1}));
}

TEST_F(VsCues, ChunksBetweenAndPadBytes) {
    // "LIST" between "fmt " and "data", and an odd chunk with its pad byte.
    EXPECT_EQ(converted(riff_wave({{"fmt ", fmt_body(1, 1, 8000, 16)},
                                   {"LIST", std::string("INFOabcd", 8)},
                                   {"odd ", std::string("xyz", 3)},
                                   {"data", pcm16_bytes({1, 2, 3})}})),
              (std::vector<int16_t>{1, 2, 3}));
    // A data chunk that claims more than the file holds is cut to the file.
    EXPECT_EQ(converted(riff_wave({{"fmt ", fmt_body(1, 1, 8000, 16)}, {"data", pcm16_bytes({4, 5, 6, 7}), 1000}})),
              (std::vector<int16_t>{4, 5, 6, 7}));
}

TEST_F(VsCues, RefusedFiles) {
    // 44 bytes is the least taken: 12 of RIFF header, 24 for "fmt " and 8 for the data header. The
    // cases without data or format carry filler to get past that check and fail on the missing
    // chunk. The text shows the fields as read, so they are all 0 when no format was accepted.
    const struct {
        const char* name;
        std::string file;
        const char* why;
    } cases[] = {
        {"43 bytes", wav16(1, 8000, {1, 2, 3, 4}).substr(0, 43), "not a WAV file"},
        {"no RIFF", "RIFX" + wav16(1, 8000, {1, 2, 3, 4}).substr(4), "not a WAV file"},
        {"no WAVE", wav16(1, 8000, {1, 2, 3, 4}).replace(8, 4, "AVI "), "not a WAV file"},
        {"three channels", wav_file(1, 3, 8000, 16, pcm16_bytes({1, 2, 3})),
         "unsupported (format 1, 3 channels, 16 bits)"},
        {"no channels", wav_file(1, 0, 8000, 16, pcm16_bytes({1, 2, 3})), "unsupported (format 1, 0 channels, 16 bits)"},
        {"rate 0", wav_file(1, 1, 0, 16, pcm16_bytes({1, 2, 3})), "unsupported (format 1, 1 channels, 16 bits)"},
        {"12-bit PCM", wav_file(1, 1, 8000, 12, pcm16_bytes({1, 2, 3})), "unsupported (format 1, 1 channels, 12 bits)"},
        {"32-bit PCM", wav_file(1, 1, 8000, 32, pcm16_bytes({1, 2, 3, 4})),
         "unsupported (format 1, 1 channels, 32 bits)"},
        {"16-bit float", wav_file(3, 1, 8000, 16, pcm16_bytes({1, 2, 3})), "unsupported (format 3, 1 channels, 16 bits)"},
        {"no data", riff_wave({{"fmt ", fmt_body(1, 1, 8000, 16)}, {"LIST", std::string(20, 'x')}}),
         "unsupported (format 1, 1 channels, 16 bits)"},
        {"no format", riff_wave({{"LIST", std::string(20, 'x')}, {"data", pcm16_bytes({1, 2})}}),
         "unsupported (format 0, 0 channels, 0 bits)"},
        {"format of 14 bytes", riff_wave({{"fmt ", fmt_body(1, 1, 8000, 16).substr(0, 14)}, {"data", pcm16_bytes({1, 2, 3, 4, 5, 6, 7, 8, 9})}}),
         "unsupported (format 0, 0 channels, 0 bits)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refused(c.file), c.why);
    }
}

TEST_F(VsCues, TheChunkWalkStaysInTheFile) {
    // A chunk of size 0xFFFFFFF0 before "data": its end lies far past the
    // file, so the walk ends there (no wrap back into the file).
    std::string big = riff_wave({{"fmt ", fmt_body(1, 1, 8000, 16)}, {"junk", std::string(8, 'j'), 0xFFFFFFF0u},
                                 {"data", pcm16_bytes({1, 2, 3, 4})}});
    // The junk body starts at 44, and 44 + 0xFFFFFFF0 is 28 in 32 bits, back inside "fmt ". The
    // format in the text shows that the walk got that far and then stopped before "data".
    EXPECT_EQ(refused(big), "unsupported (format 1, 1 channels, 16 bits)");
    // A size whose 32-bit sum would land exactly on the data chunk again.
    std::string wrap = riff_wave({{"fmt ", fmt_body(1, 1, 8000, 16)}, {"junk", std::string(), 0xFFFFFFF8u},
                                  {"data", pcm16_bytes({1, 2, 3, 4})}});
    // Here 44 + 0xFFFFFFF8 is 36 in 32 bits, the junk chunk's own header, so a walk that wrapped
    // would go round for ever.
    EXPECT_EQ(refused(wrap), "unsupported (format 1, 1 channels, 16 bits)");
    // "fmt " as the file's last 10 bytes, claiming 16.
    std::string tail = riff_wave({{"data", pcm16_bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14})}});
    tail += "fmt ";
    put32(tail, 16);
    tail += std::string("\x01\x00", 2);
    // A data chunk is cut to the file, but a format cut short is not used at all: its fields stay
    // 0. The 14 samples before it keep the file over 44 bytes.
    EXPECT_EQ(refused(tail), "unsupported (format 0, 0 channels, 0 bits)");
    // An extensible format that claims 40 bytes but the file holds 30 of them.
    std::string ext = riff_wave({{"data", pcm16_bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14})}});
    ext += "fmt ";
    put32(ext, 40);
    ext += fmt_extensible(1, 1, 8000, 16).substr(0, 30);
    // The first 16 bytes, enough for a plain format, are there. The chunk is still left out,
    // because its claimed 40 bytes run past the file.
    EXPECT_EQ(refused(ext), "unsupported (format 0, 0 channels, 0 bits)");
    wav_info w;
    // wav_parse succeeds on a file without a data chunk, so a caller has to look at have_data
    // before it uses the samples.
    EXPECT_EQ(wav_parse(reinterpret_cast<const uint8_t*>(big.data()), big.size(), &w), 1);
    EXPECT_FALSE(w.have_data);
}

TEST_F(VsCues, TheTrollBattleTriesItsOwnFormFirst) {
    cue_file("fight.wav", wav16(1, 8000, {1, 1}));
    cue_file("troll_round_win.wav", wav16(1, 8000, {2, 2}));
    cue_file("round_win.wav", wav16(1, 8000, {3, 3}));
    set_switch("MK_VS_TROLL", "1");
    LogLines log;
    for (int i = 0; i < 3; i++) mk_vs_play_mode_wav("fight.wav", 1.0f);
    // Three plays ask for each file once. The missing troll form is remembered as failed, and
    // later calls go straight on to the plain name.
    EXPECT_EQ(cues_asked(), (std::vector<std::string>{"troll_fight.wav", "fight.wav"}));
    EXPECT_EQ(s_snd[0].voice, -1);
    EXPECT_TRUE(s_snd[0].loaded) << "the failed form keeps its entry";
    EXPECT_EQ(voice_samples(s_snd[1].voice), (std::vector<int16_t>{1, 1}));
    mk_vs_play_mode_wav("round_win.wav", 0.5f);
    // The troll form exists this time, so plain round_win.wav is not asked for.
    EXPECT_EQ(cues_asked(), (std::vector<std::string>{"troll_fight.wav", "fight.wav", "troll_round_win.wav"}));
    EXPECT_EQ(voice_samples(s_snd[2].voice), (std::vector<int16_t>{2, 2}));
    EXPECT_EQ(mixer_voice(s_snd[2].voice).volume, 0.5f);
    EXPECT_EQ(count_of(log.text(), "[VS] sound " + cue_path("troll_fight.wav") + ": not found\n"), 1u) << log.text();
    // Outside the troll battle the plain name.
    set_switch("MK_VS_TROLL", nullptr);
    mk_vs_play_mode_wav("round_win.wav", 1.0f);
    EXPECT_EQ(cues_asked().back(), "round_win.wav");
    // The plain name is an entry of its own, the fourth, loaded only now. The troll form's samples
    // stay in entry 2.
    EXPECT_EQ(voice_samples(s_snd[3].voice), (std::vector<int16_t>{3, 3}));
}

TEST_F(VsCues, AMissingFileIsLoggedOnceAndTheTableHoldsSixteen) {
    LogLines log;
    for (int i = 0; i < 5; i++) mk_vs_play_wav("round_start.wav", 1.0f);
    EXPECT_EQ(count_of(log.text(), "[VS] sound " + cue_path("round_start.wav") + ": not found\n"), 1u) << log.text();
    EXPECT_TRUE(playing_voices().empty());
    // Fifteen more missing files: with round_start.wav they fill all 16 entries without a single
    // sound loaded.
    for (int i = 1; i < 16; i++) mk_vs_play_wav(("cue" + std::to_string(i) + ".wav").c_str(), 1.0f);
    EXPECT_EQ(s_nsnd, 16);
    // The file is there and good, so only the full table can keep it from playing.
    cue_file("late.wav", wav16(1, 8000, {1, 2}));
    mk_vs_play_wav("late.wav", 1.0f);
    EXPECT_EQ(s_nsnd, 16) << "the 17th name is never loaded";
    EXPECT_TRUE(playing_voices().empty());
    // The troll form with a full table plays the plain name (here none).
    set_switch("MK_VS_TROLL", "1");
    // The troll form finds no room for an entry, and the plain name is already known as missing.
    // Neither may write past the table.
    mk_vs_play_mode_wav("round_start.wav", 1.0f);
    EXPECT_EQ(s_nsnd, 16);
    EXPECT_EQ(count_of(log.text(), "late.wav"), 0u);
}

TEST_F(VsCues, ALongNameIsKeptToThirtyOneCharacters) {
    const std::string name(40, 'a');
    for (int i = 0; i < 3; i++) mk_vs_play_wav(name.c_str(), 1.0f);
    // The name has to be cut before the search as well. Comparing all 40 characters with the
    // stored 31 would never match, and each call would take a new entry.
    EXPECT_EQ(s_nsnd, 1);
    EXPECT_EQ(std::string(s_snd[0].name), name.substr(0, 31));
}

TEST_F(VsCues, NoFreeVoicePlaysNothingAndALaterCallTriesAgain) {
    cue_file("fight.wav", wav16(1, 8000, {1, 2}));
    static const int16_t busy[2] = {};
    // A voice counts as taken while its samples pointer is set, so pointing all of them at one
    // static array is enough.
    for (int i = 0; i < APU_MIXER_VOICES; i++) g_mixer_voices[i].samples = busy;
    mk_vs_play_wav("fight.wav", 1.0f);
    EXPECT_EQ(s_snd[0].voice, -1);
    g_mixer_voices[5].samples = nullptr;
    mk_vs_play_wav("fight.wav", 1.0f);
    // The first call kept the converted sound without a voice. The second asks for one again and
    // gets 5, the only one free.
    EXPECT_EQ(s_snd[0].voice, 5);
    EXPECT_TRUE(mixer_voice(5).playing);
    apu_mixer_reset_for_tests();
}

TEST_F(VsCues, TheFuzzSeedsAreFilesTheirReadersTake) {
    for (const std::string& seed : vavodo_fuzz::vs_sound_seeds()) {
        // A seed's first byte picks the reader and the file follows it, hence the + 1 here and the
        // - 1 in the size.
        const auto* file = reinterpret_cast<const uint8_t*>(seed.data()) + 1;
        const size_t size = seed.size() - 1;
        SCOPED_TRACE(static_cast<int>(seed[0]));
        if (seed[0] == vavodo_fuzz::kVsCueWav) { EXPECT_TRUE(vs_cue_convert(file, size).ok); }
        if (seed[0] == vavodo_fuzz::kVsSongWav) {
            wav_info wav;
            uint64_t frames;
            char why[128];
            const int taken = credits_song_check(file, size, &wav, &frames, why, sizeof why);
            ASSERT_TRUE(wav_parse(file, size, &wav));
            // The song seeds hold other sample sizes too. Those must parse as WAV and still be
            // refused, so the expected result comes from the parsed bits.
            EXPECT_EQ(taken, wav.bits == 16 ? 1 : 0) << why;
        }
        if (seed[0] == vavodo_fuzz::kVsCreditsBank) {
            credits_song songs[kCreditsSongs];
            EXPECT_EQ(credits_bank_songs(file, size, songs, kCreditsSongs), 2);
        }
    }
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
