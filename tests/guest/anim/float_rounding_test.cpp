// The shadow volume's far vertices with inputs where the single-precision
// store of t shows: far = v + t (v - L) formed with t rounded to float gives
// other bits than with t in double.
#include <gtest/gtest.h>

#include <cstdint>

#include "guest/anim/shadow_volume.h"
#include "guest/anim/skin_mesh.h"
#include "runtime/vavodo.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
namespace sv = anim::shadow_volume;
namespace ss = anim::shadow_section;

namespace VAVODO_TEST_FILE {

class FarVertexRounding : public GuestCodeTest {};

TEST_F(FarVertexRounding, TheParameterIsStoredAsAFloat) {
    const float cz = 8.0f;  // the far plane planted in place of the image's constant
    ImagePlanter().f32(0x170334, cz);
    const float v[4] = {5.5f, -0.87f, 1.1f, 1.0f}, light[4] = {-0.7f, 0.45f, 3.3f, 1.0f};
    for (uint32_t k = 0; k < 4; k++) {
        wrf(sv::kNear + 4 * k, v[k]);
        wrf(sv::kLight + 4 * k, light[k]);
    }
    const uint32_t section = heap(0x20);
    wr32(section + ss::kVertexCount, 1);
    wr32(section + ss::kFaceCount, 0);
    GuestCall(0x0002FD30).args({section, 0}).pops(0).result(Result::None).run();

    const double exact = (double(cz) - v[2]) / (double(v[2]) - light[2]);
    const double t = float(exact);
    bool shows = false;
    for (uint32_t k = 0; k < 4; k++) {
        SCOPED_TRACE(k);
        const float want = float(v[k] + t * (v[k] - double(light[k])));
        EXPECT_EQ(rd32(sv::kFar + 4 * k), vavodo_bits(want));
        shows = shows || vavodo_bits(want) != vavodo_bits(float(v[k] + exact * (v[k] - double(light[k]))));
    }
    EXPECT_TRUE(shows) << "the inputs no longer show the rounding of t";
}

}  // namespace
