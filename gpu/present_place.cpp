/*
 * Fits a picture shape into the back buffer and gives both the viewport and the same rectangle as
 * fractions of the buffer. Zoom is applied before centring, so an enlarged picture overhangs
 * equally on opposite sides.
 */
#include "gpu/present_place.h"

#include <cmath>

namespace {
constexpr float kFourThirds = 4.0f / 3.0f;
constexpr float kMenuZoom = 1.0792580f;
}  // namespace

gpu_place_out gpu_place(const gpu_place_in& in) {
    const float W = static_cast<float>(in.width), H = static_cast<float>(in.height);
    const float r = W / H;
    const float a = in.wide ? in.aspect : kFourThirds;
    float pw = W, ph = H;
    // For 4:3 in 1920 × 1080, pw becomes 1440 and x 240.
    if (!in.stretch) {
        if (r > a)
            pw = a * H;
        else
            ph = W / a;
    }
    if (in.movie_fill && in.aspect > 1.34f && r > 1.3433334f) {
        // The 4:3 film fills the width; its top and bottom are cut.
        pw = W;
        // At 1920 × 1080 this is 1440 high, so y is -180.
        ph = 0.75f * W;
    } else {
        pw *= in.zoom;
        ph *= in.zoom;
    }
    gpu_place_out out{};
    out.x = std::trunc((W - pw) / 2.0f);
    out.y = std::trunc((H - ph) / 2.0f);
    out.w = pw;
    out.h = ph;
    out.map[0] = out.x / W;
    out.map[1] = out.y / H;
    out.map[2] = pw / W;
    out.map[3] = ph / H;
    out.map[4] = in.wide ? in.aspect / kFourThirds : 1.0f;
    return out;
}

float gpu_present_zoom(bool drew_3d, bool frontend, bool movie_open, bool menu_fill) {
    return (!drew_3d || frontend) && !movie_open && menu_fill ? kMenuZoom : 1.0f;
}
