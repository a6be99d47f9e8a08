// The credits songs: the bank's song entries, the user's songs loaded and
// resampled, the session the credits scroll's tick keeps, the game's reads
// of the bank that tell the song went round, the backstop, and the final
// mix with its loudness and fade.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/apu.h"
#include "kernel/file_services.h"
#include "mods/redirect_chain.h"
#include "mods/versus/sound_bench.h"
#include "mods/versus/vs_credits.h"
#include "mods/versus/vs_wav.h"
#include "runtime/hook_word.h"
#include "support/log_lines.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// Runs the credits music on a clock the tests move by hand. A song bank and WAV files are written,
// init's loader reads them, and then ticks keep the session alive while the observer sees reads of
// the bank and the post-mix changes the game's frames in place. s_phase ties these together: 0 is
// the game's sound, 1 a switch time that is set, 2 our songs playing, and the mix drops it back to
// 0 when the ticks stop. Some tests store s_phase and s_switch_at themselves to reach the mix
// without any reads.
constexpr uint32_t kAdpcmMono44k = 1 | 1 << 2 | 44100 << 5;
constexpr uint64_t kSongAt = 0x800;          // the bank's wave data
// 3145728 bytes hold 87381 whole mono blocks of 36 bytes, 64 samples each: about 126.8 s at 44100
// Hz. It is long enough for reads that lie more than 1 MiB in and still far from the end.
constexpr uint32_t kSongBytes = 3u << 20;    // the game's credits song

class VsCredits : public SoundBench {
protected:
    // The game's interface bank with its credits song (entry 0) and the
    // user's songs; the credits started as the main menu starts them, the
    // loader run to its end.
    void start(bool with_songs = true) {
        // Entry 1 begins where entry 0 ends, so a read just past the long song belongs to another
        // entry. The files go in before init, whose loader reads them.
        sound_file("S_WB_INTRFACE.xwb", credits_bank({{kAdpcmMono44k, 0, kSongBytes}, {kAdpcmMono44k, kSongBytes, 4096}}));
        // 9600 frames are 0.2 s at 48000 Hz. Left is 1000 and right -1000 throughout, so a mixed
        // sample shows its channel, gain and fade by its value alone.
        if (with_songs) song_file(2, wav16_of(2, 48000, 9600, [](size_t n) { return n % 2 ? -1000 : 1000; }));
        mk_credits_music_init();
        // Joined so that s_nsongs, s_ready and the samples are settled before the first tick;
        // without it the tests would race the loader.
        credits_join_loader_for_tests();
    }
    // One mix period of the game's frames, all `value`, after the mix.
    static std::vector<int16_t> mix(int16_t value, int count = 256) {
        // Two samples a frame: the default 256 frames give the 512 values the tests compare with.
        // An unchanged vector means the game's sound went through untouched.
        std::vector<int16_t> frames(2 * count, value);
        post_mix(frames.data(), count);
        return frames;
    }
    static void read_at(uint64_t offset, uint32_t length = 0x8000) { observe(0, offset, length); }
    static void tick_after(uint32_t ms) {
        // The clock moves before the tick, so the tick stamps the new time and a mix right after
        // it sees a tick of age 0.
        now() += ms;
        mk_credits_music_tick();
    }
};

TEST_F(VsCredits, TheBankGivesItsSongEntries) {
    credits_song songs[kCreditsSongs];
    // The format word holds the codec from bit 0, the channels from bit 2 and the rate from bit 5.
    // Each of the last three entries has one of these at zero and the others good.
    const std::string bank = credits_bank({{kAdpcmMono44k, 0x100, 36 * 44100}, {1 | 2 << 2 | 48000 << 5, 0, 72 * 100},
                                           {0 | 1 << 2 | 44100 << 5, 0, 999}, {1 | 0 << 2 | 44100 << 5, 0, 999},
                                           {1 | 1 << 2, 0, 999}});
    const auto* b = reinterpret_cast<const uint8_t*>(bank.data());
    // Entries with no usable format still count, so an index into songs stays the index in the
    // bank's table.
    ASSERT_EQ(credits_bank_songs(b, bank.size(), songs, kCreditsSongs), 5);
    // The table gives starts relative to the wave data; the result is an offset in the file, here
    // 0x900, which can be compared with the offsets of reads.
    EXPECT_EQ(songs[0].start, 0x800u + 0x100u);
    EXPECT_EQ(songs[0].length, 36u * 44100u);
    EXPECT_EQ(songs[0].duration_ms, 44100u * 64u * 1000u / 44100u);  // 44100 blocks of 64 samples
    // Stereo blocks are 72 bytes for the same 64 samples: 7200 bytes are 100 blocks, 6400 samples,
    // 133 ms after the division drops its rest.
    EXPECT_EQ(songs[1].duration_ms, 100u * 64u * 1000u / 48000u);
    EXPECT_EQ(songs[2].duration_ms, 0u) << "codec 0";
    EXPECT_EQ(songs[3].duration_ms, 0u) << "no channels";
    EXPECT_EQ(songs[4].duration_ms, 0u) << "rate 0";
    // Not all 2048 bytes, no magic, a table of 23 bytes: none.
    EXPECT_EQ(credits_bank_songs(b, 2047, songs, kCreditsSongs), 0);
    std::string other = bank;
    other[0] = 'X';
    EXPECT_EQ(credits_bank_songs(reinterpret_cast<const uint8_t*>(other.data()), other.size(), songs, 16), 0);
    std::string small = bank;
    // The word at offset 20 is the table's length in bytes. An entry takes 24, so 23 hold none.
    poke32(small, 20, 23);
    EXPECT_EQ(credits_bank_songs(reinterpret_cast<const uint8_t*>(small.data()), small.size(), songs, 16), 0);
    // At most min(L / 24, 16) entries, and only those inside the 2048 bytes.
    std::vector<SongEntry> many(20, SongEntry{kAdpcmMono44k, 0, 64});
    std::string big = credits_bank(many);
    EXPECT_EQ(credits_bank_songs(reinterpret_cast<const uint8_t*>(big.data()), big.size(), songs, 16), 16);
    // 95 bytes: three whole entries, and the 23 left over are no fourth one.
    poke32(big, 20, 24 * 3 + 23);
    EXPECT_EQ(credits_bank_songs(reinterpret_cast<const uint8_t*>(big.data()), big.size(), songs, 16), 3);
    // The table starts at 2000, so two entries end exactly at 2048 and the third would lie
    // outside, although the table's length allows for 20.
    std::string edge = credits_bank(many, 0x800, 2048, 2048 - 24 * 2);
    EXPECT_EQ(credits_bank_songs(reinterpret_cast<const uint8_t*>(edge.data()), edge.size(), songs, 16), 2);
    // 0xFFFFFFF0 + 24 is 8 in 32 bits, which would pass a check against 2048 and then read far
    // outside the buffer. The sum has to be made in a wider type.
    poke32(edge, 16, 0xFFFFFFF0u);  // a table offset that wraps in 32 bits
    EXPECT_EQ(credits_bank_songs(reinterpret_cast<const uint8_t*>(edge.data()), edge.size(), songs, 16), 0);
}

// The bank's head is read from the game's own file: the redirect chain,
// which would send its path elsewhere, declines on the reading thread.
int g_bank_asks = 0;  // not per player
const char* bank_elsewhere(const char* path) {
    if (std::string(path).find("S_WB_INTRFACE") == std::string::npos) return nullptr;
    g_bank_asks++;
    return "/nonexistent/S_WB_INTRFACE.xwb";
}

TEST_F(VsCredits, TheBankIsTheGamesOwnWhateverTheRedirectSays) {
    // The chain must be in place before start(), because the loader opens the bank in there.
    const RedirectChain chain(&bank_elsewhere);
    g_bank_asks = 0;
    start();
    // Two entries prove that the real file was read: the path bank_elsewhere gives does not exist,
    // so following it would have found none.
    EXPECT_EQ(s_nsongs, 2);
    EXPECT_EQ(g_bank_asks, 0);
    // The hook itself is still installed. The read got past it without unhooking it, which would
    // have left other threads without their redirect for that time.
    EXPECT_EQ(vavodo_hook_get(xbox_path_redirect), &redirect_all);
}

TEST_F(VsCredits, WithoutSongsTheCreditsStayTheGamesAndSayItOnce) {
    LogLines log;
    start(false);
    mk_credits_music_tick();
    for (int i = 0; i < 5; i++) {
        tick_after(100);
        EXPECT_EQ(mix(1234), std::vector<int16_t>(512, 1234));
    }
    const std::string& text = log.text();
    EXPECT_EQ(count_of(text, "[CREDITS2] no songs of ours (" + std::string(g_exe_dir) +
                                 "/music/credits2.wav, credits3.wav): the credits' song goes round as it did\n"),
              1u)
        << text;
    EXPECT_EQ(count_of(text, "[CREDITS2] no " + std::string(g_exe_dir) + "/music/credits2.wav\n"), 1u) << text;
    EXPECT_EQ(count_of(text, "[CREDITS2] no " + std::string(g_exe_dir) + "/music/credits3.wav\n"), 1u) << text;
    // Song -1 means no read of the bank's songs has been seen yet. The bank is watched even when
    // there is nothing of ours to play.
    EXPECT_TRUE(log.has("[CREDITS2] the credits opened: our songs loading or missing, song -1 streaming, watching yes\n"))
        << text;
    EXPECT_EQ(s_ready.load(), 0);
}

TEST_F(VsCredits, SongsAreResampledTo48000StereoAndOddOnesRefused) {
    // 44100 Hz mono, a ramp: both channels equal, linear between neighbours.
    song_file(2, wav16_of(1, 44100, 441, [](size_t n) { return static_cast<int>(n) * 10; }));
    song_file(3, wav_file(1, 2, 48000, 24, std::string(600, '\x01')));
    LogLines log;
    // Called directly, without init, so the conversion runs on this thread and its results can be
    // read at once.
    song_load();
    ASSERT_EQ(s_ready.load(), 1);
    // 441 frames at 44100 Hz are 10 ms, which makes 480 frames at 48000 Hz.
    ASSERT_EQ(s_frames, 441u * 48000u / 44100u);
    for (uint32_t i = 0; i < s_frames; i++) {
        // Output frame i lies at i * 44100 / 48000 in the source: the quotient is the left
        // neighbour, the remainder the weight of the right one. Frame 1 is 0.91875 of the way from
        // 0 to 10, so 9.1875, stored as 9. Integers keep the position exact however long the song
        // is.
        const uint64_t p = static_cast<uint64_t>(i) * 44100;
        const uint64_t k = p / 48000, k1 = k + 1 < 441 ? k + 1 : 440;
        const double want = k * 10.0 + (k1 * 10.0 - k * 10.0) * static_cast<double>(p % 48000) / 48000.0;
        ASSERT_EQ(s_pcm[2 * i], static_cast<int16_t>(want)) << i;
        ASSERT_EQ(s_pcm[2 * i + 1], s_pcm[2 * i]) << i;
    }
    // Frame 479 lies at 440.08, past the last source frame 440. The right neighbour is held at
    // 440, so nothing is read beyond the data.
    EXPECT_EQ(s_pcm[2 * (s_frames - 1)], 4400) << "the last frame repeated";
    const std::string& text = log.text();
    EXPECT_TRUE(log.has("[CREDITS2] a song for the credits: " + std::string(g_exe_dir) + "/music/credits2.wav (0.0 s)\n"))
        << text;
    EXPECT_TRUE(log.has("[CREDITS2] ready: 0.0 s of our songs\n")) << text;
    EXPECT_TRUE(log.has(std::string(g_exe_dir) +
                        "/music/credits3.wav: not 16-bit PCM, mono or stereo (format 1, 24 bits, 2 channels)\n"))
        << text;
    // A second load must not append the songs again, which would give 960 frames.
    song_load();
    EXPECT_EQ(s_frames, 441u * 48000u / 44100u) << "once";

    // Both ends of the rate range, 8000 and 192000 Hz, are taken and one step outside either is
    // refused. An extensible header counts as the format its sub-format names.
    const struct {
        const char* name;
        std::string file;
        bool taken;
        const char* line;
    } cases[] = {
        {"32-bit", wav_file(1, 2, 48000, 32, std::string(800, '\x01')), false, "(format 1, 32 bits, 2 channels)"},
        {"7999 Hz", wav16(1, 7999, {1, 2, 3, 4}), false, "(format 1, 16 bits, 1 channels)"},
        {"192001 Hz", wav16(1, 192001, {1, 2, 3, 4}), false, "(format 1, 16 bits, 1 channels)"},
        {"float", wav_file(3, 1, 48000, 16, pcm16_bytes({1, 2})), false, "(format 3, 16 bits, 1 channels)"},
        {"3 channels", wav_file(1, 3, 48000, 16, pcm16_bytes({1, 2, 3})), false, "(format 1, 16 bits, 3 channels)"},
        {"8000 Hz", wav16(1, 8000, {1, 2, 3, 4}), true, nullptr},
        {"192000 Hz", wav16(2, 192000, {1, 2, 3, 4, 5, 6, 7, 8}), true, nullptr},
        {"extensible", riff_wave({{"fmt ", fmt_extensible(1, 2, 48000, 16)}, {"data", pcm16_bytes({5, 6})}}), true,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wav_info wav;
        uint64_t frames;
        char why[128] = {};
        EXPECT_EQ(credits_song_check(reinterpret_cast<const uint8_t*>(c.file.data()), c.file.size(), &wav, &frames, why,
                                     sizeof why),
                  c.taken ? 1 : 0);
        if (c.line) { EXPECT_EQ(std::string(why), std::string("not 16-bit PCM, mono or stereo ") + c.line); }
    }
    // 48000 Hz stereo is copied as it is.
    const std::string copy = wav16(2, 48000, {1, -2, 3, -4});
    wav_info wav;
    uint64_t frames;
    char why[128];
    ASSERT_EQ(credits_song_check(reinterpret_cast<const uint8_t*>(copy.data()), copy.size(), &wav, &frames, why, 128), 1);
    std::vector<int16_t> out(2 * frames);
    credits_song_resample(wav, out.data(), frames);
    EXPECT_EQ(out, (std::vector<int16_t>{1, -2, 3, -4}));
}

TEST_F(VsCredits, ASongWhoseBufferCannotBeHadIsLeftOut) {
    song_file(2, wav16(2, 48000, {1, 1, 2, 2}));
    song_file(3, wav16(2, 48000, {7, 7, 8, 8, 9, 9}));
    // Static because a lambda without captures can use it, and set to 0 on the next line because
    // it would keep its value if the test ran again in one process.
    static int asked;  // not per player
    asked = 0;
    // Only the first request fails, and that is credits2's. The loader must go on to credits3
    // instead of giving up on both.
    credits_alloc_for_tests([](size_t bytes) -> void* { return asked++ == 0 ? nullptr : std::malloc(bytes); });
    LogLines log;
    song_load();
    EXPECT_TRUE(log.has("[CREDITS2] " + std::string(g_exe_dir) + "/music/credits2.wav: no memory for it, left out\n"))
        << log.text();
    ASSERT_EQ(s_ready.load(), 1);
    ASSERT_EQ(s_frames, 3u);
    EXPECT_EQ(std::vector<int16_t>(s_pcm, s_pcm + 6), (std::vector<int16_t>{7, 7, 8, 8, 9, 9}));
    // The second song plays in the credits.
    mk_credits_music_tick();
    s_phase.store(1);
    s_switch_at.store(static_cast<uint32_t>(now()));
    const std::vector<int16_t> out = mix(0, 3);
    EXPECT_EQ(out[0], 0) << "the fade starts at 0";
    EXPECT_EQ(s_phase.load(), 2);
}

TEST_F(VsCredits, TheSongGoingRoundSwitchesInTheSameMixPeriod) {
    start();
    LogLines log;
    mk_credits_music_tick();
    read_at(kSongAt);  // its start
    EXPECT_EQ(s_entry.load(), 0);
    EXPECT_EQ(s_t0.load(), now());
    tick_after(100);
    // The song counts as well under way only after a read more than 1 MiB in. Without that mark,
    // the several reads at its start would look like a return to the start.
    read_at(kSongAt + (1u << 20));  // exactly 1 MiB in: not past it
    EXPECT_EQ(s_deep.load(), 0);
    read_at(kSongAt + (1u << 20) + 1);
    EXPECT_EQ(s_deep.load(), 1);
    EXPECT_EQ(mix(500), std::vector<int16_t>(512, 500)) << "still the game's";
    tick_after(100);
    // 0xFFFF is the last offset inside the first 64 KiB. With s_deep set, a read there can only
    // mean that the song began again.
    read_at(kSongAt + 0xFFFF);  // inside its first 64 KiB: gone round
    EXPECT_EQ(s_phase.load(), 1);
    EXPECT_EQ(s_switch_at.load(), now());
    EXPECT_EQ(s_deep.load(), 0);
    EXPECT_TRUE(log.has("[CREDITS2] song 0 went round (0.2 s after its start): ours now\n")) << log.text();
    // Same clock value as the read: the switch needs no further tick, so the game's song is not
    // heard starting over.
    const std::vector<int16_t> out = mix(500);
    EXPECT_EQ(s_phase.load(), 2);
    EXPECT_EQ(out[0], 500) << "the fade begins with the game's sound";
    // Frame 255 is 255/2400 into the fade: 1000 * 0.10625 + 500 * 0.89375 = 553. The gain is 1
    // here, as nothing of the game's song has been measured.
    EXPECT_NE(out[2 * 255], 500);
    // Reads of another entry or outside the bank's songs change nothing of it.
    read_at(kSongAt + kSongBytes + 10);
    EXPECT_EQ(s_entry.load(), 1);
    read_at(0x10);
    EXPECT_EQ(s_entry.load(), 1);
    EXPECT_EQ(s_phase.load(), 2);
}

TEST_F(VsCredits, ItsLastBuffersReadSwitchAfter600Ms) {
    start();
    LogLines log;
    mk_credits_music_tick();
    read_at(kSongAt);
    read_at(kSongAt + (2u << 20));
    tick_after(100);
    // The end of the read counts, not its start. This one ends 0x4801 bytes before the song's end,
    // one byte short; the next ends exactly 0x4800 before it and sets the switch.
    read_at(kSongAt + kSongBytes - 0x4800 - 0x1001, 0x1000);  // short of its last 18 KiB
    EXPECT_EQ(s_phase.load(), 0);
    read_at(kSongAt + kSongBytes - 0x4800 - 0x1000, 0x1000);
    EXPECT_EQ(s_phase.load(), 1);
    EXPECT_EQ(s_switch_at.load(), now() + 600);
    EXPECT_TRUE(log.has("[CREDITS2] song 0: its last buffers read (0.1 s after its start): ours now\n")) << log.text();
    tick_after(100);
    mix(0);
    EXPECT_EQ(s_phase.load(), 1) << "not yet";
    tick_after(100);
    // This makes 600 ms since the read, with the last tick 400 ms old. That age must stay under
    // 500, or the mix would take the credits for ended.
    now() += 400;
    mix(0);
    EXPECT_EQ(s_phase.load(), 2);
}

TEST_F(VsCredits, TheAfterSwitchStartsOurSongsThatLongAfterTheCreditsOpen) {
    set_switch("MK_CREDITS2_AFTER", "5000");
    start();
    mk_credits_music_tick();
    EXPECT_EQ(s_phase.load(), 1);
    EXPECT_EQ(s_switch_at.load(), now() + 5000);
    // 4900 ms in steps of 100, since a longer pause between ticks would end the session. The 99
    // after them stop at 4999, one short of the switch.
    for (int i = 0; i < 49; i++) tick_after(100);
    now() += 99;
    EXPECT_EQ(mix(300), std::vector<int16_t>(512, 300));
    now() += 1;
    mix(300);
    EXPECT_EQ(s_phase.load(), 2);
}

TEST_F(VsCredits, TheBackstopSwitchesAfter163point5Seconds) {
    start();
    LogLines log;
    mk_credits_music_tick();
    read_at(kSongAt);
    const uint64_t t0 = now();
    // The loop ends at exactly 163500 ms with the phase still 0, so the limit itself does not
    // switch; one more millisecond does. No tick follows that step: the mix alone finds the limit
    // passed.
    while (now() - t0 < 163500) {
        tick_after(100);
        mix(10);
        ASSERT_EQ(s_phase.load(), 0) << now() - t0;
    }
    now() += 1;
    mix(10);
    EXPECT_EQ(s_phase.load(), 2) << "switched and started in the same period";
    EXPECT_TRUE(log.has("[CREDITS2] backstop: 163.5 s since the song's start, no end seen (2 reads seen in the credits): "
                        "ours now\n") ||
                log.has("[CREDITS2] backstop: 163.5 s since the song's start, no end seen (1 reads seen in the credits): "
                        "ours now\n"))
        << log.text();
    EXPECT_TRUE(log.has("[CREDITS2] 30 s into the credits: phase 0"));
}

TEST_F(VsCredits, ComingBackWithinASecondAndAHalfKeepsTheSession) {
    start();
    LogLines log;
    mk_credits_music_tick();
    const uint32_t opened = s_session_t.load();
    tick_after(1500);
    EXPECT_EQ(s_session_t.load(), opened) << "1500 ms is no pause";
    tick_after(1501);
    EXPECT_EQ(s_session_t.load(), now()) << "a new session";
    // One line for the first opening and one for the pause of 1501 ms; the pause of 1500 adds
    // none.
    EXPECT_EQ(count_of(log.text(), "[CREDITS2] the credits opened: our songs ready, song -1 streaming, watching yes\n"), 2u)
        << log.text();
}

TEST_F(VsCredits, TheMixFadesInAtTheGameSongsLoudness) {
    start();
    mk_credits_music_tick();
    // 3 s of the session are not measured; then 94 periods of 1581.
    for (int i = 0; i < 30; i++) mix(30000), tick_after(100);
    // 94 periods of 512 samples are 48128, just over the 48001 needed; 93 would give 47616. A tick
    // in every fourth period keeps the session going.
    for (int i = 0; i < 94; i++) {
        if (i % 4 == 0) tick_after(100);
        // The sign alternates from period to period, so a plain average would be 0; the loudness
        // must not depend on the sign.
        mix(i % 2 ? -1581 : 1581);
    }
    s_switch_at.store(static_cast<uint32_t>(now()));
    s_phase.store(1);
    LogLines log;
    std::vector<int16_t> game(2 * 2400 + 8, 400);
    // Ten calls, nine of 256 frames and a last one of 100, so the fade has to carry on from one
    // period to the next.
    for (int at = 0; at < 2400 + 4; at += 256) {
        tick_after(1);
        const int n = at + 256 <= 2404 ? 256 : 2404 - at;
        post_mix(game.data() + 2 * at, n);
    }
    EXPECT_TRUE(log.has("[CREDITS2] ours now (as loud as the game's song came out: 0.50)\n")) << log.text();
    EXPECT_FLOAT_EQ(s_gain, 1581.0f / 3162.0f);
    // Ours rise over 2400 frames, 50 ms, while the game's sound falls by the same share. At frame
    // 600 a is 0.25: left is 1000 * 0.5 * 0.25 + 400 * 0.75 = 425 and right -125 + 300 = 175. From
    // 2400 on only ours is left, 500 and -500.
    const auto expect = [](uint32_t i, int c) {
        const float a = i >= 2400 ? 1.0f : static_cast<float>(i) / 2400.0f;
        const float ours = (c ? -1000.0f : 1000.0f) * (1581.0f / 3162.0f) * a;
        return static_cast<int16_t>(ours + 400.0f * (1.0f - a));
    };
    for (uint32_t i : {0u, 1u, 600u, 1200u, 2399u, 2400u, 2403u})
        for (int c = 0; c < 2; c++) EXPECT_EQ(game[2 * i + c], expect(i, c)) << i << " " << c;
    // The loop comes back to the start of our songs, faded in again.
    EXPECT_EQ(s_pos, 2404u);
    // The last of the 9600 frames. It plays at full gain, with no fade out, and the next frame is
    // 0 again, where the share of ours is 0. The fade follows the position in the loop, not the
    // time since the switch.
    s_pos = 9599;
    tick_after(1);
    std::vector<int16_t> wrap(4, 400);
    post_mix(wrap.data(), 2);
    EXPECT_EQ(wrap[0], static_cast<int16_t>(1000.0f * 0.5f + 0.0f));
    EXPECT_EQ(wrap[2], 400) << "frame 0 of the loop: the game's sound";
    // Fewer than 48001 samples measured: as recorded.
    vs_credits_reset_for_tests();
    start();
    mk_credits_music_tick();
    tick_after(3100);
    for (int i = 0; i < 93; i++) mix(1581);
    s_phase.store(1);
    s_switch_at.store(static_cast<uint32_t>(now()));
    mix(0);
    EXPECT_EQ(s_gain, 1.0f);
}

TEST_F(VsCredits, WhenTheTicksStopTheGameHasItsSoundBack) {
    start();
    mk_credits_music_tick();
    s_phase.store(1);
    s_switch_at.store(static_cast<uint32_t>(now()));
    mix(0);
    ASSERT_EQ(s_phase.load(), 2);
    LogLines log;
    // No tick from here on. At 499 ms since the last one ours still play; at 500 the mix itself
    // gives the sound back and clears the phase, as no tick may come again to do it.
    now() += 499;
    EXPECT_NE(mix(100), std::vector<int16_t>(512, 100));
    now() += 1;
    EXPECT_EQ(mix(100), std::vector<int16_t>(512, 100));
    EXPECT_EQ(s_phase.load(), 0);
    EXPECT_EQ(count_of(log.text(), "[CREDITS2] the credits ended: the game's sound again\n"), 1u) << log.text();
}

TEST_F(VsCredits, TheLogSwitchAddsTheBanksSongsAndTheMixEvery20Seconds) {
    // Set before start(), as is the log, because the bank's lines are written while the loader
    // reads it.
    set_switch("MK_CREDITS2_LOG", "1");
    LogLines log;
    start();
    char line[128];
    // The same sum as the reader's: whole blocks of 36 bytes, 64 samples each, giving 126811 ms.
    // The ull matters, since 5592384 * 1000 does not fit in 32 bits.
    std::snprintf(line, sizeof line, "[CREDITS2] bank song 0: 00000800 + %08X, %u ms\n", kSongBytes,
                  static_cast<unsigned>(kSongBytes / 36 * 64 * 1000ull / 44100));
    mk_credits_music_tick();
    mix(0);
    // The first mix logs at once, the one 19999 ms later does not, and the one at 20000 does. With
    // no tick in between, that second line reads "on 0".
    now() += 19999;
    mix(0);
    now() += 1;
    mix(0);
    const std::string& text = log.text();
    EXPECT_TRUE(text.find(line) != std::string::npos) << text;
    EXPECT_TRUE(text.find("[CREDITS2] bank song 1: 00300800 + 00001000, ") != std::string::npos) << text;
    EXPECT_EQ(count_of(text, "[CREDITS2] mix: on 1 phase 0\n"), 1u) << text;
    EXPECT_EQ(count_of(text, "[CREDITS2] mix: on 0 phase 0\n"), 1u) << text;
}

TEST_F(VsCredits, TheSwitchTurnsItAllOff) {
    set_switch("MK_NOCREDITS2", "1");
    start();
    // -1 means the bank was never read, unlike a count of 0. The files are all there, so only the
    // switch can be the cause.
    EXPECT_EQ(s_nsongs, -1);
    EXPECT_EQ(vavodo_hook_get(xbox_apu_post_mix), nullptr);
    mk_credits_music_tick();
    // The tick returns before it stamps its time or tries a load, so no session opens.
    EXPECT_EQ(s_last.load(), 0u);
    EXPECT_EQ(s_load_tried.load(), 0);
}

TEST_F(VsCredits, OurOwnPathsAndTheCoarseClock) {
    const auto own = put(program, "mine.wav", wav16(2, 48000, {3, 3}));
    set_switch("MK_CREDITS2", own.string().c_str());
    set_switch("MK_CREDITS3", "");
    set_switch("MK_CREDITS2_COARSE", "1");
    now() = 50013;
    LogLines log;
    mk_credits_music_tick();
    // The coarse clock rounds down: 50013 becomes 50000.
    EXPECT_EQ(s_last.load(), 50000u);
    // Neither init nor a join came before, so the tick itself has loaded the song by the time it
    // returns.
    EXPECT_EQ(s_frames, 1u);
    EXPECT_TRUE(log.has("[CREDITS2] a song for the credits: " + own.string() + " (0.0 s)\n")) << log.text();
    EXPECT_TRUE(log.has("[CREDITS2] no " + std::string(g_exe_dir) + "/music/credits3.wav\n")) << log.text();
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
