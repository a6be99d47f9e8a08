// The credits songs: the user's own songs (music/credits2.wav and
// credits3.wav beside the program) faded in over the credits in the final
// audio mix once the game's credits song has played through, at the
// loudness the game's song had, until the credits close.
//
// Four threads meet here: the loader thread (the songs, then s_ready), the
// game thread (init and the tick), the thread of the game's file reads
// (observe) and the audio output thread (post_mix). Every word two of them
// touch is atomic; s_pcm and s_frames are published by s_ready (release
// after they are complete, acquire before the mix reads them); the loudness
// sums are the mix's alone, the tick asks for their reset through a flag.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

constexpr int kCreditsSongs = 16;

// One song of the game's interface streaming bank.
struct credits_song {
    uint64_t start;        // file offset of its wave data
    uint32_t length;       // bytes
    uint32_t duration_ms;  // 0 when its format does not tell
};
extern credits_song s_songs[kCreditsSongs];
extern int s_nsongs;  // -1 until the bank was read (published with the hooks)

// The user's songs: 48000 Hz stereo frames.
extern int16_t* s_pcm;
extern uint32_t s_frames;
extern std::atomic<int> s_ready;        // at least one frame loaded
extern std::atomic<int> s_load_tried;   // the loading has started

// The credits session (times on the system tick in ms, 0 = never).
extern std::atomic<uint32_t> s_last;       // the last tick
extern std::atomic<uint32_t> s_session_t;  // the session opened
extern std::atomic<int> s_phase;           // 0 the game's song, 1 ours at s_switch_at, 2 ours
extern std::atomic<uint32_t> s_switch_at;
extern std::atomic<int> s_entry;           // bank entry being read, -1 none
extern std::atomic<uint32_t> s_t0;         // its data first read from its start, 0 unknown
extern std::atomic<int> s_deep;            // reads went past its first MiB
extern std::atomic<uint64_t> s_lastoff;
extern std::atomic<uint32_t> s_nreads, s_nmix;
// The mix thread's own: the loudness measured, the gain and the next frame.
extern double s_sumsq;
extern uint64_t s_cnt;
extern float s_gain;
extern uint32_t s_pos;

// Once per run, never with MK_NOCREDITS2 (the main menu's draw): reads the
// bank's song entries, starts the loader and installs the two hooks.
void mk_credits_music_init();
// Loads and converts the user's songs, once.
void song_load();
// The loader thread's body.
void loader(void* param);
// Every step of the credits scroll.
void mk_credits_music_tick();
// The file-read observer: (the kernel caller, the read's file offset, its length).
void observe(uint32_t caller, uint64_t offset, uint32_t length);
// The post-mix hook: `count` stereo 16-bit frames at 48000 Hz, changed in place.
void post_mix(int16_t* frames, int count);

// The bank's song entries from the first bytes of "S_WB_INTRFACE.xwb": the
// number taken (at most `max`), 0 when the bytes are no bank.
int credits_bank_songs(const uint8_t* bytes, size_t length, credits_song* out, int max);
// A user's song file: 1 when it is 16-bit PCM, mono or stereo, 8000 to
// 192000 Hz, with `*wav` its format and data and `*frames` the 48000 Hz
// frames it makes; 0 refused, `why` its log text.
struct wav_info;
int credits_song_check(const uint8_t* bytes, size_t length, wav_info* wav, uint64_t* frames, char* why,
                       size_t why_size);
// Writes those `frames` stereo frames (copied at 48000 Hz stereo, else
// resampled linearly, mono on both channels).
void credits_song_resample(const wav_info& wav, int16_t* out, uint64_t frames);

// Tests only: waits for the loader thread to end.
void credits_join_loader_for_tests();
// Tests only: the songs' buffers come from `alloc` (null: malloc).
void credits_alloc_for_tests(void* (*alloc)(size_t bytes));
// Tests only: joins the loader, takes the hooks back, frees the songs and
// returns every word to its start.
void vs_credits_reset_for_tests();
