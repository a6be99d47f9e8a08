// Ground marks: placement (collecting the draw-tree nodes under the mark's
// box), ageing with removal by moving the last mark down, the texture table
// the level fills, and the description the mark pass draws from.
#include "guest/scene/ground_marks.h"

#include "guest/scene/view_math.h"
#include "guest/scene/world_buckets.h"
#include "runtime/vavodo.h"

using scene::DrawTreeNode;
using scene::GroundMark;
using scene::GroundMarkInfo;
using scene::GroundMarkParams;
using scene::GroundMarks;
using scene::kOneBits;

namespace {

// Image constants.
constexpr uint32_t kBoxScale = 0x0018AC34;   // times the size: the box's reach in x and y
constexpr uint32_t kHalfHeight = 0x00171308;  // the box's reach in z

void write_defaults(uint32_t params) {
    wr32(params + GroundMarkParams::kSize, GroundMarkParams::kDefaultSize);
    for (uint32_t k = 0; k < 3; k++) wr32(params + GroundMarkParams::kPosition + 4 * k, 0);
    wr32(params + GroundMarkParams::kPosition + 12, GroundMarkParams::kDefaultW);
    wr32(params + GroundMarkParams::kHold, static_cast<uint32_t>(GroundMarkParams::kDefaultHold));
    wr32(params + GroundMarkParams::kFade, static_cast<uint32_t>(GroundMarkParams::kDefaultFade));
    wr32(params + GroundMarkParams::kTexture, static_cast<uint32_t>(GroundMarkParams::kNoTexture));
}

int32_t signed_at(uint32_t at) { return static_cast<int32_t>(rd32(at)); }

}  // namespace

// ecx = the mark array: the parameters of all 16 records to their defaults;
// eax = the array.
void sub_0004E200() {
    const uint32_t array = g_ecx;
    for (uint32_t k = 0; k < GroundMark::kCapacity; k++) write_defaults(array + GroundMark::kBytes * k);
    g_eax = array;
    vavodo_ret();
}

// The level's reset of the list; eax 0. Texture entry 4 is left as it is.
void sub_0004DF10() {
    wr32(GroundMarks::kLast, 0);
    wr32(GroundMarks::kNext, GroundMark::kArray);
    wr32(GroundMarks::kCount, 0);
    for (uint32_t k = 0; k < GroundMarks::kResetTextures; k++) wr32(GroundMarks::texture(k), 0);
    g_eax = 0;
    vavodo_ret();
}

// (index, value): the texture entry; eax = value. The index comes from level
// data: one outside the table is refused.
void sub_0004DF40() {
    const int32_t index = static_cast<int32_t>(vavodo_arg(0));
    const uint32_t value = vavodo_arg(1);
    if (index >= 0 && index < static_cast<int32_t>(GroundMarks::kTextureCount))
        wr32(GroundMarks::texture(static_cast<uint32_t>(index)), value);
    else
        VAVODO_LOG_ONCE("[MARKS] texture index %d\n", index);
    g_eax = value;
    vavodo_ret();
}

// (index): the texture entry, 0 for an index outside the table.
void sub_0004DF50() {
    const uint32_t index = vavodo_arg(0);
    g_eax = index < GroundMarks::kTextureCount ? rd32(GroundMarks::texture(index)) : 0;
    vavodo_ret();
}

// ecx = parameters: the defaults; eax = ecx.
void sub_0004DDF0() {
    write_defaults(g_ecx);
    g_eax = g_ecx;
    vavodo_ret();
}

// ecx = destination, (source): the parameters copied; eax = ecx; pops 4.
void sub_0004DF70() {
    const uint32_t to = g_ecx;
    guest_copy_words(to, vavodo_arg(0), GroundMarkParams::kWords);
    g_eax = to;
    vavodo_ret(4);
}

// (32 bytes of parameters): a new mark over the nodes its box touches in
// every area; a 17th is refused with eax 16.
void sub_0004E0D0() {
    if (signed_at(GroundMarks::kCount) == static_cast<int32_t>(GroundMark::kCapacity)) {
        g_eax = GroundMark::kCapacity;
        vavodo_ret();
        return;
    }
    const uint32_t params = g_esp + 4;
    const uint32_t mark = rd32(GroundMarks::kNext);
    wr32(GroundMarks::kLast, mark);
    wr32(GroundMarks::kNext, mark + GroundMark::kBytes);
    guest_copy_words(mark, params, GroundMarkParams::kWords);
    wr32(mark + GroundMark::kAge, 0);
    wr32(mark + GroundMark::kNodeCount, 0);

    const double reach = static_cast<double>(rdf(kBoxScale)) * rdf(params + GroundMarkParams::kSize);
    const double height = rdf(kHalfHeight);
    const double x = rdf(params + GroundMarkParams::kPosition), y = rdf(params + GroundMarkParams::kPosition + 4),
                 z = rdf(params + GroundMarkParams::kPosition + 8);
    const uint32_t lo_x = vavodo_bits(vavodo_f32(x - reach)), lo_y = vavodo_bits(vavodo_f32(y - reach)),
                   lo_z = vavodo_bits(vavodo_f32(z - height));
    const uint32_t hi_x = vavodo_bits(vavodo_f32(x + reach)), hi_y = vavodo_bits(vavodo_f32(y + reach)),
                   hi_z = vavodo_bits(vavodo_f32(z + height));

    for (uint32_t area = 0;; area++) {
        vavodo_call(sub_00043BB0, 0x0004E0D1);
        if (static_cast<int32_t>(area) >= static_cast<int32_t>(g_eax)) break;
        vavodo_call_cdecl(sub_00043B90, 0x0004E0D2, {area});
        const uint32_t root = g_eax;
        g_ecx = mark;
        vavodo_call_args(sub_0004DE20, 0x0004E0D3,
                         {root, lo_x, lo_y, lo_z, kOneBits, hi_x, hi_y, hi_z, kOneBits});
    }
    wr32(GroundMarks::kCount, rd32(GroundMarks::kCount) + 1);
    vavodo_ret();
}

// ecx = mark, (node, min x y z w, max x y z w): the node when its box meets
// the mark's (faces touching count) and it has geometry, then its children;
// pops 36. The record holds 32 nodes: collection stops there.
void sub_0004DE20() {
    const uint32_t mark = g_ecx, node = vavodo_arg(0);
    const float lo_x = vavodo_argf(1), lo_y = vavodo_argf(2), lo_z = vavodo_argf(3);
    const float hi_x = vavodo_argf(5), hi_y = vavodo_argf(6), hi_z = vavodo_argf(7);
    const uint32_t low = node + DrawTreeNode::kBoundsLow, high = node + DrawTreeNode::kBoundsHigh;
    if (rdf(low) > hi_x || rdf(low + 4) > hi_y || rdf(low + 8) > hi_z || rdf(high) < lo_x ||
        rdf(high + 4) < lo_y || rdf(high + 8) < lo_z) {
        vavodo_ret(36);
        return;
    }
    if (rd32(node + DrawTreeNode::kGeometry) != 0) {
        const uint32_t count = rd32(mark + GroundMark::kNodeCount);
        if (count < GroundMark::kMaxNodes) {
            wr32(mark + GroundMark::kNodes + 4 * count, node);
            wr32(mark + GroundMark::kNodeCount, count + 1);
        } else {
            VAVODO_LOG_ONCE("[MARKS] mark collects more than 32 nodes\n");
        }
    }
    uint32_t box[8];
    for (uint32_t k = 0; k < 8; k++) box[k] = vavodo_arg(1 + k);
    for (int32_t i = 0; i < signed_at(node + DrawTreeNode::kChildCount); i++) {
        g_ecx = mark;
        vavodo_call_args(sub_0004DE20, 0x0004DE21,
                         {rd32(node + DrawTreeNode::kChildren + 4 * static_cast<uint32_t>(i)), box[0], box[1], box[2],
                          box[3], box[4], box[5], box[6], box[7]});
    }
    vavodo_ret(36);
}

// (elapsed): every mark ages; one past its hold and fade is replaced by the
// last mark, which is aged in its turn.
void sub_0004DFB0() {
    const int32_t elapsed = static_cast<int32_t>(vavodo_arg(0));
    int32_t j = 0;
    while (j < signed_at(GroundMarks::kCount)) {
        const uint32_t mark = GroundMark::record(static_cast<uint32_t>(j));
        const int32_t age = static_cast<int32_t>(rd32(mark + GroundMark::kAge) + static_cast<uint32_t>(elapsed));
        wr32(mark + GroundMark::kAge, static_cast<uint32_t>(age));
        const int32_t life = static_cast<int32_t>(rd32(mark + GroundMarkParams::kHold) +
                                                  rd32(mark + GroundMarkParams::kFade));
        if (life < age) {
            const uint32_t last = rd32(GroundMarks::kLast);
            guest_copy_words(mark, last, GroundMark::kBytes / 4);
            wr32(last + GroundMarkParams::kTexture, static_cast<uint32_t>(GroundMarkParams::kNoTexture));
            wr32(GroundMarks::kLast, last - GroundMark::kBytes);
            wr32(GroundMarks::kNext, rd32(GroundMarks::kNext) - GroundMark::kBytes);
            wr32(GroundMarks::kCount, rd32(GroundMarks::kCount) - 1);
        } else {
            j++;
        }
    }
    vavodo_ret();
}

// The number of marks.
void sub_0004E040() {
    g_eax = rd32(GroundMarks::kCount);
    vavodo_ret();
}

// (index, out): the mark as the pass draws it; eax = its texture number.
void sub_0004E050() {
    const uint32_t mark = GroundMark::record(vavodo_arg(0)), out = vavodo_arg(1);
    guest_copy_words(out + GroundMarkInfo::kPosition, mark + GroundMarkParams::kPosition, 4);
    wr32(out + GroundMarkInfo::kSize, rd32(mark + GroundMarkParams::kSize));
    const int32_t age = signed_at(mark + GroundMark::kAge), hold = signed_at(mark + GroundMarkParams::kHold),
                  fade = signed_at(mark + GroundMarkParams::kFade);
    uint32_t intensity = kOneBits;
    if (age > hold) {
        const int32_t left = static_cast<int32_t>(static_cast<uint32_t>(hold) + static_cast<uint32_t>(fade) -
                                                  static_cast<uint32_t>(age));
        intensity = vavodo_bits(vavodo_f32(static_cast<double>(left) / static_cast<double>(fade)));
    }
    wr32(out + GroundMarkInfo::kIntensity, intensity);
    wr32(out + GroundMarkInfo::kNodeCount, rd32(mark + GroundMark::kNodeCount));
    const uint32_t texture = rd32(mark + GroundMarkParams::kTexture);
    wr32(out + GroundMarkInfo::kTexture, texture);
    wr32(out + GroundMarkInfo::kNodes, mark + GroundMark::kNodes);
    g_eax = texture;
    vavodo_ret();
}
