// Game sound banks and ADPCM (see sound_banks.h).
#include "mods/heroes/sound_banks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mods/heroes/anim_images.h"
#include "mods/heroes/pack_files.h"
#include "mods/heroes/sound_files.h"
#include "platform/host_files.h"

using namespace sound_file;

namespace {

// Fetches one wave from a game sound bank as 16-bit PCM, and converts between PCM and 36-byte
// ADPCM blocks. bank_wave chooses the route by the name's prefix: pair_wave looks a sound id up in
// a table and takes the wave from the bank cached beside it in s_bank, while streaming_wave opens
// its bank for each request and loads just the tables and the one wave. Both routes end in
// decoded, which runs adpcm_dec. The encoder replays the decoder's own arithmetic through delta_of
// and the clamps, so its predictor stays equal to what decoding will produce.
constexpr size_t kNameChars = 31;
constexpr uint64_t kMaxSamples = uint64_t{1} << 40;  // far above any wave; keeps the sizes below wrapping

// The table-and-bank pair last asked for: its name and both files (null
// when one could not be read; it stays so until another name is asked).
struct BankCache {
    char lb[kNameChars + 1];
    // Tells a cache holding the empty name from one never filled, since a zeroed lb would match ""
    // as well.
    bool named;
    uint8_t* t;
    uint64_t tl;
    uint8_t* w;
    uint64_t wl;
};
BankCache s_bank;  // not per player

// Folds ASCII letters only, whatever the locale. The terminator is compared like any character, so
// "abc" does not match "abcd".
bool same_name(const char* a, const char* b) {
    for (;; a++, b++) {
        const char x = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
        const char y = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (x != y) return false;
        if (!x) return true;
    }
}

// The game's own host file of a console path: the path redirect is off on
// this thread for the translation, so a generated replacement is never read.
bool game_file(const char* format, const char* name, char* host, size_t size) {
    char console[600];
    // snprintf returns the length the whole path needs, so 600 or more means it was cut, and a cut
    // path could name another file.
    if (std::snprintf(console, sizeof console, format, name) >= static_cast<int>(sizeof console)) return false;
    return mk_host_path(console, host, size) != 0;
}

uint8_t* read_game(const char* format, const char* name, uint64_t* length) {
    char host[kPackPathChars];
    *length = 0;
    if (!game_file(format, name, host, sizeof host)) return nullptr;
    return read_all(host, length);
}

// The reset after the frees matters: it clears the pointers, so a second release frees nothing
// twice, and it drops the name, so the next request reads again.
void release_bank() {
    std::free(s_bank.t);
    std::free(s_bank.w);
    s_bank = BankCache{};
}

// The count goes to a local first, so a failed decode leaves the caller's len and rate untouched.
// A wave shorter than one block still succeeds, with a count of 0.
int16_t* decoded(const ImageView& wave, uint64_t* len, uint32_t* rate, uint32_t wave_rate) {
    uint64_t count = 0;
    int16_t* samples = adpcm_dec(wave.data, wave.size, &count);
    if (!samples) return nullptr;
    *len = count;
    *rate = wave_rate;
    return samples;
}

// The first table entry with the sound id gives the wave's index k, which then selects the bank
// entry. The result is a block of its own, so it outlives the cached files.
int16_t* pair_wave(const char* name, uint32_t sound_id, uint64_t* len, uint32_t* rate) {
    const size_t chars = std::strlen(name);
    if (!s_bank.named || chars > kNameChars || !same_name(name, s_bank.lb)) {
        release_bank();
        // A name too long to remember is read again at every ask.
        if (chars <= kNameChars) {
            std::memcpy(s_bank.lb, name, chars + 1);
            s_bank.named = true;
        }
        s_bank.t = read_game(kTablePath, name, &s_bank.tl);
        s_bank.w = read_game(kBankPath, name, &s_bank.wl);
    }
    const ImageView table{s_bank.t, s_bank.t ? s_bank.tl : 0};
    const ImageView bank{s_bank.w, s_bank.w ? s_bank.wl : 0};
    int16_t* out = nullptr;
    uint32_t magic = 0, count = 0;
    // The magic and the count take the first 8 bytes, hence the size test.
    if (table.size > 7 && bank.data && table.u32(0, magic) && magic == kTableMagic && table.u32(kTableCount, count)) {
        // Marks "not found"; a 32-bit count can never reach this index.
        uint64_t k = UINT64_MAX;
        for (uint64_t i = 0; i < count; i++) {
            uint32_t id = 0;
            const uint64_t at = kTableEntries + kTableEntry * i;
            // Ends the search at the first entry beyond the file, so an oversized count cannot
            // keep the loop running.
            if (!table.fits(at, kTableEntry) || !table.u32(at, id)) break;
            if (id == sound_id) {
                k = i;
                break;
            }
        }
        uint32_t version = 0, waves = 0, format = 0, offset = 0, length = 0;
        // With k at UINT64_MAX this wraps to a meaningless offset, which is harmless only because
        // the condition below tests k before reading through it.
        const uint64_t entry = kV1Entries + kV1Entry * k;
        if (k != UINT64_MAX && bank.size > kV1Entries && bank.u32(0, magic) && magic == kBankMagic &&
            bank.u32(kBankVersion, version) && version == kV1 && bank.u32(kV1Count, waves) && k < waves &&
            bank.fits(kV1Entries, kV1Entry * uint64_t{waves}) && bank.u32(entry + kV1Format, format) &&
            bank.u32(entry + kV1Offset, offset) && bank.u32(entry + kV1Length, length) &&
            (format & kV1Codec) == kV1MonoAdpcm) {
            // The rate sits above the 5 codec bits: a format of 705603 is 22050 * 32 + 3, so codec
            // 3 at 22050.
            const uint32_t wave_rate = format >> kV1RateShift & kV1RateMask;
            // With 10 waves the data region starts at 80 + 20 * 10 = 280.
            const uint64_t data = kV1Entries + kV1Entry * uint64_t{waves};
            // The sum in 64 bits: an offset near 2^32 cannot wrap back into
            // the file. A wave without a rate could not be played.
            if (wave_rate && bank.fits(data + offset, length))
                out = decoded(bank.sub(data + offset, length), len, rate, wave_rate);
        }
    }
    // Must come after the decode, because the views above point into these buffers.
    if (chars > kNameChars) release_bank();
    return out;
}

// `length` bytes of an open file from `offset` into `out`; false when short.
bool read_at(plat_file* f, uint64_t offset, uint64_t length, std::vector<uint8_t>& out) {
    // Leaves room for the longest wave and for the largest table, 4095 * 64 = 262080 bytes, and
    // keeps the remaining length within the 32-bit cast below.
    if (length > kV2MaxWave + 0x100000) return false;
    out.assign(static_cast<size_t>(length), 0);
    uint64_t done = 0;
    while (done < length) {
        uint32_t error = 0;
        const int64_t got =
            plat_file_pread(f, out.data() + done, static_cast<uint32_t>(length - done), offset + done, &error);
        // A read may return fewer bytes than asked, so the loop goes on; zero or an error ends it,
        // or a short file would loop forever.
        if (got <= 0) return false;
        done += static_cast<uint64_t>(got);
    }
    return true;
}

// Leaves the file open on every path; streaming_wave closes it.
int16_t* stream_wave(plat_file* f, const char* sound_name, uint64_t* len, uint32_t* rate) {
    std::vector<uint8_t> head, info, entries, names;
    if (!read_at(f, 0, kV2Header, head)) return nullptr;
    const ImageView h{head.data(), head.size()};
    uint32_t magic = 0, version = 0, info_at = 0, entries_at = 0, names_at = 0, waves_at = 0;
    if (!h.u32(0, magic) || magic != kBankMagic || !h.u32(kBankVersion, version) || version != kV2 ||
        !h.u32(kV2BankData, info_at) || !h.u32(kV2EntryTable, entries_at) || !h.u32(kV2NameTable, names_at) ||
        !h.u32(kV2WaveData, waves_at) || !read_at(f, info_at, kV2BankDataSize, info))
        return nullptr;
    const ImageView b{info.data(), info.size()};
    uint32_t count = 0, entry_size = 0, name_size = 0;
    // The minimum entry size of 16 guarantees that the format, offset and length words at 4, 8 and
    // 12 lie inside each entry, and the name limit fits the buffer below.
    if (!b.u32(kV2Count, count) || !b.u32(kV2EntrySize, entry_size) || !b.u32(kV2NameSize, name_size) ||
        count < 1 || count > kV2MaxCount || entry_size < kV2MinEntry || entry_size > kV2MaxEntry ||
        name_size < kV2MinName || name_size > kV2MaxName)
        return nullptr;
    if (!read_at(f, entries_at, uint64_t{count} * entry_size, entries) ||
        !read_at(f, names_at, uint64_t{count} * name_size, names))
        return nullptr;
    const ImageView e{entries.data(), entries.size()}, n{names.data(), names.size()};
    for (uint64_t i = 0; i < count; i++) {
        // The whole field, ended after its full size.
        char name[kV2MaxName + 1] = {};
        const ImageView field = n.sub(i * name_size, name_size);
        if (!field.data) return nullptr;
        std::memcpy(name, field.data, static_cast<size_t>(field.size));
        if (!same_name(name, sound_name)) continue;
        // The first entry of the name decides.
        uint32_t format = 0, offset = 0, length = 0;
        const uint64_t at = i * entry_size;
        if (!e.u32(at + kV2Format, format) || !e.u32(at + kV2Offset, offset) || !e.u32(at + kV2Length, length))
            return nullptr;
        // The low 5 bits hold the tag and the channels: 22050 << 5 | 4 | 1 is 705605, which shifts
        // back to 22050.
        const uint32_t wave_rate = format >> kV2RateShift;
        if ((format & kV2Tag) != kV2Pcm || (format & kV2Channels) != kV2Mono || length > kV2MaxWave || !wave_rate)
            return nullptr;
        std::vector<uint8_t> wave;
        if (!read_at(f, uint64_t{waves_at} + offset, length, wave)) return nullptr;
        return decoded(ImageView{wave.data(), wave.size()}, len, rate, wave_rate);
    }
    return nullptr;
}

int16_t* streaming_wave(const char* name, const char* sound_name, uint64_t* len, uint32_t* rate) {
    if (!sound_name) return nullptr;
    char host[kPackPathChars];
    if (!game_file(kStreamPath, name, host, sizeof host)) return nullptr;
    uint32_t error = 0;
    plat_file* f =
        plat_file_open(plat_utf8_to_utf16(host).c_str(), 0x80000000u, 1 | 2, PLAT_OPEN_EXISTING, 0, &error);
    if (!f) return nullptr;
    // The single close below serves all of stream_wave's early returns.
    int16_t* out = stream_wave(f, sound_name, len, rate);
    plat_file_close(f);
    return out;
}

// The decoder's delta of a code at a step: step/8, plus the step for bit 2,
// half of it for bit 1, a quarter for bit 0; bit 3 the sign.
int32_t delta_of(uint32_t code, int32_t step) {
    // Each shift truncates on its own, so the terms cannot be merged into one product: code 7 at
    // step 7 gives 0 + 7 + 3 + 1 = 11, not 15 * 7 / 8 = 13.
    int32_t delta = step >> 3;
    if (code & 4) delta += step;
    if (code & 2) delta += step >> 1;
    if (code & 1) delta += step >> 2;
    return (code & 8) ? -delta : delta;
}

int32_t clamp16(int32_t v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; }
// Keeps the index within the 89 entries of the step table.
int clamp_index(int v) { return v < 0 ? 0 : v > kMaxStepIndex ? kMaxStepIndex : v; }

// Picks the bits greedily, largest part first. Sample 100 against predictor 80 at step 16: the
// difference 20 sets bit 2 and leaves 4, which is below 8 but reaches 4, so the code is 5 and
// delta_of moves the predictor by 22 to 102. A larger gap saturates at 7, and later codes catch up
// as the step grows.
uint32_t quantise(int32_t sample, int32_t predictor, int32_t step) {
    int32_t diff = sample - predictor;
    uint32_t code = 0;
    if (diff < 0) {
        code = 8;
        diff = -diff;
    }
    if (diff >= step) {
        code |= 4;
        diff -= step;
    }
    if (diff >= step >> 1) {
        code |= 2;
        diff -= step >> 1;
    }
    if (diff >= step >> 2) code |= 1;
    return code;
}

}  // namespace

int16_t* bank_wave(const char* bank, const char* fallback, uint32_t sound_id, const char* sound_name, uint64_t* len,
                   uint32_t* rate) {
    const char* name = bank ? bank : fallback;
    if (!name || !len || !rate) return nullptr;
    // The prefix is case-sensitive. The second character is read only after the first matched, so
    // an empty name stays in bounds and goes to pair_wave.
    if (name[0] == 'S' && name[1] == ':') return streaming_wave(name + 2, sound_name, len, rate);
    return pair_wave(name, sound_id, len, rate);
}

// Bytes after the last whole block are ignored: 100 bytes give 2 blocks and 128 samples. Null data
// counts as no blocks.
int16_t* adpcm_dec(const uint8_t* data, uint64_t bytes, uint64_t* samples) {
    const uint64_t blocks = data ? bytes / kBlockBytes : 0;
    if (samples) *samples = 0;
    // Tested before the multiplication, so the sample count cannot overflow.
    if (blocks > kMaxSamples / kBlockSamples) return nullptr;
    const uint64_t count = blocks * kBlockSamples;
    int16_t* out = static_cast<int16_t*>(std::malloc(blocks ? static_cast<size_t>(count) * sizeof(int16_t) : 128));
    if (!out) return nullptr;
    for (uint64_t b = 0; b < blocks; b++) {
        const uint8_t* block = data + b * kBlockBytes;
        int16_t* o = out + b * kBlockSamples;
        // Little-endian; the cast restores the sign, so bytes FE FF give -2.
        int32_t predictor = static_cast<int16_t>(block[kBlockSample] | block[kBlockSample + 1] << 8);
        // The stored byte can reach 255, which would index past the step table.
        int index = block[kBlockIndex] > kMaxStepIndex ? kMaxStepIndex : block[kBlockIndex];
        o[0] = static_cast<int16_t>(predictor);
        for (uint32_t j = 0; j + 1 < kBlockCodeCount; j++) {
            const uint32_t code = block[kBlockCodes + j / 2] >> ((j & 1) * 4) & 0xF;
            // The delta uses the step from before this code moves the index; the encoder keeps the
            // same order.
            predictor = clamp16(predictor + delta_of(code, s_ima_step[index]));
            index = clamp_index(index + s_ima_idx[code & 7]);
            o[j + 1] = static_cast<int16_t>(predictor);
        }
    }
    if (samples) *samples = count;
    return out;
}

uint8_t* adpcm_enc(const int16_t* samples, uint64_t count, uint64_t* bytes) {
    if (bytes) *bytes = 0;
    if (count > kMaxSamples || (count && !samples)) return nullptr;
    // Rounds up: 65 samples take (65 + 63) / 64 = 2 blocks, so decoding returns 128 samples.
    const uint64_t blocks = (count + kBlockSamples - 1) / kBlockSamples;
    // Zeroed memory is required: the codes are ORed in as nibbles, and header byte 3 is never
    // written.
    uint8_t* out = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(blocks ? blocks : 1), kBlockBytes));
    if (!out) return nullptr;
    const auto at = [&](uint64_t i) -> int32_t { return i < count ? samples[i] : 0; };
    // Carries over from block to block, while the predictor restarts at each block's exact first
    // sample, so its error does not build up across blocks.
    int index = 0;
    for (uint64_t b = 0; b < blocks; b++) {
        uint8_t* block = out + b * kBlockBytes;
        const uint64_t first = b * kBlockSamples;
        int32_t predictor = at(first);
        block[kBlockSample] = static_cast<uint8_t>(predictor);
        block[kBlockSample + 1] = static_cast<uint8_t>(predictor >> 8);
        block[kBlockIndex] = static_cast<uint8_t>(index);
        for (uint32_t j = 0; j < kBlockCodeCount; j++) {
            // Code j carries sample first + j + 1; past the end the last one
            // once more, then silence. Code 63 carries sample first + 63.
            int32_t target;
            if (j + 1 == kBlockCodeCount) target = at(first + j);
            else if (first + j + 1 < count) target = at(first + j + 1);
            else target = at(first + j);
            const int32_t step = s_ima_step[index];
            const uint32_t code = quantise(target, predictor, step);
            // Code 63 leaves the predictor alone, as the next block sets its own, but it still
            // moves the index stored in the next header.
            if (j + 1 < kBlockCodeCount) predictor = clamp16(predictor + delta_of(code, step));
            index = clamp_index(index + s_ima_idx[code & 7]);
            block[kBlockCodes + j / 2] |= static_cast<uint8_t>(code << ((j & 1) * 4));
        }
    }
    if (bytes) *bytes = blocks * kBlockBytes;
    return out;
}

void sound_banks_reset_for_tests() { release_bank(); }
