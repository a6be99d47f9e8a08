// The part pose samplers: a part's rotation (layers A and B blended, with
// the aim, overlay, owner-turn and look-at stages) and its translation
// (layers blended, with the overlay stage), and the look-at permission test.
#include <algorithm>
#include <bit>
#include <cstdint>

#include "guest/anim/model_layout.h"
#include "guest/anim/resource_block.h"
#include "runtime/vavodo.h"

using namespace anim;

namespace {

constexpr uint32_t kOne = 0x3F800000;  // 1.0f, an immediate of the guest code

// Image constants.
constexpr uint32_t kZero = 0x18AC58;  // layer B's missing translation; the tick test of the look-at stage

// The aim stage's jump tables (six words each) and the rotation routine's
// code, which holds the six operations in the order Rx(a), Ry(a), Rz(-a),
// Rx(-a), Ry(-a), Rz(a).
constexpr uint32_t kAimTableA = 0x2C4A8, kAimTableBlendA = 0x2C4C0, kAimTableBlendB = 0x2C4D8;
constexpr uint32_t kRotationCodeBegin = 0x2BCD0, kRotationCodeEnd = 0x2C4A8;
constexpr uint32_t kAxisCodes = 6;

struct Args {
    uint32_t out, self, part, layer_a, layer_b, weight, mode, reverse, loop_a, loop_b;
    uint32_t overlay, owner_turn, look_at, aim_a, aim_b;
};

Args read_args(uint32_t count) {
    uint32_t a[15] = {};
    for (uint32_t k = 0; k < count; k++) a[k] = vavodo_arg(k);
    return {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13], a[14]};
}

void put_identity(uint32_t q) {
    wr32(q, 0);
    wr32(q + 4, 0);
    wr32(q + 8, 0);
    wr32(q + 12, kOne);
}

uint32_t owner_of(uint32_t self) { return rd32(rd32(self + model::kNode) + node::kOwner); }

bool owner_active(uint32_t owner) {
    return owner != 0 && (rd32(owner + game_object::kClassFlags) & game_object::class_flag::kCharacter);
}

// Whether chunk k of the model's set is present with `part` as its first part.
bool first_of_chunk(uint32_t self, uint32_t k, uint32_t part) {
    const uint32_t c = chunk_of(rd32(self + model::kSet), k);
    return c != 0 && rd32(c + chunk::kData) == part;
}

// The overlay record of a part: record 0 for chunk 4's part, record 1 for
// chunk 5's, 0 for the others.
uint32_t overlay_entry(uint32_t self, uint32_t part) {
    const uint32_t records = rd32(self + overlay::kKeys);
    if (first_of_chunk(self, chunk::kOverlay0, part)) return records;
    if (first_of_chunk(self, chunk::kOverlay1, part)) return records + part_keys::kBytes;
    return 0;
}

// The overlay's fade weight: the counter over the length, unsigned.
double fade_weight(uint32_t self) {
    return static_cast<double>(rd32(self + overlay::kFadeCounter)) / static_cast<double>(rd32(self + overlay::kFadeLength));
}

// The rotation keys of entry e at a layer's tick, into `out` (the key
// sampler's result copied).
void sample_rotation(uint32_t out, uint32_t scratch, uint32_t e, uint32_t tick, uint32_t length, uint32_t loop,
                     uint32_t reverse, uint32_t ra) {
    vavodo_call_cdecl(sub_00018270, ra,
                      {scratch, tick & 0xFFFF, length, rd32(e + part_keys::kKeys), rd8(e + part_keys::kRotationCount),
                       loop, e + part_keys::kRotationCursor, reverse});
    guest_copy_words(out, g_eax, 4);
}

void sample_layer_rotation(uint32_t out, uint32_t scratch, uint32_t layer_address, uint32_t part, uint32_t loop,
                           uint32_t reverse, uint32_t ra) {
    const uint32_t e = part_keys::entry(rd32(layer_address + layer::kKeys), part);
    if (rd32(e + part_keys::kKeys) == 0) return put_identity(out);
    sample_rotation(out, scratch, e, rd32(layer_address + layer::kCurrent), rd32(layer_address + layer::kLength), loop,
                    reverse, ra);
}

// Interpolations of two quaternions into `out` through a temporary (the
// matrix methods' wrappers, inline).
void interpolate(vavodo_fn routine, uint32_t out, uint32_t scratch, uint32_t q1, uint32_t q2, float t, uint32_t ra) {
    vavodo_call_cdecl(routine, ra, {q1, q2, vavodo_bits(t), scratch});
    guest_copy_words(out, scratch, 4);
}

// The aim stage on quaternion q: the aim parts of chunk 6 turned about the
// axis the model's axis code picks through `table`. Answers the table word
// when it is none of the routine's six operations (the guest's jump goes
// there), else 0.
uint32_t aim_stage(uint32_t self, uint32_t part, uint32_t q, uint32_t matrix, uint32_t table, uint32_t ra) {
    const uint32_t c = chunk_of(rd32(self + model::kSet), chunk::kAim);
    if (c == 0) return 0;
    const uint32_t count = rd32(c + chunk::kCount);
    if (!(rd32(c + chunk::kData) == part || (count == 2 && rd32(c + chunk::kData + 4) == part))) return 0;
    g_ecx = q;
    vavodo_call_args(sub_000F8080, ra, {matrix});
    const uint32_t code = rd32(self + model::kAimAxis);
    if (code < kAxisCodes) {
        // The operation is the target's place among the table's six words,
        // in the order the routine holds its cases.
        const uint32_t target = rd32(table + 4 * code);
        if (target < kRotationCodeBegin || target >= kRotationCodeEnd) return target;
        uint32_t words[kAxisCodes];
        for (uint32_t i = 0; i < kAxisCodes; i++) words[i] = rd32(table + 4 * i);
        std::sort(words, words + kAxisCodes);
        const uint32_t op = static_cast<uint32_t>(std::unique(words, words + kAxisCodes) - words) == kAxisCodes
                                ? static_cast<uint32_t>(std::find(words, words + kAxisCodes, target) - words)
                                : kAxisCodes;
        if (op == kAxisCodes) {
            VAVODO_LOG_ONCE("[ANIM] aim table %08X does not hold six operations\n", table);
            return target;
        }
        const float a = rdf(self + model::kAimAngle);
        const float angle = (op == 2 || op == 3 || op == 4) ? -a : a;
        g_ecx = matrix;
        switch (op % 3) {
        case 0: vavodo_call_args(sub_00024030, ra + 1, {vavodo_bits(angle)}); break;
        case 1: vavodo_call_args(sub_0002B590, ra + 2, {vavodo_bits(angle)}); break;
        default: vavodo_call_args(sub_0002B680, ra + 3, {vavodo_bits(angle)}); break;
        }
    }
    g_ecx = q;
    vavodo_call_args(sub_000F8200, ra + 4, {matrix});
    g_ecx = q;
    vavodo_call(sub_000F83B0, ra + 5);
    return 0;
}

// Translation keys of layer L for a part into `out` (three floats); false
// when the layer has none for the part.
bool sample_layer_translation(uint32_t out, uint32_t scratch, uint32_t layer_address, uint32_t part, uint32_t loop,
                              uint32_t reverse, uint32_t ra) {
    const uint32_t e = part_keys::entry(rd32(layer_address + layer::kKeys), part);
    const uint32_t keys = rd32(e + part_keys::kKeys) + key_block::kKeyBytes * rd8(e + part_keys::kRotationCount);
    if (keys == 0) return false;
    vavodo_call_cdecl(sub_00027B70, ra,
                      {scratch, rd32(layer_address + layer::kCurrent) & 0xFFFF, rd32(layer_address + layer::kLength),
                       keys, rd8(e + part_keys::kTranslationCount), loop, e + part_keys::kTranslationCursor, reverse});
    guest_copy_words(out, g_eax, 3);
    return true;
}

}  // namespace

// cdecl (out, model, part, layer A, layer B, weight, mode, reverse, loop A,
// loop B, overlay, owner turn, look-at, aim A, aim B): the part's rotation
// quaternion into out; eax out.
void sub_0002BCD0() {
    const Args a = read_args(15);
    const uint32_t self = a.self, p = a.part;
    const uint32_t mark = g_esp;
    // R, QA, QB, the key sampler's result, O, the point, the aim matrix
    const uint32_t r = vavodo_locals(0xA0, 16), qa = r + 0x10, qb = r + 0x20, scratch = r + 0x30, o = r + 0x40,
                   point = r + 0x50, matrix = r + 0x60;
    // A table word that is none of the aim operations: the guest jumps there.
    auto jumped = [mark](uint32_t target) {
        if (target == 0) return false;
        vavodo_locals_release(mark);
        vavodo_ijump(target);
        return true;
    };
    if (a.mode == model::kModeA) {
        sample_layer_rotation(r, scratch, a.layer_a, p, a.loop_a, a.reverse, 0x0002BCD1);
        if (a.aim_a && jumped(aim_stage(self, p, r, matrix, kAimTableA, 0x0002BCD2))) return;
    } else if (a.mode == model::kModeBlend) {
        sample_layer_rotation(qa, scratch, a.layer_a, p, a.loop_a, a.reverse, 0x0002BCD8);
        if (a.aim_a && jumped(aim_stage(self, p, qa, matrix, kAimTableBlendA, 0x0002BCD9))) return;
        sample_layer_rotation(qb, scratch, a.layer_b, p, a.loop_b, a.reverse, 0x0002BCDF);
        if (a.aim_b && jumped(aim_stage(self, p, qb, matrix, kAimTableBlendB, 0x0002BCE0))) return;
        interpolate(sub_000F8570, r, scratch, qa, qb, std::bit_cast<float>(a.weight), 0x0002BCE6);
    } else {
        put_identity(r);  // mode 0 (other modes do not occur)
    }
    const uint32_t owner = owner_of(self);
    if (a.overlay) {
        const uint32_t e = overlay_entry(self, p);
        if (e != 0 && rd32(e + part_keys::kKeys) != 0) {
            sample_rotation(o, scratch, e, rd32(self + overlay::kLayer + layer::kCurrent),
                            rd32(self + overlay::kLayer + layer::kLength), rd32(self + overlay::kLayer + layer::kLoop),
                            0, 0x0002BCE7);
            const float t = vavodo_f32(fade_weight(self));
            if (rd8(self + overlay::kFadingIn) != 0) {
                interpolate(sub_000F8680, r, scratch, r, o, t, 0x0002BCE8);
            } else if (rd8(self + overlay::kFadingOut) != 0) {
                interpolate(sub_000F8680, r, scratch, o, r, t, 0x0002BCE9);
            } else {
                guest_copy_words(r, o, 4);
            }
        }
    }
    if (a.owner_turn && owner_active(owner) && first_of_chunk(self, chunk::kAim, p)) {
        g_ecx = r;
        vavodo_call_args(sub_000F8420, 0x0002BCEA, {owner + owner::kTurn});
    }
    if (a.look_at && owner != 0) {
        const uint32_t set = rd32(self + model::kSet);
        const uint32_t s = block_of(set);
        const uint32_t off = s ? rd32(s + skeleton_block::kLookAt) : 0;
        if (s != 0 && off != 0 && s + off != 0 && owner_active(owner) && first_of_chunk(self, chunk::kLookAt, p)) {
            const uint32_t layer_a = self + model::kLayerA, layer_b = self + model::kLayerB;
            g_ecx = self;
            vavodo_call_args(sub_00029C40, 0x0002BCEB, {rd32(layer_a + layer::kAnimation)});
            bool allowed = (g_eax & 0xFF) != 0;
            if (!allowed) {
                g_ecx = self;
                vavodo_call_args(sub_00029C40, 0x0002BCEC, {rd32(layer_b + layer::kAnimation)});
                allowed = (g_eax & 0xFF) != 0;
            }
            if (allowed) {
                g_ecx = owner;
                vavodo_call_args(sub_00081CC0, 0x0002BCED, {point});
                if ((g_eax & 0xFF) != 0) {
                    g_ecx = set;
                    vavodo_call(sub_000253D0, 0x0002BCEE);
                    const uint32_t part_record = g_eax + part_record::kBytes * p;
                    g_ecx = set;
                    vavodo_call(sub_000253E0, 0x0002BCEF);
                    const uint32_t parent = rd32(globals::kPaletteBuilt) + matrix44::kBytes * rd8(g_eax + p);
                    g_ecx = self;
                    vavodo_call_args(sub_00028FF0, 0x0002BCF0,
                                     {rd32(self + model::kPaletteWorld), parent, part_record, point, r});
                }
            }
            auto ticks = [](uint32_t l) {
                return static_cast<float>(static_cast<int32_t>(rd32(l + layer::kCurrent) - rd32(l + layer::kPrevious)));
            };
            float d = ticks(layer_a);
            if (d == rdf(kZero) && static_cast<int32_t>(rd32(self + model::kMode)) >= 2) d = ticks(layer_b);
            g_ecx = self;
            vavodo_call_args(sub_00029970, 0x0002BCF1, {self + model::kLookAtPrevious, r, vavodo_bits(d), r});
            g_ecx = r;
            vavodo_call(sub_000F83B0, 0x0002BCF2);
            guest_copy_words(self + model::kLookAtPrevious, r, 4);
        }
    }
    guest_copy_words(a.out, r, 4);
    vavodo_locals_release(mark);
    g_eax = a.out;
    vavodo_ret();
}

// cdecl (out, model, part, layer A, layer B, weight, mode, reverse, loop A,
// -, overlay): the part's translation into three floats at out; eax out.
void sub_0002C640() {
    const Args a = read_args(11);
    const uint32_t self = a.self, p = a.part;
    const uint32_t mark = g_esp;
    const uint32_t scratch = vavodo_locals(0x40, 16), sa = scratch + 0x10, sb = scratch + 0x20, so = scratch + 0x30;
    double t[3] = {0, 0, 0};
    if (a.mode == model::kModeA) {
        if (sample_layer_translation(sa, scratch, a.layer_a, p, a.loop_a, a.reverse, 0x0002C641))
            for (uint32_t i = 0; i < 3; i++) t[i] = rdf(sa + 4 * i);
    } else if (a.mode == model::kModeBlend) {
        float va[3] = {0, 0, 0}, vb[3];
        if (sample_layer_translation(sa, scratch, a.layer_a, p, a.loop_a, a.reverse, 0x0002C642))
            for (uint32_t i = 0; i < 3; i++) va[i] = rdf(sa + 4 * i);
        if (sample_layer_translation(sb, scratch, a.layer_b, p, rd32(a.layer_b + layer::kLoop), a.reverse, 0x0002C643)) {
            for (uint32_t i = 0; i < 3; i++) vb[i] = rdf(sb + 4 * i);
        } else {
            for (float& v : vb) v = rdf(kZero);
        }
        const double w = std::bit_cast<float>(a.weight);
        for (uint32_t i = 0; i < 3; i++) t[i] = vavodo_f32(va[i] + w * (static_cast<double>(vb[i]) - va[i]));
    }
    if (a.overlay) {
        const uint32_t e = overlay_entry(self, p);
        if (e != 0) {
            const uint32_t keys = rd32(e + part_keys::kKeys) + key_block::kKeyBytes * rd8(e + part_keys::kRotationCount);
            if (keys != 0) {
                const uint32_t l = self + overlay::kLayer;
                vavodo_call_cdecl(sub_00027B70, 0x0002C644,
                                  {scratch, rd32(l + layer::kCurrent) & 0xFFFF, rd32(l + layer::kLength), keys,
                                   rd8(e + part_keys::kTranslationCount), rd32(l + layer::kLoop),
                                   e + part_keys::kTranslationCursor, 0});
                guest_copy_words(so, g_eax, 3);
                const double f = fade_weight(self);
                for (uint32_t i = 0; i < 3; i++) {
                    const double ov = rdf(so + 4 * i), tv = vavodo_f32(t[i]);
                    if (rd8(self + overlay::kFadingIn) != 0) {
                        t[i] = vavodo_f32(tv + f * (ov - tv));
                    } else if (rd8(self + overlay::kFadingOut) != 0) {
                        t[i] = vavodo_f32(ov + f * (tv - ov));
                    } else {
                        t[i] = ov;
                    }
                }
            }
        }
    }
    for (uint32_t i = 0; i < 3; i++) wrf(a.out + 4 * i, vavodo_f32(t[i]));
    vavodo_locals_release(mark);
    g_eax = a.out;
    vavodo_ret();
}

// ecx model; (animation word): al 1 when the word's animation allows the
// owner to look at its target; pops 4.
void sub_00029C40() {
    const uint32_t self = g_ecx, word = vavodo_arg(0);
    const uint32_t owner = owner_of(self);
    auto answer = [](uint32_t v) {
        g_eax = v;
        vavodo_ret(4);
    };
    if (!owner_active(owner) || rd8(owner + owner::kQuiet) != 0) return answer(0);
    if (word & kOverrideBit) return answer(0);
    const uint32_t set = rd32(self + model::kSet);
    const uint32_t s = block_of(set);
    if (s == 0 || rd32(s + skeleton_block::kLookAt) == 0 || s + rd32(s + skeleton_block::kLookAt) == 0)
        return answer(0);
    const uint32_t r = rd32(set + rd32(set + set::kAnimationTable) + 4 * word);
    if (r == 0) return answer(0);
    answer(rd8(set + r + animation::kLookAtAllowed) != 0 ? 1 : 0);
}
