// The register-combiner words of the 3D state decoded into the program record
// the software pixel pipeline evaluates, with its fast-path class, and the
// combiner constants as floats.
#include <cstring>

#include "gpu/pixel_pipeline.h"

// The decoded program that sw3d_combine_as evaluates; it picks the road by the class stored in it
// unless the caller names another.
sw_cprog s_cp;
// One pair per general stage, loaded into registers 1 and 2 when that stage begins.
float s_cf0[8][4], s_cf1[8][4];
// The final combiner's own pair for registers 1 and 2, then the fog colour for register 3.
float s_ff0[4], s_ff1[4], s_fogc[4];

// Alpha sits in the top byte and blue in the lowest: 0x80FF0000 gives 1, 0, 0 and 128/255, about
// 0.502.
void argb_to_float(uint32_t argb, float out[4]) {
    out[0] = ((argb >> 16) & 0xFF) / 255.0f;
    out[1] = ((argb >> 8) & 0xFF) / 255.0f;
    out[2] = (argb & 0xFF) / 255.0f;
    out[3] = (argb >> 24) / 255.0f;
}

// Control bits 12 and 16 choose, for factor 0 and factor 1 separately, between one constant per
// stage and slot 0 shared by the eight stages.
void sw3d_setup_constants() {
    const uint32_t control = s_3d.combiner_control;
    for (int i = 0; i < 8; i++) {
        argb_to_float(s_3d.factor0[(control & (1u << 12)) ? i : 0], s_cf0[i]);
        argb_to_float(s_3d.factor1[(control & (1u << 16)) ? i : 0], s_cf1[i]);
    }
    argb_to_float(s_3d.factor0[0], s_ff0);
    argb_to_float(s_3d.factor1[0], s_ff1);
    // Here red is the lowest byte, the reverse of argb_to_float's order, so that helper would swap
    // red and blue.
    const uint32_t fc = s_3d.fog_color;
    s_fogc[0] = (fc & 0xFF) / 255.0f;
    s_fogc[1] = ((fc >> 8) & 0xFF) / 255.0f;
    s_fogc[2] = ((fc >> 16) & 0xFF) / 255.0f;
    // A filler: sw3d_combine_as copies three components and puts the pixel's fog factor in the
    // fourth.
    s_fogc[3] = 1.0f;
}

namespace {

// Bits 0-3 are the register, bit 4 the alpha flag, bits 5-7 the mapping: 0x3C is register 12,
// alpha, mapping 1.
sw_cin input(uint32_t byte) {
    return {static_cast<uint8_t>(byte & 0xF), static_cast<uint8_t>((byte >> 4) & 1),
            static_cast<uint8_t>((byte >> 5) & 7)};
}

inline uint8_t bits(uint32_t w, int lo, int n) {
    return static_cast<uint8_t>((w >> lo) & ((1u << n) - 1));
}

// Register 0 holds zero, which mappings 0 and 6 keep; mapping 1 would turn it into one.
inline bool zero_input(const sw_cin& c) { return c.reg == 0 && (c.map == 0 || c.map == 6); }
inline bool is(const sw_cin& c, uint8_t reg, uint8_t alpha) { return c.reg == reg && c.alpha == alpha && c.map == 0; }
// These operations only multiply, by 1, 2 or 4, so op_scale can stand in for output_op.
inline bool scale_op(uint8_t op) { return op == 0 || op == 2 || op == 4; }

}  // namespace

// Returns 1 for a plain A.B product, 2 for that product blended with fog, 0 when the general
// stages must run.
uint32_t combiner_fast_class(const sw_cprog& p) {
    if (p.stages != 1) return 0;
    const sw_cstage& s = p.st[0];
    // C and D of the colour half (2, 3) and the alpha half (6, 7) must add nothing.
    for (int k : {2, 3, 6, 7})
        if (!zero_input(s.in[k])) return 0;
    if (s.ab_dot || s.cd_dot || s.c_mux || s.a_mux) return 0;
    if (!scale_op(s.c_op) || !scale_op(s.a_op)) return 0;
    if (s.c_cd_dst || s.a_cd_dst) return 0;
    // The product reaches spare 0 either through the A.B destination or,
    // as the graphics library writes every operation, through the sum
    // destination: with C and D zero the sum is A.B + 0, which scales and
    // clamps to the same value (a -0 product ends as +0 either way).
    const bool c_product = s.c_ab_dst == 12 ? !s.c_sum_dst && !s.c_ab_blue : !s.c_ab_dst && s.c_sum_dst == 12;
    const bool a_product = s.a_ab_dst == 12 ? !s.a_sum_dst : !s.a_ab_dst && s.a_sum_dst == 12;
    if (!c_product || !a_product) return 0;
    if (!p.final_on) return 1;
    const sw_cin* f = p.fin;
    const bool g_spare_alpha = is(f[6], 12, 1);
    // With A, B and C zero the final combiner passes D, spare 0, straight through.
    if (zero_input(f[0]) && zero_input(f[1]) && zero_input(f[2]) && is(f[3], 12, 0) && g_spare_alpha) return 1;
    // A is the fog factor, B spare 0 and C the fog colour: a blend between the two.
    if (is(f[0], 3, 1) && is(f[1], 12, 0) && is(f[2], 3, 0) && zero_input(f[3]) && g_spare_alpha) return 2;
    return 0;
}

void combiner_decode(sw_cprog* out) {
    sw_cprog p{};
    const uint32_t control = s_3d.combiner_control;
    p.stages = control & 0xFF;
    // The stage arrays have eight entries, so a larger count in the low byte is cut to 8.
    if (p.stages > 8) p.stages = 8;
    p.mux_msb = (control >> 8) & 1;
    for (uint32_t i = 0; i < 8; i++) {
        sw_cstage& s = p.st[i];
        const uint32_t ci = s_3d.color_icw[i], ai = s_3d.alpha_icw[i], co = s_3d.color_ocw[i], ao = s_3d.alpha_ocw[i];
        // The inputs are packed from the top byte down: A is bits 24-31, D bits 0-7.
        for (int k = 0; k < 4; k++) {
            s.in[k] = input(ci >> (24 - 8 * k));
            s.in[4 + k] = input(ai >> (24 - 8 * k));
        }
        s.ab_dot = bits(co, 13, 1);
        s.cd_dot = bits(co, 12, 1);
        s.c_mux = bits(co, 14, 1);
        s.c_op = bits(co, 15, 3);
        s.a_mux = bits(ao, 14, 1);
        s.a_op = bits(ao, 15, 3);
        s.c_ab_dst = bits(co, 4, 4);
        s.c_cd_dst = bits(co, 0, 4);
        s.c_sum_dst = bits(co, 8, 4);
        s.a_ab_dst = bits(ao, 4, 4);
        s.a_cd_dst = bits(ao, 0, 4);
        s.a_sum_dst = bits(ao, 8, 4);
        s.c_ab_blue = bits(co, 19, 1);
        s.c_cd_blue = bits(co, 18, 1);
    }
    const uint32_t w0 = s_3d.final_cw0, w1 = s_3d.final_cw1;
    p.final_on = (w0 || w1) ? 1 : 0;
    for (int k = 0; k < 4; k++) p.fin[k] = input(w0 >> (24 - 8 * k));
    p.fin[4] = input(w1 >> 24);
    p.fin[5] = input(w1 >> 16);
    p.fin[6] = input(w1 >> 8);
    p.clamp_sum = (w1 >> 7) & 1;
    // Register 15 is the E.F product; inputs 4 and 5 are E and F themselves and are not checked.
    for (int k : {0, 1, 2, 3, 6})
        if (p.fin[k].reg == 15) p.reads_ef = 1;
    // Comes last because the class depends on the stages, final_on and final inputs filled in
    // above.
    p.fast = combiner_fast_class(p);
    *out = p;
}
