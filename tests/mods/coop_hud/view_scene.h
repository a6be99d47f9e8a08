// A planted scene for the screen projection: a render view at
// coop_persp_obj whose frustum corners a perspective set-up would leave, the
// device word with the projection's scales and depth entries, and the
// player camera's eye and target. The view's eye looks along +y (x to the
// right, z up) with the near rectangle 3.2 across and 2.4 high at near 2:
// a point d ahead and (a, b) off the axis lands at frame x 320 + 400 a / d,
// y 240 - 400 b / d.
#pragma once
#include <cstdint>

#include "mods/coop/coop_state.h"
#include "runtime/guest_memory.h"

namespace vavodo_test {

struct Vec {
    float x, y, z;
};
inline Vec add(Vec a, Vec b, float s) { return {a.x + b.x * s, a.y + b.y * s, a.z + b.z * s}; }

struct ViewScene {
    static constexpr uint32_t kDeviceWord = 0x00124180, kCameraWord = 0x0043B164;
    static constexpr Vec kFwd{0, 1, 0}, kRight{1, 0, 0}, kUp{0, 0, 1};
    static constexpr float kNear = 2.0f, kFar = 100.0f, kHalfW = 1.6f, kHalfH = 1.2f;

    Vec eye;
    uint32_t view, device, camera;

    static void put(uint32_t at, Vec v) {
        wrf(at, v.x);
        wrf(at + 4, v.y);
        wrf(at + 8, v.z);
    }
    // A corner of the near rectangle at distance n (the same field of view).
    Vec near_corner(float n, float sx, float sy) const {
        const float k = n / kNear;
        return add(add(add(eye, kFwd, n), kRight, sx * kHalfW * k), kUp, sy * kHalfH * k);
    }
    // The view's fields and corners as a perspective set-up of that viewport,
    // near and far distance leaves them.
    void plant_view(float width = 640.0f, float height = 480.0f, float n = kNear, float f = kFar) const {
        wrf(view + 0x00, n);
        wrf(view + 0x04, f);
        wrf(view + 0x0C, width);
        wrf(view + 0x10, height);
        const Vec c0 = near_corner(n, -1, 1);
        put(view + 0xC8, c0);
        put(view + 0xD8, near_corner(n, 1, 1));
        put(view + 0xE8, near_corner(n, 1, -1));
        put(view + 0xF8, near_corner(n, -1, -1));
        const Vec ray{c0.x - eye.x, c0.y - eye.y, c0.z - eye.z};
        put(view + 0x108, add(eye, ray, f / n));
    }
    void set_scales(float sx, float sy) const {
        wrf(device + 0x850, sx);
        wrf(device + 0x864, sy);
    }
    // Depth values d turn into distances b / (d - a).
    void set_depth(float a, float b) const {
        wrf(device + 0x878, a);
        wrf(device + 0x888, b);
    }
    void set_camera(Vec from, Vec to) const {
        put(camera + 0x50, from);
        put(camera + 0x40, to);
    }
    // Everything in place: the view at coop_persp_obj, the device and the
    // camera words naming theirs, the camera 10 behind the view's eye and
    // looking the same way.
    void plant() const {
        plant_view();
        coop_persp_obj = view;
        wr32(kDeviceWord, device);
        wr32(kCameraWord, camera);
        set_scales(2.0f, 4.0f);
        set_camera(add(eye, kFwd, -10.0f), eye);
    }
};

}  // namespace vavodo_test
