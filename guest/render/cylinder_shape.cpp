// The cylinder shape of the collision methods, and its debug lines: the
// outline as eight segments top and bottom with the sides between, the
// query's path, and the contact line. The lines go to the render view's
// line routine, which draws nothing visible in this game.
#include "guest/render/collision_methods.h"
#include "runtime/vavodo.h"

namespace render::collide {

namespace {

// These are guest addresses, not values; each is read when it is used.
constexpr uint32_t kOne = 0x0018AC38, kStepA = 0x0017BDA8, kStepB = 0x00170580;
constexpr uint32_t kLinesOn = 0x004ACFEC, kGame = 0x008D2484, kViewInGame = 0x2090;
constexpr uint32_t kSegments = 8;

// All three arguments are guest addresses of four-float vectors, which is why callers build them
// in stack locals.
void line(uint32_t from, uint32_t to, uint32_t colour, uint32_t ra) {
    g_ecx = rd32(kGame) + kViewInGame;
    vavodo_call_args(sub_0004EC10, ra, {from, to, colour});
}

struct CylinderShape {
    float bottom, top, x, y, w;
};

void draw_outline(uint32_t object, uint32_t query, const CylinderShape& shape, uint32_t ra) {
    const uint32_t mark = g_esp;
    const uint32_t p = vavodo_locals(6 * 16, 16);
    const uint32_t p1 = p + 0x10, top0 = p + 0x20, top1 = p + 0x30, colour = p + 0x40, end = p + 0x50;
    // The angle per segment comes from guest memory, so changing kSegments alone would not rescale
    // it to match.
    const double step = double(rdf(kStepA)) * rdf(kStepB);
    const double r = rdf(object + collidable::kRadius);
    const float w = vavodo_f32(double(shape.w) + rdf(kOne));
    for (uint32_t i = 0; i < kSegments; i++) {
        // a1 is computed exactly as the next segment's a0, so neighbouring segments meet without a
        // gap.
        const double a0 = i * step, a1 = (i + 1) * step;
        const float x0 = vavodo_f32(shape.x + r * rc_cos(a0)), y0 = vavodo_f32(shape.y + r * rc_sin(a0));
        const float x1 = vavodo_f32(shape.x + r * rc_cos(a1)), y1 = vavodo_f32(shape.y + r * rc_sin(a1));
        set_vec4(p, x0, y0, shape.bottom, w);
        set_vec4(p1, x1, y1, shape.bottom, w);
        set_vec4(top0, x0, y0, rdf(collision_volume(object, ra) + collidable::kVolumeTop), w);
        set_vec4(top1, x1, y1, rdf(collision_volume(object, ra) + collidable::kVolumeTop), w);
        set_vec4(colour, 0.0f, 1.0f, 0.0f, 1.0f);
        line(top0, top1, colour, ra);
        line(p, p1, colour, ra);
        // Only the side at the segment's first corner is drawn; the next segment draws the other
        // one.
        line(top0, p, colour, ra);
    }
    // The query begins with its start point, so its own address serves as the line's first end.
    for (uint32_t i = 0; i < 16; i += 4)
        wrf(end + i, vavodo_f32(double(rdf(query + i)) + rdf(query + collidable::query::kMotion + i)));
    set_vec4(colour, 1.0f, 1.0f, 1.0f, 1.0f);
    line(query, end, colour, ra);
    vavodo_locals_release(mark);
}

}  // namespace

bool collision_lines_on() {
    return rd8(kLinesOn) != 0;
}

// The three volume calls take consecutive placeholders, and the outline takes a fourth only while
// the lines are on. From 100, the caller's next one is therefore 103 or 104. `limits` and `axis`
// must each have room for 16 bytes.
void stage_cylinder(uint32_t object, uint32_t query, uint32_t limits, uint32_t axis, CallSites& site) {
    CylinderShape s{};
    s.top = rdf(collision_volume(object, site()) + collidable::kVolumeTop);
    s.bottom = rdf(collision_volume(object, site()) + collidable::kVolumeBottom);
    const uint32_t centre = collision_volume(object, site()) + collidable::kVolumeCentre;
    s.x = rdf(centre);
    s.y = rdf(centre + 4);
    s.w = rdf(centre + 12);
    set_vec4(limits, s.bottom, s.top, rdf(object + collidable::kRadius), 1.0f);
    set_vec4(axis, s.x, s.y, s.bottom, s.w);
    if (collision_lines_on()) draw_outline(object, query, s, site());
}

// The tip lies five times `direction` beyond the contact point, in all four components. With the
// query at x 2, motion 10, t 0.5 and direction 1, the line runs from x 7 to x 12.
void draw_contact_line(uint32_t query, float t, uint32_t direction, uint32_t ra) {
    const uint32_t mark = g_esp;
    const uint32_t c = vavodo_locals(3 * 16, 16), tip = c + 0x10, colour = c + 0x20;
    for (uint32_t i = 0; i < 16; i += 4) {
        const float ci = vavodo_f32(rdf(query + i) + double(t) * rdf(query + collidable::query::kMotion + i));
        wrf(c + i, ci);
        wrf(tip + i, vavodo_f32(ci + 5.0 * rdf(direction + i)));
    }
    set_vec4(colour, 1.0f, 0.0f, 0.0f, 1.0f);
    line(c, tip, colour, ra);
    // Restoring the stack frees the vectors, so it must follow the line call that reads them.
    vavodo_locals_release(mark);
}

}  // namespace render::collide
