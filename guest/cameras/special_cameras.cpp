// The special cameras' start and the shake start from the current camera's
// shake settings.
#include "guest/cameras/camera.h"
#include "runtime/vavodo.h"

using namespace cameras;

namespace {

using V = CameraView;
using S = Shake;

constexpr uint32_t kShakeFloor = 0x0018AC58;
constexpr uint32_t kShakeStrength = 0x40, kShakeAmplitude = 0x44, kShakeFrames = 0x50, kShakePeriod = 0x54,
                   kShakeCap = 0x58;

// The runtime's truncating conversion of an f32 field; the low word.
uint32_t to_int(uint32_t field, uint32_t ra) {
    vavodo_fpush(double(rdf(field)));
    vavodo_call(sub_000FF7BC, ra);
    return g_eax;
}

}  // namespace

// Shake start: ecx the view. Only for a current camera whose strength is
// above the floor (unordered is not above).
void sub_000685E0_gen() {
    const uint32_t view = g_ecx, camera = rd32(view + V::kCurrent);
    if (camera == 0 || !(rdf(camera + kShakeStrength) > rdf(kShakeFloor))) return vavodo_ret();
    wr32(S::kRequestStrength, rd32(camera + kShakeStrength));
    wr32(S::kRequestFrames, to_int(camera + kShakeFrames, 0x000685E1));
    wr32(S::kRequestCap, to_int(camera + kShakeCap, 0x000685E2));
    wr32(S::kRequestPeriod, to_int(camera + kShakePeriod, 0x000685E3));
    for (uint32_t w = 0; w < 12; w += 4) wr32(S::kRequestAmplitude + w, rd32(camera + kShakeAmplitude + w));
    vavodo_call(sub_00061A30, 0x000685E4);
    g_ecx = view;
    vavodo_ret();
}
