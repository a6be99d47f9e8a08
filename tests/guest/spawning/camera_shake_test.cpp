// The shake's random numbers: the pair from two draws, the amplitude from
// the scale made on first use, the offset around the centre.
#include <gtest/gtest.h>

#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Calls three guest routines directly and compares the globals they write and the x87 values they
// return. The first fills a pair of globals, and the other two each read one of that pair, so the
// tests plant it themselves and do not depend on each other.
constexpr uint32_t kFirst = 0x0043B224, kSecond = 0x0043B228, kScale = 0x0043B3CC, kMade = 0x0043B3D0;

class CameraShake : public GuestCodeTest {};

TEST_F(CameraShake, ThePairComesFromTwoDraws) {
    FakeFn draw(0x000F8980, 0);
    int n = 0;
    draw.body([&](const FakeCall&) { vavodo_fpush(++n == 1 ? 0.375 : 0.625); });
    GuestCall(0x000985A0).pops(0).result(Result::None).run();
    EXPECT_EQ(rdf(kFirst), 0.375f);
    EXPECT_EQ(rdf(kSecond), 0.625f);
    ASSERT_EQ(draw.calls.size(), 2u);
    EXPECT_EQ(draw.calls[0].ra, 0x000985A1u);
    // Return addresses of entry plus 1 and plus 2 tell the two call sites apart.
    EXPECT_EQ(draw.calls[1].ra, 0x000985A2u);
}

TEST_F(CameraShake, TheAmplitudeScaleIsMadeOnce) {
    ImagePlanter().f32(0x00174D48, 1.75f);
    wrf(kSecond, 0.5f);
    // Bit 0 is the made mark. It starts clear with the others set, to show that only it changes.
    wr32(kMade, 0xFFFFFFFE);
    GuestCallResult r = GuestCall(0x00098780).pops(0).result(Result::X87).run();
    EXPECT_EQ(r.st0, 1.75);
    EXPECT_EQ(r.eax, 1u);
    // Twice the planted 1.75; the result is then 0.5 * 3.5 = 1.75.
    EXPECT_EQ(rdf(kScale), 3.5f);
    EXPECT_EQ(rd32(kMade), 0xFFFFFFFFu);
    ImagePlanter().f32(0x00174D48, 4.0f);
    EXPECT_EQ(GuestCall(0x00098780).pops(0).result(Result::X87).run().st0, 1.75) << "made already";
    wr32(kMade, 1);
    wrf(kScale, 6.0f);
    EXPECT_EQ(GuestCall(0x00098780).pops(0).result(Result::X87).run().st0, 3.0);
}

TEST_F(CameraShake, TheOffsetAroundTheCentre) {
    ImagePlanter().f32(0x001705A4, 3.0f).f32(0x0018AC34, 0.375f);
    wrf(kFirst, 0.875f);
    // 2.625 - 1.125 = 1.5, exact in binary.
    EXPECT_EQ(GuestCall(0x000987C0).pops(0).result(Result::X87).run().st0, 0.875 * 3.0 - 0.375 * 3.0);
}

}  // namespace
