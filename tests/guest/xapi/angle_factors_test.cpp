// The angle and scale factors that the start-up computes for built code, run
// through the static initialisers' walk: each destination holds its formula
// over odd image floats (rounded to single), the words beside it stay as
// planted; the two camera factors also push their results, unrounded, which
// the walk takes back.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>

#include "guest/xapi/derived_constants.h"
#include "runtime/vavodo.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class AngleFactors : public GuestCodeTest {};

constexpr uint32_t kM = 0x0017056C, kV = 0x00170570;
constexpr uint32_t kThirdTable = 0x0018B6F0;

uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }
uint32_t once(double d) { return bits(static_cast<float>(d)); }

enum class Op { product, quotient, twice };

struct Factor {
    uint32_t initialiser, dest;
    Op op;
    uint32_t a, b;  // b unused by twice
};

constexpr Factor kFactors[] = {
    {0x00109C80, 0x002A9678, Op::product, 0x001709AC, kM},
    {0x00109CA0, 0x002A9664, Op::quotient, kV, 0x001709AC},
    {0x00109CC0, 0x002A967C, Op::product, 0x001709AC, kM},
    {0x00109D60, 0x003A3118, Op::product, 0x001709BC, kM},
    {0x0010B3D0, 0x0040E9C4, Op::twice, 0x001711A4, 0},
    {0x0010CB50, 0x00420704, Op::twice, 0x00172464, 0},
    {0x0010CBF0, 0x0042071C, Op::product, 0x00172468, kM},
    {0x0010E500, 0x00438438, Op::twice, 0x001744C4, 0},
    {0x0010E8B0, 0x00439A28, Op::twice, 0x00174688, 0},
    {0x00110450, 0x0043B984, Op::twice, 0x0017A9A0, 0},
    {0x001104B0, 0x0043B988, Op::product, 0x0017A9A4, kM},
    {0x001104D0, 0x0043B974, Op::quotient, kV, 0x0017A9A4},
    {0x001104F0, 0x0043B98C, Op::product, 0x0017A9A4, kM},
    {0x00110510, 0x0043B97C, Op::quotient, kV, 0x0017A9A4},
    {0x00110590, 0x0043B9A8, Op::product, 0x0017AAD4, kM},
    {0x00110750, 0x0043B9E8, Op::product, 0x0017AAE4, kM},
    {0x00112D00, 0x004ACF84, Op::twice, 0x0017BC78, 0},
};

// Odd operands: none 0, 1 or a value the image would hold.
const std::map<uint32_t, float> kOperands = {
    {kM, 0.0131f},          {kV, 61.37f},           {0x001709AC, 3.0517f}, {0x001709BC, 1.3093f},
    {0x001711A4, 0.6173f},  {0x00172464, 5.8291f},  {0x00172468, 2.2719f}, {0x001744C4, 4.4179f},
    {0x00174688, 7.1313f},  {0x0017A9A0, 0.8431f},  {0x0017A9A4, 3.9037f}, {0x0017AAD4, 1.7789f},
    {0x0017AAE4, 2.9123f},  {0x0017BC78, 9.3571f},
};

double operand(uint32_t address) { return static_cast<double>(kOperands.at(address)); }

// The formula in double precision: exact for products and doubles of singles.
double formula(const Factor& f) {
    switch (f.op) {
    case Op::product: return operand(f.a) * operand(f.b);
    case Op::quotient: return operand(f.a) / operand(f.b);
    case Op::twice: return 2.0 * operand(f.a);
    }
    return 0.0;
}

TEST_F(AngleFactors, WalkStoresEachFactorAndLeavesItsNeighbours) {
    for (const auto& [address, value] : kOperands) ImagePlanter().f32(address, value);
    std::set<uint32_t> dests;
    for (const Factor& f : kFactors) dests.insert(f.dest);
    // The words beside each destination that no initialiser here writes.
    std::map<uint32_t, uint32_t> neighbours;
    for (uint32_t d : dests)
        for (uint32_t n : {d - 4, d + 4})
            if (!dests.count(n)) neighbours[n] = 0x5EED0000u ^ n;
    for (const auto& [address, word] : neighbours) ImagePlanter().u32(address, word);
    for (uint32_t d : dests) ImagePlanter().u32(d, 0xDEADBEEF);
    uint32_t slot = kThirdTable;
    for (const Factor& f : kFactors) {
        ImagePlanter().u32(slot, f.initialiser).u32(slot + 4, 0xFFFFFFFF);
        slot += 8;
    }

    testing::internal::CaptureStderr();
    // The camera factors push their results (their checked calls compare
    // that with their rows); the walk takes them back, so it leaves none.
    GuestCall(0x000FEDAB).pops(0).result(Result::Eax).run();
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string all = std::to_string(std::size(kFactors));
    EXPECT_NE(err.find("[BOOT] " + all + " static initialisers: " + all +
                       " translated, 0 derived from the image, none without a translation\n"),
              std::string::npos)
        << "every initialiser resolves: " << err;

    for (const Factor& f : kFactors) {
        SCOPED_TRACE(testing::Message() << std::hex << f.initialiser);
        const double exact = formula(f);
        EXPECT_EQ(rd32(f.dest), once(exact)) << std::hex << rd32(f.dest);
        // The operands make the single rounding show.
        if (f.op != Op::twice) {
            EXPECT_NE(static_cast<double>(static_cast<float>(exact)), exact);
        }
    }
    for (const auto& [address, word] : neighbours) EXPECT_EQ(rd32(address), word) << std::hex << address;
}

// One at a time, so a neighbour that is another factor's word shows a stray
// store too.
TEST_F(AngleFactors, EachInitialiserAloneWritesOnlyItsWord) {
    for (const auto& [address, value] : kOperands) ImagePlanter().f32(address, value);
    for (const Factor& f : kFactors) {
        SCOPED_TRACE(testing::Message() << std::hex << f.initialiser);
        ImagePlanter().u32(f.dest - 4, 0x5EED0001).u32(f.dest, 0xDEADBEEF).u32(f.dest + 4, 0x5EED0002);
        const bool kept = f.initialiser == 0x0010CB50 || f.initialiser == 0x0010CBF0;
        GuestCall(f.initialiser).pops(0).result(kept ? Result::X87 : Result::None).run();
        EXPECT_EQ(rd32(f.dest - 4), 0x5EED0001u);
        EXPECT_EQ(rd32(f.dest), once(formula(f)));
        EXPECT_EQ(rd32(f.dest + 4), 0x5EED0002u);
    }
}

TEST_F(AngleFactors, CameraFactorsKeepTheirUnroundedResultOnTheX87Stack) {
    ImagePlanter().f32(kM, 0.0131f).f32(0x00172464, 3.0e38f).f32(0x00172468, 2.2719f);
    const GuestCallResult orbit = GuestCall(0x0010CB50).pops(0).result(Result::X87).run();
    // Twice the largest floats overflows the store, not the x87 value.
    EXPECT_EQ(rd32(0x00420704), bits(std::numeric_limits<float>::infinity()));
    EXPECT_EQ(orbit.st0, 2.0 * double(3.0e38f));
    const GuestCallResult fit = GuestCall(0x0010CBF0).pops(0).result(Result::X87).run();
    EXPECT_EQ(fit.st0, double(2.2719f) * double(0.0131f));
    EXPECT_EQ(rd32(0x0042071C), once(fit.st0));
    EXPECT_NE(double(rdf(0x0042071C)), fit.st0);
}

// The kept result is read before the store, which may overwrite its operand.
TEST_F(AngleFactors, KeptResultIsTakenBeforeTheStoreOverwritesItsOperand) {
    constexpr uint32_t kWord = 0x0018E000;
    ImagePlanter().f32(kWord, 1.7f);
    const DerivedStore store{kWord, DerivedOp::doubled, kWord, 0};
    run_derived_stores(&store, 1, DerivedLeaves::x87);
    EXPECT_EQ(rdf(kWord), 1.7f + 1.7f);
    EXPECT_EQ(vavodo_fpop(), 2.0 * double(1.7f));
}

}  // namespace
