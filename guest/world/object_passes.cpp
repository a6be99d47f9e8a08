// The object passes of the collision queries: the found-list walks (a
// triangle pass over the gathered meshes, then the objects hung on the
// gathered nodes), the tree walk and tree sweep over the objects of every
// node the segment reaches, the passes over the active-object list, and
// the objects' flag test.
#include "guest/world/collision_query.h"
#include "guest/world/world_block.h"
#include "guest/world/world_records.h"
#include "runtime/vavodo.h"

using namespace world;

namespace {

using Q = CollisionQuery;
using F = CollisionFoundList;

// Object methods (vtable slots), each (query), popping it.
const uint32_t kSegmentMethod = 0x78, kFirstHitMethod = 0x7C, kSweepMethod = 0x80;
const uint32_t kCommonMask = 0x0080000E, kOtherMask = 0x81000080;
const uint32_t kNeedsFlag40Type = 17, kFlag40 = 0x40, kFlagTest = 0x5040;

bool hit(uint32_t q) { return (rd32(q + Q::kFlags) & Q::kHit) != 0; }

uint32_t mode_word(uint32_t ra) {
    vavodo_call(sub_00042AE0, ra);
    return g_eax;
}

// One object's test: a vtable method or the collision shape test.
void test_object(uint32_t object, uint32_t q, uint32_t slot, uint32_t ra) {
    if (slot) {
        vavodo_vcall_args(object, slot, ra, {q});
    } else {
        g_ecx = object;
        vavodo_call_args(sub_000DE900, ra, {q});
    }
}

struct Walk {
    vavodo_fn mesh_test, active_pass;
    uint32_t slot;  // 0: the shape test
    bool first_hit, segment;
    uint32_t ra;
};

void found_list_walk(const Walk& w) {
    const uint32_t q = vavodo_arg(0);
    const int32_t found = static_cast<int32_t>(rd32(F::kCount));
    for (int32_t k = 0; k < found && !(w.first_hit && hit(q)); k++) {
        const uint32_t leaf = rd32(rd32(F::kEntries + 4 * static_cast<uint32_t>(k)) + CollisionNode::kLeafList);
        for (int32_t i = 0; i < static_cast<int32_t>(rd32(leaf + CollisionLeafList::kCount)); i++) {
            const uint32_t entry = rd32(leaf + CollisionLeafList::kEntries) + CollisionLeafList::kEntryBytes * static_cast<uint32_t>(i);
            const uint32_t mesh = rd32(entry + CollisionLeafList::kEntryMesh);
            if (mesh == 0) continue;  // an entry without a mesh (see the nearest passes)
            g_ecx = mesh;
            vavodo_call_args(w.mesh_test, w.ra, {rd32(entry + CollisionLeafList::kEntryTag), q});
            if (w.first_hit && hit(q)) break;
        }
    }
    const uint32_t second = rd32(q + Q::kExcluded1);
    const bool needs_40 = w.segment && second != 0 && rd32(second + game_object::kKindCode) == kNeedsFlag40Type;
    if (mode_word(w.ra + 1) == 1) {
        vavodo_call_args(w.active_pass, w.ra + 2, {q});
        vavodo_ret();
        return;
    }
    for (int32_t k = 0; k < static_cast<int32_t>(rd32(F::kCount)); k++) {
        const uint32_t node = rd32(F::kEntries + 4 * static_cast<uint32_t>(k));
        for (uint32_t l = rd32(node + NodeObjects::kFirst); l; l = rd32(l + ObjectListNode::kNext)) {
            const uint32_t o = rd32(l + ObjectListNode::kObject);
            if (!object_passes_filter(o, q)) continue;
            if (needs_40 && (rd32(o + game_object::kFlags) & kFlag40) == 0) continue;
            test_object(o, q, w.slot, w.ra + 3);
            if (w.first_hit && hit(q)) {
                vavodo_ret();
                return;
            }
        }
        if (w.first_hit && hit(q)) break;
    }
    vavodo_ret();
}

void active_pass(uint32_t slot, bool stop, uint32_t ra) {
    const uint32_t q = vavodo_arg(0);
    vavodo_call(sub_000D3BA0, ra);
    for (uint32_t l = g_eax; l; l = rd32(l + ObjectListNode::kNext)) {
        const uint32_t o = rd32(l + ObjectListNode::kObject);
        if (!object_passes_filter(o, q)) continue;
        test_object(o, q, slot, ra + 1);
        if (stop && hit(q)) break;
    }
    vavodo_ret(4);
}

bool crosses(uint32_t node, uint32_t q, uint32_t ra) {
    g_ecx = node;
    vavodo_call_args(sub_00045EC0, ra, {q + Q::kStart, q + Q::kEnd, rd32(q + Q::kRadius)});
    return (g_eax & 0xFF) != 0;
}

// The tree walks' descent: every nonzero child slot (the count read again
// each step) walked with force 0, stopping at a hit when asked.
void walk_children(uint32_t node, uint32_t q, vavodo_fn walk, bool stop_on_hit, uint32_t ra) {
    for (int32_t j = 0; j < static_cast<int32_t>(rd32(node + CollisionNode::kChildCount)) &&
                        j < CollisionNode::kMaxChildren && !(stop_on_hit && hit(q));
         j++) {
        const uint32_t child = rd32(node + CollisionNode::kChildren + 4 * static_cast<uint32_t>(j));
        if (child == 0) continue;
        g_ecx = child;
        vavodo_call_args(walk, ra, {0, q});
    }
}

bool objects_below(uint32_t node) {
    return static_cast<int32_t>(rd32(node + NodeObjects::kCommon)) > 0 ||
           static_cast<int32_t>(rd32(node + NodeObjects::kOther)) > 0;
}

}  // namespace

// (query): segment walk; cdecl.
void sub_00046B80() { found_list_walk({sub_000458D0, sub_00046190, kSegmentMethod, false, true, 0x00046B81}); }
// (query): sweep walk; cdecl.
void sub_00046CA0() { found_list_walk({sub_000459A0, sub_00046200, 0, false, false, 0x00046CA1}); }
// (query): first-hit walk; cdecl.
void sub_00046D90() { found_list_walk({sub_00045A80, sub_00046270, kFirstHitMethod, true, false, 0x00046D91}); }

// (query): the active objects' segment method; pops 4.
void sub_00046190() { active_pass(kSegmentMethod, false, 0x00046191); }
// (query): the active objects' shape test; pops 4.
void sub_00046200() { active_pass(0, false, 0x00046201); }
// (query): the active objects' first-hit method, stopping at a hit; pops 4.
void sub_00046270() { active_pass(kFirstHitMethod, true, 0x00046271); }

// ecx node; (force, query): the first-hit method of the objects of every
// node the segment reaches (the node's own also when forced), stopping at
// a hit; pops 8.
void sub_000463A0() {
    const uint32_t node = g_ecx, force = vavodo_arg(0) & 0xFF, q = vavodo_arg(1);
    const bool b = crosses(node, q, 0x000463A1);
    if (b || force) {
        for (uint32_t l = rd32(node + NodeObjects::kFirst); l; l = rd32(l + ObjectListNode::kNext)) {
            const uint32_t o = rd32(l + ObjectListNode::kObject);
            if (!object_passes_filter(o, q)) continue;
            vavodo_vcall_args(o, kFirstHitMethod, 0x000463A2, {q});
            if (hit(q)) {
                vavodo_ret(8);
                return;
            }
        }
    }
    const uint32_t m = rd32(q + Q::kTypeMask);
    const bool descend = ((m & kCommonMask) != 0 && static_cast<int32_t>(rd32(node + NodeObjects::kCommon)) > 0) ||
                         ((m & kOtherMask) != 0 && static_cast<int32_t>(rd32(node + NodeObjects::kOther)) > 0);
    if (b && descend) walk_children(node, q, sub_000463A0, true, 0x000463A3);
    vavodo_ret(8);
}

// ecx node; (force, query): the sweep method of the objects of every node
// the segment reaches, without stopping; pops 8.
void sub_000464A0() {
    const uint32_t node = g_ecx, force = vavodo_arg(0) & 0xFF, q = vavodo_arg(1);
    const bool b = crosses(node, q, 0x000464A1);
    if (mode_word(0x000464A2) == 0 && (b || force)) {
        for (uint32_t l = rd32(node + NodeObjects::kFirst); l; l = rd32(l + ObjectListNode::kNext)) {
            const uint32_t o = rd32(l + ObjectListNode::kObject);
            if (object_passes_filter(o, q)) vavodo_vcall_args(o, kSweepMethod, 0x000464A3, {q});
        }
    }
    if (b && objects_below(node)) walk_children(node, q, sub_000464A0, false, 0x000464A4);
    vavodo_ret(8);
}

// ecx object: al 1 when its flags hold all of 0x5040; pops 0.
void sub_00045B20() {
    g_eax = (rd32(g_ecx + game_object::kFlags) & kFlagTest) == kFlagTest ? 1 : 0;
    vavodo_ret();
}
