// The encoder's blocks wrapped as a WAV file of IMA ADPCM (format tag 0x11,
// one channel, 4 bits, block align 36, 65 samples a block) and read by
// FFmpeg's WAV demuxer and its adpcm_ima_wav decoder, built only where the
// platform finds libav (the Linux tier). FFmpeg reads every block's header
// and codes as the console does (the header sample, the index, the even code
// in the low nibble, the 65th sample from code 63), but steps by the rounded
// delta ((2 code + 1) x step) / 8 where the console's decoder (and the audio
// processor's, which the decoder test matches exactly) adds the shifted
// steps one by one. So FFmpeg's samples are checked exactly against that
// rounding applied to the same codes, every block's first sample against the
// decoder's, and the rest within 2 a code of the decoder's (a step's delta
// is 0 to 2 larger in FFmpeg; the clamps only bring them closer).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include "sound_builder.h"

namespace vavodo_test {
namespace {

constexpr uint32_t kRate = 22050;

// A RIFF WAV file of the blocks: the 20-byte IMA ADPCM format chunk (its
// extra word the samples per block) and the data chunk.
Bytes wav_of(const Bytes& blocks) {
    Bytes w;
    const auto u16 = [&](uint32_t v) {
        w.push_back(static_cast<uint8_t>(v));
        w.push_back(static_cast<uint8_t>(v >> 8));
    };
    const auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    const auto tag = [&](const char* t) { w.insert(w.end(), t, t + 4); };
    tag("RIFF");
    u32(4 + 8 + 20 + 8 + static_cast<uint32_t>(blocks.size()));
    tag("WAVE");
    tag("fmt ");
    u32(20);
    u16(0x11);  // IMA ADPCM
    u16(1);     // mono
    u32(kRate);
    u32(kRate * 36 / 65);  // bytes a second
    u16(36);               // block align
    u16(4);                // bits a sample
    u16(2);                // extra bytes
    u16(65);               // samples a block
    tag("data");
    u32(static_cast<uint32_t>(blocks.size()));
    w.insert(w.end(), blocks.begin(), blocks.end());
    return w;
}

// The demuxer reads the file from memory.
struct MemoryFile {
    const Bytes* bytes;
    size_t at;
};
int read_file(void* opaque, uint8_t* buf, int size) {
    MemoryFile& f = *static_cast<MemoryFile*>(opaque);
    const size_t n = std::min(static_cast<size_t>(size), f.bytes->size() - f.at);
    if (!n) return AVERROR_EOF;
    std::memcpy(buf, f.bytes->data() + f.at, n);
    f.at += n;
    return static_cast<int>(n);
}
int64_t seek_file(void* opaque, int64_t offset, int whence) {
    MemoryFile& f = *static_cast<MemoryFile*>(opaque);
    const int64_t size = static_cast<int64_t>(f.bytes->size());
    int64_t to = offset;
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return size;
    case SEEK_SET: break;
    case SEEK_CUR: to += static_cast<int64_t>(f.at); break;
    case SEEK_END: to += size; break;
    default: return -1;
    }
    if (to < 0 || to > size) return -1;
    f.at = static_cast<size_t>(to);
    return to;
}

// FFmpeg's samples of the WAV file, one row of 65 per block; empty when it
// cannot be read as one mono IMA ADPCM stream of 36-byte blocks.
std::vector<Pcm> libav_blocks(const Bytes& wav) {
    std::vector<Pcm> out;
    Pcm all;
    // Several blocks in one packet are expected: no notice of it.
    const int log_level = av_log_get_level();
    av_log_set_level(AV_LOG_ERROR);
    MemoryFile file{&wav, 0};
    constexpr int kBuffer = 4096;
    AVIOContext* io = avio_alloc_context(static_cast<unsigned char*>(av_malloc(kBuffer)), kBuffer, 0, &file,
                                         read_file, nullptr, seek_file);
    AVFormatContext* format = avformat_alloc_context();
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVCodecContext* ctx = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool ok = avformat_open_input(&format, nullptr, av_find_input_format("wav"), nullptr) == 0;
    const AVCodecParameters* par = ok && format->nb_streams == 1 ? format->streams[0]->codecpar : nullptr;
    ok = par && par->codec_id == AV_CODEC_ID_ADPCM_IMA_WAV && par->block_align == 36 &&
         par->ch_layout.nb_channels == 1 && par->bits_per_coded_sample == 4;
    const AVCodec* codec = ok ? avcodec_find_decoder(par->codec_id) : nullptr;
    if (codec) {
        ctx = avcodec_alloc_context3(codec);
        ok = avcodec_parameters_to_context(ctx, par) >= 0 && avcodec_open2(ctx, codec, nullptr) == 0 &&
             (ctx->sample_fmt == AV_SAMPLE_FMT_S16P || ctx->sample_fmt == AV_SAMPLE_FMT_S16);
        const auto drain = [&] {
            while (avcodec_receive_frame(ctx, frame) == 0) {
                const int16_t* s = reinterpret_cast<const int16_t*>(frame->extended_data[0]);
                all.insert(all.end(), s, s + frame->nb_samples);
            }
        };
        while (ok && av_read_frame(format, packet) >= 0) {
            if (avcodec_send_packet(ctx, packet) < 0) ok = false;
            av_packet_unref(packet);
            drain();
        }
        if (ok && avcodec_send_packet(ctx, nullptr) == 0) drain();
    }
    if (ok && all.size() % 65 == 0)
        for (size_t at = 0; at < all.size(); at += 65) out.emplace_back(all.begin() + at, all.begin() + at + 65);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    avformat_close_input(&format);
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
    av_log_set_level(log_level);
    return out;
}

// The 65 samples of a block stepped by FFmpeg's rounded delta.
Pcm rounded_delta_block(const uint8_t* block) {
    Pcm s;
    int predictor = static_cast<int16_t>(block[0] | block[1] << 8);
    int index = block[2];
    s.push_back(static_cast<int16_t>(predictor));
    for (int j = 0; j < 64; j++) {
        const int code = block[4 + j / 2] >> (4 * (j & 1)) & 0xF;
        const int delta = ((2 * (code & 7) + 1) * s_ima_step[index]) >> 3;
        predictor = std::clamp(predictor + ((code & 8) ? -delta : delta), -32768, 32767);
        index = std::clamp(index + s_ima_idx[code & 7], 0, 88);
        s.push_back(static_cast<int16_t>(predictor));
    }
    return s;
}

TEST(AdpcmLibavReference, FfmpegReadsTheEncodedBlocksAsAWavOfImaAdpcm) {
    const struct {
        const char* what;
        Pcm samples;
    } cases[] = {
        {"sine", sine(64 * 40, 12000, 211)},   {"silence", Pcm(64 * 8, 0)},
        {"square", square(64 * 20, 128)},      {"noise", noise(64 * 20, 32767)},
        {"65 samples", sine(65, 9000, 37)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes blocks = adpcm_of(c.samples);
        const Pcm ours = pcm_of(blocks);
        const std::vector<Pcm> theirs = libav_blocks(wav_of(blocks));
        ASSERT_EQ(theirs.size(), blocks.size() / 36) << "one frame of 65 samples a block";
        for (size_t b = 0; b < theirs.size(); b++) {
            SCOPED_TRACE(testing::Message() << "block " << b);
            ASSERT_EQ(theirs[b], rounded_delta_block(blocks.data() + 36 * b));
            EXPECT_EQ(theirs[b][0], ours[64 * b]);
            for (size_t i = 1; i < 64; i++)
                ASSERT_LE(std::abs(theirs[b][i] - ours[64 * b + i]), static_cast<int>(2 * i)) << "sample " << i;
        }
    }
}

}  // namespace
}  // namespace vavodo_test
