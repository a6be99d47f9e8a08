// The nearest-hit methods a collidable object offers a query: a ray (radius
// 0) or a moving sphere is tested against the object's shape, chosen by its
// category, and a contact replaces the query's only when strictly earlier.
// Callers read the query's flags, not the result.
#include "guest/render/collidable.h"
#include "guest/render/collision_methods.h"
#include "runtime/vavodo.h"

using namespace render::collide;
using namespace render::collidable;

namespace {

constexpr uint32_t kOne = 0x0018AC38;

enum class Shape { None, Sphere, Cylinder, Box };

Shape ray_shape(int32_t category) {
    switch (category) {
    case kCategoryDefault:
    case kCategoryActor: return Shape::Sphere;
    case kCategoryFixed: return Shape::Box;
    default: return Shape::None;
    }
}

Shape sphere_shape(int32_t category) {
    if (category == kCategoryDefault) return Shape::Sphere;
    if (category >= kCategoryActor && category <= kCategoryFixed) return Shape::Cylinder;
    return Shape::None;
}


// The object's sphere (its volume's centre, radius +0x2AC, not moving)
// against the query's path; the normal points from the centre to the
// contact position. The ray method copies the motion through the vector
// library's copy, the sphere method by hand.
uint8_t sphere_path(uint32_t object, uint32_t query, float radius, bool ray, CallSites& site) {
    namespace q = query;
    const uint32_t mark = g_esp;
    const uint32_t still = vavodo_locals(32, 16), t_slot = still + 16;
    set_vec4(still, 0.0f, 0.0f, 0.0f, 1.0f);
    const uint32_t centre = collision_volume(object, site()) + kVolumeCentre;
    vavodo_call_cdecl(sub_000DD870, site(),
                      {query + q::kStart, query + q::kMotion, vavodo_bits(radius), centre, still,
                       rd32(object + kRadius), t_slot});
    const bool contact = (g_eax & 0xFF) != 0;
    const float t = rdf(t_slot);
    vavodo_locals_release(mark);
    if (!contact || !better_contact(query, t, rdf(kOne))) return 0;

    const uint32_t normal = query + q::kNormal;
    wrf(query + q::kFraction, t);
    if (ray) {
        g_ecx = normal;
        vavodo_call_args(sub_00018160, site(), {query + q::kMotion});
    } else {
        copy_vec4(normal, query + q::kMotion);
    }
    g_ecx = normal;
    vavodo_call_args(sub_0001D740, site(), {rd32(query + q::kFraction)});
    g_ecx = normal;
    vavodo_call_args(sub_0001D710, site(), {query + q::kStart});
    const uint32_t centre_again = collision_volume(object, site()) + kVolumeCentre;
    g_ecx = normal;
    vavodo_call_args(sub_0001C4F0, site(), {centre_again});
    normalise_in_place(normal, site());
    wr32(query + q::kObject, object);
    const uint8_t byte = rd8(object + game_object::kArea);
    wr32(query + q::kContactByte, byte);
    return byte;
}

// The object's six-plane box against the ray; the normal is the plane
// entered through. A ray starting inside reports a negative fraction.
uint8_t box_path(uint32_t object, uint32_t query, CallSites& site) {
    namespace q = query;
    const uint32_t mark = g_esp;
    const uint32_t normal = vavodo_locals(32, 16), t_slot = normal + 16;
    const uint32_t box = collision_volume(object, site());
    vavodo_call_cdecl(sub_000DE380, site(),
                      {query + q::kStart, query + q::kMotion, vavodo_bits(0.0f), box, normal, t_slot});
    uint8_t result = 0;
    if ((g_eax & 0xFF) != 0 && better_contact(query, rdf(t_slot), rdf(kOne)))
        result = record_contact(query, object, rdf(t_slot), normal);
    vavodo_locals_release(mark);
    return result;
}

// The object's upright cylinder against the query's moving sphere; the
// normal is the direction of the contact position.
uint8_t cylinder_path(uint32_t object, uint32_t query, CallSites& site) {
    namespace q = query;
    const uint32_t mark = g_esp;
    const uint32_t limits = vavodo_locals(4 * 16, 16), axis = limits + 0x10, v = limits + 0x20, t_slot = limits + 0x30;
    stage_cylinder(object, query, limits, axis, site);

    const uint32_t ebx = g_ebx, esi = g_esi, edi = g_edi;
    g_eax = axis;
    g_ebx = query + q::kStart;
    g_esi = query + q::kMotion;
    g_edi = v;
    vavodo_call_cdecl(sub_000DDE00, site(), {rd32(query + q::kRadius), limits, t_slot});
    g_ebx = ebx;
    g_esi = esi;
    g_edi = edi;
    uint8_t result = 0;
    const float t = rdf(t_slot);
    if ((g_eax & 0xFF) != 0 && t <= rdf(kOne)) {
        const bool better = better_contact(query, t, rdf(kOne));
        if (collision_lines_on()) draw_contact_line(query, t, v, site());
        if (better) result = record_contact(query, object, t, v);
    }
    vavodo_locals_release(mark);
    return result;
}

// Shared frame of both methods: markers, the shape by category, the result.
void nearest_hit(uint32_t start, Shape (*shape_of)(int32_t), bool ray) {
    const uint32_t object = g_ecx, query = vavodo_arg(0);
    CallSites site{start + 1};
    const uint32_t record = profiled_enter(site(), site());
    const int32_t category = static_cast<int32_t>(rd32(object + kCategory));
    uint32_t result = 0;
    switch (shape_of(category)) {
    case Shape::None: result = static_cast<uint32_t>(category); break;
    case Shape::Sphere: result = sphere_path(object, query, ray ? 0.0f : rdf(query + query::kRadius), ray, site); break;
    case Shape::Box: result = box_path(object, query, site); break;
    case Shape::Cylinder: result = cylinder_path(object, query, site); break;
    }
    profiled_leave(record, start + 0x100);
    g_eax = result;
    vavodo_ret(4);
}

}  // namespace

// ecx object; (query): the ray (query radius not used) against a sphere
// (categories 0, 1) or the box (3). al = the object's byte on a recorded
// contact, 0 when none; eax = the category when it has no shape. Pops 4.
void sub_000DE710_gen() {
    nearest_hit(0x000DE710, ray_shape, true);
}

// ecx object; (query): the query's sphere against a sphere (category 0) or
// an upright cylinder (1 to 3); results as the ray method. Pops 4.
void sub_000DE900() {
    nearest_hit(0x000DE900, sphere_shape, false);
}
