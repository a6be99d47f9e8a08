// Overlap and containment of an object's bounding box with a box given by
// two corners. Both read the object's collision volume twice through its
// virtual slot, as the guest does.
#include "guest/render/collidable.h"
#include "runtime/vavodo.h"

using namespace render::collidable;

namespace {

struct Volumes {
    uint32_t minimum, maximum;  // the first call's minimum corner, the second's maximum corner
};

Volumes volumes(uint32_t object, uint32_t first_ra, uint32_t second_ra) {
    vavodo_vcall(object, kSlotVolume, first_ra);
    const uint32_t minimum = g_eax + kVolumeMin;
    vavodo_vcall(object, kSlotVolume, second_ra);
    return {minimum, g_eax + kVolumeMax};
}

}  // namespace

// ecx object; (lo, hi): al = 1 when the boxes overlap; pops 8. Touching
// counts, and an unordered comparison never fails the test.
void sub_000DD740() {
    const uint32_t object = g_ecx, lo = vavodo_arg(0), hi = vavodo_arg(1);
    const Volumes box = volumes(object, 0x000DD741, 0x000DD742);
    uint8_t overlap = 1;
    for (uint32_t i = 0; i < 12 && overlap; i += 4) {
        if (rdf(box.minimum + i) > rdf(hi + i)) overlap = 0;
        else if (rdf(lo + i) > rdf(box.maximum + i)) overlap = 0;
    }
    vavodo_set_al(overlap);
    vavodo_ret(8);
}

// ecx object; (lo, hi): eax = 1 when the object's box lies inside [lo, hi];
// pops 8. Equal values pass; an unordered comparison fails.
void sub_000DD6A0_gen() {
    const uint32_t object = g_ecx, lo = vavodo_arg(0), hi = vavodo_arg(1);
    const Volumes box = volumes(object, 0x000DD6A1, 0x000DD6A2);
    uint32_t inside = 1;
    for (uint32_t i = 0; i < 12 && inside; i += 4)
        if (!(rdf(box.minimum + i) >= rdf(lo + i))) inside = 0;
    for (uint32_t i = 0; i < 12 && inside; i += 4)
        if (!(rdf(box.maximum + i) <= rdf(hi + i))) inside = 0;
    g_eax = inside;
    vavodo_ret(8);
}
