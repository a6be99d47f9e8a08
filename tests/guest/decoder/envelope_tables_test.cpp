// The envelope's inverse-fourth-root tables entry by entry against K / x^(1/4)
// with K planted, the exponent table's ends left alone.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "codec_bench.h"

using namespace vavodo_test;

TEST_F(CodecBench, EnvelopeTablesInverseFourthRoots) {
    run_real_later_stages();
    ImagePlanter().roles().f64(0x0018AC48, 3.25);
    wr32(0x008D9200, 0x12345678);
    wr32(0x008D9200 + 4 * 255, 0x9ABCDEF0);
    EXPECT_EQ(GuestCall(0x00159A7D).args({0x777}).pops(4).result(Result::Eax).run().eax, 255u);
    for (uint32_t j = 0; j < 4096; j++) {
        const double x = static_cast<double>(std::bit_cast<float>(0x3F800000u | (j << 11)));
        ASSERT_EQ(rdf(0x008D9600 + 4 * j), static_cast<float>(3.25 / std::pow(x, 0.25))) << j;
    }
    for (uint32_t e = 1; e <= 254; e++) {
        const double x = std::ldexp(1.0, static_cast<int>(e) - 127);
        ASSERT_EQ(rdf(0x008D9200 + 4 * e), static_cast<float>(3.25 / std::pow(x, 0.25))) << e;
    }
    EXPECT_EQ(rd32(0x008D9200), 0x12345678u);
    EXPECT_EQ(rd32(0x008D9200 + 4 * 255), 0x9ABCDEF0u);
    // T(1) = K squared.
    EXPECT_EQ(rdf(0x008D9600) * rdf(0x008D9200 + 4 * 127), static_cast<float>(3.25 * 3.25));
}
