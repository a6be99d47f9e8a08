// The object draw over the collision tree: at each node the light list is
// narrowed to the lights reaching the node's box, each object is drawn if
// one of its area's draw lists sees it, the children the view sees are
// walked, and the lights are put back on the way up.
#include "guest/world/world_block.h"
#include "guest/world/world_records.h"
#include "runtime/vavodo.h"

using namespace world;

namespace {

const uint32_t kLights = 0x003C3474;  // the light-list record
const uint32_t kLightObject = 0x30;   // the object a light embeds
const uint32_t kMaxLights = 32;
const uint32_t kCharacterTypes = 0x00C0000E;  // 1, 2, 3, 22, 23
const uint32_t kHiddenType3 = 0x2000, kType3Flags = 0x49C;
// Object vtable slots.
const uint32_t kDraw = 0x0C, kDrawBounds = 0x88, kCharacterBox = 0xB8, kCharacterPoint = 0xBC;

bool character(uint32_t type) { return type < 24 && ((kCharacterTypes >> type) & 1) != 0; }

}  // namespace

// (D, V, L): the frame's lights, then the walk from the root. cdecl.
void sub_000430B0() {
    const uint32_t d = vavodo_arg(0), v = vavodo_arg(1), level = vavodo_arg(2);
    vavodo_call_cdecl(sub_00022BD0, 0x000430B1, {kLights});
    const uint32_t root = rd32(rd32(WorldGlobals::kWorld) + World::kTree);
    if (root) vavodo_call_cdecl(sub_00042AF0, 0x000430D9, {root, d, v, 0, level});
    else VAVODO_LOG_ONCE("[WORLD] object draw without a collision tree\n");
    vavodo_ret();
}

// (N, D, V, inside, L): the walk of one node. cdecl.
void sub_00042AF0_gen() {
    const uint32_t node = vavodo_arg(0), d = vavodo_arg(1), v = vavodo_arg(2), inside = vavodo_arg(3),
                   level = vavodo_arg(4);
    // The character pre-test of object p against draw list g: the method
    // +0xBC leaves its two arguments on the stack for the clip test.
    auto character_pre_test = [](uint32_t p, uint32_t g) {
        const uint32_t mark = g_esp, x = vavodo_locals(48, 16), z = x + 16, y = x + 32;
        vavodo_push32(y);
        vavodo_push32(x);
        const uint32_t with_args = g_esp;
        vavodo_vcall(p, kCharacterPoint, 0x00042AF1);
        g_esp = with_args;
        const uint32_t r1 = g_eax;
        vavodo_vcall_args(p, kCharacterBox, 0x00042AF2, {z, r1});
        vavodo_push32(g_eax);
        g_ecx = g;
        vavodo_call(sub_000F79C0, 0x00042C09);
        vavodo_locals_release(mark);
        return g_eax;
    };
    // The clip test of object o's draw bounds against draw list g.
    auto box_test = [](uint32_t o, uint32_t g) {
        vavodo_vcall(o, kDrawBounds, 0x00042AF3);
        const uint32_t hi = g_eax + WorldObject::kBoundsMax;
        vavodo_vcall(o, kDrawBounds, 0x00042AF4);
        const uint32_t lo = g_eax + WorldObject::kBoundsMin;
        const uint32_t mark = g_esp, f = vavodo_locals(4, 4);
        g_ecx = g;
        vavodo_call_args(sub_000F79C0, 0x00042C4E, {lo, hi, f});
        vavodo_locals_release(mark);
        return g_eax;
    };

    // The lights that miss the node's box leave the list for the walk below.
    uint32_t taken[kMaxLights];
    uint32_t count = 0;
    for (uint32_t n = rd32(kLights); n;) {
        const uint32_t next = rd32(n), light = rd32(n + 4);
        g_ecx = light + kLightObject;
        vavodo_call_args(sub_000DD740, 0x00042AF8, {node + CollisionNode::kBoxMin, node + CollisionNode::kBoxMax});
        if ((g_eax & 0xFF) == 0 && count < kMaxLights) {
            taken[count++] = light;
            g_ecx = kLights;
            vavodo_call_args(sub_00022A70, 0x00042AF9, {light});
        }
        n = next;
    }

    // Each object through the first of its area's draw lists that sees it.
    for (uint32_t l = rd32(node + NodeObjects::kFirst); l; l = rd32(l + ObjectListNode::kNext)) {
        const uint32_t o = rd32(l + ObjectListNode::kObject), type = rd32(o + game_object::kKindCode);
        const uint32_t p = character(type) ? o : 0;
        const bool skip = p && type == 3 && (level & 0xFF) != 0 && (rd32(o + kType3Flags) & kHiddenType3) != 0;
        vavodo_call_cdecl(sub_000425F0, 0x00042AF5, {rd8(o + game_object::kArea)});
        for (uint32_t g = g_eax; g; g = rd32(g + DrawList::kNext)) {
            const uint32_t c2 = p ? character_pre_test(p, g) : 0;
            const uint32_t c = inside ? 1 : box_test(o, g);
            if (c == 0 || skip) continue;
            wr32(o + game_object::kFlags, rd32(o + game_object::kFlags) | game_object::flag::kWorldDrawn);
            vavodo_vcall_args(o, kDraw, 0x00042AF6, {d, c, c2});
            break;
        }
    }

    // The children the view sees, when objects lie below.
    if (static_cast<int32_t>(rd32(node + NodeObjects::kCommon)) > 0 ||
        static_cast<int32_t>(rd32(node + NodeObjects::kOther)) > 0) {
        for (int32_t k = 0;
             k < static_cast<int32_t>(rd32(node + CollisionNode::kChildCount)) && k < CollisionNode::kMaxChildren; k++) {
            const uint32_t child = rd32(node + CollisionNode::kChildren + 4 * static_cast<uint32_t>(k));
            if (child == 0) continue;  // an empty slot of the file
            uint32_t child_inside = 1;
            if (!inside) {
                const uint32_t mark = g_esp, f = vavodo_locals(4, 4);
                g_ecx = v + 0x18;
                vavodo_call_args(sub_000F79C0, 0x00042D05,
                                 {child + CollisionNode::kBoxMin, child + CollisionNode::kBoxMax, f});
                const uint32_t c = g_eax;
                vavodo_locals_release(mark);
                if (c != 1 && c != 2) continue;
                child_inside = c == 2 ? 1 : 0;
            }
            vavodo_call_cdecl(sub_00042AF0, 0x00042AF7, {child, d, v, child_inside, level});
        }
    }

    // The lights back in front, in the order they were taken out.
    for (uint32_t k = 0; k < count; k++) {
        g_ecx = kLights;
        vavodo_call_args(sub_00022A50, 0x00042AFA, {taken[k]});
    }
    vavodo_ret();
}

// eax the light-list record. cdecl.
void sub_00042AC0() {
    g_eax = kLights;
    vavodo_ret();
}

// ecx four words; (i): eax the address of word i (0 … 3), else ecx; pops 4.
void sub_000430E0() {
    const uint32_t i = vavodo_arg(0);
    g_eax = i < 4 ? g_ecx + 4 * i : g_ecx;
    vavodo_ret(4);
}
