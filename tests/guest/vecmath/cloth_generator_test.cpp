// The cloth generator: one table of defs (kinds, sizes, the springs in the
// generator's order with their factors), the empty patch for defs it is not
// built for and for a pool that cannot serve it, and one def whose positions,
// texture coordinates and kind-2 masses show every rounding point.
#include <algorithm>
#include <cmath>
#include <vector>

#include "cloth_fixture.h"
#include "support/guest_call.h"
#include "support/unreached_entries.h"

namespace cloth_test {
namespace VAVODO_TEST_FILE {

// Runs the guest generator at 0x1E900 on small cloth definitions and reads back the patch it
// fills: particles, springs, masses and pins. A test plants the image constants, builds a module
// and a def, calls generate, and decodes the springs through springs_of or reads the particle
// fields directly. Constants and module must be in place before the call, since the generator
// reads the first and writes into the patch array of the second. The pool fake of the base class
// serves both blocks and keeps its call list for the whole test, so loops count calls relative to
// the start of a round.
class ClothGenerator : public ClothTest {
protected:
    // Plain values: coefficient rows 10 s + K + 0.5 (damping) and 10 s + K +
    // 0.25 (stiffness), masses 1, 2, 3; Ka 1.25, Kb 0.125, Kc 0.625 (the
    // image's 1, 0 and 0.5, odd).
    void plant_plain() {
        // The table number goes in the tens, the column in the units and the table type in the
        // fraction, so any wrong lookup gives a recognisable value: row 1, column 2 holds 12.5 for
        // damping and 12.25 for stiffness. Rows start 24 bytes apart although only three floats of
        // each are planted.
        for (uint32_t s = 0; s < 3; s++) {
            for (uint32_t k = 0; k < 3; k++) {
                ImagePlanter().f32(cloth::kDampingRow + 24 * s + 4 * k, 10.0f * s + k + 0.5f);
                ImagePlanter().f32(cloth::kStiffnessRow + 24 * s + 4 * k, 10.0f * s + k + 0.25f);
            }
        }
        ImagePlanter().f32(0x18D21C, 1.0f).f32(0x18D220, 2.0f).f32(0x18D224, 3.0f);
        ImagePlanter().f32(0x18AC38, 1.25f).f32(0x18AC58, 0.125f).f32(0x18AC68, 0.625f);
    }

    // nx and ny count cells, so the patch gets (nx + 1) x (ny + 1) particles. The four floats from
    // +0x10 are the texture range, first u from 0 to 1, then v from 0 to 1.
    uint32_t def(int32_t kind, int32_t nx, int32_t ny) {
        const uint32_t d = heap(80);
        wr32(d, static_cast<uint32_t>(kind));
        wr32(d + 4, static_cast<uint32_t>(nx));
        wr32(d + 8, static_cast<uint32_t>(ny));
        wr32(d + 0x0C, 9);
        wrf(d + 0x10, 0.0f);
        wrf(d + 0x14, 1.0f);
        wrf(d + 0x18, 0.0f);
        wrf(d + 0x1C, 1.0f);
        // A flat grid: column edge along x, row edge along y, one unit per cell.
        put4(d + 0x20, {0, 0, 0, 0});
        // put4 writes 16 bytes but this point starts only 12 after the origin, so it has to be
        // written second; the other way round, the origin's w would overwrite its x with 0.
        put4(d + 0x2C, {float(nx), 0, 0, 0});
        put4(d + 0x44, {0, float(ny), 0, 0});
        return d;
    }

    void generate(uint32_t index, uint32_t d, uint32_t texture) {
        GuestCall(0x1E900).args({index, d, texture}).pops(0).result(Result::None).run();
    }
};

struct Spring {
    int ai, aj, bi, bj;
    int kind;
    float factor;
};

// The springs as the generator made them, particles as (column, row).
std::vector<Spring> springs_of(uint32_t patch) {
    // A spring stores guest addresses of its two particles. Subtracting the block start and
    // dividing by 84 gives the particle number, which splits into column and row: with 2 columns,
    // offset 252 is particle 3, or (1, 1).
    const uint32_t p = rd32(patch + cloth::kParticles), s = rd32(patch + cloth::kSprings);
    const int32_t c = static_cast<int32_t>(rd32(patch + cloth::kColumns));
    std::vector<Spring> out;
    // A patch without springs never enters the loop, so the remainder by a column count of 0 is
    // not evaluated.
    for (uint32_t n = 0; n < rd32(patch + cloth::kSpringCount); n++) {
        const uint32_t r = s + 32 * n;
        const int32_t a = static_cast<int32_t>((rd32(r) - p) / 84), b = static_cast<int32_t>((rd32(r + 4) - p) / 84);
        out.push_back({a % c, a / c, b % c, b / c, static_cast<int>(rd32(r + 12)), rdf(r + 28)});
    }
    return out;
}

TEST_F(ClothGenerator, OneCellOfEachKind) {
    struct Case {
        const char* name;
        int32_t kind;
        // In generator order, which the test compares entry by entry. Each reads: column and row
        // of the first end, column and row of the second, spring kind, factor.
        std::vector<Spring> springs;
        std::vector<int> pinned;  // particle numbers
        uint32_t spring_block;
    };
    // The kind in each name is the cloth's, the fifth number in an entry is the spring's: 0 for a
    // side of the cell, 1 for a diagonal. The requested spring block holds twice the springs made
    // here, 12 places for 6 and 14 for 7.
    const Case cases[] = {
        {"kind 0: four corners, every spring doubled", 0,
         {{0, 0, 1, 0, 0, 2}, {0, 0, 0, 1, 0, 2}, {0, 1, 1, 1, 0, 2}, {1, 0, 1, 1, 0, 2}, {0, 0, 1, 1, 1, 2},
          {0, 1, 1, 0, 1, 2}},
         {0, 1, 2, 3}, 12 * 32},
        {"kind 2: first row, column 0 doubled", 2,
         {{0, 0, 1, 0, 0, 1}, {0, 0, 0, 1, 0, 1}, {0, 0, 0, 1, 0, 1}, {0, 1, 1, 1, 0, 1}, {1, 0, 1, 1, 0, 1},
          {0, 0, 1, 1, 1, 1}, {0, 1, 1, 0, 1, 1}},
         {0, 1}, 14 * 32},
        {"kind 1: first column", 1,
         {{0, 0, 1, 0, 0, 1}, {0, 0, 0, 1, 0, 1}, {0, 1, 1, 1, 0, 1}, {1, 0, 1, 1, 0, 1}, {0, 0, 1, 1, 1, 1},
          {0, 1, 1, 0, 1, 1}},
         {0, 2}, 12 * 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plant_plain();
        // Two patches with index 1, so that the result must land 64 bytes into the array and not
        // at its start.
        const uint32_t array = module(2), texture = heap(128), d = def(c.kind, 1, 1);
        // The fake's call list grows across the three cases; the two requests of this one start
        // here.
        const size_t calls_before = pool_->calls.size();
        generate(1, d, texture);
        const uint32_t patch = array + 64;
        EXPECT_EQ(rd32(patch + cloth::kColumns), 2u);
        EXPECT_EQ(rd32(patch + cloth::kRows), 2u);
        EXPECT_EQ(rd32(patch + cloth::kTexture), texture);
        EXPECT_EQ(rd32(patch + cloth::kKind), static_cast<uint32_t>(c.kind));
        EXPECT_EQ(rd32(patch + cloth::kVisible), 1u);
        ASSERT_EQ(pool_->calls.size(), calls_before + 2);
        // Particles are requested first, then springs. The cases with a failing pool rely on this
        // order.
        EXPECT_EQ(pool_->calls[calls_before].arg(0), 4u * 84);
        EXPECT_EQ(pool_->calls[calls_before + 1].arg(0), c.spring_block);
        const std::vector<Spring> got = springs_of(patch);
        ASSERT_EQ(got.size(), c.springs.size());
        for (size_t n = 0; n < got.size(); n++) {
            SCOPED_TRACE(n);
            EXPECT_EQ(got[n].ai, c.springs[n].ai);
            EXPECT_EQ(got[n].aj, c.springs[n].aj);
            EXPECT_EQ(got[n].bi, c.springs[n].bi);
            EXPECT_EQ(got[n].bj, c.springs[n].bj);
            EXPECT_EQ(got[n].kind, c.springs[n].kind);
            EXPECT_EQ(got[n].factor, c.springs[n].factor);
        }
        const uint32_t p = rd32(patch + cloth::kParticles), s = rd32(patch + cloth::kSprings);
        for (int n = 0; n < 4; n++) {
            // Every particle is checked, so a pin too many fails as well as a missing one.
            const bool pinned = std::find(c.pinned.begin(), c.pinned.end(), n) != c.pinned.end();
            EXPECT_EQ(rd32(p + 84 * n + cloth::kPinned), pinned ? 1u : 0u) << "particle " << n;
            // Kind 2 grows by Kc per row: 3, then 3 + 3 x 0.625.
            const float mass = c.kind == 2 ? (n < 2 ? 3.0f : 4.875f) : float(c.kind + 1);
            EXPECT_EQ(rdf(p + 84 * n + cloth::kMass), mass) << "particle " << n;
            // A unit cell scaled by Ka: (1.25 i, 1.25 j, 0), w = Ka + Kb Ka (i + j).
            const int i = n % 2, j = n / 2;
            EXPECT_EQ(rdf(p + 84 * n), 1.25f * i) << "particle " << n;
            EXPECT_EQ(rdf(p + 84 * n + 4), 1.25f * j) << "particle " << n;
            EXPECT_EQ(rdf(p + 84 * n + 8), 0.0f) << "particle " << n;
            // The step in w is 0.125 x 1.25 = 0.15625 per column or row, so the far corner has
            // 1.25 + 2 x 0.15625 = 1.5625.
            EXPECT_EQ(rdf(p + 84 * n + 12), 1.25f + 0.15625f * (i + j)) << "particle " << n;
            EXPECT_EQ(rd32(p + 84 * n + 0x1C), 0x3F800000u);  // velocity w
            EXPECT_EQ(rd32(p + 84 * n + 0x2C), 0x3F800000u);  // force w
        }
        // Coefficients from the rows of the spring's kind at column K; lengths measured.
        for (size_t n = 0; n < got.size(); n++) {
            const uint32_t r = s + 32 * static_cast<uint32_t>(n);
            // The spring's kind picks the row and the cloth's kind the column: a diagonal in a
            // kind 2 cloth gets 10 + 2 + 0.25 = 12.25. The factor of 2 is stored but not
            // multiplied in yet; the spring routine does that.
            EXPECT_EQ(rdf(r + cloth::kStiffness), 10.0f * got[n].kind + c.kind + 0.25f);
            EXPECT_EQ(rdf(r + cloth::kDamping), 10.0f * got[n].kind + c.kind + 0.5f);
            const float len = got[n].kind == 1 ? float(std::sqrt(3.125)) : 1.25f;  // the cell's side is Ka
            // Rest length and current length start equal, so a new cloth is not under tension. The
            // diagonal is the root of 1.25² + 1.25² = 3.125.
            EXPECT_EQ(rdf(r + cloth::kRestLength), len);
            EXPECT_EQ(rdf(r + cloth::kLength), len);
        }
        if (c.kind == 2) {
            // The doubled spring of column 0 is a second full record right after the first, so
            // springs 1 and 2 must agree in all eight words.
            for (uint32_t w = 0; w < 32; w += 4) EXPECT_EQ(rd32(s + 64 + w), rd32(s + 32 + w)) << "copy word " << w;
        }
    }
}

// Factor 2.0 for kind 0 by the border rules; counts by the formula; no
// bends along a direction of one cell.
TEST_F(ClothGenerator, SpringsOfLargerGrids) {
    struct Case {
        int32_t kind, nx, ny;
    };
    for (const Case& c : {Case{0, 3, 3}, Case{0, 1, 3}, Case{0, 3, 1}, Case{1, 3, 2}, Case{2, 2, 3}}) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", " << c.nx << " x " << c.ny);
        plant_plain();
        const uint32_t array = module(1);
        generate(0, def(c.kind, c.nx, c.ny), heap(128));
        const std::vector<Spring> got = springs_of(array);
        // Sides give 2 nx ny + nx + ny, diagonals 2 nx ny and bends 2 nx ny - 2. Kind 2 adds one
        // copy per cell of column 0. For 3 x 3 cells of kind 0 that makes 24 + 18 + 16 = 58.
        const size_t want = 6 * c.nx * c.ny + c.nx + c.ny - 2 + (c.kind == 2 ? c.ny : 0);
        EXPECT_EQ(got.size(), want);
        for (const Spring& s : got) {
            bool doubled = false;
            if (c.kind == 0) {
                // Only a side that leaves column 0 or row 0 counts, wherever it lies along the
                // other direction: in a 3 x 3 grid (0,2)-(1,2) is doubled and (1,2)-(2,2) is not.
                if (s.kind == 0) doubled = (s.bi == 1 && s.ai == 0) || (s.bj == 1 && s.aj == 0);
                // The first diagonal runs down-right, the second up-right.
                if (s.kind == 1 && s.bj > s.aj) doubled = s.ai == 0 || s.ai == c.nx - 1;
                // An up-right diagonal ends in the upper row of its cell, so bj is the cell's row:
                // the first and last rows of cells are doubled. For the down-right one the cell's
                // column decides, and ai holds it.
                if (s.kind == 1 && s.bj < s.aj) doubled = s.bj == 0 || s.bj == c.ny - 1;
                // For bends only the first end matters. It must lie on the border but not on a
                // corner: with 3 x 3 cells, one starting at (1,0) is doubled, one at (0,0) or
                // (1,1) is not.
                const bool edge_row = s.aj == 0 || s.aj == c.ny, edge_col = s.ai == 0 || s.ai == c.nx;
                if (s.kind == 2)
                    doubled = (s.ai > 0 && s.ai < c.nx && edge_row) || (s.aj > 0 && s.aj < c.ny && edge_col);
            }
            EXPECT_EQ(s.factor, doubled ? 2.0f : 1.0f)
                << "kind " << s.kind << " (" << s.ai << "," << s.aj << ")-(" << s.bi << "," << s.bj << ")";
            // A bend spans two cells, so with a single column of cells the remaining ones must run
            // straight down a column.
            if (s.kind == 2 && c.nx == 1) {
                EXPECT_EQ(s.ai, s.bi);
            }
            if (s.kind == 2 && c.ny == 1) {
                EXPECT_EQ(s.aj, s.bj);
            }
        }
    }
}

TEST_F(ClothGenerator, DefsOutsideTheRangeGiveAnEmptyPatch) {
    struct Case {
        const char* name;
        int32_t kind, nx, ny;
        size_t fail;  // pool call to fail, 0 none
    };
    // The two size cases reach different limits. For 4999 x 4999 the particles take 5000 x 5000 x
    // 84 = 2,100,000,000 bytes, which fits in 32 bits, but almost 150 million springs of 32 bytes
    // do not.
    const Case cases[] = {
        {"no column cells", 0, 0, 3, 0},      {"negative row cells", 1, 2, -1, 0},
        {"kind 3", 3, 2, 2, 0},               {"kind -1", -1, 2, 2, 0},
        {"particle bytes beyond 32 bits", 0, 0x7FFFFFFE, 2, 0},
        {"spring bytes beyond 32 bits", 0, 4999, 4999, 0},
        {"no particle block", 0, 2, 2, 1},    {"no spring block", 0, 2, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plant_plain();
        failing_.clear();
        const size_t before = pool_->calls.size();
        // fail_allocation counts calls from the start of the test, so the case's 1 or 2 is added
        // to those already made.
        if (c.fail) fail_allocation(before + c.fail);
        const uint32_t array = module(1), texture = heap(128);
        // A stale pointer in the zeroed patch, so that the zero expected below has to be written
        // by the generator.
        wr32(array + cloth::kParticles, 0x11111111);
        testing::internal::CaptureStderr();
        generate(0, def(c.kind, c.nx, c.ny), texture);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(c.fail ? "[CLOTH] patch 0: no memory" : "[CLOTH] patch 0: def out of range"),
                  std::string::npos)
            << log;
        EXPECT_EQ(rd32(array + cloth::kColumns), 0u);
        EXPECT_EQ(rd32(array + cloth::kRows), 0u);
        EXPECT_EQ(rd32(array + cloth::kSpringCount), 0u);
        EXPECT_EQ(rd32(array + cloth::kParticles), 0u);
        EXPECT_EQ(rd32(array + cloth::kSprings), 0u);
        // Texture, kind and the visible flag are filled in even for an empty patch, and a kind out
        // of range is stored unchanged.
        EXPECT_EQ(rd32(array + cloth::kTexture), texture);
        EXPECT_EQ(rd32(array + cloth::kKind), static_cast<uint32_t>(c.kind));
        EXPECT_EQ(rd32(array + cloth::kVisible), 1u);
        // A bad def is rejected before the pool is asked at all. When the particle request fails,
        // the spring request is still made, so both memory cases count two calls.
        EXPECT_EQ(pool_->calls.size() - before, c.fail ? 2u : 0u);
    }
}

// Independent steps of the grid formulas, and the same with one rounding
// point moved, which must differ somewhere for each component.
TEST_F(ClothGenerator, RoundingPointsOfTheGrid) {
    const float ka = 1.82f, kb = 0.53f, kc = 0.39f, m2 = 4.08f;
    plant_plain();
    ImagePlanter().f32(0x18AC38, ka).f32(0x18AC58, kb).f32(0x18AC68, kc).f32(0x18D224, m2);
    // Neither 3 nor 7 divides the constants evenly, so the step sizes have to be rounded and the
    // place where that happens shows.
    const int32_t nx = 3, ny = 7;
    const uint32_t d = heap(80);
    wr32(d, 2);
    wr32(d + 4, nx);
    wr32(d + 8, ny);
    const float u0 = 0.03f, u1 = 0.73f, v0 = 0.05f, v1 = 0.15f;
    wrf(d + 0x10, u0);
    wrf(d + 0x14, u1);
    wrf(d + 0x18, v0);
    wrf(d + 0x1C, v1);
    const V4 o = {1.81f, 0.72f, -1.11f, 0}, a = {-3.07f, 3.78f, 1.32f, 0}, b = {2.56f, -2.88f, 1.0f, 0};
    put4(d + 0x20, o);
    // Written after the origin for the same reason as in def: put4's fourth word at +0x20 falls on
    // this point's x.
    put4(d + 0x2C, a);
    put4(d + 0x44, b);
    const uint32_t array = module(1);
    GuestCall(0x1E900).args({0, d, heap(128)}).pops(0).result(Result::None).run();
    const uint32_t p = rd32(array + cloth::kParticles);
    ASSERT_NE(p, 0u);

    // The step factors exist in two precisions. The column direction uses the double for x and the
    // rounded fa_f for y, z and w, while the row direction uses the double for all four; changing
    // one for the other alters last bits.
    const double fa = double(ka) / nx, fb = double(ka) / ny;
    const float fa_f = float(fa);
    const float sa[4] = {float(double(a.x - o.x) * fa), (a.y - o.y) * fa_f, float(double(fa_f) * (double(a.z) - o.z)),
                         fa_f * kb};
    const float sb[4] = {float(double(b.x - o.x) * fb), float(double(b.y - o.y) * fb), float(double(b.z - o.z) * fb),
                         float(double(kb) * fb)};
    const float du = float((double(u1) - u0) / nx), dv = float((double(v1) - v0) / ny);
    bool differs[7] = {};
    for (int i = 0; i <= nx; i++) {
        for (int j = 0; j <= ny; j++) {
            SCOPED_TRACE(testing::Message() << "p(" << i << "," << j << ")");
            // Particles lie row by row with nx + 1 = 4 in a row, so p(1,2) is number 9.
            const uint32_t q = p + 84 * (j * (nx + 1) + i);
            // Products are kept in double here, and each formula below decides where its own are
            // rounded.
            double col[4], row[4];
            for (int k = 0; k < 4; k++) {
                col[k] = double(sa[k]) * i;
                row[k] = double(sb[k]) * j;
            }
            const float want[7] = {
                float(double(float(row[0])) + (double(o.x) + col[0])),
                (float(col[1]) + o.y) + float(row[1]),
                (float(col[2]) + o.z) + float(row[2]),
                float(double(float(col[3]) + ka) + row[3]),
                float(u0 + double(du) * i),
                float(v0 + double(dv) * j),
                float(double(m2) + double(m2) * (j * double(kc))),
            };
            // The same sums with the rounding moved: all in double, or all in single.
            const float other[7] = {
                (float(col[0]) + o.x) + float(row[0]),
                float((double(o.y) + col[1]) + row[1]),
                float((double(o.z) + col[2]) + row[2]),
                (float(col[3]) + ka) + float(row[3]),
                u0 + float(double(du) * i),
                v0 + float(double(dv) * j),
                float(m2 + float(m2 * float(j * double(kc)))),
            };
            const uint32_t at[7] = {0, 4, 8, 12, cloth::kU, cloth::kV, cloth::kMass};
            for (int k = 0; k < 7; k++) {
                EXPECT_EQ(rd32(q + at[k]), bits(want[k])) << "field " << k;
                // One differing particle is enough for a field. Without this record the test could
                // pass on inputs where both ways of rounding agree, and would then prove nothing
                // about the order.
                if (bits(want[k]) != bits(other[k])) differs[k] = true;
            }
        }
    }
    for (int k = 0; k < 7; k++) EXPECT_TRUE(differs[k]) << "field " << k << " does not show its rounding point";
}

TEST_F(ClothGenerator, EntriesInsideTheGeneratorAreTraps) {
    // Lies 0x50F bytes past the generator's entry at 0x1E900.
    expect_unreached({0x0001EE0F});
}

}  // namespace
}  // namespace cloth_test
