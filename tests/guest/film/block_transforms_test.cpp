// The three block outputs against a reference of the one-dimensional
// formulas computed in double precision with the shifts applied.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "picture_test.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace film;

// Fixed-point multiply by k / 2048, rounded towards minus infinity as an arithmetic shift right by
// 11 does: shifted(-1, 2896) is floor(-1.41) = -2, where truncation would give -1. Every product
// of the reference goes through here, so the rounding happens at each step and not once at the
// end.
double shifted(double a, double k) { return std::floor(a * k / 2048.0); }

// One 8-point pass. The even inputs give the sums e0 to e3, the odd inputs give o4 to o7, and each
// mirrored pair of outputs is one even sum plus and minus one odd term; outputs 3 and 4 have the
// signs the other way round. With only x[0] set, every output equals x[0], which is why a column
// without AC can skip the pass and still match.
void reference_pass(const double x[8], double y[8]) {
    const double e10 = x[0] + x[4], e11 = x[0] - x[4], e13 = x[2] + x[6];
    const double e12 = shifted(x[2] - x[6], 2896) - e13;
    const double z13 = x[5] + x[3], z10 = x[5] - x[3], z11 = x[1] + x[7], z12 = x[1] - x[7];
    const double o7 = z11 + z13, o11 = shifted(z11 - z13, 2896), z5 = shifted(z10 + z12, 3784);
    const double o10 = shifted(z12, 2217) - z5, o12 = shifted(z10, -5352) + z5;
    const double o6 = o12 - o7, o5 = o11 - o6, o4 = o10 + o5;
    const double e0 = e10 + e13, e3 = e10 - e13, e1 = e11 + e12, e2 = e11 - e12;
    const double out[8] = {e0 + o7, e1 + o6, e2 + o5, e3 - o4, e3 + o4, e2 - o5, e1 - o6, e0 - o7};
    for (int k = 0; k < 8; k++) y[k] = out[k];
}

// Result bytes by the full pass in both directions (no column shortcut).
std::vector<uint8_t> reference(const std::vector<int16_t>& c, uint32_t table) {
    double work[64];
    // Columns come before rows: because shifted() rounds down inside each pass, swapping the two
    // could change the result. A coefficient is scaled by the table entry at its own index, read
    // as signed.
    for (int u = 0; u < 8; u++) {
        double x[8], y[8];
        for (int v = 0; v < 8; v++)
            x[v] = shifted(c[8 * v + u], static_cast<int32_t>(rd32(table + 4 * (8 * v + u))));
        reference_pass(x, y);
        for (int v = 0; v < 8; v++) work[8 * v + u] = y[v];
    }
    std::vector<uint8_t> out;
    for (int r = 0; r < 8; r++) {
        double y[8];
        reference_pass(work + 8 * r, y);
        for (int j = 0; j < 8; j++) {
            // The low byte is kept without a clamp: 2833 gives 2960 / 256 = 11, while -129 gives
            // -1, which is byte 255.
            const double b = std::floor((y[j] + 127) / 256.0);
            out.push_back(static_cast<uint8_t>(static_cast<int64_t>(b) & 0xFF));
        }
    }
    return out;
}

// Runs each output on the one planted coefficient block and returns 64 bytes in raster order, so
// that all three can be held against reference(). Every call refills the destination first, and
// the read-back also checks guard bytes beside and below the output.
class BlockTransforms : public PictureTest {
protected:
    // A table is 64 four-byte entries, 256 bytes, so these are table 2 of the intra set and table
    // 5 of the inter set. Only q 5 and q 15 have a planted inter table to compare with.
    static constexpr uint32_t kIntraTable = kFilmIntraQuant + 256 * 2;
    static constexpr uint32_t kInterTable = kFilmInterQuant + 256 * 5;
    static constexpr uint32_t kInterLast = 0x00189320;  // q 15
    uint32_t block = 0, dest = 0, prediction = 0;

    void SetUp() override {
        PictureTest::SetUp();
        // Ramps give every entry of a table a different value, so an entry read from the wrong
        // place changes the product.
        for (uint32_t i = 0; i < 64; i++) {
            ImagePlanter().u32(kIntraTable + 4 * i, 1501 + 38 * i).u32(kInterTable + 4 * i, 2901 - 22 * i)
                .u32(kInterLast + 4 * i, 777 + 54 * i);
        }
        block = heap(128);
        // Room for the scaled output's 16 rows at pitch 40, plus a tail that holds the guard byte
        // checked below the last row.
        dest = heap(40 * 16 + 64);
        prediction = heap(64);
    }
    void clear() const {
        for (uint32_t k = 0; k < 40 * 16 + 64; k++) wr8(dest + k, 0xEE);
    }
    void set_block(const std::vector<int16_t>& c) {
        for (uint32_t k = 0; k < 64; k++) wr16(block + 2 * k, static_cast<uint16_t>(c[k]));
    }
    // The three outputs' bytes (pitch 40), scaled read back at its squares.
    std::vector<uint8_t> intra() {
        clear();
        GuestCall(0x00149010).eax(block).edx(kIntraTable).args({dest, 40}).pops(0).run();
        return rows(8);
    }
    // Each result byte must fill a 2 x 2 square, so the output covers 16 x 16 bytes. One value per
    // square is returned, which makes the list comparable with the plain 8 x 8 output.
    std::vector<uint8_t> scaled() {
        clear();
        GuestCall(0x001496C0).eax(block).ecx(40).edx(kIntraTable).args({dest, 0}).pops(0).run();
        std::vector<uint8_t> out;
        for (uint32_t r = 0; r < 16; r += 2)
            for (uint32_t j = 0; j < 16; j += 2) {
                const uint8_t v = rd8(dest + 40 * r + j);
                EXPECT_EQ(rd8(dest + 40 * r + j + 1), v);
                EXPECT_EQ(rd8(dest + 40 * (r + 1) + j), v);
                EXPECT_EQ(rd8(dest + 40 * (r + 1) + j + 1), v);
                out.push_back(v);
            }
        for (uint32_t r = 0; r < 16; r++) EXPECT_EQ(rd8(dest + 40 * r + 16), 0xEEu);
        EXPECT_EQ(rd8(dest + 40 * 16), 0xEEu);
        return out;
    }
    // Takes q itself in edx where the other two take a table address, and removes its own three
    // arguments (12 bytes) from the stack.
    std::vector<uint8_t> inter(uint32_t q) {
        clear();
        GuestCall(0x0014A010).eax(block).edx(q).args({dest, 40, prediction}).pops(12).run();
        return rows(8);
    }
    // Reads n rows of 8 bytes and expects 0xEE in the ninth column of each row and in the first
    // byte after the last row.
    std::vector<uint8_t> rows(uint32_t n) const {
        std::vector<uint8_t> out;
        for (uint32_t r = 0; r < n; r++) {
            for (uint32_t j = 0; j < 8; j++) out.push_back(rd8(dest + 40 * r + j));
            EXPECT_EQ(rd8(dest + 40 * r + 8), 0xEEu);
        }
        EXPECT_EQ(rd8(dest + 40 * n), 0xEEu);
        return out;
    }
    // Prediction plus result wraps at 256 and is not clamped. For the DC-only block under q 5,
    // 2000 * 2901 / 2048 gives 2833 and so byte 11; with prediction 250 the sum 261 becomes 5.
    static std::vector<uint8_t> plus(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        std::vector<uint8_t> out;
        for (size_t k = 0; k < a.size(); k++) out.push_back(static_cast<uint8_t>(a[k] + b[k]));
        return out;
    }
};

TEST_F(BlockTransforms, OutputsMatchTheReferenceOverCaseBlocks) {
    std::vector<int16_t> full(64);
    for (int k = 0; k < 64; k++) full[k] = static_cast<int16_t>((k * 97 % 61 - 30) * (k % 3 == 0 ? -7 : 5));
    full[0] = 1900;
    std::vector<int16_t> dc_only(64, 0), zero(64, 0), first_row(64, 0), dc_negative(64, 0), last_ac(64, 0);
    dc_only[0] = 2000;
    dc_negative[0] = -1234;
    last_ac[0] = 2000, last_ac[63] = 1;  // one AC coefficient: the full passes
    for (int u = 0; u < 8; u++) first_row[u] = static_cast<int16_t>(300 - 71 * u);  // AC of every column zero
    std::vector<uint8_t> pred(64);
    for (uint32_t k = 0; k < 64; k++) pred[k] = static_cast<uint8_t>(250 - 3 * k);
    for (uint32_t k = 0; k < 64; k++) wr8(prediction + k, pred[k]);
    std::vector<int16_t> mixed = full;  // column 3 takes the shortcut, the others the full pass
    for (int v = 1; v < 8; v++) mixed[8 * v + 3] = 0;
    const std::vector<int16_t>* blocks[] = {&full, &dc_only, &zero, &first_row, &mixed, &dc_negative, &last_ac};
    // The block is planted once for four calls, so an output that altered its coefficients would
    // upset the comparisons after it. The reference has no column shortcut, so equality also shows
    // that the shortcut gives the full pass's bytes.
    for (const auto* c : blocks) {
        set_block(*c);
        EXPECT_EQ(intra(), reference(*c, kIntraTable));
        EXPECT_EQ(scaled(), reference(*c, kIntraTable));
        EXPECT_EQ(inter(5), plus(pred, reference(*c, kInterTable)));
        EXPECT_EQ(inter(15), plus(pred, reference(*c, kInterLast)));
    }
}

// Blocks of random coefficients under random multipliers (half of them
// wide enough for the products and sums to wrap): the three outputs' bytes
// hashed, as the transform has always given them.
TEST_F(BlockTransforms, RandomBlocksGiveTheRecordedBytes) {
    // A fixed seed and a fixed order of next() calls determine every input. Adding, dropping or
    // moving one call changes the final hash even when the transforms are unchanged.
    uint32_t seed = 0x00C0FFEE;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    // The 64-bit FNV-1a hash: xor the byte in, then multiply by the prime. It depends on byte
    // order, so the sequence intra, scaled, inter matters too.
    uint64_t h = 0xCBF29CE484222325ull;
    auto add = [&h](const std::vector<uint8_t>& bytes) {
        for (uint8_t b : bytes) h = (h ^ b) * 0x100000001B3ull;
    };
    for (uint32_t k = 0; k < 64; k++) wr8(prediction + k, static_cast<uint8_t>(next() >> 24));
    for (int n = 0; n < 400; n++) {
        const bool wide = n % 2 != 0;
        for (uint32_t i = 0; i < 64; i++) {
            ImagePlanter()
                .u32(kIntraTable + 4 * i, wide ? next() : next() >> 20)
                .u32(kInterTable + 4 * i, wide ? next() : next() >> 20);
        }
        std::vector<int16_t> c(64);
        // Every third block uses the full 16-bit range; a shift by 22 leaves -512 to 511 for the
        // others. Narrow multipliers are 0 to 4095.
        for (auto& v : c) v = static_cast<int16_t>(static_cast<int32_t>(next()) >> (n % 3 == 0 ? 16 : 22));
        set_block(c);
        add(intra());
        add(scaled());
        add(inter(5));
    }
    EXPECT_EQ(h, 0x273BCF37437B3633ull) << std::hex << h;
}

// Only entry 0 needs planting, since all other coefficients are zero and their multipliers have no
// effect.
TEST_F(BlockTransforms, FlatBlocksAndTheByteRule) {
    // DC only: every byte is bits 8-15 of ((DC × entry 0 >> 11) + 127).
    // With entry 0 at 3 × 2048 the value is 3 × DC.
    ImagePlanter().u32(kIntraTable, 6144).u32(kInterTable, 6144);
    struct Case {
        int16_t dc;
        uint8_t byte;
    };
    const Case cases[] = {
        {2000, 23},    // 6000 + 127 = 23 × 256 + 239
        {21803, 0},    // 65409 + 127 = 256 × 256: the byte wraps to 0
        {21802, 255},  // 65406 + 127: 255
        {-43, 255},    // -129 + 127 = -2: bits 8-15 of -1
        {-42, 0},      // -126 + 127 = 1
        {811, 10},     // 2433 + 127 = 10 × 256
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dc);
        std::vector<int16_t> b(64, 0);
        b[0] = c.dc;
        set_block(b);
        EXPECT_EQ(intra(), std::vector<uint8_t>(64, c.byte));
    }
    // Inter: prediction 250 plus result 10 gives 4.
    std::vector<int16_t> b(64, 0);
    // 2433 + 127 is exactly 2560, so the byte is 10; without the added 127 it would be 9.
    b[0] = 811;
    set_block(b);
    for (uint32_t k = 0; k < 64; k++) wr8(prediction + k, 250);
    EXPECT_EQ(inter(5), std::vector<uint8_t>(64, 4));
}

// Both addresses lie between the start of the intra output and that of the scaled one.
TEST_F(BlockTransforms, TheRowLoopsInnerEntriesAreTraps) { expect_unreached({0x00149220, 0x00149410}); }

}  // namespace
