// The credits songs' four threads at once: the loader converting the songs,
// a thread of the game's file reads feeding the observer, the audio
// output's post-mix loop and the game thread's tick, all on one clock that
// the game thread moves. Every loop is bounded; under the thread sanitizer
// the words they share cross cleanly, and the songs, once ready, are whole.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "mods/versus/sound_bench.h"
#include "mods/versus/vs_credits.h"
#include "runtime/clock.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

std::atomic<uint64_t> g_clock{100000};  // not per player
uint64_t shared_clock() { return g_clock.load(); }

class VsCreditsThreads : public SoundBench {
protected:
    void SetUp() override {
        SoundBench::SetUp();
        mk_clock_override_for_tests(&shared_clock);
    }
};

TEST_F(VsCreditsThreads, LoaderReadsMixAndTickAtOnce) {
    constexpr uint32_t kSongBytes = 3u << 20;
    constexpr uint64_t kSongAt = 0x800;
    sound_file("S_WB_INTRFACE.xwb", credits_bank({{1 | 1 << 2 | 44100 << 5, 0, kSongBytes}}));
    song_file(2, wav16_of(1, 44100, 88200, [](size_t n) { return static_cast<int>(n % 2000) - 1000; }));
    song_file(3, wav16_of(2, 48000, 48000, [](size_t n) { return n % 2 ? 700 : -700; }));
    mk_credits_music_init();  // the loader thread starts here
    std::atomic<bool> done{false};
    std::thread reads([&] {
        // The game's song read through in 64 KiB pieces, again and again.
        for (int k = 0; k < 4000 && !done.load(); k++) {
            const uint64_t piece = static_cast<uint64_t>(k % (kSongBytes / 0x10000)) * 0x10000;
            observe(0, kSongAt + piece, 0x10000);
        }
    });
    std::thread mix([&] {
        std::vector<int16_t> frames(512);
        for (int k = 0; k < 4000 && !done.load(); k++) {
            for (size_t i = 0; i < frames.size(); i++) frames[i] = static_cast<int16_t>((i * 37 + k) % 3000);
            post_mix(frames.data(), 256);
        }
    });
    for (int k = 0; k < 2000; k++) {
        g_clock.fetch_add(5);
        mk_credits_music_tick();
    }
    done.store(true);
    reads.join();
    mix.join();
    credits_join_loader_for_tests();
    ASSERT_EQ(s_ready.load(), 1);
    EXPECT_EQ(s_frames, 88200u * 48000u / 44100u + 48000u);
    EXPECT_EQ(s_pcm[2 * (s_frames - 1)], -700) << "the last song whole";
    const int phase = s_phase.load();
    EXPECT_TRUE(phase >= 0 && phase <= 2) << phase;
    EXPECT_LT(s_pos, s_frames);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
