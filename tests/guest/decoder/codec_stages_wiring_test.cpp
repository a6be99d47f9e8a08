// The envelope-mode stages over a codec made by the real configuration with
// its real noise set-up and envelope tables: a 22050 Hz mono stream turns
// noise substitution on, a flat envelope evaluates to K squared through the
// tables the configuration built, its bands have equal energies, the spectrum
// slot fills the block drawing one noise value per bin, and the transform
// slot through the chosen FFT turns a silent block into silence.
#include <gtest/gtest.h>

#include <cmath>

#include "codec_bench.h"
#include "noise_steps.h"

using namespace vavodo_test;
namespace cs = decoder::codec_state;
namespace ch = decoder::channel_record;

TEST_F(CodecBench, EnvelopeModeStagesOverARealConfiguration) {
    run_real_later_stages();
    ImagePlanter().f32(0x00185DA4, 1000.0f).f32(0x00185DA8, 900.0f).f32(0x001742A0, 0.43f).f64(0x0018AC48, 1.5);
    Format f;
    f.rate = 22050;
    f.channels = 1;
    const uint32_t cell = make(f);
    ASSERT_NE(cell, 0u);
    const uint32_t c = codec_of(cell), d = frame_decoder_of(cell), rec = rd32(c + cs::kChannels);
    ASSERT_EQ(rd32(c + cs::kEnergyMode), 1u);
    EXPECT_EQ(rd32(c + cs::kSpectrumFn), 0x00107ACCu);
    EXPECT_NE(rd32(c + cs::kFirstBands), 0u);
    EXPECT_EQ(rd32(c + cs::kFirstBand), rd32(rd32(c + cs::kFirstBands)));
    const uint32_t N = rd32(c + cs::kFrameLen);
    // The channel records laid over the codec's stores, as a packet start does.
    EXPECT_EQ(GuestCall(0x00152330).args({c}).pops(4).result(Result::Eax).run().eax, 1u);
    ASSERT_NE(rd32(rec + ch::kEnvelope), 0u);
    // The flat filter: every grid point K^2 from the configuration's tables.
    const uint32_t R = heap(64);
    wr32(0x001631D0 + 4 * (N >> 7), R);
    ImagePlanter().f32(0x00185E38, 2.0f);
    ImagePlanter::natural().f32(0x0018AC34, 0.5f);
    const uint32_t coefficients = heap(40);
    for (uint32_t k = 0; k < 10; k++) wrf(coefficients + 4 * k, 0.0f);
    EXPECT_EQ(GuestCall(0x00159D0F).args({c, coefficients, rec}).pops(12).result(Result::Eax).run().eax, 0u);
    const uint32_t env = rd32(rec + ch::kEnvelope);
    EXPECT_EQ(rdf(0x008D9600), 1.5f);
    EXPECT_EQ(rdf(0x008D9200 + 4 * 127), 1.5f);
    for (uint32_t m = 0; m < N; m++) ASSERT_EQ(rdf(env + 4 * m), 2.25f) << m << " of " << N;
    EXPECT_EQ(rdf(rec + ch::kEnvelopeMax), 2.25f);
    // Two flagged bands of a flat envelope: the planted one (1.25) over equal energies, the last one.
    wr32(rec + ch::kCoded, 1);
    const uint32_t first = rd32(c + cs::kFirstBand);
    wr32(c + cs::kNoiseLow, rd32(rd32(c + cs::kNoiseBandTable) + 4 * first));
    wr8(rd32(rec + ch::kBandFlags) + first, 1);
    wr8(rd32(rec + ch::kBandFlags) + first + 1, 1);
    GuestCall(0x00157AB4).args({d}).pops(4).result(Result::None).run();
    EXPECT_EQ(rd8(rd32(rec + ch::kBandFlags)), 2u);
    EXPECT_EQ(rdf(rd32(rec + ch::kNoiseRatios)), static_cast<float>(std::sqrt(1.25)));
    EXPECT_EQ(rdf(rd32(rec + ch::kNoiseRatios) + 4), 1.0f);
    // The spectrum slot: N noise draws over the block.
    const uint32_t coefs = heap(2 * N);
    for (uint32_t i = 0; i < N; i++) wr16(coefs + 2 * i, static_cast<uint16_t>(i % 5));
    wr32(rec + ch::kCoefPtr, coefs);
    NoiseSteps g = NoiseSteps::of(c);
    for (uint32_t i = 0; i < N; i++) g.next();
    EXPECT_EQ(GuestCall(rd32(c + cs::kSpectrumFn)).args({c, rec, env}).pops(12).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(c + cs::kNoiseSeed), g.seed);
    EXPECT_EQ(rd32(c + cs::kNoisePrev), g.prev);
    // The transform slot through the configured FFT: silence stays silence.
    const uint32_t signal = rd32(rec + ch::kSignalStart);
    for (uint32_t i = 0; i < N; i++) wrf(signal + 4 * i, 0.0f);
    for (uint32_t i = 0; i < 7; i++) wrf(R + 4 * i, 0.5f);
    wrf(R + 40, 0.25f);
    EXPECT_EQ(GuestCall(rd32(c + cs::kTransformFn)).args({c, signal, 0x3F800000, 0}).pops(16).result(Result::Eax).run().eax,
              0u);
    for (uint32_t i = 0; i < N; i++) ASSERT_EQ(rdf(signal + 4 * i), 0.0f) << i;
}
