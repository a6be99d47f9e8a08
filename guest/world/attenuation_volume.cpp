// The attenuation volume of the lit world pass: 64³ bytes falling off
// linearly from the cube's centre to its surface, swizzled into a volume
// texture registered once at start-up.
#include <cmath>

#include "guest/world/world_block.h"
#include "runtime/vavodo.h"

using namespace world;

namespace {

using V = AttenuationVolume;

const uint32_t kStep = 0x00171134, kRadius = WorldConstants::kUnit, kFloor = WorldConstants::kZero,
               kScale = 0x00170458;  // f32
const uint32_t kFormat = 0x19;     // one 8-bit channel
const uint32_t kAlignment = 128;

// a · K truncated toward zero, the integer indefinite out of range.
int32_t truncated(double x) {
    const double t = std::trunc(x);
    if (!(t >= -2147483648.0 && t < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(t);
}

}  // namespace

// No arguments: the volume built and registered; pops 0.
void sub_00046EA0() {
    vavodo_fill(V::kHeader, 0, V::kHeaderBytes);
    wr8(V::kHeader, 'x');
    wr8(V::kHeader + 1, 'b');
    wr16(V::kHeader + 2, 5);
    vavodo_call_args(sub_00127851, 0x00046EA1, {V::kSide, V::kSide, V::kSide, 1, 0, kFormat, 0, V::kResource, 0, 0});
    vavodo_call_cdecl(sub_000E6F90, 0x00046EA2, {V::kBytes, kAlignment});
    const uint32_t block = g_eax;
    const double s = rdf(kStep), r = rdf(kRadius), f = rdf(kFloor), k = rdf(kScale);
    for (uint32_t z = 0; z < V::kSide; z++) {
        const double w = s * (2.0 * z) - r;
        for (uint32_t y = 0; y < V::kSide; y++) {
            const double v = s * (2.0 * y) - r;
            for (uint32_t x = 0; x < V::kSide; x++) {
                const double u = s * (2.0 * x) - r;
                double a = r - std::sqrt(u * u + v * v + w * w);
                if (a < f) a = f;
                else if (a > r) a = r;
                wr8(V::kStaging + (z * V::kSide + y) * V::kSide + x, static_cast<uint8_t>(truncated(a * k)));
            }
        }
    }
    vavodo_call_args(sub_001288AA, 0x00046EA3, {V::kStaging, 0, 0, 0, block, V::kSide, V::kSide, V::kSide, 0, 1});
    vavodo_call_cdecl(sub_000E2140, 0x00046EA4, {block, V::kHeader});
    vavodo_ret();
}
