// The draw-tree walk of a world draw: nodes tested against the view, the
// dynamic items narrowed to those touching each subtree, and the geometry of
// every visible node queued once a frame (projection entry, buckets, water
// surfaces, secondary quads). Also the load-time relocation of a tree and
// the registration of a water surface's vertex buffer.
#include "guest/scene/water.h"
#include "guest/scene/world_buckets.h"
#include "runtime/vavodo.h"

using scene::DrawGeometryRecord;
using scene::DrawTreeNode;
using scene::PooledLink;
using scene::PooledLinkList;
using scene::SecondaryDrawList;
using scene::SecondaryDrawRecord;

namespace {

// Walk frame: taken-out count, clip value, then the item slots.
constexpr uint32_t kTakenCount = 0x00, kClip = 0x04, kTaken = 0x08;
constexpr uint32_t kWalkLocals = kTaken + 4 * scene::kWalkItemSlots;

// The level word is read at call time, while the vertex buffer goes in as the address of the
// surface's field, not its content. The callee's eax is left untouched for sub_00049230 to return.
void register_water_buffer(uint32_t surface, uint32_t ra) {
    vavodo_call_cdecl(sub_000DFE60, ra, {rd32(scene::Water::kLevelWord), surface + scene::WaterSurface::kVertexBuffer});
}

}  // namespace

// ecx node; (area, view, item list, test flag): eax 0 when the view test
// fails, else what the last callee left; pops 16.
void sub_000485D0() {
    const uint32_t node = g_ecx, area = vavodo_arg(0), view = vavodo_arg(1), list = vavodo_arg(2);
    uint32_t flag = vavodo_arg(3);
    vavodo_frame f;
    f.saves[0] = VAVODO_SAVE_ESI;
    f.saves[1] = VAVODO_SAVE_EBX;
    f.saves[2] = VAVODO_SAVE_EDI;
    f.saves[3] = VAVODO_SAVE_END;
    f.local_bytes = kWalkLocals;
    f.align16 = 0;
    vavodo_frame_enter(&f);
    const uint32_t clip = f.local(kClip), taken = f.local(kTaken);
    wr32(f.local(kTakenCount), 0);

    // Only the low byte of the flag decides; zero means the node is taken as visible without a
    // test. The early return below comes before an item leaves the list, so it has nothing to put
    // back.
    if ((flag & 0xFF) != 0) {
        g_ecx = view + 0x18;
        vavodo_call_args(sub_000F79C0, 0x000485FA, {node + DrawTreeNode::kBoundsLow, node + DrawTreeNode::kBoundsHigh,
                                                    clip});
        if (g_eax == 0) {
            vavodo_frame_leave(&f, 16);
            return;
        }
        // A result of 2 clears the low byte, so the whole subtree below skips the view test; other
        // nonzero results set it to 1. The upper three bytes pass through: 0x101 with result 2
        // becomes 0x100.
        flag = (flag & ~0xFFu) | (g_eax != 2 ? 1u : 0u);
    }

    uint32_t count = 0;
    for (uint32_t link = rd32(list + PooledLinkList::kUsed); link != 0;) {
        // With the slots full, the remaining items stay in the list untested. The subtree may then
        // be handed items that do not touch it, but none is lost.
        if (count == scene::kWalkItemSlots) {
            VAVODO_LOG_ONCE("[DRAWTREE] more than 32 items at a node\n");
            break;
        }
        const uint32_t item = rd32(link + PooledLink::kItem);
        // The next link must be read before sub_00022A70 takes this item out of the list being
        // walked.
        link = rd32(link + PooledLink::kNext);
        g_ecx = item + scene::DrawItem::kBounds;
        vavodo_call_args(sub_000DD740, 0x000485D1, {node + DrawTreeNode::kBoundsLow, node + DrawTreeNode::kBoundsHigh});
        // A nonzero low byte means the item touches the node's box and stays listed for the
        // geometry and the children.
        if ((g_eax & 0xFF) != 0) continue;
        wr32(taken + 4 * count, item);
        count++;
        wr32(f.local(kTakenCount), count);
        g_ecx = list;
        vavodo_call_args(sub_00022A70, 0x000485D2, {item});
    }

    const uint32_t geometry = rd32(node + DrawTreeNode::kGeometry);
    if (geometry != 0) {
        const uint32_t base = rd32(rd32(scene::DrawTreeAreas::kNodeArrays) + 4 * area);
        // The node has to lie in its area's array, because its index there selects the queued bit.
        // Index 13 gives byte 1 and mask 1 << 5 = 0x20.
        const uint32_t index = (node - base) / DrawTreeNode::kBytes;
        const uint32_t bits = rd32(rd32(scene::DrawTreeAreas::kQueuedBits) + 4 * area) + index / 8;
        const uint8_t bit = static_cast<uint8_t>(1u << (index % 8));
        if ((rd8(bits) & bit) == 0) {
            g_eax = rd32(clip);
            g_ecx = geometry;
            vavodo_call_args(sub_00048430, 0x000485D3, {node, view, 0, rd32(clip), list});
            // The bit outlasts this walk: until it is cleared, another visit to the node skips its
            // geometry but still descends to the children.
            wr8(bits, rd8(bits) | bit);
        }
    }

    // The count is compared as signed, so a negative one gives no children. Each child puts back
    // what it took out before returning, so its siblings start from the same narrowed list.
    for (uint32_t k = 0; static_cast<int32_t>(k) < static_cast<int32_t>(rd32(node + DrawTreeNode::kChildCount)); k++) {
        g_ecx = rd32(node + DrawTreeNode::kChildren + 4 * k);
        vavodo_call_args(sub_000485D0, 0x000485D4, {area, view, list, flag});
    }

    // Restores the caller's set of items. A return added between the narrowing and this loop would
    // leave the list short for the rest of the tree.
    for (uint32_t k = 0; k < count; k++) {
        g_ecx = list;
        vavodo_call_args(sub_00022A50, 0x000485D5, {rd32(taken + 4 * k)});
    }
    vavodo_frame_leave(&f, 16);
}

// ecx geometry record; (node, view, 0, clip value, item list): eax the
// secondary count; pops 20.
void sub_00048430() {
    const uint32_t record = g_ecx, list = vavodo_arg(4);
    const uint32_t used = rd32(list + PooledLinkList::kUsed);
    // The callee gets the first link rather than the list, and is skipped when the narrowing left
    // no items.
    if (used != 0) vavodo_call_cdecl(sub_00047120, 0x00048431, {record, used});
    for (uint32_t k = 0; k < rd32(record + DrawGeometryRecord::kNodeCount); k++) {
        const uint32_t d = DrawGeometryRecord::node(record, k);
        // Clears the link left from an earlier queueing before the node is handed on to be queued.
        wr32(d + scene::BucketDrawNode::kNext, 0);
        vavodo_call_cdecl(sub_00047170, 0x00048432, {d});
    }
    for (uint32_t k = 0; k < rd32(record + DrawGeometryRecord::kWaterCount); k++)
        vavodo_call_cdecl(sub_0004A420, 0x00048433,
                          {rd32(record + DrawGeometryRecord::kWater) + scene::WaterSurface::kBytes * k});
    uint32_t secondaries = 0;
    for (uint32_t k = 0;; k++) {
        // Read again on every pass, so eax ends as the count that stopped the loop, 0 when there
        // are no secondaries.
        secondaries = rd32(record + DrawGeometryRecord::kSecondaryCount);
        if (k >= secondaries) break;
        vavodo_call_cdecl(sub_00048C90, 0x00048434,
                          {rd32(record + DrawGeometryRecord::kSecondary) + SecondaryDrawRecord::kBytes * k});
    }
    g_eax = secondaries;
    vavodo_ret(20);
}

// cdecl (secondary record). Bucket -1 links through the word the set-up
// reserves in front of the head array.
void sub_00048C90() {
    const uint32_t record = vavodo_arg(0);
    if (rd8(SecondaryDrawList::kEnable) != 0) {
        const uint32_t bucket = rd32(record + SecondaryDrawRecord::kBucket);
        // For bucket -1 the product 4 * 0xFFFFFFFF wraps to 0xFFFFFFFC, which steps one word back
        // from the heads.
        const uint32_t head = rd32(SecondaryDrawList::kHeads) + 4 * bucket;
        // An empty head means the bucket's first record, so its number is appended to the used
        // array just once while the chain lasts.
        if (rd32(head) == 0) {
            const uint32_t used = rd32(SecondaryDrawList::kUsedCount);
            wr32(rd32(SecondaryDrawList::kUsedArray) + 4 * used, bucket);
            wr32(SecondaryDrawList::kUsedCount, used + 1);
        }
        // Records are pushed at the front: A then B gives head, B, A, 0. Pushing the record
        // already at the head would link it to itself; the walk's queued bit keeps a node's
        // geometry from coming here twice.
        wr32(record + SecondaryDrawRecord::kNext, rd32(head));
        wr32(head, record);
    }
    vavodo_ret();
}

// ecx geometry record; (relocation base): pops 4.
void sub_000484D0() {
    const uint32_t record = g_ecx, base = vavodo_arg(0);
    uint32_t nodes = 0, tallied = 0, triangles = 0;
    for (uint32_t k = 0; k < rd32(record + DrawGeometryRecord::kNodeCount); k++) {
        const uint32_t d = DrawGeometryRecord::node(record, k);
        nodes++;
        tallied += rd16(d + scene::BucketDrawNode::kTallied);
        // A node of n indices counts as n - 2 triangles, as in a strip: nodes of 10 and 6 indices
        // add 8 + 4 = 12.
        triangles += rd32(d + scene::BucketDrawNode::kIndexCount) - 2;
    }
    wr32(record + DrawGeometryRecord::kTalliedNodes, nodes);
    wr32(record + DrawGeometryRecord::kTalliedTotal, tallied);
    wr32(record + DrawGeometryRecord::kTriangleTotal, triangles);
    if (rd32(record + DrawGeometryRecord::kWaterCount) != 0) {
        // The array pointer must be relocated before the loop, which registers buffer addresses
        // computed from it. The base is added in place, so a second run over the same record would
        // add it twice.
        wr32(record + DrawGeometryRecord::kWater, rd32(record + DrawGeometryRecord::kWater) + base);
        for (uint32_t k = 0; k < rd32(record + DrawGeometryRecord::kWaterCount); k++)
            register_water_buffer(rd32(record + DrawGeometryRecord::kWater) + scene::WaterSurface::kBytes * k,
                                  0x000484D1);
    }
    if (rd32(record + DrawGeometryRecord::kSecondaryCount) != 0)
        wr32(record + DrawGeometryRecord::kSecondary, rd32(record + DrawGeometryRecord::kSecondary) + base);
    vavodo_ret(4);
}

// ecx node; (passed through, relocation base): pops 8.
void sub_00048560() {
    const uint32_t node = g_ecx, through = vavodo_arg(0), base = vavodo_arg(1);
    // Zero means no geometry and must stay zero, since the walk tests this word; adding the base
    // would turn it into a bogus pointer.
    if (rd32(node + DrawTreeNode::kGeometry) != 0) {
        wr32(node + DrawTreeNode::kGeometry, rd32(node + DrawTreeNode::kGeometry) + base);
        g_ecx = rd32(node + DrawTreeNode::kGeometry);
        vavodo_call_args(sub_000484D0, 0x00048561, {base});
    }
    if (rd32(node + DrawTreeNode::kRelocated) != 0)
        wr32(node + DrawTreeNode::kRelocated, rd32(node + DrawTreeNode::kRelocated) + base);
    for (uint32_t k = 0; static_cast<int32_t>(k) < static_cast<int32_t>(rd32(node + DrawTreeNode::kChildCount)); k++) {
        const uint32_t slot = node + DrawTreeNode::kChildren + 4 * k;
        // The slot is rewritten before the descent, as the child is reached through it: 0x200 with
        // base 0x100000 becomes 0x100200. Each node must hang under one parent only, or its own
        // words would be relocated twice.
        wr32(slot, rd32(slot) + base);
        g_ecx = rd32(slot);
        vavodo_call_args(sub_00048560, 0x00048562, {through, base});
    }
    vavodo_ret(8);
}

// ecx water surface: eax what the registration returns.
void sub_00049230() {
    register_water_buffer(g_ecx, 0x00049231);
    vavodo_ret();
}
