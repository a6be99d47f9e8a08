// The character factory of the level load: a hero, ally or enemy from its
// placement record, linked to its level resources, placed, and for the kinds
// whose brain set-up the image's tables name, given a brain and a first order.
#include "guest/core/placement.h"
#include "guest/spawning/game_object.h"
#include "runtime/vavodo.h"

namespace {

const uint32_t kSubclassBytes = 1376, kBaseBytes = 1344, kBrainBytes = 576;
const uint32_t kSetupByKind = 0xF3A9C, kSetupTargets = 0xF3A8C;
const uint32_t kSetupA = 0xF38AD, kSetupB = 0xF393B, kSetupC = 0xF39E0, kSetupD = 0xF3A80;
// Character words.
const uint32_t kModel = 0x450, kSkeleton = 0x44C, kResource0 = 0x454, kResource1 = 0x458, kResource2 = 0x45C;
const uint32_t kKindWord = 0x2F8, kBrain = 0x494, kBrainMode = 0x49C;
// Brain words: the order records start at +0x150, 120 bytes each, the
// current one chosen by the signed byte at +0x238.
const uint32_t kBrainAwake = 0x118, kOrders = 0x150, kOrderBytes = 120, kCurrentOrder = 0x238;

void finish(uint32_t result) {
    g_eax = result;
    vavodo_ret(8);
}

}  // namespace

// ecx the world-step record; (placement record, key): eax the character, or
// 0 when none is made; pops 8. The kind comes from the record itself.
void sub_000F3430_gen() {
    const uint32_t world = g_ecx, record = vavodo_arg(0), key = vavodo_arg(1);
    const uint32_t kind = rd32(record), body = placement::body_of(record);

    if (kind == 1) {
        vavodo_call(sub_000D24E0, 0x000F3431);
        // Without a checkpoint record there is nothing the id could match.
        const uint32_t checkpoint = g_eax;
        if (!checkpoint || rd32(checkpoint) != rd32(body + 56)) return finish(0);
    }

    const uint32_t cls = rd32(body + 48);
    const bool subclass = cls == 11 || cls == 94;
    const uint32_t character = placement::allocate_and_construct(
        subclass ? kSubclassBytes : kBaseBytes, subclass ? sub_000877D0 : sub_00082C10, 0x000F3432);
    if (!character) return finish(0);

    // The first three are searched whatever their id (an entry of id 0 would
    // match); the last two only when named.
    wr32(character + kModel, placement::find_in_bucket(world, 2, rd32(body + 28), 0x000F3434));
    wr32(character + kSkeleton, placement::find_in_bucket(world, 3, rd32(body + 32), 0x000F3436));
    wr32(character + kResource0,
         placement::resource_of_node(placement::find_in_bucket(world, 0, rd32(body + 36), 0x000F3438)));
    if (const uint32_t id = rd32(body + 40))
        wr32(character + kResource1, placement::resource_of_node(placement::find_in_bucket(world, 0, id, 0x000F343A)));
    if (const uint32_t id = rd32(body + 44))
        wr32(character + kResource2, placement::resource_of_node(placement::find_in_bucket(world, 0, id, 0x000F343C)));

    if (kind == 3 || kind == 23) wr32(character + kKindWord, rd32(body + 52));

    placement::set_identity(character, record, key, kind);
    placement::place_pose(character, body + 4, body + 16, 0x000F343E);
    placement::place_anchors(character, 0x000F3440);

    if (kind < 1 || kind > 23) return finish(character);
    const uint32_t target = rd32(kSetupTargets + 4 * rd8(kSetupByKind + (kind - 1)));
    switch (target) {
    case kSetupA:
    case kSetupB:
    case kSetupC: break;
    case kSetupD: return finish(character);
    default:
        // The rest of this routine is the table's code.
        vavodo_ijump(target);
        return;
    }

    // The brain's constructor expects edi = 0; the caller's edi comes back.
    const uint32_t saved_edi = g_edi;
    const uint32_t brain = placement::allocate(kBrainBytes, 0x000F3442);
    if (!brain) return finish(0);
    g_edi = 0;
    g_ecx = brain;
    vavodo_call(sub_000549A0, 0x000F3443);
    g_edi = saved_edi;
    wr32(character + kBrain, brain);
    const uint32_t mode = rd32(character + kBrainMode) & ~7u;
    wr32(character + kBrainMode, target == kSetupA ? mode | 1 : mode);
    g_ecx = brain;
    vavodo_call_args(sub_00053960, 0x000F3444, {character});
    if (target == kSetupA) wr8(brain + kBrainAwake, 1);

    const int8_t current = static_cast<int8_t>(rd8(brain + kCurrentOrder));
    const uint32_t order = brain + kOrders + kOrderBytes * static_cast<uint32_t>(static_cast<int32_t>(current));
    wr32(order, 0);
    wr32(order + 4, 0);
    auto set_bits = [order](uint32_t bits) { wr32(order, rd32(order) | bits); };
    switch (target) {
    case kSetupA: set_bits(4); break;
    case kSetupB:
        set_bits(2);
        set_bits(1);
        return finish(character);
    default:
        set_bits(1);
        set_bits(2);
        break;
    }
    wr32(character + game_object::kFlags, rd32(character + game_object::kFlags) & ~4u);
    finish(character);
}
