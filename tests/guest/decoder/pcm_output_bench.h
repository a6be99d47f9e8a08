// OutputBench: a codec state laid out by hand for the PCM output paths: S
// channel records over one tail store (low parts interleaved, then each
// channel's sign words), a float signal per channel and one rising window
// table. `Model` is the same block on the host: the tail values, signals and
// window as planted, from which the reference samples of each path follow the
// formulas (the generic recursive window, the table window, the packed sum).
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "codec_bench.h"
#include "overlap_reference.h"

namespace vavodo_test {

class OutputBench : public CodecBench {
protected:
    static constexpr uint32_t kF = 256;  // slots per channel: signal, window and tail values
    void lay_out(uint32_t channels) {
        S = channels;
        codec = heap(decoder::codec_state::kBytes);
        wr16(codec + decoder::codec_state::kChannelCount, static_cast<uint16_t>(S));
        records = heap(decoder::channel_record::kBytes * (S ? S : 1));
        wr32(codec + decoder::codec_state::kChannels, records);
        store = heap(2 * kF * S + kF * S / 8 + 2 * S + 64);
        window = heap(4 * kF);
        wr32(codec + decoder::codec_state::kRiseWinPtr, window);
        out = heap(4 * kF * 2 + 64);
        signals.clear();
        for (uint32_t c = 0; c < S; c++) {
            signals.push_back(heap(4 * kF));
            const uint32_t rec = channel(c);
            wr32(rec + decoder::channel_record::kTailStart, store + 2 * c);
            wr32(rec + decoder::channel_record::kSignBase, sign_base(c));
            wr32(rec + decoder::channel_record::kTailPtr, store + 2 * c);
            wr32(rec + decoder::channel_record::kSignalPtr, signals[c] + 4 * (kF / 2));
            wr16(rec + decoder::channel_record::kOutPos, 0);
        }
        wr32(codec + decoder::codec_state::kOutputFn, 0x00157458);
    }
    void phases(int32_t end1, int32_t end2, int32_t end3) const {
        wr32(codec + decoder::codec_state::kPhase1End, static_cast<uint32_t>(end1));
        wr32(codec + decoder::codec_state::kPhase2End, static_cast<uint32_t>(end2));
        wr32(codec + decoder::codec_state::kPhase3End, static_cast<uint32_t>(end3));
    }
    uint32_t channel(uint32_t c) const { return records + decoder::channel_record::kBytes * c; }
    uint32_t sign_base(uint32_t c) const { return store + 2 * kF * S + 2 * c * (kF / 16); }
    void set_tail(uint32_t c, uint32_t k, int32_t v) const {
        wr16(store + 2 * c + 2 * k * S, static_cast<uint16_t>(v & 0xFFFF));
        const uint32_t word = sign_base(c) + 2 * (k / 16), bit = 0x8000u >> (k % 16);
        wr16(word, static_cast<uint16_t>(v < 0 ? rd16(word) | bit : rd16(word) & ~bit));
    }
    // One request of n samples through an output routine at `out`: its eax, and the count produced.
    uint32_t output(uint32_t routine, uint32_t n, uint32_t* produced) {
        const uint32_t count = heap(4);
        wr16(count, static_cast<uint16_t>(n));
        const uint32_t eax = GuestCall(routine).args({codec, out, count, 0}).pops(16).result(Result::Eax).run().eax;
        *produced = rd16(count);
        return eax;
    }
    uint16_t pcm(uint32_t c, uint32_t i) const { return rd16(out + 2 * (i * S + c)); }
    static int16_t s16(uint16_t v) { return static_cast<int16_t>(v); }

    // The block on the host: what was planted, and a position in it.
    struct Model {
        std::vector<std::vector<float>> signal;  // per channel, kF values
        std::vector<std::vector<int32_t>> tail;  // per channel, kF values
        std::vector<float> window;               // kF values
        float state[5] = {0, 0, 0, 0, 0};        // a, b, c, d, e
    };
    // A block of random tails, signals and window values, with a window state whose step is e.
    Model random_model(uint32_t seed, float e = 0.0078125f) const {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int32_t> tails(-20000, 20000);
        std::uniform_real_distribution<float> values(-12000.0f, 12000.0f), window_values(0.0f, 1.0f);
        Model m;
        m.signal.assign(S, std::vector<float>(kF));
        m.tail.assign(S, std::vector<int32_t>(kF));
        m.window.resize(kF);
        for (uint32_t c = 0; c < S; c++)
            for (uint32_t i = 0; i < kF; i++) {
                m.signal[c][i] = values(rng);
                m.tail[c][i] = tails(rng);
            }
        for (float& w : m.window) w = window_values(rng);
        const float state[5] = {0.3125f, 0.9375f, -0.28125f, 0.96875f, e};
        for (uint32_t j = 0; j < 5; j++) m.state[j] = state[j];
        return m;
    }
    // Plants the model: tails, signals, window and every channel's window state.
    void plant(const Model& m) const {
        for (uint32_t c = 0; c < S; c++)
            for (uint32_t i = 0; i < kF; i++) {
                wrf(signals[c] + 4 * i, m.signal[c][i]);
                set_tail(c, i, m.tail[c][i]);
            }
        for (uint32_t i = 0; i < kF; i++) wrf(window + 4 * i, m.window[i]);
        for (uint32_t c = 0; c < S; c++)
            for (uint32_t j = 0; j < 5; j++) wrf(channel(c) + decoder::channel_record::kWindowState + 4 * j, m.state[j]);
    }
    static uint16_t sat(int64_t i) { return static_cast<uint16_t>(sat16(i)); }
    // The x87 conversion under the rounding field the test gave the guest
    // (`rounding`: 0 to nearest with ties to even, 1 down, 2 up, 3 toward zero).
    int32_t x87(double v) const { return x87_int(v, rounding); }
    void set_rounding(uint32_t field) {
        rounding = field;
        g_fp_control_word = static_cast<uint16_t>(0x027F | (field << 10));
    }
    uint32_t rounding = 0;

    // Reference samples of one channel from the block's output start (out_pos 0,
    // signal at kF/2, tail value 0, the window at its start) for n samples.
    // Generic: the recursion; table: the window table; packed: the table with
    // the product converted and added as an integer (its phase 3 at the default rounding only).
    enum class Path { Generic, Table, Packed };
    std::vector<uint16_t> reference(const Model& m, uint32_t c, uint32_t n, Path path) const {
        const int32_t end1 = s32(codec + decoder::codec_state::kPhase1End),
                      end2 = s32(codec + decoder::codec_state::kPhase2End),
                      end3 = s32(codec + decoder::codec_state::kPhase3End);
        double a = m.state[0], b = m.state[1], cc = m.state[2], d = m.state[3];
        const double e = m.state[4];
        int32_t s = kF / 2;
        std::vector<uint16_t> r;
        for (int32_t p = 0; p < static_cast<int32_t>(n) && p < end3; p++) {
            const double t = p < end2 ? m.tail[c][static_cast<size_t>(p)] : 0;
            const bool forward = p < end1;
            if (p >= end2) {
                r.push_back(sat(x87(m.signal[c][static_cast<size_t>(--s)])));
                continue;
            }
            const float sig = forward ? m.signal[c][static_cast<size_t>(s++)] : m.signal[c][static_cast<size_t>(--s)];
            const double w = m.window[static_cast<size_t>(p)];
            if (path == Path::Generic) {
                const float y = static_cast<float>(forward ? t - sig * a : t + a * sig);
                r.push_back(sat(x87(y)));
                const double na = static_cast<float>(cc + e * b), nb = static_cast<float>(d - a * e);
                cc = a;
                d = b;
                a = na;
                b = nb;
            } else if (path == Path::Table) {
                r.push_back(sat(x87(static_cast<float>(t + w * sig))));
            } else {
                const float product = static_cast<float>(w * sig);
                const int32_t x = std::isnan(product) || std::fabs(product) >= 2147483648.0f
                                      ? INT32_MIN
                                      : static_cast<int32_t>(std::nearbyint(product));
                r.push_back(sat(static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(t)) + static_cast<uint32_t>(x))));
            }
        }
        return r;
    }

    uint32_t S = 0, codec = 0, records = 0, store = 0, window = 0, out = 0;
    std::vector<uint32_t> signals;
};

}  // namespace vavodo_test
