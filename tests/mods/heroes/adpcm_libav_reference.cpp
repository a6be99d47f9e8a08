// The encoder's blocks against FFmpeg's IMA ADPCM decoder for WAV files
// (format tag 0x11, one channel, 4 bits, block align 36), built only where
// libavcodec is found (the Linux tier). FFmpeg steps by the rounded delta
// ((2 code + 1) x step) / 8 where the console's decoder (and the audio
// processor's, which the decoder test matches exactly) adds the shifted
// steps one by one: a step's delta is 0 to 2 larger there, so sample j of a
// block lies within 2 j of the decoder's (the clamps only bring them closer),
// and each block's first sample is the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include "sound_builder.h"

namespace vavodo_test {
namespace {

// The samples libavcodec decodes from `blocks`, as a WAV file of format
// 0x11 with a block align of 36 would have it read them; per block.
std::vector<Pcm> libav_blocks(const Bytes& blocks) {
    std::vector<Pcm> out;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_ADPCM_IMA_WAV);
    if (!codec) return out;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->sample_rate = 22050;
    av_channel_layout_default(&ctx->ch_layout, 1);
    ctx->block_align = 36;
    ctx->bits_per_coded_sample = 4;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    if (avcodec_open2(ctx, codec, nullptr) == 0) {
        for (size_t at = 0; at + 36 <= blocks.size(); at += 36) {
            if (av_new_packet(packet, 36) < 0) break;
            std::memcpy(packet->data, blocks.data() + at, 36);
            if (avcodec_send_packet(ctx, packet) < 0) break;
            av_packet_unref(packet);
            if (avcodec_receive_frame(ctx, frame) < 0) break;
            const int16_t* s = reinterpret_cast<const int16_t*>(frame->extended_data[0]);
            out.emplace_back(s, s + frame->nb_samples);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    return out;
}

TEST(AdpcmLibavReference, FfmpegsImaWavDecoderAgreesWithTheDecoderOnEveryBlock) {
    const struct {
        const char* what;
        Pcm samples;
    } cases[] = {
        {"sine", sine(64 * 40, 12000, 211)},
        {"silence", Pcm(64 * 8, 0)},
        {"square", square(64 * 20, 128)},
        {"noise", noise(64 * 20, 32767)},
        {"65 samples", sine(65, 9000, 37)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes blocks = adpcm_of(c.samples);
        const Pcm ours = pcm_of(blocks);
        const std::vector<Pcm> theirs = libav_blocks(blocks);
        ASSERT_EQ(theirs.size(), blocks.size() / 36);
        for (size_t b = 0; b < theirs.size(); b++) {
            ASSERT_EQ(theirs[b].size(), 65u) << "block " << b;
            EXPECT_EQ(theirs[b][0], ours[64 * b]) << "block " << b;
            for (size_t i = 1; i < 64; i++)
                ASSERT_LE(std::abs(theirs[b][i] - ours[64 * b + i]), static_cast<int>(2 * i))
                    << "block " << b << " sample " << i;
        }
    }
}

}  // namespace
}  // namespace vavodo_test
