// The heading routine over every octant row and its edge cases, with odd
// constants planted: the pushed double equals the row's formula computed
// here in double, ax holds the image of the last comparison with eax's
// upper half kept, and the caller removes the arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "runtime/vavodo.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class PolarAngle : public GuestCodeTest {};

// Planted values (the image's are different; a folded constant fails).
const float kZ = 0.125f, kE = 1.25f, kUnit = 0.7f, kTurn = 1.9f;
const float kOffPN = 2.125f, kOffPNL = 3.25f, kOffNP = 4.375f, kOffNPL = 5.5f, kOffNN = 6.625f, kOffNNL = 7.75f;

void plant() {
    ImagePlanter()
        .f32(0x18AC58, kZ)
        .f32(0x18AC38, kE)
        .f32(0x170450, kUnit)
        .f32(0x1D9968, kTurn)
        .f32(0x17044C, kOffPN)
        .f32(0x18AC54, kOffPNL)
        .f32(0x18AC50, kOffNP)
        .f32(0x18AC9C, kOffNPL)
        .f32(0x170444, kOffNN)
        .f32(0x170448, kOffNNL);
}

// The routine's table, in double from the float values.
double reference(double u, double v) {
    const double z = kZ, e = kE;
    if (u == z && v == z) return z;
    double au = u < z ? -u : u, av = v < z ? -v : v;
    bool p = u > z, q = v > z, l = au < av;
    double sum;
    if (p && q && !l) sum = av / au;
    else if (p && q) sum = e + (e - au / av);
    else if (p && !l) sum = double{kOffPN} + (e - av / au);
    else if (p) sum = double{kOffPNL} + au / av;
    else if (q && !l) sum = double{kOffNP} + (e - av / au);
    else if (q) sum = double{kOffNPL} + au / av;
    else if (!l) sum = double{kOffNN} + av / au;
    else sum = double{kOffNNL} + (e - au / av);
    return (double{kUnit} * double{kTurn}) * sum;
}

TEST_F(PolarAngle, EveryRowAndEdgeCase) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float u, v;
        uint16_t status;  // the last comparison's condition bits (top 0)
    } cases[] = {
        {"origin", kZ, kZ, 0x4000},
        {"P Q", 3, 2, 0},
        {"P Q L", 2, 3, 0x100},
        {"P", 3, -2, 0},
        {"P L", 2, -3, 0x100},
        {"Q", -3, 2, 0},
        {"Q L", -2, 3, 0x100},
        {"none", -3, -2, 0},
        {"L", -2, -3, 0x100},
        {"u = Z, v above", kZ, 3, 0x100},
        {"u = Z, v below", kZ, -3, 0x100},
        {"v = Z, u above", 3, kZ, 0},
        {"v = Z, u below", -3, kZ, 0},
        {"|u| = |v| above", 2, 2, 0x4000},
        {"u NaN", nan, 1, 0x4500},
        {"v NaN", 1, nan, 0x4500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plant();
        GuestCallResult r = GuestCall(0x000189F0)
                                .args({vavodo_bits(c.v), vavodo_bits(c.u)})
                                .pops(0)
                                .result(Result::X87)
                                .run();
        double expected = reference(c.u, c.v);
        if (std::isnan(expected)) { EXPECT_TRUE(std::isnan(r.st0)) << r.st0; }
        else EXPECT_EQ(r.st0, expected);
        EXPECT_EQ(r.eax, (kPoison & 0xFFFF0000u) | c.status);
        EXPECT_EQ(r.ecx, kPoison);
        EXPECT_EQ(r.edx, kPoison);
    }
}

TEST_F(PolarAngle, StatusImageCarriesTheTop) {
    plant();
    g_fp_top = 5;
    GuestCallResult r = GuestCall(0x000189F0).args({vavodo_bits(2.0f), vavodo_bits(3.0f)}).pops(0).result(Result::X87).run();
    EXPECT_EQ(r.eax & 0xFFFF, 5u << 11);
}

}  // namespace
