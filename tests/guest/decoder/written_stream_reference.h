// The PCM a stream of CodecStreamWriter frames decodes to, computed on the
// host from the frames: the frame's gain and each band's gain from the gain
// tables the test planted, every coefficient placed at its bin times the gain
// of the band holding it, the block transform by its formula in double, and
// the overlap-add of whole blocks with the window table. For streams of one
// block per frame (no block switching), so every block has the frame's
// length and the same neighbours.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "block_transform_reference.h"
#include "codec_stream_writer.h"
#include "overlap_reference.h"
#include "runtime/guest_memory.h"

namespace vavodo_test {

struct WrittenStreamReference {
    using Frame = CodecStreamWriter::Frame;

    std::vector<int32_t> edges;  // the block's band table: 0, then the end of each band
    std::vector<float> window;   // the rising window table, one value per sample of the block
    double a1 = 0, a3 = 0;       // the transform's first angle and its step
    float block_scale = 0;       // the transform's scale: the constant at 0x18AC9C over the block length

    // The frame's gain for its gain field g (the gain codes plus 1), from the
    // mantissa table at 0x1633B8 with the exponent table at 0x163600, or the
    // low levels' base at 0x185D98.
    static float frame_scale(uint32_t g) {
        if (g <= 17) return static_cast<float>(static_cast<double>(rdf(0x00185D98)) * (2 << (g >> 3)));
        EXPECT_LE(g, 145u) << "gain beyond the tables";
        return static_cast<float>(static_cast<double>(rdf(0x001633B8 + 4 * g)) *
                                  static_cast<double>(rdf(0x00163600 + 4 * (g >> 3))));
    }
    // The gain of a band `d` levels below the frame's loudest, from the table at 0x163218.
    static float band_gain(float scale, int32_t d) {
        d = std::min(d, 71);
        return static_cast<float>(static_cast<double>(scale) * static_cast<double>(rdf(0x00163218 + 4 * d)) /
                                  static_cast<double>(1u << (d >> 2)));
    }
    // Every coefficient at its bin (the coded range starts at bin 0 and the
    // frames keep below its end) times the gain of the band holding it; the
    // other bins 0.
    std::vector<float> spectrum(const Frame& f) const {
        std::vector<float> x(window.size(), 0.0f);
        const float scale = frame_scale(f.gain + 1);
        const int32_t loudest = *std::max_element(f.levels.begin(), f.levels.end());
        for (const CodecStreamWriter::Coefficient& c : f.coefficients) {
            size_t band = 0;
            while (band + 1 < edges.size() && edges[band + 1] <= static_cast<int32_t>(c.pos)) band++;
            EXPECT_LT(band, f.levels.size()) << "a coefficient past the last band";
            if (band >= f.levels.size()) continue;
            const float gain = band_gain(scale, loudest - f.levels[band]);
            x[c.pos] = static_cast<float>(static_cast<double>(gain) * c.value);
        }
        return x;
    }
    // The block's signal: zeros for an uncoded frame.
    std::vector<float> signal(const Frame& f) const {
        std::vector<float> s(window.size(), 0.0f);
        if (!f.coded) return s;
        const std::vector<double> y = block_transform_reference(spectrum(f), block_scale, a1, a3);
        for (size_t i = 0; i < s.size(); i++) s[i] = static_cast<float>(y[i]);
        return s;
    }
    // The PCM of every frame's block in order, the first over a zero tail.
    std::vector<int32_t> pcm(const std::vector<Frame>& frames) const {
        std::vector<int32_t> out, tail(window.size(), 0);
        for (const Frame& f : frames) {
            const std::vector<float> s = signal(f);
            const std::vector<int32_t> block = block_pcm(s, window, tail);
            out.insert(out.end(), block.begin(), block.end());
            tail = block_tail(s, window);
        }
        return out;
    }
};

}  // namespace vavodo_test
