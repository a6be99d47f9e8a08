// Drawing a weapon object (its mesh sets, its animated model or the pieces
// of a shattered one) and its attach points: hanging an effect object at a
// point, reading a point's matrix and setting it.
#include "guest/weapons/weapon_object.h"

#include "runtime/vavodo.h"

using namespace weapon_object;

namespace {
const uint32_t kCarrierHidesWeapons = 0x100;  // carrier's +0x124
const uint32_t kCarrierWeaponsHidden = 0x464;  // carrier's byte
const uint32_t kModelPassOpaque = 2, kModelPassBlended = 8;
const uint32_t kBlendPlain = 1, kBlendSet = 5;
const uint32_t kEffectGroup = 0x300;          // a hung effect object's group

int32_t count_of(uint32_t set, uint32_t ra) {
    g_ecx = set;
    vavodo_call(sub_0003D9B0, ra);
    return static_cast<int32_t>(g_eax);
}

// Entry i of `set` submitted with the object's colour and fade.
void submit(uint32_t set, uint32_t w, uint32_t i, uint32_t matrix, uint32_t blend, uint32_t resource,
            uint32_t extra, uint32_t ra) {
    const uint32_t c = w + kColour;
    g_ecx = set;
    vavodo_call_args(sub_0003D8A0, ra,
                     {w, i, matrix, rd32(w + kFade), rd32(c), rd32(c + 4), rd32(c + 8), rd32(c + 12), blend, resource,
                      rd32(w + kEventOwner), w + kEventKey, extra, 0, 1});
}

bool drawn_at_all(uint32_t w) {
    const uint32_t carrier = rd32(w + game_object::kHolder);
    if (carrier != 0) {
        if ((rd32(carrier + game_object::kClassFlags) & kCarrierHidesWeapons) &&
            rd8(carrier + kCarrierWeaponsHidden) != 0 && !(rd32(w + kFlags) & flag::kRelit))
            return false;
    } else if ((rd32(w + game_object::kFlags) & game_object::flag::kAwake) != game_object::flag::kAwake) {
        return false;
    }
    return rd8(kExistFlag) != 0 && (rd32(w + game_object::kFlags) & game_object::flag::kDrawn);
}

void draw_meshes(uint32_t w) {
    g_ecx = w;
    vavodo_call(sub_000181A0, 0x000905D1);
    if (g_eax == 0) return;
    const uint32_t mark = g_esp;
    const uint32_t frame = vavodo_locals(kPointMatrixBytes, 16);
    const int32_t state = static_cast<int8_t>(rd8(w + kMeshState));
    const uint32_t alt = rd32(w + kDamagedSets + 4 * static_cast<uint32_t>(state));
    if (alt != 0 && (rd32(w + kFlags) & flag::kDamagedMesh)) {
        const int32_t part = static_cast<int8_t>(rd8(w + kPartState));
        for (int32_t i = 0; i < count_of(alt, 0x000905D2); i++) {
            guest_copy_words(frame, w + game_object::kMatrix, 16);
            submit(alt, w, static_cast<uint32_t>(i), frame, kBlendPlain,
                   rd32(w + kPartWordsA + 4 * static_cast<uint32_t>(part)), 0, 0x000905D3);
        }
        vavodo_locals_release(mark);
        return;
    }
    const uint32_t set = rd32(w + kMeshSet);
    if (set == 0) {
        // Set-up logged the object without a main mesh: nothing to draw.
        vavodo_locals_release(mark);
        return;
    }
    for (int32_t i = 0; i < count_of(set, 0x000905D4); i++) {
        guest_copy_words(frame, w + game_object::kMatrix, 16);
        g_ecx = set;
        vavodo_call(sub_0003D990, 0x000905D5);
        const uint32_t blend = (g_eax & 0xFF) ? kBlendSet : kBlendPlain;
        if (!(rd32(w + game_object::kFlags) & game_object::flag::kSecondDrawPath)) {
            submit(set, w, static_cast<uint32_t>(i), frame, blend, rd32(w + kResource598), rd32(w + kResource59C),
                   0x000905D6);
            continue;
        }
        const uint32_t resource = rd32(w + kSecondDrawResource);
        if (resource == 0) continue;
        // The second path's eight words: object, entry, frame, the colour
        // block and the resource; the colour goes in through its copy.
        g_esp -= 32;
        const uint32_t block = g_esp;
        wr32(block, w);
        wr32(block + 4, static_cast<uint32_t>(i));
        wr32(block + 8, frame);
        wr32(block + 28, resource);
        g_ecx = block + 12;
        vavodo_call_args(sub_00018160, 0x000905D7, {w + kColour});
        g_ecx = set;
        vavodo_call(sub_0003D920, 0x000905D8);
    }
    vavodo_locals_release(mark);
}

void draw_model_or_pieces(uint32_t w) {
    const uint32_t node = rd32(w + kModelNode);
    if (node != 0) {
        g_ecx = node;
        vavodo_call_args(sub_00025E10, 0x000905D9, {w + game_object::kMatrix});
        g_ecx = w;
        vavodo_call(sub_000181A0, 0x000905DA);
        if (g_eax == 0) return;
        const float fade = rdf(w + kFade);
        g_ecx = node;
        vavodo_call_args(sub_000264E0, 0x000905DB, {vavodo_bits(fade)});
        g_ecx = node;
        vavodo_call_args(sub_00026580, 0x000905DC, {w + kColour});
        g_ecx = node;
        vavodo_call_args(sub_000265D0, 0x000905DD,
                         {rd32(w + kEventOwner), w + kEventKey, static_cast<uint32_t>(rd8(w + kEventFlag))});
        // A NaN fade compares unordered: the opaque pass.
        const uint32_t pass = fade <= rdf(kFadeStart) ? kModelPassBlended : kModelPassOpaque;
        g_ecx = node;
        vavodo_call_args(sub_00026C20, 0x000905DE, {pass, 0});
        return;
    }
    const uint32_t set = rd32(w + kAttachSet);
    if (set == 0) return;
    const uint32_t mark = g_esp;
    const uint32_t local = vavodo_locals(kPointMatrixBytes, 16);
    for (int32_t i = 0; i < count_of(set, 0x000905DF); i++) {
        guest_copy_words(local, rd32(w + kPointMatrices) + kPointMatrixBytes * static_cast<uint32_t>(i), 16);
        g_ecx = local;
        vavodo_call_args(sub_000278C0, 0x000905E0, {w + game_object::kMatrix});
        submit(set, w, static_cast<uint32_t>(i), local, kBlendPlain, rd32(w + kResource598), 0, 0x000905E1);
    }
    vavodo_locals_release(mark);
}

// Point i of the attach-point set, or -1 when i is outside it.
bool point_in_set(uint32_t w, int32_t i, uint32_t ra) {
    const uint32_t set = rd32(w + kAttachSet);
    if (set == 0 || i < 0) return false;
    return i < count_of(set, ra);
}
}  // namespace

// ecx object: its meshes, model or pieces submitted for drawing; pops 0.
void sub_000905D0_gen() {
    const uint32_t w = g_ecx;
    if (drawn_at_all(w)) {
        switch (draw_mode_of(rd32(w + kFlags))) {
        case draw_mode::kMeshes: draw_meshes(w); break;
        case draw_mode::kModel: draw_model_or_pieces(w); break;
        default: break;
        }
    }
    vavodo_ret();
}

// ecx object; (effect object, point i): the effect object hung at point i
// in this object's area; al 1 when hung, 0 when there is no such point;
// pops 8.
void sub_00090C80() {
    const uint32_t w = g_ecx, obj = vavodo_arg(0);
    const int32_t i = static_cast<int32_t>(vavodo_arg(1));
    const uint32_t objects = rd32(w + kPointObjects);
    if (rd32(w + kAttachSet) == 0 || objects == 0 || !point_in_set(w, i, 0x00090C81)) {
        vavodo_set_al(0);
        vavodo_ret(8);
        return;
    }
    g_ecx = obj;
    vavodo_call_args(sub_00097920, 0x00090C82, {static_cast<uint32_t>(rd8(w + game_object::kArea)), 0});
    vavodo_vcall_args(obj, slot::kAttach, 0x00090C83, {w});
    const uint32_t at = rd32(w + kPointObjects) + 4 * static_cast<uint32_t>(i);
    const uint32_t previous = rd32(at);
    if (previous != 0) {
        g_ecx = rd32(previous + kEffectGroup);
        vavodo_call(sub_0003B580, 0x00090C84);
    }
    wr32(at, obj);
    const uint32_t p = w + game_object::kPosition;
    vavodo_vcall_args(obj, slot::kSetPosition, 0x00090C85, {rd32(p), rd32(p + 4), rd32(p + 8)});
    vavodo_set_al(1);
    vavodo_ret(8);
}

// ecx object; (point i, out): point i's matrix copied to out; nothing for a
// point outside the set; pops 8.
void sub_00090DE0() {
    const uint32_t w = g_ecx, out = vavodo_arg(1);
    const int32_t i = static_cast<int32_t>(vavodo_arg(0));
    if (point_in_set(w, i, 0x00090DE1))
        guest_copy_words(out, rd32(w + kPointMatrices) + kPointMatrixBytes * static_cast<uint32_t>(i), 16);
    vavodo_ret(8);
}

// ecx object; (point i, m): point i's matrix set to m and the object hung
// there moved to m in this object's frame; pops 8.
void sub_00090E20() {
    const uint32_t w = g_ecx, m = vavodo_arg(1);
    const int32_t i = static_cast<int32_t>(vavodo_arg(0));
    if (!point_in_set(w, i, 0x00090E21)) {
        vavodo_ret(8);
        return;
    }
    guest_copy_words(rd32(w + kPointMatrices) + kPointMatrixBytes * static_cast<uint32_t>(i), m, 16);
    const uint32_t objects = rd32(w + kPointObjects);
    const uint32_t hung = (static_cast<int32_t>(rd32(w + kAttachEffect)) != kNoAttachEffect && objects != 0)
                              ? rd32(objects + 4 * static_cast<uint32_t>(i))
                              : 0;
    if (hung != 0) {
        const uint32_t mark = g_esp;
        const uint32_t world = vavodo_locals(kPointMatrixBytes, 16);
        guest_copy_words(world, w + game_object::kMatrix, 16);
        g_ecx = world;
        vavodo_call_args(sub_0001FF10, 0x00090E22, {m});
        g_ecx = hung;
        vavodo_call_args(sub_00097980, 0x00090E23, {world});
        vavodo_locals_release(mark);
    }
    vavodo_ret(8);
}
