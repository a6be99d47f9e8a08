// The specialised combiner shader: the steps of the generic ps_main with the
// key's values fixed, so the compiled shader has no loops or register
// selection left.
#include <cstdarg>
#include <cstdio>

#include "gpu/hlsl_builtin.h"
#include "gpu/hwps.h"

namespace {

void cat(std::string& s, const char* format, ...) __attribute__((format(printf, 2, 3)));
void cat(std::string& s, const char* format, ...) {
    char buf[1024];
    va_list a;
    va_start(a, format);
    const int n = vsnprintf(buf, sizeof buf, format, a);
    va_end(a);
    // vsnprintf returns the length the whole text needs, which can exceed the buffer; longer text
    // is cut to 1023 characters, and an error appends nothing.
    if (n > 0) s.append(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
}

// Input mappings, indexed by bits 8 to 10 of an input code. Each string serves as a format with
// exactly one %s, the register read.
const char* const kMappings[8] = {
    "max(%s, 0.0)",          "(1.0 - saturate(%s))", "(2.0 * max(%s, 0.0) - 1.0)", "(-2.0 * max(%s, 0.0) + 1.0)",
    "(max(%s, 0.0) - 0.5)", "(-max(%s, 0.0) + 0.5)", "(%s)",                        "(-(%s))",
};

// Code 0x218 has mapping 2; with the read "R8.a" the result is "(2.0 * max(R8.a, 0.0) - 1.0)".
std::string mapped(int32_t code, const std::string& read) {
    char buf[160];
    snprintf(buf, sizeof buf, kMappings[(code >> 8) & 7], read.c_str());
    return buf;
}

// An alpha input: the register's alpha, or its blue without the alpha bit.
std::string alpha_input(int32_t code) {
    return mapped(code, "R" + std::to_string(code & 15) + ((code & 16) ? ".a" : ".b"));
}

// Scales and biases a result, then clamps it to -1..1. Op 3 turns 0.75 into (0.75 - 0.5) * 2 =
// 0.5; op 5 and unlisted values get the plain clamp.
std::string output_op(int32_t op, const char* value) {
    char buf[96];
    switch (op) {
    case 1: snprintf(buf, sizeof buf, "clamp((%s) - 0.5, -1.0, 1.0)", value); break;
    case 2: snprintf(buf, sizeof buf, "clamp((%s) * 2.0, -1.0, 1.0)", value); break;
    case 3: snprintf(buf, sizeof buf, "clamp(((%s) - 0.5) * 2.0, -1.0, 1.0)", value); break;
    case 4: snprintf(buf, sizeof buf, "clamp((%s) * 4.0, -1.0, 1.0)", value); break;
    case 6: snprintf(buf, sizeof buf, "clamp((%s) * 0.5, -1.0, 1.0)", value); break;
    default: snprintf(buf, sizeof buf, "clamp(%s, -1.0, 1.0)", value); break;
    }
    return buf;
}

// The normal a dot-product stage reads from register `reg` by dot mode `m`.
std::string normal(const char* reg, int32_t m) {
    char buf[48];
    // Mode 0 takes the colour as it is, mode 3 leaves the decoding to dnorm, and the others spread
    // 0..1 to -1..1, so 0.5 becomes 0.
    if (m == 0)
        snprintf(buf, sizeof buf, "%s.rgb", reg);
    else if (m == 3)
        snprintf(buf, sizeof buf, "dnorm(%s, 3)", reg);
    else
        snprintf(buf, sizeof buf, "(%s.rgb * 2.0 - 1.0)", reg);
    return buf;
}

// Indexed by alpha function 0 to 6; a8 and r are the integers that ps_spec declares around the
// test.
const char* const kAlphaTests[7] = {"false", "a8 < r", "a8 == r", "a8 <= r", "a8 > r", "a8 != r", "a8 >= r"};

// Emits one combiner stage as a block of its own, so the next stage can declare the same names.
// Results are computed into locals before a destination is written: a stage that reads and writes
// R12 reads the old value throughout.
void emit_stage(std::string& s, const ps_key& k, int n) {
    const int32_t* cin = k.st[n][0];
    const int32_t* ain = k.st[n][1];
    const int32_t* f1 = k.st[n][2];
    const int32_t* f2 = k.st[n][3];
    const int32_t* f3 = k.st[n][4];
    // The stage constants are read from PSC at run time; they are not in the key, so changing them
    // needs no new shader.
    cat(s, "  { R1 = st[%d].c0; R2 = st[%d].c1;\n", n, n);
    cat(s, "    float3 A = %s, B = %s, C = %s, D = %s;\n", ps_crgb(cin[0]).c_str(), ps_crgb(cin[1]).c_str(),
        ps_crgb(cin[2]).c_str(), ps_crgb(cin[3]).c_str());
    // A dot product is one number, spread over the three channels so that the code after it stays
    // the same.
    cat(s, "    float3 ab = %s, cd = %s;\n", (f1[1] & 2) ? "dot(A, B).xxx" : "A * B",
        (f1[1] & 1) ? "dot(C, D).xxx" : "C * D");
    // Declared only when a colour or alpha mux uses it. Without misc[1] the lowest bit of the
    // 8-bit alpha decides: 0.2 gives 51, which is odd, so cd is chosen.
    if (f1[1] & 12)
        cat(s, "    bool sel = %s;\n", k.misc[1] ? "R12.a >= 0.5" : "(((int)(R12.a * 255.0 + 0.5)) & 1) != 0");
    cat(s, "    float3 sm = %s;\n", (f1[1] & 4) ? "sel ? cd : ab" : "ab + cd");
    cat(s, "    float3 rab = %s;\n", output_op(f1[2], "ab").c_str());
    cat(s, "    float3 rcd = %s;\n", output_op(f1[2], "cd").c_str());
    cat(s, "    float3 rsm = %s;\n", output_op(f1[2], "sm").c_str());
    cat(s, "    float a0 = %s, a1 = %s, a2 = %s, a3 = %s;\n", alpha_input(ain[0]).c_str(), alpha_input(ain[1]).c_str(),
        alpha_input(ain[2]).c_str(), alpha_input(ain[3]).c_str());
    // The trailing underscore avoids asm, a reserved word in HLSL.
    cat(s, "    float aab = a0 * a1, acd = a2 * a3, asm_ = %s;\n", (f1[1] & 8) ? "sel ? acd : aab" : "aab + acd");
    cat(s, "    float ra0 = %s;\n", output_op(f1[3], "aab").c_str());
    cat(s, "    float ra1 = %s;\n", output_op(f1[3], "acd").c_str());
    cat(s, "    float ra2 = %s;\n", output_op(f1[3], "asm_").c_str());
    // Destination 0 discards the result. The order of the writes matters when destinations
    // coincide: the later one wins, so an alpha output replaces a blue-to-alpha copy in the same
    // register.
    if (f2[0]) {
        cat(s, "    R%d.rgb = rab;\n", f2[0] & 15);
        if (f3[3] & 2) cat(s, "    R%d.a = rab.b;\n", f2[0] & 15);
    }
    if (f2[1]) {
        cat(s, "    R%d.rgb = rcd;\n", f2[1] & 15);
        if (f3[3] & 1) cat(s, "    R%d.a = rcd.b;\n", f2[1] & 15);
    }
    if (f2[2]) cat(s, "    R%d.rgb = rsm;\n", f2[2] & 15);
    if (f3[0]) cat(s, "    R%d.a = ra0;\n", f3[0] & 15);
    if (f3[1]) cat(s, "    R%d.a = ra1;\n", f3[1] & 15);
    if (f3[2]) cat(s, "    R%d.a = ra2;\n", f3[2] & 15);
    s += "  }\n";
}

}  // namespace

std::string ps_crgb(int32_t code) {
    const std::string reg = "R" + std::to_string(code & 15);
    // A colour input reading alpha repeats it in three channels: 0x618 gives "((R8.a)).xxx".
    if (code & 16) return "(" + mapped(code, reg + ".a") + ").xxx";
    return mapped(code, reg + ".rgb");
}

// Leaves the result of stage t in R8 + t. Modes 0 and 4 need no texture, so they are settled
// before the bound flag is looked at; an unbound stage reads opaque black.
void ps_gen_stex(std::string& s, const ps_key& k, int t) {
    const int r = 8 + t;
    const int32_t mode = k.smode[t], flags = k.sflags[t];
    if (mode == 0) return cat(s, "  R%d = float4(0, 0, 0, 0);\n", r);
    if (mode == 4) return cat(s, "  R%d = saturate(i.t%d);\n", r, t);
    if (!(flags & PSF_BOUND)) return cat(s, "  R%d = float4(0, 0, 0, 1);\n", r);
    cat(s, "  { float2 uv = i.t%d.xy;\n", t);
    // Projects the coordinates; w of 0 would divide by zero and w of 1 would change nothing.
    if (mode == 1) cat(s, "    if (i.t%d.w != 0.0 && i.t%d.w != 1.0) uv /= i.t%d.w;\n", t, t, t);
    // Texel coordinates become 0..1: u = 320 on a texture 640 wide gives 0.5.
    if (!(flags & PSF_NORMALISED)) cat(s, "    uv *= sscale[%d].xy;\n", t);
    // Loads one texel unfiltered, because blending neighbours would mix the packed bytes. The
    // depth is turned back into a 24-bit integer and split: 0x123456 gives red 0x34, green 0x56,
    // blue 0 and alpha 0x12.
    if (flags & PSF_DEPTH) {
        cat(s, "    uint tw, th; tx%d.GetDimensions(tw, th);\n", t);
        s += "    int2 p = clamp(int2(floor(uv * float2(tw, th))), int2(0, 0), int2(tw, th) - 1);\n";
        cat(s, "    uint z = (uint)(tx%d.Load(int3(p, 0)).r * 16777215.0 + 0.5);\n", t);
        cat(s, "    R%d = float4(((z >> 8) & 255) / 255.0, (z & 255) / 255.0, 0.0, ((z >> 16) & 255) / 255.0); }\n", r);
    } else {
        cat(s, "    R%d = tx%d.Sample(sm%d, uv); }\n", r, t, t);
    }
}

// Writes the shader in the order the data flows: texture stages, colours and fog, combiners, alpha
// test. Stages must stay in ascending order, since a dot-product stage reads the registers and dot
// products of earlier ones.
std::string ps_spec(const ps_key& k) {
    std::string s;
    s.reserve(8192);
    s.append(hlsl_decls());
    s += "float4 ps_spec(VO i) : SV_Target {\n"
         "  float4 R0 = 0, R1 = 0, R2 = 0, R3 = 0, R4 = 0, R5 = 0, R6 = 0, R7 = 0;\n"
         "  float4 R8 = 0, R9 = 0, R10 = 0, R11 = 0, R12 = 0, R13 = 0, R14 = 0, R15 = 0;\n"
         "  float dp1 = 0, dp2 = 0;\n";
    auto used = [&](int t) { return (k.sflags[t] & PSF_USED) != 0; };
    auto bound = [&](int t) { return (k.sflags[t] & PSF_BOUND) != 0; };
    if (used(0)) ps_gen_stex(s, k, 0);
    // Mode 17 yields no colour, just dp1, the first coordinate for a mode 9 lookup in stage 2.
    if (k.smode[1] == 17)
        cat(s, "  dp1 = dot(i.t1.xyz, %s); R9 = 0;\n", normal("R8", k.sdot[1]).c_str());
    else if (used(1))
        ps_gen_stex(s, k, 1);
    const char* n2 = k.sinp[2] ? "R9" : "R8";
    if (k.smode[2] == 9) {
        if (bound(2))
            cat(s, "  R10 = tx2.Sample(sm2, float2(dp1, dot(i.t2.xyz, %s)));\n", normal(n2, k.sdot[2]).c_str());
        else
            s += "  R10 = float4(0, 0, 0, 1);\n";
    } else if (k.smode[2] == 17) {
        cat(s, "  dp2 = dot(i.t2.xyz, %s); R10 = 0;\n", normal(n2, k.sdot[2]).c_str());
    } else if (used(2)) {
        ps_gen_stex(s, k, 2);
    }
    // As in stage 2, but the first coordinate is dp2, which stays 0 unless stage 2 was in mode 17.
    if (k.smode[3] == 9) {
        const char* n3 = k.sinp[3] == 2 ? "R10" : k.sinp[3] == 1 ? "R9" : "R8";
        if (bound(3))
            cat(s, "  R11 = tx3.Sample(sm3, float2(dp2, dot(i.t3.xyz, %s)));\n", normal(n3, k.sdot[3]).c_str());
        else
            s += "  R11 = float4(0, 0, 0, 1);\n";
    } else if (used(3)) {
        ps_gen_stex(s, k, 3);
    }
    s += "  R4 = i.d0; R5 = i.d1;\n  R3 = float4(fogc.rgb, 1.0);\n";
    if (k.fog_on) {
        s += "  { float dd = i.fog.x, f;\n";
        const int32_t m = k.fog_mode;
        // 0x802 to 0x804 use the magnitude of the distance, then the same formulas as 0x800, 0x801
        // and the linear case. Linear with fogp.x = 2, fogp.y = -0.01 and distance 50 gives 2 -
        // 0.5 - 1 = 0.5.
        if (m == 0x802 || m == 0x803 || m == 0x804) s += "    dd = abs(dd);\n";
        if (m == 0x800 || m == 0x802)
            s += "    f = fogp.x + exp2(dd * fogp.y * 16.0) - 1.5;\n";
        else if (m == 0x801 || m == 0x803)
            s += "    f = fogp.x + exp2(-dd * dd * fogp.y * fogp.y * 32.0) - 1.5;\n";
        else
            s += "    f = fogp.x + dd * fogp.y - 1.0;\n";
        s += "    R3.a = saturate(f); }\n";
    }
    // R12 starts with the alpha of texture 0, which the first combiner stage can read.
    s += "  R12.a = R8.a;\n  float4 o;\n";
    if (!k.misc[3]) {
        cat(s, "  o = %s * R4;\n", k.tex0 ? "R8" : "float4(1, 1, 1, 1)");
    } else {
        // Clamped to the eight stages the key holds, by the same rule as in ps_key_from_psc.
        const int stages = k.misc[0] < 0 ? 0 : k.misc[0] > 8 ? 8 : k.misc[0];
        for (int n = 0; n < stages; n++) emit_stage(s, k, n);
        if (!k.fin1[3]) {
            s += "  o = saturate(R12);\n";
        } else {
            // R1 and R2 held the last stage's constants; the final combiner has its own pair.
            s += "  R1 = ff0; R2 = ff1;\n";
            // The product E * F and the sum in R14 come before A to D, which may name R15 or R14
            // as inputs.
            cat(s, "  { float3 E = %s, F = %s;\n    R15.rgb = E * F; }\n", ps_crgb(k.fin1[0]).c_str(),
                ps_crgb(k.fin1[1]).c_str());
            s += "  R14.rgb = R5.rgb + R12.rgb;\n";
            if (k.misc[2]) s += "  R14.rgb = min(R14.rgb, 1.0);\n";
            cat(s, "  { float3 A = %s, B = %s, C = %s, D = %s;\n", ps_crgb(k.fin0[0]).c_str(),
                ps_crgb(k.fin0[1]).c_str(), ps_crgb(k.fin0[2]).c_str(), ps_crgb(k.fin0[3]).c_str());
            // A blends between C and B, and D is added: A = 0.25, B = 1, C = 0, D = 0.5 gives
            // 0.75.
            s += "    float3 sa = saturate(A);\n    o.rgb = saturate(sa * B + (1.0 - sa) * C + D);\n";
            cat(s, "    o.a = saturate(%s); }\n", alpha_input(k.fin1[2]).c_str());
        }
    }
    // Compares in 8-bit steps: alpha 0.5 becomes 128. The reference comes from PSC at run time, so
    // it does not multiply shaders. Functions above 6 emit no test, and the pixel passes.
    if (k.atest_on && (k.atest_func & 15) <= 6)
        cat(s,
            "  { int a8 = (int)(saturate(o.a) * 255.0 + 0.5), r = atest.z;\n    if (!(%s)) discard; }\n",
            kAlphaTests[k.atest_func & 15]);
    s += "  return o;\n}\n";
    return s;
}

void ps_key_from_psc(const psc_buffer& p, ps_key* k) {
    *k = ps_key{};
    // Without combiners their fields stay zero, so states that differ only in unused combiner
    // settings share one shader. Stages beyond the count are left zero for the same reason.
    const bool combiners = p.misc[3] != 0;
    if (combiners) {
        const int stages = p.misc[0] < 0 ? 0 : p.misc[0] > 8 ? 8 : p.misc[0];
        for (int n = 0; n < stages; n++) {
            const psc_stage& st = p.st[n];
            const int32_t* rows[5] = {st.cin, st.ain, st.f1, st.f2, st.f3};
            for (int r = 0; r < 5; r++)
                for (int c = 0; c < 4; c++) k->st[n][r][c] = rows[r][c];
        }
        for (int c = 0; c < 4; c++) {
            k->fin0[c] = p.fin0[c];
            k->fin1[c] = p.fin1[c];
            k->misc[c] = p.misc[c];
        }
    }
    k->fog_on = p.fogp[3] != 0.0f;
    // The mode travels in a float vector; values this small convert back exactly.
    k->fog_mode = static_cast<int32_t>(p.fogp[2]);
    for (int t = 0; t < 4; t++) {
        k->smode[t] = p.smode[t];
        k->sflags[t] = p.sflags[t];
        k->sdot[t] = p.sdot[t];
        k->sinp[t] = p.sinp[t];
    }
    k->atest_on = p.atest[0] != 0;
    // Zeroed when the test is off, so a leftover function does not make a second key.
    k->atest_func = k->atest_on ? p.atest[1] : 0;
    k->tex0 = combiners ? 0 : p.atest[3];
}
