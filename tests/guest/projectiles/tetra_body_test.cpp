// The four-point body's set-up: rest shape by the image's scale, edges,
// cleared state, and placement.
#include <gtest/gtest.h>

#include "runtime/vavodo.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Checks how a four-point body is initialised and then placed in the world. init() plants the
// scale, fills the body with a marker and runs the initialiser; place() adds a position to the
// points of a body that init() has prepared. The marker separates fields the initialiser writes
// from those left for the placement.
class TetraBody : public GuestCodeTest {
protected:
    uint32_t init(float scale) {
        ImagePlanter().f32(0x0017BD98, scale);
        const uint32_t body = heap(0x130, 16);
        // Words still holding 0xDEADBEEF after the call were not written by it.
        for (uint32_t a = 0; a < 0x130; a += 4) wr32(body + a, 0xDEADBEEF);
        EXPECT_EQ(GuestCall(0x000DBC80).ecx(body).pops(0).result(Result::Eax).run().eax, 0u);
        return body;
    }
    static void place(uint32_t body, uint32_t at) {
        EXPECT_EQ(GuestCall(0x000DBE40).ecx(body).args({at}).pops(4).result(Result::Eax).run().eax, 0u);
    }
};

TEST_F(TetraBody, InitialiseWritesTheScaledRestShape) {
    const uint32_t body = init(1.25f);
    // The shape is multiplied by the scale, w included: 0.5 x 1.25 = 0.625 in x, and w becomes
    // 1.25.
    const float h = 0.559017f * 1.25f;
    const float expect[4][4] = {{0, h, -h, 1.25f}, {0.625f, -h, -h, 1.25f}, {-0.625f, -h, -h, 1.25f}, {0, 0, h, 1.25f}};
    for (uint32_t k = 0; k < 4; k++)
        for (uint32_t c = 0; c < 4; c++) EXPECT_EQ(rdf(body + 0x30 + 16 * k + 4 * c), expect[k][c]) << k << c;
    // Six pairs of point indices, joining each of the four points to the other three once.
    const uint32_t edges[12] = {0, 1, 1, 2, 2, 0, 0, 3, 1, 3, 2, 3};
    for (uint32_t i = 0; i < 12; i++) EXPECT_EQ(rd32(body + 4 * i), edges[i]) << i;
    for (uint32_t k = 0; k < 4; k++) {
        EXPECT_EQ(rdf(body + 0xB0 + 16 * k), 0.0f);
        EXPECT_EQ(rdf(body + 0xB4 + 16 * k), 0.0f);
        EXPECT_EQ(rdf(body + 0xB8 + 16 * k), 0.0f);
        EXPECT_EQ(rdf(body + 0xBC + 16 * k), 1.0f);
        EXPECT_EQ(rd32(body + 0x70 + 16 * k), 0xDEADBEEFu) << "previous points wait for the placement";
    }
    EXPECT_EQ(rd16(body + 0x110), 0u);
    // Only 16 bits are cleared at 0x110; the next byte is still the marker's 0xAD, its third byte
    // in little-endian order.
    EXPECT_EQ(rd8(body + 0x112), 0xADu);
    EXPECT_EQ(rd32(body + 0x118), 0u);
    EXPECT_EQ(rd32(body + 0x120), 0u);
    EXPECT_EQ(rd32(body + 0x11C), 0xDEADBEEFu);
    EXPECT_EQ(rd32(body + 0x114), 0xDEADBEEFu);
}

TEST_F(TetraBody, PlacementMovesThePointsAndStartsAtRest) {
    const uint32_t body = init(2.0f);
    const uint32_t p = heap(16), q = heap(16);
    const float at[4] = {10.0f, -4.0f, 2.5f, 1.0f}, again[4] = {1.0f, 1.0f, 1.0f, 0.5f};
    for (uint32_t c = 0; c < 4; c++) {
        wrf(p + 4 * c, at[c]);
        wrf(q + 4 * c, again[c]);
    }
    place(body, p);
    // Point 1 of the scale-2 shape is (1, -2h, -2h, 2).
    const float h2 = 0.559017f * 2.0f;
    // The position is added to the rest shape: 1 + 10 = 11.
    EXPECT_EQ(rdf(body + 0x40), 11.0f);
    EXPECT_EQ(rdf(body + 0x44), -h2 + -4.0f);
    EXPECT_EQ(rdf(body + 0x48), -h2 + 2.5f);
    EXPECT_EQ(rdf(body + 0x4C), 3.0f) << "w: the scale plus 1";
    // Previous points equal to the current ones mean the body starts with no movement.
    for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(rd32(body + 0x70 + 4 * i), rd32(body + 0x30 + 4 * i)) << i;
    for (uint32_t c = 0; c < 4; c++) {
        EXPECT_EQ(rdf(body + 0xF0 + 4 * c), at[c]);
        EXPECT_EQ(rdf(body + 0x100 + 4 * c), at[c]);
    }
    EXPECT_EQ(rd32(body + 0x11C), 0u);
    // Placed twice: both positions added.
    wrf(body + 0xB4, 9.0f);
    // The points accumulate, 11 + 1 = 12 in x and 3 + 0.5 = 3.5 in w, while the stored position is
    // replaced and the 9 planted above is cleared.
    place(body, q);
    EXPECT_EQ(rdf(body + 0x40), 12.0f);
    EXPECT_EQ(rdf(body + 0x4C), 3.5f);
    EXPECT_EQ(rdf(body + 0x7C + 0x10), 3.5f);
    EXPECT_EQ(rdf(body + 0xB4), 0.0f);
    EXPECT_EQ(rdf(body + 0xF0), 1.0f);
}

}  // namespace
