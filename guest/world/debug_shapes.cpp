// The collision debug walk: every node of the tree, and for each object on
// it that the type mask selects, its collision shape described to the
// debug-drawing hook (which draws nothing in this game).
#include "guest/world/world_block.h"
#include "guest/world/world_records.h"
#include "runtime/vavodo.h"

using namespace world;

namespace {

using O = WorldObject;

const uint32_t kYellow[4] = {0x3F800000, 0x3F800000, 0x00000000, 0x3F800000};  // (1, 1, 0, 1)
// The box's twelve edges as pairs of its corner offsets.
const uint32_t kEdges[12][2] = {{0x60, 0x70}, {0x70, 0x90}, {0x90, 0x80}, {0x80, 0x60}, {0xA0, 0xB0}, {0xB0, 0xD0},
                                {0xD0, 0xC0}, {0xC0, 0xA0}, {0x60, 0xA0}, {0x70, 0xB0}, {0x80, 0xC0}, {0x90, 0xD0}};

void hook(std::initializer_list<uint32_t> words) { vavodo_call_cdecl(sub_000E47D0, 0x00046571, words); }

void describe(uint32_t object, uint32_t s) {
    auto w = [](uint32_t a) { return rd32(a); };
    switch (rd32(object + O::kShapeKind)) {
        case 0:
            hook({w(s + 0xE0), w(s + 0xE4), w(s + 0xE8), w(s + 0xEC), 5, 5, w(s + 0x128)});
            break;
        case 1: {
            const float height = rdf(s + 0xB8) - rdf(s + 0x68);
            const uint32_t p = object + game_object::kPosition;
            hook({w(p), w(p + 4), w(p + 8), w(p + 12), w(s + 0x128), vavodo_bits(height), 8});
            break;
        }
        case 2:
            for (const auto& e : kEdges) {
                const uint32_t a = s + e[0], b = s + e[1];
                hook({w(a), w(a + 4), w(a + 8), w(a + 12), w(b), w(b + 4), w(b + 8), w(b + 12), kYellow[0],
                      kYellow[1], kYellow[2], kYellow[3]});
            }
            break;
        case 3:
            hook({kYellow[0], kYellow[1], kYellow[2], kYellow[3], s + 0x60});
            break;
        default:
            break;
    }
}

}  // namespace

// ecx node; (ignored, type mask, extra): the selected objects' shapes to
// the hook, then every child with (0, mask, extra); pops 12.
void sub_00046570() {
    const uint32_t node = g_ecx, mask = vavodo_arg(1), extra = vavodo_arg(2);
    for (uint32_t l = rd32(node + NodeObjects::kFirst); l; l = rd32(l + ObjectListNode::kNext)) {
        const uint32_t object = rd32(l + ObjectListNode::kObject);
        if (!object_flags_and_type_match(object, mask)) continue;
        vavodo_vcall(object, O::kShape, 0x00046572);
        describe(object, g_eax);
    }
    for (int32_t j = 0; j < static_cast<int32_t>(rd32(node + CollisionNode::kChildCount)) && j < CollisionNode::kMaxChildren;
         j++) {
        const uint32_t child = rd32(node + CollisionNode::kChildren + 4 * static_cast<uint32_t>(j));
        if (child == 0) continue;
        g_ecx = child;
        vavodo_call_args(sub_00046570, 0x00046573, {0, mask, extra});
    }
    vavodo_ret(12);
}
