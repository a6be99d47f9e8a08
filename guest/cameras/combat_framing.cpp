// Combat framing: the hero, the characters engaged with him and up to two
// recent targets framed in one box; the target eases toward its centre,
// the field of view fits it and a type-1 camera backs its eye off until the
// box fits that field of view.
#include <cmath>

#include "guest/cameras/handler_steps.h"
#include "runtime/guest_math.h"
#include "runtime/vavodo.h"

using namespace cameras;

namespace {

constexpr uint32_t kEngaged = 0x004110C0, kEngagedCount = 0x00411394, kEngagedMax = 32;
constexpr uint32_t kRecent = 0x00410EB8, kRecentBytes = 8, kRecentCount = 0x00411504, kRecentMax = 2;
constexpr uint32_t kTakesPart = 0xA0, kBounds = 0x84, kLow = 0xF0, kHigh = 0x100;

constexpr uint32_t kLowStart = 0x00172470, kHighStart = 0x0017246C, kHalf = 0x0018AC34, kOne = 0x0018AC38;
constexpr uint32_t kHeroWeight = 0x0019D1F0, kFovUnit = 0x004206EC, kHeroHalfSize = 0x001711F0;
constexpr uint32_t kFovMin = 0x0019D1DC, kFovMax = 0x0019D1E0, kTargetRate = 0x0019D1E4, kMargin = 0x0019D1D8;
constexpr uint32_t kFitFactor = 0x0042071C, kSineLow = 0x00172480, kSineHigh = 0x0017247C, kSineStandIn = 0x00172478;
constexpr uint32_t kEyeMax = 0x0019D1EC, kEyeRate = 0x0019D1E8;

struct Box {
    double low[3], high[3];

    // Grows the box by the bounds the object's operation answers.
    void take(uint32_t object, uint32_t ra) {
        vavodo_vcall(object, kBounds, ra);
        const uint32_t record = g_eax;
        for (uint32_t i = 0; i < 3; i++) {
            const double lo = rdf(record + kLow + 4 * i), hi = rdf(record + kHigh + 4 * i);
            if (lo < low[i]) low[i] = lo;
            if (hi > high[i]) high[i] = hi;
        }
    }
};

double length3(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }

// An arc sine argument past +-1 (an eye nearer than the half size) is held
// at the bound: the widest fit instead of no number.
double held_to_unit(double x) { return x > 1.0 ? 1.0 : x < -1.0 ? -1.0 : x; }

double arc_sine(double x, uint32_t ra) {
    vavodo_fpush(held_to_unit(x));
    vavodo_call(sub_000FF698, ra);
    return vavodo_fpop();
}

// The farthest box corner from `at`.
double farthest_corner(const Box& box, uint32_t at) {
    double most = 0.0;
    for (uint32_t c = 0; c < 8; c++) {
        const double x = (c & 1 ? box.high[0] : box.low[0]) - rdf(at);
        const double y = (c & 2 ? box.high[1] : box.low[1]) - rdf(at + 4);
        const double z = (c & 4 ? box.high[2] : box.low[2]) - rdf(at + 8);
        const double d = length3(x, y, z);
        if (d > most) most = d;
    }
    return most;
}

}  // namespace

void sub_00066780() {
    const Handler h = Handler::at_entry();
    if (rd8(h.camera + Camera::kCombatFraming) == 0) return handler_return(false);
    copy_vec(h.out_eye, h.eye);
    copy_vec(h.out_target, h.target);
    const uint32_t mark = g_esp;
    const uint32_t head = vavodo_locals(48, 16), centre = head + 16, goal = head + 32;
    const uint32_t hero = player();
    head_point(head, hero);
    const int32_t recent_count = int32_t(rd32(kRecentCount));
    const int32_t k = recent_count < int32_t(kRecentMax) ? recent_count : int32_t(kRecentMax);

    Box box{};
    for (uint32_t i = 0; i < 3; i++) {
        box.low[i] = rdf(kLowStart);
        box.high[i] = rdf(kHighStart);
    }
    box.take(hero, 0x00066781);
    int32_t engaged = int32_t(rd32(kEngagedCount));
    if (engaged > int32_t(kEngagedMax)) {
        VAVODO_LOG_ONCE("[CAM] engagement count %d: the first 32 framed\n", engaged);
        engaged = kEngagedMax;
    }
    for (int32_t i = 0; i < engaged; i++) box.take(rd32(kEngaged + 4 * uint32_t(i)), 0x00066782);
    for (int32_t i = 0; i < k; i++) {
        const uint32_t object = rd32(kRecent + kRecentBytes * uint32_t(i));
        if (object == 0) continue;
        vavodo_vcall(object, kTakesPart, 0x00066783);
        if (uint8_t(g_eax) != 0) box.take(object, 0x00066784);
    }

    const double half = rdf(kHalf);
    const double r = half * std::sqrt((box.low[0] - box.high[0]) * (box.low[0] - box.high[0]) +
                                      (box.low[1] - box.high[1]) * (box.low[1] - box.high[1]));
    if (k == 0) {
        add_vec(centre, rd32(hero + 0x494) + 0x10, kHeadOffset);
    } else {
        for (uint32_t i = 0; i < 3; i++) wrf(centre + 4 * i, vavodo_f32(half * (box.low[i] + box.high[i])));
        wrf(centre + 12, 1.0f);
    }
    const double one = rdf(kOne), hero_weight = rdf(kHeroWeight);
    for (uint32_t w = 0; w < 16; w += 4)
        wrf(centre + w, vavodo_f32((rdf(centre + w) + hero_weight * rdf(head + w)) * one / (one + hero_weight)));

    // The field of view: the narrower of the box's and the hero's, bounded.
    const double to_centre = length3(double(rdf(centre)) - rdf(h.eye), double(rdf(centre + 4)) - rdf(h.eye + 4),
                                     double(rdf(centre + 8)) - rdf(h.eye + 8));
    const double unit = rdf(kFovUnit);
    const double f1 = 2.0 * unit * heading_of(vavodo_f32(r), vavodo_f32(to_centre), 0x00066785);
    const double to_hero = length3(double(rdf(hero + 0xF0)) - rdf(h.eye), double(rdf(hero + 0xF4)) - rdf(h.eye + 4),
                                   double(rdf(hero + 0xF8)) - rdf(h.eye + 8));
    const double f2 = unit * arc_sine(rdf(kHeroHalfSize) / to_hero, 0x00066786);
    double wanted = f1 < f2 ? f1 : f2;
    if (wanted > rdf(kFovMax)) wanted = rdf(kFovMax);
    if (wanted < rdf(kFovMin)) wanted = rdf(kFovMin);

    blend(h.target, centre, vavodo_f32(double(rdf(kTargetRate)) * h.dt), h.out_target, 0x00066787);
    vavodo_call_cdecl(sub_00062BE0, 0x00066788,
                      {rd32(h.camera + Camera::kFieldOfView), vavodo_bits(vavodo_f32(wanted)), vavodo_bits(h.dt)});
    wrf(h.camera + Camera::kFieldOfView, vavodo_f32(vavodo_fpop()));

    // The eye fit: far enough along the home side that a sphere holding the
    // outline and every corner of the box lies inside the view's cone.
    if (k >= 1 && rd32(h.camera + Camera::kType) == 1) {
        const double fov = rdf(h.camera + Camera::kFieldOfView);
        const double outline = r > farthest_corner(box, h.out_target) ? r : farthest_corner(box, h.out_target);
        const double e = outline + rdf(kMargin);
        double s = rc_sin(double(rdf(kFitFactor)) * half * fov);
        if (s < rdf(kSineLow) || s > rdf(kSineHigh)) s = rdf(kSineStandIn);
        double d = std::sqrt(e * e + (e / s) * (e / s));
        if (d > rdf(kEyeMax)) d = rdf(kEyeMax);
        const uint32_t home = h.camera + Camera::kHomeEye, at = h.out_target;
        const double dx = double(rdf(home)) - rdf(at), dy = double(rdf(home + 4)) - rdf(at + 4),
                     dz = double(rdf(home + 8)) - rdf(at + 8);
        const double len = length3(dx, dy, dz);
        const double scale = len > 0.0 ? d / len : 0.0;
        wrf(goal, vavodo_f32(rdf(at) + scale * dx));
        wrf(goal + 4, vavodo_f32(rdf(at + 4) + scale * dy));
        wrf(goal + 8, vavodo_f32(rdf(at + 8) + scale * dz));
        wrf(goal + 12, 1.0f);
        blend(h.eye, goal, vavodo_f32(double(rdf(kEyeRate)) * h.dt), h.out_eye, 0x00066789);
    }
    vavodo_locals_release(mark);
    handler_return(true);
}
