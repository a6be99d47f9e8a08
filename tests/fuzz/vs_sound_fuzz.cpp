// Fuzz target of the versus sound readers: the input's first byte chooses
// the reader (vs_sound_seeds.h), the rest is the file, copied to a buffer of
// its own size so that a read past it is a sanitizer report. The WAV reader
// as a cue must give whole samples of the format it accepted; as a credits
// song its 48000 Hz frames must be what the resampler can fill; the credits
// bank's entries stay within their count. None of them loops: the walk of
// chunks moves forward by at least 8 bytes a chunk.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "mods/versus/vs_credits.h"
#include "mods/versus/vs_cues.h"
#include "mods/versus/vs_wav.h"
#include "vs_sound_seeds.h"

namespace {

void check(bool ok) {
    if (!ok) abort();
}

// A song larger than this is not resampled here (the size checks still run).
constexpr uint64_t kMostFrames = 1u << 22;

void cue(const uint8_t* file, size_t size) {
    const vs_cue_pcm pcm = vs_cue_convert(file, size);
    if (!pcm.ok) {
        check(pcm.samples.empty());
        return;
    }
    check(pcm.channels == 1 || pcm.channels == 2);
    check(pcm.rate != 0);
    check(pcm.samples.size() <= size);
}

void song(const uint8_t* file, size_t size) {
    wav_info wav;
    uint64_t frames = 0;
    char why[128];
    if (!credits_song_check(file, size, &wav, &frames, why, sizeof why)) {
        check(std::memchr(why, 0, sizeof why) != nullptr);
        return;
    }
    check(wav.data >= file && wav.data + wav.data_bytes <= file + size);
    if (frames > kMostFrames) return;
    std::vector<int16_t> out(2 * frames);
    credits_song_resample(wav, out.data(), frames);
}

void credits_bank(const uint8_t* file, size_t size) {
    credits_song songs[kCreditsSongs];
    const int n = credits_bank_songs(file, size, songs, kCreditsSongs);
    check(n >= 0 && n <= kCreditsSongs);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const auto reader = static_cast<vavodo_fuzz::VsSoundReader>(data[0] % vavodo_fuzz::kVsSoundReaders);
    const size_t bytes = size - 1;
    std::unique_ptr<uint8_t[]> file(new uint8_t[bytes ? bytes : 1]);
    if (bytes) std::memcpy(file.get(), data + 1, bytes);
    switch (reader) {
        case vavodo_fuzz::kVsCueWav: cue(file.get(), bytes); break;
        case vavodo_fuzz::kVsSongWav: song(file.get(), bytes); break;
        case vavodo_fuzz::kVsCreditsBank: credits_bank(file.get(), bytes); break;
        // The wave banks' and the troll records' readers come with their files.
        default: break;
    }
    return 0;
}
