// End to end: the decoder's transform sizes through the two entries, on work
// areas laid out by the film's real sound-track decoder set-up: a real DFT
// forward then backward, and a DCT backward then forward with a[0] halved,
// each give n/2 times the input, each step agrees with its sums, and the
// transforms write nothing outside the pieces the set-up registered.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "guest/film/film_fixture.h"
#include "guest/spectral/packed_lanes.h"
#include "guest/spectral/spectral_areas.h"
#include "spectral_bench.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace spectral;

struct ChainCase {
    uint32_t n;
    bool dct;
    uint64_t hash;
};
const ChainCase kChainCases[] = {
    {512, false, 0x65DF9416C422B3B2u}, {1024, false, 0xA2412121DDEBDEB4u}, {2048, false, 0x363A47F38CD823B3u},
    {4096, false, 0x910DAE5C73565FF2u}, {512, true, 0x8F4D936648747550u},   {1024, true, 0x09CDB144CEE7BA07u},
    {2048, true, 0x3CA02B2DFBC96D6Eu},
};

class TransformsEndToEnd : public FilmTest {
protected:
    void SetUp() override {
        FilmTest::SetUp();
        for (uint32_t k = 0; k < 25; k++) ImagePlanter().u32(0x008E4B60 + 4 * k, 101 + 1000 * k);
        ImagePlanter().f32(0x0018AC9C, 3.375f);
        // The transforms' constants at their roles: the results are compared
        // with the mathematical sums.
        ImagePlanter::natural()
            .f32(SpecHalfF, 0.5f)
            .f32(SpecOneF, 1.0f)
            .f64(SpecHalfD, 0.5)
            .f64(SpecAtanArg, 1.0)
            .f32(SpecTripleF, 3.0f)
            .f32(SpecSixF, 6.0f);
    }
    // The decoder record for a transform of n floats on one channel.
    uint32_t decoder(uint32_t n, bool dct) {
        const uint32_t rate = n == 512 ? 22049 : n == 1024 ? 22050 : 44100;
        return GuestCall(0x001477F0).ecx(rate).args({1, dct ? 1u : 0u}).pops(8).result(Result::Eax).run().eax;
    }
    void TearDown() override {
        use_lanes(widest_lanes());
        FilmTest::TearDown();
    }
    void expect_chain(const ChainCase& c) {
        SCOPED_TRACE(testing::Message() << "n " << c.n << (c.dct ? " DCT" : " real DFT"));
        const uint32_t n = c.n, index = heap(4 * 128), tables = heap(4 * 2 * n), a = heap(4 * n);
        wr32(index + kTwiddleCount, 0);
        wr32(index + kCosineCount, 0);
        for (uint32_t i = 0; i < n; i++)
            wrf(a + 4 * i, static_cast<float>(std::sin(0.011 * i * i + 0.3) + 0.5 * std::cos(0.7 * i)));
        uint64_t hash = 0xCBF29CE484222325u;
        auto mix = [&] {
            for (uint32_t i = 0; i < n; i++) hash = (hash ^ rd32(a + 4 * i)) * 0x100000001B3u;
        };
        const float back = 2.0f / static_cast<float>(n);
        for (int pair = 0; pair < 25; pair++) {
            if (c.dct) {
                GuestCall(0x00012310).args({n, 0xFFFFFFFFu, a, index, tables}).pops(20).run();
                mix();
                wrf(a, rdf(a) * 0.5f);
                GuestCall(0x00012310).args({n, 1, a, index, tables}).pops(20).run();
            } else {
                GuestCall(0x000121D0).eax(tables).args({n, 1, a, index}).pops(16).run();
                mix();
                GuestCall(0x000121D0).eax(tables).args({n, 0xFFFFFFFFu, a, index}).pops(16).run();
            }
            mix();
            for (uint32_t i = 0; i < n; i++) wrf(a + 4 * i, rdf(a + 4 * i) * back);
        }
        for (uint32_t i = 0; i < n; i++) ASSERT_TRUE(std::isfinite(rdf(a + 4 * i))) << i;  // the chain stays in range
        EXPECT_EQ(hash, c.hash) << std::hex << "0x" << hash;
    }
};

double max_abs(const std::vector<long double>& v) {
    long double m = 0;
    for (long double x : v) m = std::max(m, std::fabs(x));
    return double(m);
}

TEST_F(TransformsEndToEnd, DecoderSizesRoundTripOnTheDecodersAreas) {
    for (uint32_t n : {512u, 1024u, 2048u}) {
        for (bool dct : {false, true}) {
            SCOPED_TRACE(testing::Message() << "n " << n << (dct ? " DCT" : " real DFT"));
            const uint32_t record = decoder(n, dct);
            ASSERT_NE(record, 0u);
            ASSERT_EQ(rd32(record + film::audio_decoder::kTransformSize), n);
            const uint32_t index = rd32(record + film::audio_decoder::kTransformIndex);
            const uint32_t tables = rd32(record + film::audio_decoder::kTransformTables);
            const uint32_t tail = rd32(record + film::audio_decoder::kTail);
            const uint32_t raw = record - rd8(record - 1), end = raw + live[raw];
            // What the transforms may write: index words 0, 1 and the
            // scratch; the twiddle and cosine tables. Everything else of the
            // block is planted and must stay.
            const uint32_t m = 1u << ((31 - std::countl_zero(n) - 2) / 2);
            const uint32_t index_end = index + 4 * (2 + m);
            const uint32_t tables_end = tables + 4 * (n / 4 + (dct ? n : n / 4));
            EXPECT_LE(index_end, tables) << "the index area holds the scratch";
            EXPECT_LE(tables_end, tail) << "the table area holds both tables";
            for (uint32_t p = record + 64; p < end; p += 4) {
                if ((p >= index && p < index_end) || (p >= tables && p < tables_end)) continue;
                wr32(p, 0x600DF00D ^ p);
            }
            const uint32_t a = heap(4 * n);
            std::vector<long double> x(n);
            for (uint32_t i = 0; i < n; i++) {
                const float v = static_cast<float>(std::sin(0.011 * i * i + 0.3) + 0.5 * std::cos(0.7 * i));
                wrf(a + 4 * i, v);
                x[i] = v;
            }
            auto read = [&] {
                std::vector<long double> v(n);
                for (uint32_t i = 0; i < n; i++) v[i] = rdf(a + 4 * i);
                return v;
            };
            auto expect_near = [&](const std::vector<long double>& got, const std::vector<long double>& want) {
                const double tolerance = 1.2e-7 * std::log2(double(n)) * max_abs(want);
                for (uint32_t i = 0; i < n; i++) ASSERT_NEAR(double(got[i]), double(want[i]), tolerance) << i;
            };
            std::vector<long double> once;
            if (dct) {
                GuestCall(0x00012310).args({n, 0xFFFFFFFFu, a, index, tables}).pops(20).run();
                once = read();
                expect_near(once, reference_dct(x, true));
                wrf(a, rdf(a) * 0.5f);
                std::vector<long double> halved = once;
                halved[0] = rdf(a);
                GuestCall(0x00012310).args({n, 1, a, index, tables}).pops(20).run();
                expect_near(read(), reference_dct(halved, false));
            } else {
                GuestCall(0x000121D0).eax(tables).args({n, 1, a, index}).pops(16).run();
                once = read();
                expect_near(once, reference_real_dft(x, true));
                GuestCall(0x000121D0).eax(tables).args({n, 0xFFFFFFFFu, a, index}).pops(16).run();
                expect_near(read(), reference_real_dft(once, false));
            }
            std::vector<long double> scaled(n);
            for (uint32_t i = 0; i < n; i++) scaled[i] = x[i] * (n / 2);
            expect_near(read(), scaled);
            for (uint32_t p = record + 64; p < end; p += 4) {
                if ((p >= index && p < index_end) || (p >= tables && p < tables_end)) continue;
                ASSERT_EQ(rd32(p), 0x600DF00Du ^ p) << "outside the transforms' areas: " << std::hex << p;
            }
        }
    }
}

// Every bit of every result: 50 chained transforms of each size (each real
// DFT pair, forward then backward, or DCT pair, backward then forward with
// a[0] halved, scaled back by the exact 2/n), the float bits after each
// transform hashed. The hashes are those of the scalar transforms as first
// written; any change to the arithmetic that moves one rounding shows here.
TEST_F(TransformsEndToEnd, FiftyChainedTransformsOfEachSizeKeepEveryBit) {
    for (const ChainCase& c : kChainCases) expect_chain(c);
}

// The same hashes with the kernels on each arithmetic path this processor
// runs: scalar, two lanes and four.
TEST_F(TransformsEndToEnd, FiftyChainedTransformsKeepEveryBitOnEachPath) {
    std::vector<Lanes> paths{Lanes::Scalar, Lanes::Two};
    if (widest_lanes() == Lanes::Four) paths.push_back(Lanes::Four);
    for (Lanes path : paths) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(path) << " lane(s)");
        use_lanes(path);
        for (const ChainCase& c : kChainCases) expect_chain(c);
    }
}

}  // namespace
}  // namespace vavodo_test
