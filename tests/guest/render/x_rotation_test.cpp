// Rotation about the x axis: results through the library's real product,
// and the aligned frame the product sees, at every entry alignment.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/page_zero.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class XRotation : public GuestCodeTest {
protected:
    void put(uint32_t m, const float (&v)[16]) {
        for (int e = 0; e < 16; e++) wrf(m + 4 * e, v[e]);
    }
};

// cos of the float nearest pi/2, in double, rounded to float: a tiny
// negative value, not 0; the sine rounds to 1.0.
const float kHalfPi = static_cast<float>(std::numbers::pi / 2);
const float kC = std::bit_cast<float>(0xB33BBD2Eu);

TEST_F(XRotation, TurnsEveryRowThroughTheProduct) {
    ASSERT_EQ(kC, static_cast<float>(std::cos(static_cast<double>(kHalfPi))));
    struct Case {
        const char* name;
        uint32_t entry;
        float angle;
        float before[16], after[16];
    } cases[] = {
        {"angle 0 keeps a finite matrix", 0x00024030, 0.0f,
         {1.5f, -2, 3e5f, 0.25f, 7, 8, -9, 10, 0.5f, 0, 1e-3f, 12, -13, 14.5f, 15, 1},
         {1.5f, -2, 3e5f, 0.25f, 7, 8, -9, 10, 0.5f, 0, 1e-3f, 12, -13, 14.5f, 15, 1}},
        {"pi/2 on the identity", 0x00024030, kHalfPi,
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
         {1, 0, 0, 0, 0, kC, 1, 0, 0, -1, kC, 0, 0, 0, 0, 1}},
        {"the translation row turns", 0x00024030, kHalfPi,
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1},
         {1, 0, 0, 0, 0, kC, 1, 0, 0, -1, kC, 0, 0, kC, 1, 1}},
        {"the alignment bytes run into it", 0x0002402A, kHalfPi,
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1},
         {1, 0, 0, 0, 0, kC, 1, 0, 0, -1, kC, 0, 0, kC, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t m = heap(80) + 4;
        put(m, c.before);
        wr32(m + 64, 0xDEADBEEF);
        const uint32_t esp = g_esp;
        GuestCall(c.entry).ecx(m).args({vavodo_bits(c.angle)}).pops(4).result(Result::None).run();
        EXPECT_EQ(g_esp, esp);  // return address and angle gone: 8 bytes above the call's esp
        for (int e = 0; e < 16; e++) EXPECT_EQ(rdf(m + 4 * e), c.after[e]) << "element " << e;
        EXPECT_EQ(rd32(m + 64), 0xDEADBEEFu);
    }
}

// The product sees P at A - 0x40 and Rx at A - 0x80 (A = the frame pointer
// rounded down to 16), with this, cos and sin in the three words below Rx.
TEST_F(XRotation, TheProductSeesTheAlignedFrame) {
    FakeFn product(0x000FF246, 12);
    const uint32_t m = heap(64);
    const float angle = 0.75f;
    const uint32_t c = vavodo_bits(static_cast<float>(std::cos(0.75))), s = vavodo_bits(static_cast<float>(std::sin(0.75)));
    uint32_t rx_seen[16] = {}, below_rx[3] = {};
    product.body([&](const FakeCall& call) {
        for (uint32_t e = 0; e < 16; e++) rx_seen[e] = rd32(call.arg(2) + 4 * e);
        for (uint32_t i = 0; i < 3; i++) below_rx[i] = rd32(call.arg(2) - 12 + 4 * i);
        for (uint32_t e = 0; e < 16; e++) wr32(call.arg(0) + 4 * e, 0x70000000u + e);
        g_eax = call.arg(0);
    });
    for (uint32_t skew : {0u, 4u, 8u, 12u}) {
        SCOPED_TRACE(skew);
        g_esp = 0x0119FFF0 - skew;
        product.calls.clear();
        const uint32_t frame = g_esp - 8 - 4;  // the saved ebp, below the angle and the return address
        GuestCallResult r = GuestCall(0x00024030).ecx(m).args({vavodo_bits(angle)}).pops(4).result(Result::None).run();
        ASSERT_EQ(product.calls.size(), 1u);
        const FakeCall& call = product.calls[0];
        const uint32_t a = frame & ~15u;
        EXPECT_EQ(call.ra, 0x00024031u);
        EXPECT_EQ(call.arg(0), a - 0x40);
        EXPECT_EQ(call.arg(1), m);
        EXPECT_EQ(call.arg(2), a - 0x80);
        EXPECT_EQ(below_rx[0], m);
        EXPECT_EQ(below_rx[1], c);
        EXPECT_EQ(below_rx[2], s);
        const uint32_t want[16] = {0x3F800000, 0, 0, 0, 0, c, s, 0, 0, s ^ 0x80000000u, c, 0, 0, 0, 0, 0x3F800000};
        for (uint32_t e = 0; e < 16; e++) EXPECT_EQ(rx_seen[e], want[e]) << "Rx element " << e;
        for (uint32_t e = 0; e < 16; e++) EXPECT_EQ(rd32(m + 4 * e), 0x70000000u + e);
        EXPECT_EQ(r.eax, a - 0x40);  // the product's answer, in the dead frame
        EXPECT_EQ(r.ecx, 0u);        // the string move's count
    }
}

TEST_F(XRotation, NullMatrixTraps) {
    EXPECT_PAGE_ZERO_TRAP(GuestCall(0x00024030).ecx(0).args({vavodo_bits(0.5f)}).pops(4).result(Result::None).run());
}

}  // namespace
