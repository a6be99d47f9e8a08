// Translation of a decoded vertex program into HLSL. One text is built with
// three markers (header, input, body) and filled twice: the plain variant
// and, when the program has inputs, the ring-constant variant.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "gpu/hwvp.h"

namespace {

const char kHeaderSlot[] = "@@HEADER@@";
const char kInputSlot[] = "@@INPUT@@";
const char kBodySlot[] = "@@BODY@@";

void cat(std::string& s, const char* format, ...) __attribute__((format(printf, 2, 3)));
void cat(std::string& s, const char* format, ...) {
    char small[512];
    va_list a;
    va_start(a, format);
    const int n = vsnprintf(small, sizeof small, format, a);
    va_end(a);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof small) {
        s.append(small, static_cast<size_t>(n));
        return;
    }
    // The first pass returned the full length, so the second has exact room: 600 characters need
    // 601 bytes with the terminator. The argument list is started again because the first pass
    // used it up.
    std::string big(static_cast<size_t>(n) + 1, '\0');
    va_start(a, format);
    vsnprintf(big.data(), big.size(), format, a);
    va_end(a);
    s.append(big.data(), static_cast<size_t>(n));
}

// ".xyzw" letters for the mask bits 3 (x) to 0 (w).
void mask_text(uint32_t mask, char out[6]) {
    // Mask 0xA (bits 3 and 1) gives ".xz". Mask 0 gives a bare ".", which is not valid HLSL, so
    // emit_instr() tests the mask before using the text.
    int n = 0;
    out[n++] = '.';
    for (int b = 3; b >= 0; b--)
        if (mask & (1u << b)) out[n++] = "xyzw"[3 - b];
    out[n] = 0;
}

// CK has to be defined by the header text placed before this. kc() gives (0,0,0,1) outside 0 to
// 191; rcc() clamps the magnitude but keeps the sign, even of negative zero. For example vexp(2.5)
// gives (4, 0.5, 5.66, 1) and vlog(10) gives (3, 1.25, 3.32, 1). The struct is left open for the
// input declarations.
const char kPrelude[] =
    "float4 kc(int i) { return (i >= 0 && i < 192) ? CK(i) : float4(0,0,0,1); }\n"
    "float4 rcc(float x) { float r = 1.0 / x; float ar = abs(r);\n"
    "  ar = (ar < 5.42101e-20) ? 5.42101e-20 : ((ar > 1.884467e+19) ? 1.884467e+19 : ar);\n"
    "  r = (r < 0 || (r == 0 && asuint(r) == 0x80000000)) ? -ar : ar; return float4(r,r,r,r); }\n"
    "float4 vexp(float x) { float fl = floor(x); return float4(exp2(fl), x - fl, exp2(x), 1); }\n"
    "float4 vlog(float x) { x = abs(x); if (x == 0) return float4(-asfloat(0x7f800000), 1, -asfloat(0x7f800000), 1);\n"
    "  float e = floor(log2(x)); return float4(e, x / exp2(e), log2(x), 1); }\n"
    "float4 vlit(float4 s) { float nl = max(s.x, 0), nh = max(s.y, 0); float pw = clamp(s.w, -127.9961, 127.9961);\n"
    "  return float4(1, nl, (s.x > 0) ? pow(nh, pw) : 0, 1); }\n"
    "struct VI {";

// Registers start at zero and outputs at (0,0,0,1), except o[3], which is all ones: a program that
// does not write it leaves d0 white.
const char kMainStart[] =
    " };\n"
    "struct VO { float4 pos:SV_Position; float4 d0:COLOR0; float4 d1:COLOR1; float4 fog:TEXCOORD4;\n"
    "            float4 t0:TEXCOORD0; float4 t1:TEXCOORD1; float4 t2:TEXCOORD2; float4 t3:TEXCOORD3; };\n"
    "VO vs_hw(VI vin) {\n"
    "  float4 R[16]; float4 o[13]; int a0 = 0; float4 m, l;\n"
    "  [unroll] for (int q = 0; q < 16; q++) R[q] = float4(0,0,0,0);\n"
    "  [unroll] for (int q2 = 0; q2 < 13; q2++) o[q2] = float4(0,0,0,1);\n"
    "  o[3] = float4(1,1,1,1);\n";

// o[0] is taken as a position already divided by w, so it is multiplied by w again for the
// rasteriser to divide. Were vp.x 2/640, x = 320 would come out at 0, the centre; y runs the other
// way. A w of 0 becomes 1e-30 to keep that division defined.
const char kEpilogue[] =
    "  VO r;\n"
    "  float w = o[0].w; if (w == 0) w = 1e-30;\n"
    "  float4 P = float4(o[0].xyz * w, w);\n"
    "  r.pos = float4(P.x * vp.x - P.w, P.w - P.y * vp.y, P.z * vp.z, P.w);\n"
    "  r.d0 = saturate(o[3]); r.d1 = saturate(o[4]); r.fog = float4(o[5].x, 0, 0, 0);\n"
    "  r.t0 = o[9]; r.t1 = o[10]; r.t2 = o[11]; r.t3 = o[12];\n"
    "  return r;\n"
    "}\n";

const char kPlainHeader[] = "cbuffer VPC : register(b2) { float4 c[192]; };\n#define CK(i) c[i]\n";
// g_sb is the place of constant 0 in RING4. It is looked up per vertex through RING1, so the
// vertices of one draw can read different sets of constants; kRingBody sets it ahead of the first
// CK.
const char kRingHeader[] =
    "Buffer<float4> RING4 : register(t14);\nBuffer<uint> RING1 : register(t15);\nstatic uint g_sb;\n"
    "#define CK(i) RING4[g_sb + (uint)(i)]\n";
const char kRingInput[] = " uint pvid:SV_VertexID; uint cbase:CBASE;";
const char kRingBody[] = "  g_sb = RING1[vin.cbase + vin.pvid];\n";

// The scalar operations take .x after the operand's own swizzle, so a C swizzled .wwww supplies w.
// An ilu of 0 or above 7 adds no line and l stays zero.
void emit_ilu(std::string& s, uint32_t ilu, const char* c) {
    switch (ilu) {
    case 1: cat(s, "  l = %s;\n", c); break;
    case 2: cat(s, "  l = (1.0 / (%s).x).xxxx;\n", c); break;
    case 3: cat(s, "  l = rcc((%s).x);\n", c); break;
    case 4: cat(s, "  l = (1.0 / sqrt(abs((%s).x))).xxxx;\n", c); break;
    case 5: cat(s, "  l = vexp((%s).x);\n", c); break;
    case 6: cat(s, "  l = vlog((%s).x);\n", c); break;
    case 7: cat(s, "  l = vlit(%s);\n", c); break;
    default: break;
    }
}

// Results go to m and l first and to the registers only afterwards, so an instruction that writes
// a register it also reads sees the old value in both units.
void emit_instr(std::string& s, const vpd_instr& d) {
    char a[96], b[96], c[96];
    hwvp_src_expr(d.op[0], a);
    hwvp_src_expr(d.op[1], b);
    hwvp_src_expr(d.op[2], c);
    s += "  m = float4(0,0,0,0); l = float4(0,0,0,0);\n";
    // Both units read their sources before either writes: beside an ARL the
    // ILU line comes first, so a relative read of C still sees the old a0.
    if (d.mac == 13) emit_ilu(s, d.ilu, c);
    switch (d.mac) {
    case 1: cat(s, "  m = %s;\n", a); break;
    case 2: cat(s, "  m = %s * %s;\n", a, b); break;
    case 3: cat(s, "  m = %s + %s;\n", a, c); break;
    case 4: cat(s, "  m = %s * %s + %s;\n", a, b, c); break;
    case 5: cat(s, "  m = dot((%s).xyz, (%s).xyz).xxxx;\n", a, b); break;
    case 6: cat(s, "  { float4 A_ = %s, B_ = %s; m = (dot(A_.xyz, B_.xyz) + B_.w).xxxx; }\n", a, b); break;
    case 7: cat(s, "  m = dot(%s, %s).xxxx;\n", a, b); break;
    case 8: cat(s, "  { float4 A_ = %s, B_ = %s; m = float4(1, A_.y * B_.y, A_.z, B_.w); }\n", a, b); break;
    case 9: cat(s, "  m = min(%s, %s);\n", a, b); break;
    case 10: cat(s, "  m = max(%s, %s);\n", a, b); break;
    case 11: cat(s, "  m = (%s < %s) ? 1.0 : 0.0;\n", a, b); break;
    case 12: cat(s, "  m = (%s >= %s) ? 1.0 : 0.0;\n", a, b); break;
    // The 0.001 lets a value just under a whole number count as that number: 2.9995 gives 3, while
    // 2.5 still gives 2.
    case 13: cat(s, "  a0 = (int)floor((%s).x + 0.001);\n", a); break;
    default: break;
    }
    if (d.mac != 13) emit_ilu(s, d.ilu, c);
    char mm[6], im[6], om[6];
    mask_text(d.mac_mask, mm);
    mask_text(d.ilu_mask, im);
    mask_text(d.out_mask, om);
    // Reads of register 12 go to o[0] in hwvp_src_expr(), so R[12] gets no writes; ARL (13) has
    // set a0 and has no vector result to store.
    if (d.mac != 0 && d.mac != 13 && d.mac_mask && d.out_reg < 16 && d.out_reg != 12)
        cat(s, "  R[%u]%s = m%s;\n", d.out_reg, mm, mm);
    if (d.ilu && d.ilu_mask) {
        // Beside a MAC operation, ARL included, the ILU result goes to R1 whatever out_reg says;
        // alone it goes to out_reg.
        const unsigned r = d.mac ? 1u : d.out_reg;
        if (r < 16 && r != 12) cat(s, "  R[%u]%s = l%s;\n", r, im, im);
    }
    if (d.out_mask && d.out_bank == 1 && d.out_addr <= 12)
        cat(s, "  o[%u]%s = %s%s;\n", d.out_addr, om, d.out_ilu ? "l" : "m", om);
}

}  // namespace

void hwvp_src_expr(const vpd_operand& o, char out[96]) {
    char base[48];
    switch (o.kind) {
    case 3:
        // A relative index is known only at run time, so kc() checks it; a fixed index of 192 or
        // more is settled here.
        if (o.rel)
            snprintf(base, sizeof base, "kc(%d + a0)", o.cidx);
        else if (o.cidx >= 192)
            snprintf(base, sizeof base, "float4(0,0,0,1)");
        else
            snprintf(base, sizeof base, "CK(%d)", o.cidx);
        break;
    case 2: snprintf(base, sizeof base, "v%u", o.reg); break;
    case 1:
        if (o.reg == 12)
            snprintf(base, sizeof base, "o[0]");
        else
            snprintf(base, sizeof base, "R[%u]", o.reg);
        break;
    default: snprintf(base, sizeof base, "float4(0,0,0,1)"); break;
    }
    snprintf(out, 96, "%s(%s).%c%c%c%c", o.neg ? "-" : "", base, "xyzw"[o.swz[0] & 3], "xyzw"[o.swz[1] & 3],
             "xyzw"[o.swz[2] & 3], "xyzw"[o.swz[3] & 3]);
}

std::string hwvp_subst(const std::string& text, const char* marker, const char* with) {
    std::string out = text;
    const size_t at = out.find(marker);
    if (at != std::string::npos) out.replace(at, strlen(marker), with);
    return out;
}

void hwvp_translate(const vpd_instr* prog, uint32_t len, hwvp_entry* e) {
    e->text.clear();
    e->ring_text.clear();
    uint32_t used = 0, consts = 0;
    for (uint32_t i = 0; i < len; i++) {
        const vpd_instr& d = prog[i];
        // emit_instr() writes outputs for bank 1 only, so a masked write to bank 0 fails the whole
        // program, leaving both texts empty.
        if (d.out_mask && d.out_bank == 0) {
            e->state.store(HWVP_FAILED, std::memory_order_release);
            return;
        }
        for (const vpd_operand& o : d.op) {
            if (o.kind == 2) used |= 1u << (o.reg & 15);
            if (o.kind == 3) {
                // One relative read makes it 192 for good; otherwise the highest fixed index
                // counts, so c[7] gives 8.
                if (o.rel)
                    consts = 192;
                else if (o.cidx >= 0 && o.cidx <= 191 && static_cast<uint32_t>(o.cidx) >= consts)
                    consts = static_cast<uint32_t>(o.cidx) + 1;
            }
        }
    }
    e->n_inputs = 0;
    for (uint32_t n = 0; n < 16; n++)
        if (used & (1u << n)) e->inputs[e->n_inputs++] = static_cast<uint8_t>(n);
    e->n_consts = consts;
    try {
        std::string s;
        s.reserve(0x4000);
        s += "cbuffer VSC : register(b0) { float4 vp; };\n";
        s += kHeaderSlot;
        s += kPrelude;
        for (uint32_t k = 0; k < e->n_inputs; k++) cat(s, " float4 v%u:TEXCOORD%u;", e->inputs[k], k);
        // Keeps struct VI from being empty; make_plain() builds no layout for such a program.
        if (!e->n_inputs) s += " uint vid:SV_VertexID;";
        s += kInputSlot;
        s += kMainStart;
        s += kBodySlot;
        for (uint32_t k = 0; k < e->n_inputs; k++) cat(s, "  float4 v%u = vin.v%u;\n", e->inputs[k], e->inputs[k]);
        for (uint32_t i = 0; i < len; i++) {
            emit_instr(s, prog[i]);
            if (prog[i].final_flag) break;
        }
        s += kEpilogue;
        if (e->n_inputs)
            e->ring_text =
                hwvp_subst(hwvp_subst(hwvp_subst(s, kHeaderSlot, kRingHeader), kInputSlot, kRingInput), kBodySlot,
                           kRingBody);
        e->text = hwvp_subst(hwvp_subst(hwvp_subst(s, kHeaderSlot, kPlainHeader), kInputSlot, ""), kBodySlot, "");
    } catch (const std::bad_alloc&) {
        // ring_text may already be complete when memory runs out; with both emptied, nothing is
        // compiled and no wake-up is sent.
        e->text.clear();
        e->ring_text.clear();
        e->state.store(HWVP_FAILED, std::memory_order_release);
    }
}
