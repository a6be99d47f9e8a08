// The part sampler table: the 28 pre-bound sampler variants (each fixes the
// layer mode, reverse flag, loop flags and stage switches the cores take;
// the four live ones read them from the model at every call) and the
// assignment that binds a pair of variants to every part.
#include <cstdint>

#include "guest/anim/model_layout.h"
#include "guest/anim/resource_block.h"
#include "runtime/vavodo.h"

using namespace anim;

namespace {

// Image constants.
constexpr uint32_t kZero = 0x18AC58;  // a rate below it runs backwards

// The stage switches of the rotation core (its arguments 11 to 15).
enum Switch : uint32_t { kOverlay = 1, kOwnerTurn = 2, kLookAt = 4, kAimA = 8, kAimB = 16 };

struct Binding {
    bool live;  // mode, reverse and loops read from the model
    uint32_t mode, reverse, loop_a, loop_b, switches;
};

constexpr Binding bound(uint32_t mode, uint32_t loop_a, uint32_t loop_b, uint32_t switches = 0) {
    return {false, mode, 0, loop_a, loop_b, switches};
}
constexpr Binding live(uint32_t switches) { return {true, 0, 0, 0, 0, switches}; }

// The values a variant passes: bound, or read now.
Binding values_of(const Binding& b, uint32_t self, uint32_t layer_a, uint32_t layer_b) {
    if (!b.live) return b;
    return {true, rd32(self + model::kMode), rdf(self + model::kRate) < rdf(kZero) ? 1u : 0u,
            rd32(layer_a + layer::kLoop), rd32(layer_b + layer::kLoop), b.switches};
}

uint32_t on(uint32_t switches, uint32_t s) { return (switches & s) ? 1 : 0; }

// cdecl (out, model, part, layer A, layer B, weight): the rotation core with
// the variant's values; eax out.
void rotation_variant(const Binding& b, uint32_t ra) {
    const uint32_t out = vavodo_arg(0), self = vavodo_arg(1), part = vavodo_arg(2), la = vavodo_arg(3),
                   lb = vavodo_arg(4), weight = vavodo_arg(5);
    const Binding v = values_of(b, self, la, lb);
    vavodo_call_cdecl(sub_0002BCD0, ra,
                      {out, self, part, la, lb, weight, v.mode, v.reverse, v.loop_a, v.loop_b, on(v.switches, kOverlay),
                       on(v.switches, kOwnerTurn), on(v.switches, kLookAt), on(v.switches, kAimA),
                       on(v.switches, kAimB)});
    g_eax = out;
    vavodo_ret();
}

// cdecl (out, model, part, layer A, layer B, weight): the translation core
// into the variant's own three floats, copied to out; eax out.
void translation_variant(const Binding& b, uint32_t ra) {
    const uint32_t out = vavodo_arg(0), self = vavodo_arg(1), part = vavodo_arg(2), la = vavodo_arg(3),
                   lb = vavodo_arg(4), weight = vavodo_arg(5);
    const Binding v = values_of(b, self, la, lb);
    const uint32_t mark = g_esp;
    const uint32_t t = vavodo_locals(16, 16);
    vavodo_call_cdecl(sub_0002C640, ra,
                      {t, self, part, la, lb, weight, v.mode, v.reverse, v.loop_a, v.loop_b, on(v.switches, kOverlay)});
    for (uint32_t i = 0; i < 3; i++) wr32(out + 4 * i, rd32(t + 4 * i));
    vavodo_locals_release(mark);
    g_eax = out;
    vavodo_ret();
}

// The variants' addresses, as the assignment writes them.
namespace variant {
constexpr uint32_t kRotationNone = 0x2DFF0, kTranslationNone = 0x2E030;
constexpr uint32_t kRotationLoop = 0x2E090, kTranslationLoop = 0x2E0D0;
constexpr uint32_t kRotationOnce = 0x2E130, kTranslationOnce = 0x2E170;
// Mode 2 by (loop A, loop B): yes yes, yes no, no yes, no no.
constexpr uint32_t kRotationBlend[4] = {0x2E1D0, 0x2E270, 0x2E310, 0x2E3B0};
constexpr uint32_t kTranslationBlend[4] = {0x2E210, 0x2E2B0, 0x2E350, 0x2E3F0};
constexpr uint32_t kAimLoop = 0x2E450, kAimOnce = 0x2E490;
// Mode 2 aim by (loop A, loop B, layer A aimed): the eight in that order.
constexpr uint32_t kAimBlend[8] = {0x2E4D0, 0x2E510, 0x2E550, 0x2E590, 0x2E5D0, 0x2E610, 0x2E650, 0x2E690};
constexpr uint32_t kRotationOverlay = 0x2C4F0, kTranslationOverlay = 0x2C9A0;
constexpr uint32_t kRotationOwnerTurn = 0x2C5D0, kRotationLookAt = 0x2C560;
}  // namespace variant

uint32_t blend_index(bool loop_a, bool loop_b) { return (loop_a ? 0 : 2) + (loop_b ? 0 : 1); }

struct Chunk {
    uint32_t data, count;
};

// Chunk k of the resource block through the block's lookup.
Chunk lookup(uint32_t set, uint32_t k, uint32_t count_word, uint32_t ra) {
    g_ecx = set;
    vavodo_call_args(sub_00025450, ra, {k, count_word});
    return {g_eax, rd32(count_word)};
}

bool aims_at(uint32_t self, uint32_t word, uint32_t ra) {
    g_ecx = self;
    vavodo_call_args(sub_0002AF70, ra, {word});
    return (g_eax & 0xFF) != 0;
}

// Part p is chunk 6's first part, or its second when the count is 2.
bool listed(const Chunk& c, uint32_t p) {
    return rd32(c.data) == p || (c.count == 2 && rd32(c.data + 4) == p);
}

}  // namespace

void sub_0002DFF0() { rotation_variant(bound(0, 0, 0), 0x0002DFF1); }
void sub_0002E090() { rotation_variant(bound(1, 1, 0), 0x0002E091); }
void sub_0002E130() { rotation_variant(bound(1, 0, 0), 0x0002E131); }
void sub_0002E1D0() { rotation_variant(bound(2, 1, 1), 0x0002E1D1); }
void sub_0002E270() { rotation_variant(bound(2, 1, 0), 0x0002E271); }
void sub_0002E310() { rotation_variant(bound(2, 0, 1), 0x0002E311); }
void sub_0002E3B0() { rotation_variant(bound(2, 0, 0), 0x0002E3B1); }
void sub_0002E450() { rotation_variant(bound(1, 1, 0, kAimA), 0x0002E451); }
void sub_0002E490() { rotation_variant(bound(1, 0, 0, kAimA), 0x0002E491); }
void sub_0002E4D0() { rotation_variant(bound(2, 1, 1, kAimA | kAimB), 0x0002E4D1); }
void sub_0002E510() { rotation_variant(bound(2, 1, 1, kAimB), 0x0002E511); }
void sub_0002E550() { rotation_variant(bound(2, 1, 0, kAimA | kAimB), 0x0002E551); }
void sub_0002E590() { rotation_variant(bound(2, 1, 0, kAimB), 0x0002E591); }
void sub_0002E5D0() { rotation_variant(bound(2, 0, 1, kAimA | kAimB), 0x0002E5D1); }
void sub_0002E610() { rotation_variant(bound(2, 0, 1, kAimB), 0x0002E611); }
void sub_0002E650() { rotation_variant(bound(2, 0, 0, kAimA | kAimB), 0x0002E651); }
void sub_0002E690() { rotation_variant(bound(2, 0, 0, kAimB), 0x0002E691); }
void sub_0002C4F0() { rotation_variant(live(kOverlay), 0x0002C4F1); }
void sub_0002C5D0() { rotation_variant(live(kOwnerTurn), 0x0002C5D1); }
void sub_0002C560() { rotation_variant(live(kLookAt), 0x0002C561); }
void sub_0002E030() { translation_variant(bound(0, 0, 0), 0x0002E031); }
void sub_0002E0D0() { translation_variant(bound(1, 1, 0), 0x0002E0D1); }
void sub_0002E170() { translation_variant(bound(1, 0, 0), 0x0002E171); }
void sub_0002E210() { translation_variant(bound(2, 1, 1), 0x0002E211); }
void sub_0002E2B0() { translation_variant(bound(2, 1, 0), 0x0002E2B1); }
void sub_0002E350() { translation_variant(bound(2, 0, 1), 0x0002E351); }
void sub_0002E3F0() { translation_variant(bound(2, 0, 0), 0x0002E3F1); }
void sub_0002C9A0() { translation_variant(live(kOverlay), 0x0002C9A1); }
// Bytes before three of them fall into their starts.
void sub_0002C55B() { vavodo_jump(sub_0002C560); }
void sub_0002E2AF() { vavodo_jump(sub_0002E2B0); }
void sub_0002E64D() { vavodo_jump(sub_0002E650); }

// ecx model: the sampler pair of every part from the layer mode, the loop
// flags, the owner and the chunks; eax the part count read last.
void sub_0002E6D0() {
    const uint32_t self = g_ecx;
    const uint32_t set = rd32(self + model::kSet);
    const uint32_t mark = g_esp;
    const uint32_t count_word = vavodo_locals(4, 4);
    const bool plain = rd8(self + model::kPlainSamplers) != 0;
    const uint32_t mode = rd32(self + model::kMode);
    const uint32_t word_a = rd32(self + model::kLayerA + layer::kAnimation);
    const uint32_t word_b = rd32(self + model::kLayerB + layer::kAnimation);
    const bool loop_a = rd32(self + model::kLayerA + layer::kLoop) != 0;
    const bool loop_b = rd32(self + model::kLayerB + layer::kLoop) != 0;

    const Chunk c4 = lookup(set, chunk::kOverlay0, count_word, 0x0002E6D1);
    const Chunk c5 = lookup(set, chunk::kOverlay1, count_word, 0x0002E6D2);
    const bool overlay = rd8(self + overlay::kActive) != 0 && !plain &&
                         ((c4.data != 0 && c4.count == 1) || (c5.data != 0 && c5.count == 1));
    const Chunk c6 = lookup(set, chunk::kAim, count_word, 0x0002E6D3);
    const bool owner_turn = c6.count != 0 && !plain;
    const Chunk c8 = lookup(set, chunk::kLookAt, count_word, 0x0002E6D4);
    const uint32_t owner = rd32(rd32(self + model::kNode) + node::kOwner);
    bool look_at = owner != 0 && (rd32(owner + game_object::kClassFlags) & game_object::class_flag::kCharacter) &&
                   rd8(globals::kLookAtSwitch) != 0;
    if (look_at) {
        g_ecx = set;
        vavodo_call(sub_00025690, 0x0002E6D5);
        look_at = g_eax != 0 && c8.data != 0 && !plain && c8.count != 0 && mode != model::kModeNone &&
                  (!(word_a & kOverrideBit) || (mode != model::kModeA && !(word_b & kOverrideBit)));
    }
    const bool aim_a = c6.count != 0 && mode != model::kModeNone && !plain && !(word_a & kOverrideBit) &&
                       aims_at(self, word_a, 0x0002E6D6);
    const bool aim_b = c6.count != 0 && mode >= model::kModeBlend && !plain && !(word_b & kOverrideBit) &&
                       aims_at(self, word_b, 0x0002E6D7);

    const uint32_t table = rd32(self + model::kSamplers);
    uint32_t parts = 0;
    for (uint32_t p = 0;; p++) {
        g_ecx = set;
        vavodo_call(sub_000253B0, 0x0002E6D8);
        parts = g_eax;
        if (static_cast<int32_t>(p) >= static_cast<int32_t>(parts)) break;
        const uint32_t e = sampler_table::entry(table, p);
        uint32_t rot = rd32(e + sampler_table::kRotation), tra = rd32(e + sampler_table::kTranslation);
        if (mode == model::kModeNone) {
            rot = variant::kRotationNone;
            tra = variant::kTranslationNone;
        } else if (mode == model::kModeA) {
            rot = loop_a ? variant::kRotationLoop : variant::kRotationOnce;
            tra = loop_a ? variant::kTranslationLoop : variant::kTranslationOnce;
            const uint32_t keys = part_keys::entry(rd32(self + model::kLayerAKeys), p);
            const uint32_t block = rd32(keys + part_keys::kKeys);
            const uint32_t nr = rd8(keys + part_keys::kRotationCount);
            if (block == 0 || nr == 0) rot = variant::kRotationNone;
            if (block + key_block::kKeyBytes * nr == 0 || rd8(keys + part_keys::kTranslationCount) == 0)
                tra = variant::kTranslationNone;
        } else if (mode == model::kModeBlend) {
            rot = variant::kRotationBlend[blend_index(loop_a, loop_b)];
            tra = variant::kTranslationBlend[blend_index(loop_a, loop_b)];
        }
        if (overlay && ((c4.data != 0 && p == rd32(c4.data)) || (c5.data != 0 && p == rd32(c5.data)))) {
            rot = variant::kRotationOverlay;
            tra = variant::kTranslationOverlay;
        }
        if (owner_turn && listed(lookup(set, chunk::kAim, count_word, 0x0002E6D9), p)) {
            rot = variant::kRotationOwnerTurn;
            tra = variant::kTranslationNone;
        }
        if ((aim_a || aim_b) && listed(lookup(set, chunk::kAim, count_word, 0x0002E6DA), p)) {
            if (mode == model::kModeA && aim_a) {
                rot = loop_a ? variant::kAimLoop : variant::kAimOnce;
            } else if (mode == model::kModeBlend && aim_b) {
                rot = variant::kAimBlend[2 * blend_index(loop_a, loop_b) + (aim_a ? 0 : 1)];
            }
        }
        if (look_at && p == rd32(c8.data)) {
            rot = variant::kRotationLookAt;
            tra = variant::kTranslationNone;
        }
        if (p == 0) tra = variant::kTranslationNone;
        wr32(e + sampler_table::kRotation, rot);
        wr32(e + sampler_table::kTranslation, tra);
    }
    vavodo_locals_release(mark);
    g_eax = parts;
    vavodo_ret();
}
