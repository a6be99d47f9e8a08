// The overlap and contact-collection methods a collidable object offers a
// query: whether the query's sphere overlaps the object where it stands
// (with a push-out normal), and the list of up to eight objects its moving
// sphere touches. Callers read the query's flags.
#include "guest/render/collidable.h"
#include "guest/render/collision_methods.h"
#include "runtime/vavodo.h"

using namespace render::collide;
using namespace render::collidable;

namespace {

constexpr uint32_t kZero = 0x0018AC58, kHalf = 0x0018AC34, kOne = 0x0018AC38;
constexpr uint32_t kOverlapLinesOn = 0x004ACFED;
// The contact collection's shape per category 0..3: four case addresses
// of the guest's jump table, read at run time.
constexpr uint32_t kShapeTable = 0x000DFC48;
constexpr uint32_t kSphereCase = 0x000DF721, kCylinderCase = 0x000DF79A, kBoxCase = 0x000DFBD8;


// An overlap replaces any earlier one: no fraction is compared or kept.
void record_overlap(uint32_t object, uint32_t query) {
    namespace q = query;
    wrf(query + q::kFraction, 0.0f);
    wr32(query + q::kContactByte, rd8(object + game_object::kArea));
    wr32(query + q::kFlags, rd32(query + q::kFlags) | q::kFlagHit);
    wr32(query + q::kObject, object);
}

double dot3(uint32_t a, uint32_t b) {
    return double(rdf(a)) * rdf(b) + double(rdf(a + 4)) * rdf(b + 4) + double(rdf(a + 8)) * rdf(b + 8);
}

bool overlap_sphere(uint32_t object, uint32_t query, CallSites& site) {
    namespace q = query;
    const uint32_t centre = collision_volume(object, site()) + kVolumeCentre;
    const uint32_t mark = g_esp;
    const uint32_t d = vavodo_locals(16, 16);
    for (uint32_t i = 0; i < 16; i += 4) wrf(d + i, vavodo_f32(double(rdf(centre + i)) - rdf(query + q::kPosition + i)));
    bool recorded = false;
    if (dot3(d, query + q::kMotion) > rdf(kZero)) {
        const double reach = double(rdf(query + q::kRadius)) + rdf(object + kRadius);
        if (reach * reach >= dot3(d, d)) {
            const uint32_t normal = query + q::kNormal;
            for (uint32_t i = 0; i < 16; i += 4) wrf(normal + i, -rdf(d + i));
            normalise_in_place(normal, site());
            record_overlap(object, query);
            recorded = true;
        }
    }
    vavodo_locals_release(mark);
    return recorded;
}

bool overlap_cylinder(uint32_t object, uint32_t query, CallSites& site) {
    namespace q = query;
    const float bottom = rdf(collision_volume(object, site()) + kVolumeBottom);
    const float top = rdf(collision_volume(object, site()) + kVolumeTop);
    const uint32_t mark = g_esp;
    const uint32_t d = vavodo_locals(32, 16), negated = d + 16;
    for (uint32_t i = 0; i < 16; i += 4)
        wrf(d + i, vavodo_f32(double(rdf(object + game_object::kPosition + i)) - rdf(query + q::kPosition + i)));
    const double half_height = double(rdf(kHalf)) * (double(top) - bottom);
    const double above_middle = rdf(d + 8) - (bottom + half_height);
    const double dx = rdf(d), dy = rdf(d + 4);
    const double reach = double(rdf(query + q::kRadius)) + rdf(object + kRadius);
    bool recorded = false;
    if ((above_middle < 0 ? -above_middle : above_middle) <= half_height + rdf(query + q::kRadius) &&
        dx * rdf(query + q::kMotion) + dy * rdf(query + q::kMotion + 4) > rdf(kZero) &&
        reach * reach >= dx * dx + dy * dy) {
        const uint32_t normal = query + q::kNormal;
        g_ecx = d;
        vavodo_call_args(sub_000630F0, site(), {negated});
        g_ecx = normal;
        vavodo_call_args(sub_00018160, site(), {negated});
        normalise_in_place(normal, site());
        record_overlap(object, query);
        recorded = true;
    }
    vavodo_locals_release(mark);
    if (rd8(kOverlapLinesOn) != 0)
        for (int i = 0; i < 4; i++) collision_volume(object, site());
    return recorded;
}

// Calls the box entry with the query's sphere; true on a hit.
bool box_entry(uint32_t object, uint32_t query, uint32_t normal, CallSites& site) {
    namespace q = query;
    const uint32_t box = collision_volume(object, site());
    const uint32_t mark = g_esp;
    const uint32_t t_slot = vavodo_locals(16, 16);
    vavodo_call_cdecl(sub_000DE380, site(),
                      {query + q::kStart, query + q::kMotion, rd32(query + q::kRadius), box, normal, t_slot});
    vavodo_locals_release(mark);
    return (g_eax & 0xFF) != 0;
}

bool overlap_box(uint32_t object, uint32_t query, CallSites& site) {
    const uint32_t mark = g_esp;
    const uint32_t normal = vavodo_locals(16, 16);
    const bool hit = box_entry(object, query, normal, site);
    if (hit) {
        copy_vec4(query + query::kNormal, normal);
        record_overlap(object, query);
        if (rd8(kOverlapLinesOn) != 0) collision_volume(object, site());
    }
    vavodo_locals_release(mark);
    return hit;
}

// With eight contacts listed nothing more is listed; a count outside 0..8
// (a damaged query) is treated as full rather than indexing past the list.
void append_contact(uint32_t object, uint32_t query) {
    namespace q = query;
    const uint32_t n = rd32(query + q::kContactCount);
    if (n >= q::kMaxContacts) return;
    wr32(query + q::kFlags, rd32(query + q::kFlags) | q::kFlagHit);
    wr32(query + q::contact(n), object);
    wr32(query + q::kContactCount, n + 1);
}

void collect_sphere(uint32_t object, uint32_t query, CallSites& site) {
    namespace q = query;
    const uint32_t mark = g_esp;
    const uint32_t still = vavodo_locals(32, 16), t_slot = still + 16;
    set_vec4(still, 0.0f, 0.0f, 0.0f, 1.0f);
    const uint32_t centre = collision_volume(object, site()) + kVolumeCentre;
    const uint32_t esi = g_esi, edi = g_edi;
    g_eax = still;
    g_ecx = centre;
    g_edx = query + q::kMotion;
    g_esi = query + q::kStart;
    g_edi = t_slot;
    vavodo_call_cdecl(sub_000DDA80, site(), {rd32(query + q::kRadius), rd32(object + kRadius)});
    g_esi = esi;
    g_edi = edi;
    if ((g_eax & 0xFF) != 0 && rdf(t_slot) <= rdf(kOne)) append_contact(object, query);
    vavodo_locals_release(mark);
}

void collect_cylinder(uint32_t object, uint32_t query, CallSites& site) {
    namespace q = query;
    const uint32_t mark = g_esp;
    const uint32_t limits = vavodo_locals(4 * 16, 16), axis = limits + 0x10, contact = limits + 0x20, t_slot = limits + 0x30;
    stage_cylinder(object, query, limits, axis, site);
    const uint32_t esi = g_esi, edi = g_edi;
    g_eax = query + q::kStart;
    g_ecx = query + q::kMotion;
    g_esi = limits;
    g_edi = axis;
    vavodo_call_cdecl(sub_000DF430, site(), {rd32(query + q::kRadius), contact, t_slot});
    g_esi = esi;
    g_edi = edi;
    if ((g_eax & 0xFF) != 0) {
        const float t = rdf(t_slot);
        if (collision_lines_on()) {
            // The line's direction is the contact point itself: the guest
            // passed a vector nothing set.
            for (uint32_t i = 0; i < 16; i += 4)
                wrf(contact + i, vavodo_f32(rdf(query + i) + double(t) * rdf(query + q::kMotion + i)));
            draw_contact_line(query, t, contact, site());
        }
        if (t <= rdf(kOne)) append_contact(object, query);
    }
    vavodo_locals_release(mark);
}

void collect_box(uint32_t object, uint32_t query, CallSites& site) {
    const uint32_t mark = g_esp;
    const uint32_t normal = vavodo_locals(16, 16);
    if (box_entry(object, query, normal, site)) append_contact(object, query);
    vavodo_locals_release(mark);
}

}  // namespace

// ecx object; (query): the query's sphere at +0x10 overlapping the object
// ahead of its motion: sphere (category 0), upright cylinder (1) or box
// (3). eax = the query after a recorded overlap. Pops 4.
void sub_000DEF00_gen() {
    const uint32_t object = g_ecx, query = vavodo_arg(0);
    CallSites site{0x000DEF01};
    const uint32_t record = profiled_enter(site(), site());
    bool recorded = false;
    switch (static_cast<int32_t>(rd32(object + kCategory))) {
    case 0: recorded = overlap_sphere(object, query, site); break;
    case 1: recorded = overlap_cylinder(object, query, site); break;
    case 3: recorded = overlap_box(object, query, site); break;
    default: break;
    }
    profiled_leave(record, 0x000DF000);
    if (recorded) g_eax = query;
    vavodo_ret(4);
}

// ecx object; (query): lists the object in the query when the query's
// moving sphere touches it; the shape per category comes from the image's
// table. Pops 4.
void sub_000DF6D0_gen() {
    const uint32_t object = g_ecx, query = vavodo_arg(0);
    CallSites site{0x000DF6D1};
    const uint32_t record = profiled_enter(site(), site());
    const uint32_t category = rd32(object + kCategory);
    if (category <= 3) {
        const uint32_t shape = rd32(kShapeTable + 4 * category);
        switch (shape) {
        case kSphereCase: collect_sphere(object, query, site); break;
        case kCylinderCase: collect_cylinder(object, query, site); break;
        case kBoxCase: collect_box(object, query, site); break;
        default: VAVODO_LOG_ONCE("[COLLIDE] shape entry %08X unknown\n", shape); break;
        }
    }
    profiled_leave(record, 0x000DF7FF);
    vavodo_ret(4);
}
