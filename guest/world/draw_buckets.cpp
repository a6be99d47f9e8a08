// The world draw buckets of a scene pass: each draw node filed into the
// bucket of its buffer pair in ascending priority, retired nodes kept on a
// free list, and the lit chunks taken for draw records touched by lights.
#include "guest/scene/world_buckets.h"
#include "guest/world/world_block.h"
#include "runtime/vavodo.h"

using namespace world;

namespace {

using B = scene::WorldDrawBuckets;
using Node = scene::BucketDrawNode;
using C = WorldLitChunk;

uint32_t head_slot(uint32_t key) { return rd32(B::kHeads) + 4 * key; }

void retire(uint32_t node) {
    wr32(node + Node::kNext, rd32(B::kAlphaHead));
    wr32(B::kAlphaHead, node);
}

}  // namespace

// (view): every used bucket emptied, no lit chunk taken; pops 0.
void sub_000470C0() {
    const int32_t used = static_cast<int32_t>(rd32(B::kUsedCount));
    for (int32_t k = 0; k < used; k++) wr32(head_slot(rd32(rd32(B::kUsedArray) + 4 * static_cast<uint32_t>(k))), 0);
    wr32(B::kAlphaHead, 0);
    wr32(B::kUsedCount, 0);
    wr32(B::kView, vavodo_arg(0));
    wr8(B::kOpen, 1);
    wr32(C::kTaken, 0);
    vavodo_ret();
}

// (draw record, light list): the next lit chunk with up to three lights;
// past the array's 200 records none is taken. pops 0.
void sub_00047120() {
    const uint32_t draw = vavodo_arg(0);
    uint32_t node = vavodo_arg(1);
    const uint32_t i = rd32(C::kTaken);
    if (i >= C::kMax) {
        VAVODO_LOG_ONCE("[WORLD] more than 200 lit chunks in one pass\n");
        return vavodo_ret();
    }
    const uint32_t r = C::kRecords + C::kBytes * i;
    wr32(r + C::kRecord, draw);
    g_ecx = r;
    vavodo_call(sub_00022C80, 0x00047121);
    while (node != 0 && static_cast<int32_t>(rd32(r + C::kCount)) <= 2) {
        const uint32_t n = rd32(r + C::kCount);
        wr32(r + C::kLights + 4 * n, rd32(node + 4));
        wr32(r + C::kCount, n + 1);
        node = rd32(node);
    }
    wr32(C::kTaken, i + 1);
    vavodo_ret();
}

// (node): filed into its bucket before the nodes of equal or higher
// priority; a retired node (negative texture), or one whose key or texture
// lies outside the level's tables, goes to the free list. pops 0.
void sub_00047170() {
    const uint32_t node = vavodo_arg(0);
    const int32_t texture = static_cast<int32_t>(rd32(node + Node::kTexture));
    const int32_t key = static_cast<int32_t>(rd32(node + Node::kBucket));
    if (texture < 0) {
        retire(node);
        return vavodo_ret();
    }
    const int32_t keys = static_cast<int32_t>(rd32(B::kSpecial));
    const uint32_t resources = rd32(B::kGeometry);
    const int32_t textures = resources ? static_cast<int32_t>(rd32(resources + WorldRenderResources::kTextureCount)) : 0;
    if (key < 0 || key >= keys || texture >= textures) {
        VAVODO_LOG_ONCE("[WORLD] draw node with key %d of %d, texture %d of %d not drawn\n", key, keys, texture,
                        textures);
        retire(node);
        return vavodo_ret();
    }
    const uint32_t slot = head_slot(static_cast<uint32_t>(key)), h = rd32(slot);
    const uint32_t p = rd16(node + Node::kPriority);
    if (h == 0) {
        wr32(slot, node);
        const uint32_t used = rd32(B::kUsedCount);
        wr32(rd32(B::kUsedArray) + 4 * used, static_cast<uint32_t>(key));
        wr32(B::kUsedCount, used + 1);
    } else if (rd16(h + Node::kPriority) >= p) {
        wr32(node + Node::kNext, h);
        wr32(slot, node);
    } else {
        uint32_t at = h;
        while (rd32(at + Node::kNext) != 0 && rd16(rd32(at + Node::kNext) + Node::kPriority) < p) at = rd32(at + Node::kNext);
        wr32(node + Node::kNext, rd32(at + Node::kNext));
        wr32(at + Node::kNext, node);
    }
    vavodo_ret();
}
