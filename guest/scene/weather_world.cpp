// The weather's per-frame step: particles age and expire, kind-1 drops
// follow the camera, and the spawners run as often as the accumulated frame
// time allows, around a centre in front of the camera.
#include "guest/scene/render_view.h"
#include "guest/scene/weather.h"
#include "runtime/guest_math.h"
#include "runtime/vavodo.h"

namespace {

using scene::RenderView;
using scene::WeatherDrop;
using scene::WeatherImage;
using scene::WeatherList;
using scene::WeatherSplash;
using scene::WeatherState;

constexpr uint32_t kMinusPointSeven = 0xBF333333;

// Ages every element by dt and removes, through `remove`, those whose age
// went past their life; the moved last element is examined at the hole.
// `life` < 0x100 names the element's own life word, else an image float.
void age_list(const WeatherList& list, uint32_t age_offset, uint32_t life, double dt, vavodo_fn remove,
              uint32_t return_address, const float* follow) {
    uint32_t e = rd32(list.base);
    while (e < rd32(list.end)) {
        const double age = rdf(e + age_offset) + dt;
        wrf(e + age_offset, vavodo_f32(age));
        const double limit = life < 0x100 ? rdf(e + life) : rdf(life);
        if (!(age > limit)) {
            if (follow != nullptr) {
                for (uint32_t i = 0; i < 4; i++) wrf(e + 4 * i, rdf(e + 4 * i) + follow[i]);
            }
            e += list.element_bytes;
        } else {
            vavodo_call_cdecl(remove, return_address, {e});
        }
    }
}

// Runs `spawn` while the accumulator exceeds the interval, one interval spent
// per attempt. An interval too small to lower the float, or one that would
// take more attempts than the list holds, ends the loop there and leaves the
// accumulator at one interval, so the frame cannot hang.
template <typename Spawn>
void spawn_loop(uint32_t accumulator, uint32_t interval_word, uint32_t capacity, Spawn spawn) {
    const float interval = rdf(interval_word);
    if (!(rdf(accumulator) > interval)) return;
    for (uint32_t attempts = 1;; attempts++) {
        spawn();
        const float before = rdf(accumulator);
        const double left = static_cast<double>(before) - interval;
        wrf(accumulator, vavodo_f32(left));
        if (!(left > interval)) return;
        if (attempts == capacity || rdf(accumulator) == before) {
            VAVODO_LOG_ONCE("[WEATHER] spawn interval %g too small\n", static_cast<double>(interval));
            wrf(accumulator, interval);
            return;
        }
    }
}

void sum_vectors(uint32_t dst, uint32_t a, uint32_t b) {
    for (uint32_t i = 0; i < 16; i += 4) wrf(dst + i, rdf(a + i) + rdf(b + i));
}

}  // namespace

// (dt, view): pops 0.
void sub_0004D270() {
    const double dt = vavodo_argf(0);
    const uint32_t view = vavodo_arg(1);
    const uint32_t mark = g_esp;
    const uint32_t p = vavodo_locals(16, 16);
    const uint32_t o = vavodo_locals(16, 16);
    const uint32_t s = vavodo_locals(16, 16);
    const uint32_t sp = vavodo_locals(16, 16);
    const uint32_t q = vavodo_locals(16, 16);
    const uint32_t slope = vavodo_locals(16, 16);
    const uint32_t volume = vavodo_locals(scene::ViewVolume::kBytes, 16);

    scene::build_up_once(WeatherState::kUpGuard, WeatherState::kUp);
    for (uint32_t i = 0; i < 12; i += 4) wr32(o + i, 0);
    wr32(o + 12, scene::kOneBits);

    for (uint32_t i = 0; i < 12; i += 4) wr32(p + i, rd32(view + RenderView::kCameraPosition + i));
    wr32(p + 12, scene::kOneBits);
    float delta[4];
    for (uint32_t i = 0; i < 4; i++) delta[i] = rdf(p + 4 * i) - rdf(WeatherState::kPreviousCamera + 4 * i);
    scene::copy_vector(WeatherState::kPreviousCamera, p);

    const uint32_t kind = rd32(WeatherState::kKind);
    age_list(WeatherState::kDrops, WeatherDrop::kAge, WeatherDrop::kLife, dt, sub_0004BA90, 0x0004D271,
             kind != 0 ? delta : nullptr);
    age_list(WeatherState::kSplashes, WeatherSplash::kAge, WeatherImage::kSplashDuration, dt, sub_0004BBB0,
             0x0004D272, nullptr);
    age_list(WeatherState::kSecondDrops, WeatherDrop::kAge, WeatherDrop::kLife, dt, sub_0004BB20, 0x0004D273,
             nullptr);

    // The spawn centre lies ahead of the camera, nearer for a wider view.
    const float forward[3] = {rdf(view + 0x434), rdf(view + 0x444), rdf(view + 0x454)};
    g_ecx = view;
    vavodo_call_args(sub_0004EC90, 0x0004D274, {volume});
    const double fov = rdf(volume + scene::ViewVolume::kFov);
    const double k = rdf(WeatherImage::kCentreDistance);
    const double d = k - k * fov;
    for (uint32_t i = 0; i < 3; i++) {
        wrf(s + 4 * i, vavodo_f32(forward[i] * d) + rdf(view + RenderView::kCameraPosition + 4 * i));
    }
    wrf(s + 12, vavodo_f32(d) + 1.0f);
    wrf(slope, vavodo_f32(forward[2] + rc_tan(fov * rdf(WeatherImage::kHalf))));

    if (kind == 1) {
        const double ux = rdf(WeatherState::kUp), uy = rdf(WeatherState::kUp + 4), uz = rdf(WeatherState::kUp + 8);
        const float cx = vavodo_f32(uz * forward[1] - uy * forward[2]);
        const float cy = vavodo_f32(ux * forward[2] - uz * forward[0]);
        const double cz = uy * forward[0] - ux * forward[1];
        const float side = rdf(WeatherImage::kSidewaysOffset);
        wrf(o + 0, cx * side);
        wrf(o + 4, cy * side);
        wrf(o + 8, vavodo_f32(cz * side));
        wr32(o + 12, 0x80000000);
        const uint32_t fall = WeatherState::kFallDirection, alt = WeatherState::kAltDirection;
        wrf(fall + 0, cx);
        wrf(fall + 4, cy);
        wr32(fall + 8, kMinusPointSeven);
        wr32(fall + 12, 0);
        vavodo_call_args(sub_000FF0C2, 0x0004D275, {fall, fall});
        sum_vectors(alt, WeatherImage::kAltBase, fall);
        vavodo_call_args(sub_000FF0C2, 0x0004D276, {alt, alt});
    }

    const double added = static_cast<double>(rdf(WeatherState::kDropAccumulator)) + dt;
    wrf(WeatherState::kDropAccumulator, vavodo_f32(added));
    if (added > rdf(WeatherImage::kAccumulatorCap)) {
        wr32(WeatherState::kDropAccumulator, rd32(WeatherImage::kAccumulatorCap));
    }
    spawn_loop(WeatherState::kDropAccumulator, WeatherState::kDropInterval, WeatherState::kDrops.capacity, [&] {
        uint32_t spawn = q;
        if (kind == 1 && rd32(WeatherState::kScriptedOn) != 0) {
            sum_vectors(sp, WeatherState::kScriptedPoint, o);
            spawn = sp;
        } else {
            sum_vectors(q, s, o);
        }
        vavodo_call_cdecl(sub_0004C560, 0x0004D277,
                          {rd32(p), rd32(p + 4), rd32(p + 8), rd32(p + 12), spawn, sp, slope});
    });
    if (kind == 0) {
        const uint32_t acc = WeatherState::kSplashAccumulator;
        wrf(acc, vavodo_f32(static_cast<double>(rdf(acc)) + dt));
        spawn_loop(acc, WeatherState::kSplashInterval, WeatherState::kSplashes.capacity,
                   [&] { vavodo_call_cdecl(sub_0004C9A0, 0x0004D278, {s, p}); });
    } else if (kind == 1) {
        const uint32_t acc = WeatherState::kSecondAccumulator;
        wrf(acc, vavodo_f32(static_cast<double>(rdf(acc)) + dt));
        spawn_loop(acc, WeatherState::kSecondInterval, WeatherState::kSecondDrops.capacity, [&] {
            vavodo_call_cdecl(sub_0004CBC0, 0x0004D279,
                              {rd32(p), rd32(p + 4), rd32(p + 8), rd32(p + 12), s, sp, slope});
        });
    }
    vavodo_locals_release(mark);
    vavodo_ret();
}
