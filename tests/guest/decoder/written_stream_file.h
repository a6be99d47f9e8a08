// WrittenStreamFile: what a stream of CodecStreamWriter frames needs to be
// decoded, without a test framework (the decoder's tests and its benchmark
// share it): the image tables the codec reads (its constants, the FFT's one,
// half and pi, the frequencies that give four bands at 8000 Hz, the 512
// window and block record, the gain tables), planted through any planter
// with ImagePlanter's f32, f64 and roles(), and the container file of the
// frames (band-level packets with headers, cut into codec packets, two codec
// packets' room to a container packet).
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "codec_constants.h"
#include "codec_stream_writer.h"
#include "container_builder.h"

namespace vavodo_test {

struct WrittenStreamFile {
    using W = CodecStreamWriter;
    using CB = ContainerBuilder;
    static constexpr uint32_t kPacket = 1024, kCodecPacket = 64, kBlock = 512, kWindow512 = 0x00162198;
    static constexpr uint32_t kFieldWidth = 10, kLenLog2 = 9;
    // The transform's angles as the block record holds them.
    static constexpr double kA3 = 2 * std::numbers::pi / kBlock, kA1 = 0.7 / kBlock;

    // The image tables; `record` is 64 bytes of guest memory for the block
    // record of `block` samples (512, 1024 or 2048); `odd` plants the
    // configuration's constants, `natural` the roles the transform needs at
    // the image's values. The window planted.
    template <class Planter>
    static std::vector<float> plant(uint32_t record, const Planter& odd, const Planter& natural, uint32_t block = kBlock) {
        plant_codec_constants(odd);
        // The FFT's recurrence starts from the image's one and half and turns by
        // pi, so that the block transform is the one the reference computes.
        natural.roles();
        odd.f64(0x00168280, std::numbers::pi);
        // Frequencies for four bands at 8000 Hz with the natural one.
        for (uint32_t j = 0; j < 25; j++) wr16(0x0016364C + 2 * j, static_cast<uint16_t>(125 + 1125 * j));
        W::plant();
        std::vector<float> window;
        const uint32_t table = window_table(block);
        for (uint32_t i = 0; i < block; i++) {
            window.push_back(static_cast<float>(std::sin(std::numbers::pi * (i + 0.5) / (2.0 * block))));
            wrf(table + 4 * i, window.back());
        }
        // The block record: the transform's angles.
        const double a3 = 2 * std::numbers::pi / block, a1 = 0.7 / block, a0 = a1 - a3;
        const double v[] = {-std::sin(a1), std::cos(a1), std::sin(a0), std::cos(a0), -std::sin(a3), std::cos(a3)};
        for (uint32_t i = 0; i < 6; i++) wrf(record + 4 * i, static_cast<float>(v[i]));
        wrf(record + 40, static_cast<float>(-2 * std::sin(a3)));
        wr32(0x001631D0 + 4 * (block / 128), record);
        for (uint32_t i = 0; i < 72; i++) wrf(0x00163218 + 4 * i, 0.5f + 0.125f * static_cast<float>(i));
        odd.f32(0x00185D98, 0.8125f);
        // Frame gains above the low range: a mantissa per level and an exponent per eight levels.
        // The last level loud enough for PCM and tails to clamp.
        for (uint32_t l = 0; l < 146; l++) wrf(0x001633B8 + 4 * l, l == 145 ? 12000.0f : 96.0f + 0.25f * static_cast<float>(l));
        for (uint32_t j = 0; j < 19; j++) wrf(0x00163600 + 4 * j, 2.0f + 0.5f * static_cast<float>(j));
        return window;
    }
    // The window table the codec takes for a block length.
    static constexpr uint32_t window_table(uint32_t block) {
        return block == 2048 ? 0x0015F198 : block == 1024 ? 0x00161198 : kWindow512;
    }

    // The stream's format: 8000 Hz mono unless a caller says otherwise.
    static CB::Format format(uint32_t channels = 1, uint32_t rate = 8000, uint32_t byte_rate = 1000,
                             uint32_t codec_packet = kCodecPacket) {
        CB::Format f;
        f.channels = channels;
        f.rate = rate;
        f.byte_rate = byte_rate;
        f.block = codec_packet;
        f.samples = kBlock;
        f.options = 0x03;
        return f;
    }
    // The container file of `frames` in format `f`: their codec packets of
    // f.block bytes, as many to a container packet of `packet` bytes as half
    // of it holds.
    template <class AnyFrame = W::Frame>
    static CB::Bytes file(const std::vector<AnyFrame>& frames, uint32_t field_width = kFieldWidth,
                          uint32_t len_log2 = kLenLog2, const CB::Format& f = format(), uint32_t packet = kPacket) {
        const auto codec_packets = W::packets(frames, f.block, field_width, len_log2);
        const uint32_t per_payload = packet / f.block / 2;
        const uint32_t count = static_cast<uint32_t>((codec_packets.size() + per_payload - 1) / per_payload);
        CB::Bytes out = CB::file({CB::packet_layout(count, packet, packet), CB::stream(f)}, 0, 0);
        for (uint32_t p = 0; p < count; p++) {
            CB::Bytes payload;
            for (uint32_t k = p * per_payload; k < (p + 1) * per_payload && k < codec_packets.size(); k++)
                payload.insert(payload.end(), codec_packets[k].begin(), codec_packets[k].end());
            const CB::Bytes bytes = CB::packet(1, payload, packet);
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
        return out;
    }
    // Five frames: silence, one coefficient, two, an escape, and a last frame
    // of escapes long enough to start in one codec packet and end in the
    // next; `sign` turns every coefficient's sign.
    static std::vector<W::Frame> five_frames(int32_t sign) {
        W::Frame last{true, 30, {37, 38, 39, 38}, {}};
        for (uint32_t k = 0; k < 18; k++) last.coefficients.push_back({10 * k + 2, sign * static_cast<int32_t>(20 + 7 * k)});
        return {W::Frame{false, 0, {}, {}},
                W::Frame{true, 20, {36, 38, 38, 39}, {{4, sign * 1}}},
                W::Frame{true, 25, {41, 40, 40, 41}, {{0, sign * 5}, {8, -sign * 2}}},
                W::Frame{true, 12, {36, 36, 37, 36}, {{3, sign * 300}, {11, sign * 9}}},
                last};
    }
    // The five frames with the second and third at the last gain of the
    // tables (planted loud) and the widest levels: PCM and tails clamp.
    static std::vector<W::Frame> loud_frames() {
        std::vector<W::Frame> loud = five_frames(1);
        for (uint32_t f : {2u, 3u}) {
            loud[f] = W::Frame{true, 144, {36, 36, 37, 36}, {}};
            for (uint32_t k = 0; k < 18; k++)
                loud[f].coefficients.push_back({7 * k + 1, (k % 3 == 0 ? -1 : 1) * static_cast<int32_t>(511 - 9 * k)});
        }
        return loud;
    }
    // The band table the planted frequencies give the block at 8000 Hz.
    static std::vector<int32_t> edges() { return {0, 20, 200, 380, 512}; }
};

}  // namespace vavodo_test
