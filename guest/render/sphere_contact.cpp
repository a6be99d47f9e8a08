// The quadratic solver and the contact times of two moving spheres (or
// circles): the guest's calling forms around the shared arithmetic.
#include "guest/render/collision_primitives.h"
#include "runtime/vavodo.h"

using namespace render::collide;

namespace {

// Z (the sign tests), K (the factor of a c) and J (the root scale's numerator).
constexpr uint32_t kZero = 0x0018AC58, kChoiceZero = 0x001702FC, kFactor = 0x00170444, kOne = 0x0018AC38;

QuadraticConstants quadratic_constants() {
    return {rdf(kZero), rdf(kFactor), rdf(kOne)};
}

// The result in al and t at *out on contact; *out untouched otherwise.
void answer(const ContactTime& contact, uint32_t out) {
    if (contact.hit) wrf(out, contact.t);
    vavodo_set_al(contact.hit ? 1 : 0);
}

// The seven stack arguments: posA, motionA, radiusA, posB, motionB, radiusB, out.
void contact_from_stack(bool planar, RootChoice choice, uint32_t choice_zero) {
    const MovingSphere a{load_vec4(vavodo_arg(0)), load_vec4(vavodo_arg(1)), vavodo_argf(2)};
    const MovingSphere b{load_vec4(vavodo_arg(3)), load_vec4(vavodo_arg(4)), vavodo_argf(5)};
    const QuadraticConstants k = quadratic_constants();
    answer(sphere_contact_time(a, b, planar, choice, rdf(choice_zero), k), vavodo_arg(6));
    vavodo_ret();
}

}  // namespace

// (a, b, c) cdecl; edx root 1, ecx root 2: al = 1 when both were written.
void sub_000DD7D0() {
    const QuadraticRoots roots = quadratic_roots(vavodo_argf(0), vavodo_argf(1), vavodo_argf(2), quadratic_constants());
    if (roots.found) {
        wrf(g_edx, roots.root1);
        wrf(g_ecx, roots.root2);
    }
    vavodo_set_al(roots.found ? 1 : 0);
    vavodo_ret();
}

// Spheres, cdecl; overlapping at the start answers the exit time.
void sub_000DD870() {
    contact_from_stack(false, RootChoice::Separation, kChoiceZero);
}

// eax motionB, ecx posB, edx motionA, esi posA, edi out; (radiusA, radiusB)
// cdecl. Overlapping at the start answers the entry time.
void sub_000DDA80() {
    const MovingSphere a{load_vec4(g_esi), load_vec4(g_edx), vavodo_argf(0)};
    const MovingSphere b{load_vec4(g_ecx), load_vec4(g_eax), vavodo_argf(1)};
    const QuadraticConstants k = quadratic_constants();
    answer(sphere_contact_time(a, b, false, RootChoice::Entry, k.zero, k), g_edi);
    vavodo_ret();
}

// Circles in the ground plane (x and y only), as sub_000DD870 otherwise,
// but overlapping at the start answers the entry time.
void sub_000DDC50() {
    contact_from_stack(true, RootChoice::Entry, kZero);
}
