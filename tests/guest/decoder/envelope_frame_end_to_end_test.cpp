// An envelope-mode mono frame at 22050 Hz with noise substitution, written
// with a BitWriter, decoded end to end: the real configuration (band sets,
// noise set-up, root tables), the decode step, the frame step, the side
// information with its band flags, noise steps and envelope indices, the
// envelope coefficients and evaluation, the noise ratios, the coefficient
// runs, the spectrum with its noise and the block transform with either FFT.
// Only the block set-up (a full-length block, its fields computed here), the
// field width and the output stages are faked. The channel's signal area must
// hold the block the test computes in double from the same frame, the planted
// tables and the generator state.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <vector>

#include "block_transform_reference.h"
#include "code_table_writer.h"
#include "codec_bench.h"
#include "envelope_stream_tables.h"
#include "noise_steps.h"

using namespace vavodo_test;
namespace cs = decoder::codec_state;
namespace fd = decoder::frame_decoder;
namespace ch = decoder::channel_record;

namespace VAVODO_TEST_FILE {
using namespace decoder;

const uint32_t kRate = 22050, kByteRate = 600, kGainCode = 12;
using ET = EnvelopeStreamTables;
const double kK = ET::kK, kA1 = 0.7 / 2048, kA3 = 2 * std::numbers::pi / 2048;
const float kNoiseFactor = ET::kNoiseFactor, kLowScale = ET::kLowScale, kNegativeScale = ET::kNegativeScale,
            kStartFactor = ET::kStartFactor;
// The envelope indices of the frame.
const uint32_t kIndices[10] = {3, 9, 0, 15, 7, 2, 11, 5, 6, 1};
double lsp_angle(uint32_t position, uint32_t index) { return ET::lsp_angle(position, index); }
// Pair codes: symbol 1 the end of block, 0 an escape, 2 to 5 (run, level) from the tables.
const uint16_t kRuns[4] = {0, 3, 7, 1}, kLevels[4] = {5, 1, 2, 9};
const char* const kPairBits[6] = {"10", "11", "000", "001", "010", "011"};
// Step differences: symbol - 18.
struct StepCode {
    const char* bits;
    int32_t step;
};
const StepCode kStepCodes[4] = {{"1", 0}, {"01", 2}, {"001", -3}, {"000", 1}};

class EnvelopeFrame : public CodecBench {
protected:
    void SetUp() override {
        CodecBench::SetUp();
        run_real_later_stages();
        // The block record of 2048: the transform's angles and the envelope's bin step pi / 2048.
        const uint32_t R = heap(64);
        const double a0 = kA1 - kA3;
        const double v[] = {-std::sin(kA1), std::cos(kA1), std::sin(a0), std::cos(a0), -std::sin(kA3), std::cos(kA3)};
        for (uint32_t i = 0; i < 6; i++) wrf(R + 4 * i, static_cast<float>(v[i]));
        wrf(R + 40, static_cast<float>(-2 * std::sin(kA3)));
        wr32(0x001631D0 + 4 * 16, R);
        EnvelopeStreamTables::plant(R, ImagePlanter(), ImagePlanter::natural());
        std::vector<CodeTableWriter::Code> steps, pairs;
        for (uint32_t s = 0; s < 4; s++) steps.push_back({kStepCodes[s].bits, static_cast<uint32_t>(kStepCodes[s].step + 18)});
        for (uint32_t s = 0; s < 6; s++) pairs.push_back({kPairBits[s], s});
        CodeTableWriter(steps).plant(0x0015AB50);
        CodeTableWriter(pairs).plant(0x0015ABE8);
        for (uint32_t i = 0; i < 4; i++) {
            wr16(0x00163868 + 2 * i, kRuns[i]);
            wr16(0x00163C20 + 2 * i, kLevels[i]);
        }
    }
    void TearDown() override {
        f_.reset();
        CodecBench::TearDown();
    }
    struct Stages {
        FakeFn block_setup{0x00153E54, 4}, field_width{0x001540BF, 8}, tail{0x0015541B, 8}, output_start{0x001547CB, 8};
    };

    // The block set-up of a one-block frame of the full length.
    void full_block(uint32_t codec) {
        const int32_t F = s32(codec + cs::kFrameLength), H = F;
        wr32(codec + cs::kCurLen, static_cast<uint32_t>(H));
        wr32(codec + cs::kNoiseBandClass, 0);
        wr32(codec + cs::kLevelCount, rd32(rd32(codec + cs::kBandCounts)));
        wr32(codec + cs::kNoiseBandTable, rd32(codec + cs::kBandTables));
        wr32(codec + cs::kCodedLow, static_cast<uint32_t>(s32(codec + cs::kCodedLowFrame) * H / F));
        wr32(codec + cs::kCodedHigh, static_cast<uint32_t>(s32(codec + cs::kLevelSpan) * H / F));
        wr32(codec + cs::kBlockLenX2, static_cast<uint32_t>(2 * H));
        wr32(codec + cs::kPhase1End, static_cast<uint32_t>(H / 2));
        wr32(codec + cs::kFrameLen, static_cast<uint32_t>(H));
        wr32(codec + cs::kBlockLenCur, static_cast<uint32_t>(H));
        const uint32_t rec = rd32(codec + cs::kChannels);
        wr32(rec + ch::kCoefCount, rd32(codec + cs::kCodedHigh) - rd32(codec + cs::kCodedLow));
        wr32(rec + ch::kSpectrum, rd32(codec + cs::kSignalBuffer) + 4 * static_cast<uint32_t>(F - H));
        wr32(rec + ch::kSignalStart, rd32(rec + ch::kSpectrum));
        const double v = static_cast<double>(rdf(0x0018AC34)) +
                         static_cast<double>(rdf(codec + cs::kNoiseStartFreq)) * (2 * H) / static_cast<double>(kRate);
        const int32_t low = static_cast<int32_t>(std::trunc(static_cast<float>(v)));
        wr32(codec + cs::kNoiseLow, static_cast<uint32_t>(std::min(low, H)));
        wr32(codec + cs::kFirstBand, rd32(rd32(codec + cs::kFirstBands)));
        g_eax = 0;
    }

    struct Triple {
        int32_t symbol;  // 2 to 5 from the tables, 0 an escape
        uint32_t run, level;
        bool negative;
    };
    // The frame as the test writes it, and what each part decodes to.
    struct Frame {
        std::vector<uint8_t> flags;  // per noise band from first_band
        std::vector<int32_t> codes;  // noise steps of the flagged bands
        std::vector<Triple> triples;
        std::vector<int16_t> coefs;  // the decoded coefficients, coef_count of them
    };
    uint32_t band_count() const { return rd32(rd32(c + cs::kBandCounts)); }
    int32_t edge(uint32_t k) const { return s32(rd32(c + cs::kBandTables) + 4 * k); }

    Frame write_frame(BitWriter& w, uint32_t field_width) {
        Frame fr;
        const int32_t low = noise_low, high = coded_high;
        w.put(1, 1).put(kGainCode, 7);  // coded, frame gain 1 + 12
        int32_t count = low - coded_low;
        for (uint32_t k = first_band; k < band_count() && std::max(edge(k), low) < high; k++) {
            const uint8_t flag = (k - first_band) % 3 != 1;
            fr.flags.push_back(flag);
            w.put(flag, 1);
            if (!flag) count += std::min(edge(k + 1), high) - std::max(edge(k), low);
        }
        // The steps: an absolute first one, then one difference of each code in turn.
        uint32_t flagged = 0;
        for (uint8_t f : fr.flags) flagged += f;
        int32_t step = -5;
        w.put(static_cast<uint32_t>(step + 19), 7);
        fr.codes.push_back(step);
        for (uint32_t t = 1; t < flagged; t++) {
            const StepCode& s = kStepCodes[t % 4];
            w.put(CodeTableWriter::value(s.bits), static_cast<uint32_t>(std::string(s.bits).size()));
            step += s.step;
            fr.codes.push_back(step);
        }
        for (uint32_t v = 0; v < 10; v++) w.put(kIndices[v], v == 0 || v == 8 || v == 9 ? 3 : 4);
        // Coefficient triples over the whole count, with escapes for long runs and large levels.
        fr.coefs.assign(static_cast<size_t>(count), 0);
        int32_t pos = 0;
        for (uint32_t t = 0;; t++) {
            Triple x{static_cast<int32_t>(2 + t % 4), kRuns[t % 4], kLevels[t % 4], t % 3 == 2};
            if (t % 5 == 4) x = {0, 37 + 11 * (t % 7), 200 + 61 * t % 7900, t % 2 == 0};
            if (pos + static_cast<int32_t>(x.run) >= count - 1) break;
            fr.triples.push_back(x);
            if (x.symbol == 0) {
                w.put(CodeTableWriter::value(kPairBits[0]), 2);
                w.put(x.level, field_width).put(x.run, 11).put(x.negative ? 0 : 1, 1);
            } else {
                w.put(CodeTableWriter::value(kPairBits[x.symbol]), 3).put(x.negative ? 0 : 1, 1);
            }
            pos += static_cast<int32_t>(x.run);
            fr.coefs[static_cast<size_t>(pos)] = static_cast<int16_t>(x.negative ? -static_cast<int32_t>(x.level) : x.level);
            pos++;
        }
        w.put(CodeTableWriter::value(kPairBits[1]), 2);  // the end of block: a zero at the last position
        return fr;
    }

    static double gain(int32_t level) {
        if (level < 0) return kNegativeScale / std::ldexp(1.0, static_cast<int>((static_cast<uint32_t>(-level) >> 3) + 1));
        return kLowScale * std::ldexp(1.0, (level >> 3) + 1);
    }
    static float T(float x) {
        const uint32_t b = std::bit_cast<uint32_t>(x);
        return static_cast<float>(static_cast<double>(rdf(0x008D9600 + 4 * ((b >> 11) & 0xFFF))) *
                                  static_cast<double>(rdf(0x008D9200 + 4 * ((b >> 23) & 0xFF))));
    }
    // The filter 1 + a1 z^-1 + ... + a10 z^-10 from the indices: half the sum of
    // (1 + z^-1) times the even positions' factors and (1 - z^-1) times the odd ones'.
    static std::vector<double> filter() {
        auto times = [](const std::vector<double>& p, double c) {
            std::vector<double> r(p.size() + 2, 0.0);
            for (size_t i = 0; i < p.size(); i++) {
                r[i] += p[i];
                r[i + 1] += c * p[i];
                r[i + 2] += p[i];
            }
            return r;
        };
        std::vector<double> P{1, 1}, Q{1, -1};
        for (uint32_t k = 0; k < 10; k++) {
            const double value = rdf(0x001682D8 + 4 * (16 * k + kIndices[k]));
            (k % 2 == 0 ? P : Q) = times(k % 2 == 0 ? P : Q, value);
        }
        std::vector<double> A(11);
        for (size_t m = 0; m <= 10; m++) A[m] = (P[m] + Q[m]) / 2;
        return A;
    }
    std::vector<float> envelope_reference(uint32_t M) const {
        const std::vector<double> A = filter();
        std::vector<float> e(M);
        for (uint32_t m = 0; m < M; m++) {
            std::complex<double> r = 0.0;
            for (uint32_t k = 0; k <= 10; k++) r += A[k] * std::polar(1.0, -std::numbers::pi * m * k / M);
            e[m] = T(static_cast<float>(std::norm(r)));
        }
        return e;
    }
    std::vector<float> ratios_reference(const Frame& fr, const std::vector<float>& e) const {
        std::vector<float> energy;
        for (uint32_t t = 0; t < fr.flags.size(); t++) {
            if (!fr.flags[t]) continue;
            const uint32_t b = first_band + t;
            const int32_t u = std::max(edge(b), noise_low), end = std::min(edge(b + 1), coded_high);
            double sum = 0;
            for (int32_t i = u; i < end; i++) sum += static_cast<double>(e[i]) * e[i];
            energy.push_back(static_cast<float>(sum / (end - u)));
        }
        std::vector<float> r;
        for (float x : energy) r.push_back(static_cast<float>(std::sqrt(x * (1.0 / energy.back()))));
        r.back() = 1.0f;
        return r;
    }
    // The spectrum of the noise path.
    std::vector<float> spectrum_reference(const Frame& fr, const std::vector<float>& e, const std::vector<float>& ratio,
                                          NoiseSteps& g) const {
        const int32_t N = 2048;
        const float largest = *std::max_element(e.begin(), e.end());
        const double G = gain(1 + kGainCode);
        const float inv = 1.0f / largest;
        const double scale = static_cast<float>(inv * G);
        const double w = static_cast<float>(rdf(c + cs::kNoiseLevel) * kNoiseFactor);
        std::vector<float> out(N);
        size_t j = 0, m = 0;
        uint32_t k = 0;
        auto coded = [&](int32_t i) {
            const double n = g.next();
            out[i] = static_cast<float>(scale * (e[i] * (fr.coefs[j++] + w * n)));
        };
        int32_t i = 0;
        for (; i < coded_low; i++) out[i] = static_cast<float>(scale * (e[coded_low] * (w * g.next())));
        for (; i < noise_low; i++) {
            if (i >= edge(k + 1)) k++;
            coded(i);
        }
        while (i < coded_high) {
            if (i >= edge(k + 1)) k++;
            const int32_t b = std::min(edge(k + 1), coded_high);
            if (k >= first_band && fr.flags[k - first_band]) {
                const double a = kNoiseFactor * (inv * (ratio[m] * gain(fr.codes[m])));
                m++;
                for (; i < b; i++) out[i] = static_cast<float>(e[i] * static_cast<double>(g.next()) * a);
            } else {
                for (; i < b; i++) coded(i);
            }
        }
        const double a2 = w * (e[coded_high - 1] * scale);
        for (; i < N; i++) out[i] = static_cast<float>(g.next() * a2);
        EXPECT_EQ(j, fr.coefs.size());
        return out;
    }

    // The faked stages, afresh for each run.
    void fake_stages() {
        f_ = std::make_unique<Stages>();
        f_->block_setup.body([this](const FakeCall& call) { full_block(call.arg(0)); });
        f_->field_width.body([](const FakeCall& call) {
            const int32_t v = static_cast<int32_t>(call.arg(1));
            const uint32_t w = v <= 14 ? 13 : call.arg(1) <= 31 ? 12 : call.arg(1) <= 39 ? 11 : call.arg(1) <= 44 ? 10 : 9;
            wr32(call.arg(0) + cs::kFieldWidth, w);
            wr32(call.arg(0) + cs::kFieldMask, (1u << w) - 1);
            g_eax = call.arg(0);
        });
        f_->tail.returns_eax(0);
    }
    void configure(uint32_t fft_word) {
        fake_stages();
        wr32(0x008DD600, fft_word);
        Format f;
        f.version = 2;
        f.rate = kRate;
        f.channels = 1;
        f.byte_rate = kByteRate;
        f.align = 512;
        f.options = 0;
        const uint32_t cell = make(f);
        ASSERT_NE(cell, 0u);
        d = frame_decoder_of(cell);
        c = codec_of(cell);
        ASSERT_EQ(rd32(c + cs::kEnergyMode), 1u);
        ASSERT_EQ(rd32(c + cs::kFrameLength), 2048u);
        ASSERT_EQ(rd32(d + fd::kFrameStepFn), stage::kFrameStep);
        ASSERT_EQ(rd32(c + cs::kSpectrumFn), stage::kSpectrumEnvelope);
        ASSERT_EQ(rd32(c + cs::kFftFn), fft_word == 0 ? stage::kFftPlain : stage::kFftOther);
        full_block(c);
        coded_low = s32(c + cs::kCodedLow);
        coded_high = s32(c + cs::kCodedHigh);
        noise_low = s32(c + cs::kNoiseLow);
        first_band = rd32(c + cs::kFirstBand);
    }
    uint32_t channel() const { return rd32(c + cs::kChannels); }

    std::unique_ptr<Stages> f_;
    uint32_t d = 0, c = 0, first_band = 0;
    int32_t coded_low = 0, coded_high = 0, noise_low = 0;
};

// Three runs of the same frame: through the vector FFT, through the scalar
// FFT, and with the transform faked so that the spectrum is seen bin by bin.
TEST_F(EnvelopeFrame, AMonoFrameWithNoiseToItsSignal) {
    for (uint32_t run = 0; run < 3; run++) {
        SCOPED_TRACE(run);
        configure(run == 1 ? 1 : 0);
        std::unique_ptr<FakeFn> transform;
        std::vector<float> seen;
        if (run == 2) {
            transform = std::make_unique<FakeFn>(stage::kTransform, 16);
            transform->body([&seen](const FakeCall& call) {
                for (uint32_t i = 0; i < 2048; i++) seen.push_back(rdf(call.arg(1) + 4 * i));
                g_eax = 0;
            });
        }
        ASSERT_EQ(coded_low, 0);
        ASSERT_EQ(coded_high, 1864);
        ASSERT_GT(noise_low, edge(first_band));
        BitWriter w;
        const Frame fr = write_frame(w, 13);
        ASSERT_GE(fr.codes.size(), 3u);
        w.pad_to(static_cast<uint32_t>(w.bytes.size()) + 8);
        queue_packet(w.bytes);
        NoiseSteps g = NoiseSteps::of(c);
        EXPECT_EQ(g.seed, 0u);
        wr16(d + fd::kFramesLeft, 1);  // as the packet start leaves it without packet headers
        const uint32_t count = heap(4);
        EXPECT_EQ(GuestCall(0x0015271A).args({d, count}).pops(8).result(Result::Eax).run().eax, codec_status::kFramesUsedUp);
        ASSERT_EQ(rd32(d + fd::kFramePhase), 2u);
        EXPECT_EQ(f_->block_setup.calls.size(), 1u);
        EXPECT_EQ(f_->output_start.calls.size(), 1u);
        EXPECT_EQ(f_->tail.calls.size(), 1u);
        EXPECT_EQ(rd32(c + cs::kFrameGain), 1 + kGainCode);
        EXPECT_EQ(rd32(c + cs::kFieldWidth), 13u);

        // The side information and the stages before the spectrum.
        const uint32_t rec = channel();
        const uint32_t flags = rd32(rec + ch::kBandFlags);
        EXPECT_EQ(rd8(flags), fr.codes.size());
        for (uint32_t t = 0; t < fr.flags.size(); t++) EXPECT_EQ(rd8(flags + first_band + t), fr.flags[t]) << t;
        for (uint32_t m = 0; m < fr.codes.size(); m++) EXPECT_EQ(s32(rd32(rec + ch::kNoiseCodes) + 4 * m), fr.codes[m]) << m;
        ASSERT_EQ(s32(rec + ch::kCoefCount), static_cast<int32_t>(fr.coefs.size()));
        // The code may sum the response in another order: a value near a step of
        // the root tables may land on the next entry, 6.1e-5 away.
        const double kStep = 1e-4;
        const std::vector<float> e = envelope_reference(2048);
        const uint32_t env = rd32(rec + ch::kEnvelope);
        for (uint32_t m = 0; m < 2048; m++) ASSERT_NEAR(rdf(env + 4 * m), e[m], kStep * e[m]) << "envelope " << m;
        EXPECT_NEAR(rdf(rec + ch::kEnvelopeMax), *std::max_element(e.begin(), e.end()), kStep * rdf(rec + ch::kEnvelopeMax));
        const std::vector<float> ratio = ratios_reference(fr, e);
        for (uint32_t m = 0; m < ratio.size(); m++)
            EXPECT_NEAR(rdf(rd32(rec + ch::kNoiseRatios) + 4 * m), ratio[m], kStep * ratio[m]) << "ratio " << m;

        // The spectrum, one noise draw per bin.
        const std::vector<float> spectrum = spectrum_reference(fr, e, ratio, g);
        EXPECT_EQ(rd32(c + cs::kNoiseSeed), g.seed);
        EXPECT_EQ(rd32(c + cs::kNoisePrev), g.prev);
        if (run == 2) {
            ASSERT_EQ(seen.size(), 2048u);
            for (uint32_t i = 0; i < 2048; i++)
                ASSERT_NEAR(seen[i], spectrum[i], kStep * std::fabs(spectrum[i])) << "spectrum " << i;
            deliveries.clear();
            continue;
        }
        // The block: that spectrum through the transform, against the signal area.
        const double scale = static_cast<float>(0.375 / 2048);
        const std::vector<double> want = block_transform_reference(spectrum, scale, kA1, kA3);
        double peak = 0;
        for (double v : want) peak = std::max(peak, std::fabs(v));
        ASSERT_GT(peak, 0.0);
        const uint32_t signal = rd32(rec + ch::kSignalStart);
        for (uint32_t i = 0; i < 2048; i++) ASSERT_NEAR(rdf(signal + 4 * i), want[i], 1e-5 * peak) << "signal " << i;
        deliveries.clear();
    }
}

}  // namespace
