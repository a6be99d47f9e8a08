/*
 * Turns a voice's sample data in guest memory into stereo float frames. rs_fetch hands them out
 * one at a time from the voice's queue; once that is empty, refill decodes up to 256 more from a
 * stream segment or a scatter-gather buffer and moves the cursor in the descriptor. Streams
 * alternate between two segment lists, and a finished list is reported only after its queued
 * frames have been taken. The state lock must be held, because refill can switch voices off and
 * complete notifiers.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audio/apu.h"
#include "audio/apu_switches.h"
#include "audio/ima_adpcm.h"
#include "runtime/clock.h"
#include "runtime/env.h"

// Counts refill attempts, so one starved voice adds to it each time it is asked for a frame.
std::atomic<uint32_t> g_apu_short;

namespace {

// Indexed by the format's container field. Entry 2 is ADPCM, which is sized in 36-byte blocks
// instead, so its 0 takes no part in decoding.
const uint32_t kContainerBytes[4] = {1, 2, 0, 4};

// Byte offset `o` of a buffer through the scatter-gather table.
uint32_t sg_address(MCPXAPUState* s, uint32_t o) {
    // One 8-byte entry maps 4 KB, and its first word is the page address. Offset 0x2345 uses entry
    // 2 and adds 0x345.
    uint32_t entry = s->regs[APU_VPSGEADDR].load(std::memory_order_relaxed) + 8 * (o >> 12);
    return ldl_le_phys(s, entry) + (o & 0xFFF);
}

float pcm_sample(const uint8_t* p, uint32_t sample_size) {
    switch (sample_size) {
    case 0: return static_cast<float>(static_cast<int>(p[0]) - 128) * (1.0f / 128.0f);
    case 1: {
        int16_t v;
        memcpy(&v, p, 2);
        return static_cast<float>(v) * (1.0f / 32768.0f);
    }
    case 2: {
        uint32_t w;
        memcpy(&w, p, 4);
        // The shift drops the container's top byte and moves bit 23 into the sign bit: 0x400000
        // becomes 0.5 and 0x800000 becomes -1.0.
        return static_cast<float>(static_cast<int32_t>(w << 8)) * (1.0f / 2147483648.0f);
    }
    default: {
        int32_t v;
        memcpy(&v, p, 4);
        return static_cast<float>(v) * (1.0f / 2147483648.0f);
    }
    }
}

bool trace_on() {
    return apu_switches().trap_trace;
}
uint64_t s_traced_ms[256];

// What a voice is set up to play, at most every 1.5 seconds per voice.
void trace_voice(MCPXAPUState* s, uint32_t v, uint32_t voices, uint32_t fmt, uint32_t st) {
    uint64_t now = mk_tick_ms();
    if (s_traced_ms[v] && now - s_traced_ms[v] < 1500) return;
    // 0 means never traced, so a clock reading of 0 is stored as 1.
    s_traced_ms[v] = now ? now : 1;
    bool stream = (fmt >> 24) & 1;
    uint32_t sge = s->regs[APU_VPSGEADDR].load(), page = 0, sum = 0;
    if (!stream) {
        page = ldl_le_phys(s, sge) & ~0xFFFu;
        for (uint32_t i = 0; i < 0x1000; i += 4) sum = sum * 31 + ldl_le_phys(s, page + i);
    }
    fprintf(stderr,
            "  [VOICE] v%u st%d loop%d pers%d pause%d ch%u cs%u ss%u ba %08X cbo %u lbo %u ebo %u prd %08X sum %08X "
            "sge %08X\n",
            v, stream, (fmt >> 25) & 1, (fmt >> 23) & 1, (st >> 18) & 1, ((fmt >> 27) & 1) + 1,
            kContainerBytes[fmt >> 30], (fmt >> 28) & 3, voice_get_mask(s, voices, v, VD_BASE, 0xFFFFFF),
            voice_get_mask(s, voices, v, VD_CUR, 0xFFFFFF), voice_get_mask(s, voices, v, VD_LOOP, 0xFFFFFF),
            voice_get_mask(s, voices, v, VD_END, 0xFFFFFF), page, sum, sge);
}

// Returns the number of frames decoded into the queue from index 0, 0 when a segment held none, or
// -1 when the voice yields nothing. It must run only on an empty queue, since it overwrites the
// frames.
int refill(MCPXAPUState* s, uint32_t v) {
    uint32_t voices = s->regs[APU_VPVADDR].load(std::memory_order_relaxed);
    uint32_t st = voice_get_mask(s, voices, v, VD_STATE, 0xFFFFFFFF);
    if (!(st & VS_ACTIVE)) return -1;
    uint32_t fmt = voice_get_mask(s, voices, v, VD_FMT, 0xFFFFFFFF);
    if (trace_on()) trace_voice(s, v, voices, fmt, st);
    voice_set_mask(s, voices, v, VD_STATE, VS_NEW, 0);
    if (st & VS_PAUSED) return -1;
    // The queue is empty: the frames of a list that ended in it have played.
    apu_report_played_list(s, v);

    bool stereo = (fmt >> 27) & 1, stream = (fmt >> 24) & 1, persistent = (fmt >> 23) & 1, loop = (fmt >> 25) & 1;
    uint32_t sample_size = (fmt >> 28) & 3, container = fmt >> 30;
    uint32_t per_block = ((fmt >> 16) & 0x1F) + 1;
    int channels = stereo ? 2 : 1;
    apu_voice_ssl& ssl = s->ssl[v];
    int list = ssl.in_use & 1;
    int64_t end;
    uint32_t data = 0, base = 0;
    if (stream) {
        if (!persistent && st < 0x60000000u) {
            voice_off(s, v);
            return -1;
        }
        // An empty list rewinds the cursor so that a list supplied later starts at its first
        // frame. A persistent voice stays active and signals the shortage through its notifier
        // (voice 5, list 1 is record 21) and the status bits; another stream is switched off.
        if (ssl.count[list] == 0) {
            voice_set_mask(s, voices, v, VD_CUR, 0x00FFFFFF, 0);
            ssl.index = 0;
            if (persistent) {
                g_apu_short.fetch_add(1);
                apu_complete_notifier(s, 4 * v + list);
                apu_raise_status(s, 0x60);
            } else {
                ssl.in_use = 0;
                voice_off(s, v);
            }
            return -1;
        }
        uint32_t segment = s->regs[APU_VPSSLADDR].load() + 8 * (ssl.base[list] + static_cast<uint32_t>(ssl.index));
        data = ldl_le_phys(s, segment);
        uint32_t w1 = ldl_le_phys(s, segment + 4);
        // Signed: a segment of 0 frames ends at once instead of stalling.
        end = static_cast<int64_t>(w1 & 0xFFFF) - 1;
        // A segment can select ADPCM by itself; with other values the voice's own container
        // stands.
        if (((w1 >> 16) & 3) == 2) container = 2;
    } else {
        end = voice_get_mask(s, voices, v, VD_END, 0x00FFFFFF);
        base = voice_get_mask(s, voices, v, VD_BASE, 0x00FFFFFF);
    }

    apu_fifo& fifo = s->fifo[v];
    int64_t p = voice_get_mask(s, voices, v, VD_CUR, 0x00FFFFFF);
    int n = 0;
    if (p <= end) {
        // The end is inclusive, hence the + 1, and 256 is the queue's capacity. Cursor 900 with
        // end 999 decodes 100 frames.
        n = static_cast<int>(std::min<int64_t>(end - p + 1, 256));
        if (container == 2) {
            uint32_t block_bytes = 36 * per_block;
            int64_t decoded = -1;
            uint8_t raw[36 * 32];
            int16_t samples[2][65];
            for (int i = 0; i < n; i++, p++) {
                int64_t block = p >> 6;
                // A block yields 64 played frames, so frame 130 is sample 2 of block 2. Starting
                // in mid-block works because the header carries the decoder's whole starting
                // state.
                if (block != decoded) {
                    // If the blocks hold fewer channels than the voice, the decoder reads zeros
                    // beyond the copied bytes instead of leftovers.
                    memset(raw, 0, sizeof raw);
                    uint32_t offset = static_cast<uint32_t>(block) * block_bytes;
                    if (stream) {
                        memcpy(raw, apu_phys_host(s, data + offset), block_bytes);
                    } else {
                        // Blocks can straddle pages, so each word is translated separately. From a
                        // page-aligned base with 36-byte blocks, block 113 covers bytes 4068 to
                        // 4103.
                        for (uint32_t m = 0; m < block_bytes / 4; m++) {
                            uint32_t word = ldl_le_phys(s, sg_address(s, offset + base + 4 * m));
                            memcpy(raw + 4 * m, &word, 4);
                        }
                    }
                    adpcm_decode_block(raw, channels, samples);
                    decoded = block;
                }
                float left = samples[0][p & 63] * (1.0f / 32768.0f);
                float right = stereo ? samples[1][p & 63] * (1.0f / 32768.0f) : left;
                fifo.frames[i] = apu_frame{left, right};
            }
        } else {
            uint32_t csize = kContainerBytes[container];
            uint32_t block_bytes = csize * per_block;
            // The scatter-gather entry of the current 4 KB of the buffer,
            // read once per page rather than once per frame.
            uint32_t sg_page = ~0u, sg_entry = 0;
            for (int i = 0; i < n; i++, p++) {
                uint32_t offset = static_cast<uint32_t>(p) * block_bytes;
                // Only the frame's first byte is translated; its channels follow it.
                const uint8_t* frame;
                if (stream) {
                    frame = apu_phys_host(s, data + offset);
                } else {
                    uint32_t o = offset + base;
                    // The initial ~0 cannot equal a 20-bit page number, so the first frame always
                    // loads an entry.
                    if (o >> 12 != sg_page) {
                        sg_page = o >> 12;
                        sg_entry = ldl_le_phys(s, s->regs[APU_VPSGEADDR].load(std::memory_order_relaxed) + 8 * sg_page);
                    }
                    frame = apu_phys_host(s, sg_entry + (o & 0xFFF));
                }
                float left = pcm_sample(frame, sample_size);
                // Channels are spaced by container size, not sample size: 24-bit samples in 4-byte
                // containers lie 4 bytes apart.
                float right = stereo ? pcm_sample(frame + csize, sample_size) : left;
                fifo.frames[i] = apu_frame{left, right};
            }
        }
    }
    if (p >= end) {
        if (stream) {
            ssl.index++;
            if (ssl.index >= ssl.count[list]) {
                ssl.in_use = (list + 1) % 2;
                ssl.index = 0;
                // The list's last frames have only just been decoded, so its report waits for the
                // refill that finds the queue empty. With n == 0 nothing is queued and it is made
                // at once.
                fifo.played_list = list + 1;
                if (n == 0) apu_report_played_list(s, v);
            }
            p = 0;
        } else if (loop) {
            p = voice_get_mask(s, voices, v, VD_LOOP, 0x00FFFFFF);
        } else {
            // The decoded frames are still returned, and rs_fetch empties the queue without
            // checking the active bit, so the tail can still be heard.
            voice_off(s, v);
            p = end;
        }
    }
    voice_set_mask(s, voices, v, VD_CUR, 0x00FFFFFF, static_cast<uint32_t>(p));
    return n;
}

}  // namespace

// Each channel has a 4-byte header, then eight 4-byte groups interleaved with the other channel's.
// The header sample plus 64 nibbles, low nibble first, make 65 samples.
void adpcm_decode_block(const uint8_t* block, int channels, int16_t out[2][65]) {
    for (int c = 0; c < channels; c++) {
        const uint8_t* header = block + 4 * c;
        int sample = static_cast<int16_t>(header[0] | (header[1] << 8));
        int index = static_cast<int8_t>(header[2]);
        // Keeps a header with an out-of-range index from reading outside the step table.
        index = std::clamp(index, 0, 88);
        out[c][0] = static_cast<int16_t>(sample);
        for (int g = 0; g < 8; g++) {
            const uint8_t* bytes = block + 4 * channels * (g + 1) + 4 * c;
            for (int j = 0; j < 4; j++) {
                for (int half = 0; half < 2; half++) {
                    int nibble = half ? bytes[j] >> 4 : bytes[j] & 0xF;
                    int step = kImaSteps[index];
                    // Sums fractions of the step by nibble bit. With step 16, nibble 7 adds 2 + 4
                    // + 8 + 16 = 30 and nibble 15 subtracts 30.
                    int diff = step >> 3;
                    if (nibble & 1) diff += step >> 2;
                    if (nibble & 2) diff += step >> 1;
                    if (nibble & 4) diff += step;
                    sample += (nibble & 8) ? -diff : diff;
                    sample = std::clamp(sample, -32768, 32767);
                    index = std::clamp(index + kImaIndex[nibble & 7], 0, 88);
                    out[c][1 + 8 * g + 2 * j + half] = static_cast<int16_t>(sample);
                }
            }
        }
    }
}

int rs_fetch(MCPXAPUState* s, uint32_t v, apu_frame* out) {
    if (v >= 256) return -1;
    apu_fifo& fifo = s->fifo[v];
    if (fifo.read < fifo.count) {
        *out = fifo.frames[fifo.read++];
        return 1;
    }
    // When refill gives 0 or -1 the queue stays empty, so the next call tries again.
    int n = refill(s, v);
    if (n >= 1) {
        fifo.count = n;
        *out = fifo.frames[0];
        fifo.read = 1;
        return 1;
    }
    return n;
}
