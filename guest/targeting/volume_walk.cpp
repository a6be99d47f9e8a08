// The collision volume walk: every admitted object's volume handed to the
// draw routine as a sphere, a cylinder or its box's twelve edges, over the
// collision tree or, in the object-list mode, over the object list.
#include <initializer_list>

#include "guest/targeting/sweep_record.h"
#include "guest/world/world_records.h"

namespace {

using world::WorldObject;
constexpr uint32_t kOne = 0x3F800000;

// The box's edges by corner number.
constexpr uint8_t kEdges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                                   {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

void draw(std::initializer_list<uint32_t> words, uint32_t return_address) {
    vavodo_call_cdecl(sub_000E47D0, return_address, words);
}

void draw_volume(uint32_t object, uint32_t r, uint32_t height) {
    using namespace sweep;
    switch (rd32(object + WorldObject::kShapeKind)) {
    case 0:
        draw({rd32(r + kCentre), rd32(r + kCentre + 4), rd32(r + kCentre + 8), rd32(r + kCentre + 12), 5, 5,
              rd32(r + kRadius)},
             0x00069B83);
        break;
    case 1:
        draw({rd32(object + game_object::kPosition), rd32(object + game_object::kPosition + 4),
              rd32(object + game_object::kPosition + 8), rd32(object + game_object::kPosition + 12), rd32(r + kRadius),
              height, 8},
             0x00069B84);
        break;
    case 2:
        for (const auto& e : kEdges) {
            const uint32_t a = corner(r, e[0]), b = corner(r, e[1]);
            draw({rd32(a), rd32(a + 4), rd32(a + 8), rd32(a + 12), rd32(b), rd32(b + 4), rd32(b + 8), rd32(b + 12),
                  kOne, kOne, 0, kOne},
                 0x00069B85);
        }
        break;
    default: break;
    }
}

}  // namespace

// Object-list volumes (mask, unread word): per admitted object its record by
// slot +0x88, the height of corner 5 over corner 0, and its kind's draw.
void sub_00069B80() {
    const uint32_t mask = vavodo_arg(0);
    g_esp -= 8;
    const uint32_t height_at = g_esp;
    vavodo_call(sub_000D3BA0, 0x00069B81);
    for (uint32_t node = g_eax; node != 0; node = rd32(node + 4)) {
        const uint32_t object = rd32(node);
        if (!world::object_flags_and_type_match(object, mask)) continue;
        vavodo_vcall(object, WorldObject::kShape, 0x00069B82);
        const uint32_t r = g_eax;
        wrf(height_at, rdf(r + sweep::corner(0, 5) + 8) - rdf(r + sweep::corner(0, 0) + 8));
        draw_volume(object, r, rd32(height_at));
    }
    g_esp += 8;
    vavodo_ret();
}

// Volume walk (mask, word): the object list in mode 1, else the tree walk
// with (1, mask, word).
void sub_0006A130() {
    vavodo_call(sub_00042AE0, 0x0006A131);
    if (g_eax == 1) {
        vavodo_jump(sub_00069B80);
        return;
    }
    const uint32_t mask = vavodo_arg(0), word = vavodo_arg(1);
    vavodo_call(sub_00043B80, 0x0006A132);
    g_ecx = g_eax;
    vavodo_call_args(sub_00046570, 0x0006A133, {1, mask, word});
    vavodo_ret();
}
