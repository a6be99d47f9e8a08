// The weather particle spawners: one drop (above the view, bent by the wind,
// living until it meets the ground grid) or one splash (on the ground grid,
// with fewer points the farther it is) appended to its list.
#include <cmath>

#include "guest/scene/weather.h"
#include "runtime/vavodo.h"

namespace {

using scene::StormState;
using scene::WeatherImage;
using scene::WeatherList;
using scene::WeatherState;

// The result comes back on the x87 stack and is popped even when the caller ignores it, so that
// the stack stays level.
double draw_random(uint32_t return_address) {
    vavodo_call(sub_000F8980, return_address);
    return vavodo_fpop();
}

// (cam x, y, z, w, spawn, unread, slope) of either drop spawner; `ra` is the
// spawner's start, its calls' return addresses follow it.
void spawn_drop(const WeatherList& list, uint32_t capacity, uint32_t selector, uint32_t ra) {
    // A full list ends the call before any random draw, so a refused drop uses up no random
    // numbers.
    if (rd32(list.used) == capacity) {
        vavodo_ret();
        return;
    }
    // Arguments 3 and 5, the camera's w and the unread one, are passed over.
    const float cam[3] = {vavodo_argf(0), vavodo_argf(1), vavodo_argf(2)};
    const uint32_t spawn = vavodo_arg(4), slope = vavodo_arg(6);
    const uint32_t mark = g_esp;
    const uint32_t d = vavodo_locals(16, 4);
    const uint32_t v = vavodo_locals(16, 4);
    const uint32_t step = vavodo_locals(16, 4);
    // These two results and the one after the spot are discarded, but the draws still advance the
    // random sequence; removing one would change the numbers that follow.
    draw_random(ra + 1);
    draw_random(ra + 2);
    vavodo_call_cdecl(sub_0004C1C0, ra + 3, {spawn, d});
    draw_random(ra + 4);
    // The distance is taken while d still has the spawn point's own height, since sub_0004C1C0
    // moves only x and y; the new height computed from it replaces d.z below.
    const float dx = rdf(d) - cam[0], dy = rdf(d + 4) - cam[1], dz = rdf(d + 8) - cam[2];
    const float dist = vavodo_f32(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy +
                                            static_cast<double>(dz) * dz));
    const bool no_flash = rd32(WeatherState::kNoFlash) != 0;
    // The farther the spot, the higher the drop starts: distance 20 and slope 0.5 give a rise of
    // 10 above the camera, plus the margin. With flashes allowed, one extra draw scales the slope,
    // so the two modes use up different amounts of random numbers.
    const double rise = no_flash ? dist * static_cast<double>(rdf(slope))
                                 : dist * (rdf(slope) * draw_random(ra + 5));
    const float z = vavodo_f32(rdf(WeatherImage::kHeightMargin) + (cam[2] + rise));
    wrf(d + 8, z);

    // The direction is bent in a local copy, as the shared vector must stay unchanged for the next
    // drop.
    scene::copy_vector(v, rd32(selector) == 3 ? WeatherState::kAltDirection : WeatherState::kFallDirection);
    // The wind weakens as the base direction's z nears one: at strength 0.5 a z of 0 gives 0.5,
    // and a z of 1 gives no wind at all.
    const double wf = vavodo_f32(rdf(StormState::kStrength) *
                                 (rdf(WeatherImage::kOne) - static_cast<double>(rdf(StormState::kBaseDirection + 8))));
    const double w[4] = {rdf(StormState::kWind), rdf(StormState::kWind + 4), rdf(StormState::kWind + 8),
                         rdf(StormState::kWind + 12)};
    const double speed_now = rdf(WeatherState::kDropSpeed);
    float speed;
    // Both branches add the wind to the direction, the second one twice and with a scaled speed.
    // Where vavodo_f32 rounds differs from component to component, sometimes the product and
    // sometimes the sum; merging the expressions could change the last bits.
    if (no_flash) {
        speed = rdf(WeatherState::kDropSpeed);
        wrf(v + 0, vavodo_f32(rdf(v + 0) + w[0] * wf));
        wrf(v + 4, vavodo_f32(rdf(v + 4) + w[1] * wf));
        wrf(v + 8, rdf(v + 8) + vavodo_f32(wf * w[2]));
        wrf(v + 12, rdf(v + 12) + vavodo_f32(wf * w[3]));
    } else {
        wrf(v + 0, rdf(v + 0) + vavodo_f32(2 * w[0] * wf));
        wrf(v + 4, vavodo_f32(rdf(v + 4) + 2 * (w[1] * wf)));
        wrf(v + 8, vavodo_f32(rdf(v + 8) + 2 * static_cast<double>(vavodo_f32(wf * w[2]))));
        wrf(v + 12, vavodo_f32(rdf(v + 12) + 2 * static_cast<double>(vavodo_f32(wf * w[3]))));
        speed = vavodo_f32(speed_now * rdf(WeatherImage::kFlashSpeedFactor));
    }
    vavodo_call_args(sub_000FF0C2, ra + 6, {v, v});

    float ground = 0.0f;
    if (no_flash) {
        // The ground lookup gets the movement per unit of time, direction times speed, taken after
        // the call above has rewritten v in place.
        for (uint32_t i = 0; i < 16; i += 4) wrf(step + i, rdf(v + i) * rdf(WeatherState::kDropSpeed));
        vavodo_call_cdecl(sub_00043D00, ra + 7, {d, step, 0});
        ground = vavodo_f32(vavodo_fpop());
        // Written as a negated comparison so that a NaN is refused too. A drop starting at or
        // below the ground is dropped here, before the list has changed.
        if (!(z > ground)) {
            vavodo_locals_release(mark);
            vavodo_ret();
            return;
        }
    }
    const uint32_t e = scene::append_element(list);
    scene::copy_vector(e + scene::WeatherDrop::kDirection, v);
    wrf(e + scene::WeatherDrop::kSpeed, speed);
    scene::copy_vector(e + scene::WeatherDrop::kPosition, d);
    // With flashes allowed no ground is looked up, and each drop gets this fixed life.
    float life = 0.5f;
    if (no_flash) {
        // The sign is dropped because a falling direction has a negative z. From height 30 to
        // ground 10 at speed 20 and z -0.5, the fall is 10 per unit of time and the life 2.
        double fall = rdf(WeatherState::kDropSpeed) * static_cast<double>(rdf(v + 8));
        if (fall < 0) fall = -fall;
        life = vavodo_f32((static_cast<double>(z) - ground) / fall);
    }
    wrf(e + scene::WeatherDrop::kLife, life);
    // The vertex builders place a drop at position plus direction times speed times age, so age
    // zero starts it exactly at d.
    wr32(e + scene::WeatherDrop::kAge, 0);
    vavodo_locals_release(mark);
    vavodo_ret();
}

}  // namespace

// (cam x, y, z, w, spawn, unread, slope): one drop; pops 0.
void sub_0004C560() {
    const uint32_t kind = rd32(WeatherState::kKind);
    // The capacities match the blocks allocated by the set-up. For another kind the 0 equals an
    // empty list's count, so spawn_drop returns at once.
    const uint32_t capacity = kind == 0 ? 1536 : kind == 1 ? 128 : 0;
    spawn_drop(WeatherState::kDrops, capacity, WeatherState::kDropSelector, 0x0004C560);
}

// The same for the second drop list, 128 places whatever the kind.
void sub_0004CBC0() { spawn_drop(WeatherState::kSecondDrops, 128, WeatherState::kSecondSelector, 0x0004CBC0); }

// (centre, cam): one splash; pops 0.
void sub_0004C9A0() {
    scene::build_up_once(WeatherState::kSplashUpGuard, WeatherState::kSplashUp);
    const WeatherList& list = WeatherState::kSplashes;
    if (rd32(list.used) == list.capacity) {
        vavodo_ret();
        return;
    }
    const uint32_t centre = vavodo_arg(0), cam = vavodo_arg(1);
    const uint32_t mark = g_esp;
    const uint32_t j = vavodo_locals(16, 4);
    draw_random(0x0004C9A1);
    draw_random(0x0004C9A2);
    vavodo_call_cdecl(sub_0004C1C0, 0x0004C9A3, {centre, j});
    // The jittered x and y go to the ground lookup, and its height replaces the z copied from the
    // centre.
    vavodo_call_cdecl(sub_00043C60, 0x0004C9A4, {rd32(j), rd32(j + 4)});
    wrf(j + 8, vavodo_f32(vavodo_fpop()));
    // The element is appended by hand: the end moves first, and the free and used counts change
    // only after its words are filled.
    const uint32_t e = rd32(list.end);
    wr32(list.end, e + list.element_bytes);
    wrf(e + scene::WeatherSplash::kSpread, vavodo_f32(rdf(WeatherImage::kHalf) * draw_random(0x0004C9A5)));
    scene::copy_vector(e + scene::WeatherSplash::kCentre, j);
    wr32(e + scene::WeatherSplash::kAge, 0);
    // The first draw goes to y and the second to x; swapping them would give different splashes
    // from the same random sequence.
    const double r1 = draw_random(0x0004C9A6), r2 = draw_random(0x0004C9A7);
    wrf(e + scene::WeatherSplash::kOffset + 4, vavodo_f32(rdf(WeatherImage::kOne) + r1));
    wrf(e + scene::WeatherSplash::kOffset + 0, vavodo_f32(rdf(WeatherImage::kOne) + r2));
    wr32(e + scene::WeatherSplash::kOffset + 8, scene::kOneBits);
    wr32(e + scene::WeatherSplash::kUnreadOne, scene::kOneBits);
    const float dx = rdf(j) - rdf(cam), dy = rdf(j + 4) - rdf(cam + 4), dz = rdf(j + 8) - rdf(cam + 8);
    // The distance stays squared, so both limits it is compared with are squared distances as
    // well.
    const float d2 = vavodo_f32(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy +
                                static_cast<double>(dz) * dz);
    // The nearest splashes get 8 points, the middle band 4 and the rest 1. The vertex buffer is
    // sized for 128 splashes at 8.
    uint32_t points = 1;
    if (d2 < rdf(WeatherImage::kNearSplash)) points = 8;
    else if (d2 < rdf(WeatherImage::kFarSplash)) points = 4;
    wr32(e + scene::WeatherSplash::kPoints, points);
    wr32(list.free, rd32(list.free) - 1);
    wr32(list.used, rd32(list.used) + 1);
    vavodo_locals_release(mark);
    vavodo_ret();
}
