// The paired move on one character's node: the start (the records of both
// sides, a start synchronised with the partner's animation, where the move
// begins, the placement flag) and the release that ends a placement and
// starts another animation.
#include <cstdint>

#include "guest/anim/model_layout.h"
#include "guest/anim/paired_move.h"
#include "runtime/vavodo.h"

using namespace anim;
namespace pm = anim::paired_move;
namespace po = anim::pair_object;

namespace {
constexpr uint32_t kOne = 0x3F800000;
constexpr uint32_t kStartArgument = 3;
constexpr uint32_t kLayerAWord = model::kLayerA + layer::kAnimation, kLayerATick = model::kLayerA + layer::kCurrent;
constexpr uint32_t kLayerBWord = model::kLayerB + layer::kAnimation, kLayerBTick = model::kLayerB + layer::kCurrent;
}  // namespace

// ecx node; (partner starts, a byte): the paired move's animation on the
// node, its start position, the placement flag; pops 4.
void sub_00027600() {
    const uint32_t self = g_ecx, partner_starts = vavodo_arg(0) & 0xFF;
    const uint32_t owner = rd32(self + node::kOwner), partner = rd32(owner + po::kPartner);
    if (partner != 0) {
        const uint32_t ot = rd32(owner + po::kType), pt = rd32(partner + po::kType);
        const uint32_t starter = partner_starts ? pt : ot;
        vavodo_call_cdecl(sub_0006D150, 0x00027601, {ot, pt, starter, 0});
        const uint32_t e1 = g_eax;
        vavodo_call_cdecl(sub_0006D150, 0x00027602, {pt, ot, starter, 0});
        const uint32_t e2 = g_eax;
        if (e1 != 0 && e2 != 0) {
            uint32_t tick = 0;
            if (rd32(e2 + pm::kStartMode) == pm::kSynchronised) {
                const uint32_t m2 = rd32(rd32(partner + po::kPartnerNode) + node::kModel);
                const uint32_t w2 = rd32(e2 + pm::kAnimations);
                if (rd32(m2 + kLayerAWord) == w2)
                    tick = rd32(m2 + kLayerATick);
                else if (rd32(m2 + model::kMode) >= model::kModeBlend && rd32(m2 + kLayerBWord) == w2)
                    tick = rd32(m2 + kLayerBTick);
                if (tick == 0xFFFFFFFF) tick = 0;
            }
            g_ecx = self + node::kPlaceStart;
            const uint32_t from =
                rd8(e1 + pm::kStartSource) == 0 ? owner + game_object::kPosition : self + node::kPlaceTarget;
            vavodo_call_args(sub_00018160, 0x00027603, {from});
            g_ecx = self;
            vavodo_call_args(sub_000259F0, 0x00027604,
                             {rd32(self + node::kPlaceAnimation), kStartArgument, rd32(e1 + pm::kBlendTicks),
                              rd32(e1 + pm::kStartMode), rd32(e1 + pm::kRate), 0, tick});
            wr8(self + node::kPlacing, 1);
        }
    }
    vavodo_ret(4);
}

// ecx node; (word, unused, blend ticks, start mode, rate, start tick): ends
// the placement (its kind-1 event) and restarts the node's model; al = 1;
// pops 0x18.
void sub_00027720() {
    const uint32_t self = g_ecx;
    const uint32_t word = vavodo_arg(0), blend = vavodo_arg(2), mode = vavodo_arg(3), rate = vavodo_arg(4),
                   tick = vavodo_arg(5);
    if (rd8(self + node::kPlacing) != 0) {
        g_ecx = self;
        vavodo_call_args(sub_00025E80, 0x00027721,
                         {rd32(self + node::kPlaceAnimation), kEventLayerEnd, 0, 0, 0, 0, 0, kOne, 0xFFFFFFFF, 0, kOne});
        wr8(self + node::kPlacing, 0);
    }
    g_ecx = rd32(self + node::kModel);
    vavodo_call_args(sub_0002B3C0, 0x00027722, {word, blend, mode, rate, tick});
    vavodo_set_al(1);
    vavodo_ret(0x18);
}
