// A generic register-combiner pixel shader for compilers that refuse the
// product's ps_main (test fixture, not product code). Written only in forms
// Wine 8's compiler takes: no calls of user functions, no conditional
// operator, no variable index into an array, no loops, no exp2 (pow(2, x)),
// no discard (so no alpha test). The registers are sixteen variables;
// reading and writing a register by its code are if chains, and the eight
// stages are unrolled, all by macros. A macro used inside another takes
// only the outer macro's own variables (that preprocessor expands it before
// putting the outer arguments in). Texture-shader dot-product modes and
// depth textures read as colour are left out. Reads the same constants (PSC)
// and vertex outputs as the product's shader.
#pragma once
#include <string>

#include "gpu/hlsl_builtin.h"

namespace combiner_substitute {

inline const char kText[] = R"(
#define GETR(d, code) { int gq_ = code & 15; d = r0; \
  if (gq_ == 1) d = r1; if (gq_ == 2) d = r2; if (gq_ == 3) d = r3; if (gq_ == 4) d = r4; \
  if (gq_ == 5) d = r5; if (gq_ == 6) d = r6; if (gq_ == 7) d = r7; if (gq_ == 8) d = r8; \
  if (gq_ == 9) d = r9; if (gq_ == 10) d = r10; if (gq_ == 11) d = r11; if (gq_ == 12) d = r12; \
  if (gq_ == 13) d = r13; if (gq_ == 14) d = r14; if (gq_ == 15) d = r15; }
#define PUTRGB(code, v) { int pq_ = code & 15; \
  if (pq_ == 0) r0.rgb = v; if (pq_ == 1) r1.rgb = v; if (pq_ == 2) r2.rgb = v; if (pq_ == 3) r3.rgb = v; \
  if (pq_ == 4) r4.rgb = v; if (pq_ == 5) r5.rgb = v; if (pq_ == 6) r6.rgb = v; if (pq_ == 7) r7.rgb = v; \
  if (pq_ == 8) r8.rgb = v; if (pq_ == 9) r9.rgb = v; if (pq_ == 10) r10.rgb = v; if (pq_ == 11) r11.rgb = v; \
  if (pq_ == 12) r12.rgb = v; if (pq_ == 13) r13.rgb = v; if (pq_ == 14) r14.rgb = v; if (pq_ == 15) r15.rgb = v; }
#define PUTA(code, v) { int paq_ = code & 15; \
  if (paq_ == 0) r0.a = v; if (paq_ == 1) r1.a = v; if (paq_ == 2) r2.a = v; if (paq_ == 3) r3.a = v; \
  if (paq_ == 4) r4.a = v; if (paq_ == 5) r5.a = v; if (paq_ == 6) r6.a = v; if (paq_ == 7) r7.a = v; \
  if (paq_ == 8) r8.a = v; if (paq_ == 9) r9.a = v; if (paq_ == 10) r10.a = v; if (paq_ == 11) r11.a = v; \
  if (paq_ == 12) r12.a = v; if (paq_ == 13) r13.a = v; if (paq_ == 14) r14.a = v; if (paq_ == 15) r15.a = v; }
#define IMAP(o, v, m) { int im_ = m; o = max(v, 0.0); \
  if (im_ == 1) o = 1.0 - saturate(v); if (im_ == 2) o = 2.0 * max(v, 0.0) - 1.0; \
  if (im_ == 3) o = -2.0 * max(v, 0.0) + 1.0; if (im_ == 4) o = max(v, 0.0) - 0.5; \
  if (im_ == 5) o = -max(v, 0.0) + 0.5; if (im_ == 6) o = v; if (im_ == 7) o = -v; }
#define CRGB(o, code) { int cc_ = code; float4 ct_; GETR(ct_, cc_) float3 cv_ = ct_.rgb; \
  if ((cc_ & 16) != 0) cv_ = float3(ct_.a, ct_.a, ct_.a); int cm_ = (cc_ >> 8) & 7; float3 cr_; IMAP(cr_, cv_, cm_) \
  o = cr_; }
#define CALPHA(o, code) { int ac_ = code; float4 at_; GETR(at_, ac_) float3 av_ = float3(at_.b, at_.b, at_.b); \
  if ((ac_ & 16) != 0) av_ = float3(at_.a, at_.a, at_.a); int am_ = (ac_ >> 8) & 7; float3 aw_; IMAP(aw_, av_, am_) \
  o = aw_.x; }
#define OOP(o, v, op) { int op_ = op; o = clamp(v, -1.0, 1.0); \
  if (op_ == 1) o = clamp(v - 0.5, -1.0, 1.0); if (op_ == 2) o = clamp(v * 2.0, -1.0, 1.0); \
  if (op_ == 3) o = clamp((v - 0.5) * 2.0, -1.0, 1.0); if (op_ == 4) o = clamp(v * 4.0, -1.0, 1.0); \
  if (op_ == 6) o = clamp(v * 0.5, -1.0, 1.0); }
#define STEX(o, MODE, FL, SC, TC, TX, SM) { o = float4(0, 0, 0, 0); \
  if ((MODE) == 4) o = saturate(TC); \
  if ((MODE) != 0 && (MODE) != 4) { \
    o = float4(0, 0, 0, 1); \
    if (((FL) & 1) != 0) { float2 uv_ = TC.xy; \
      if ((MODE) == 1 && TC.w != 0.0 && TC.w != 1.0) uv_ = uv_ / TC.w; \
      if (((FL) & 4) == 0) uv_ = uv_ * SC.xy; \
      o = TX.Sample(SM, uv_); } } }
#define STAGE(K) if (K < misc.x) { r1 = st[K].c0; r2 = st[K].c1; \
  int4 cin = st[K].cin; int4 ain = st[K].ain; int4 f1 = st[K].f1; int4 f2 = st[K].f2; int4 f3 = st[K].f3; \
  float3 A; float3 B; float3 C; float3 D; \
  CRGB(A, cin.x) CRGB(B, cin.y) CRGB(C, cin.z) CRGB(D, cin.w) \
  float3 ab = A * B; if ((f1.y & 2) != 0) { float dab = dot(A, B); ab = float3(dab, dab, dab); } \
  float3 cd = C * D; if ((f1.y & 1) != 0) { float dcd = dot(C, D); cd = float3(dcd, dcd, dcd); } \
  bool sel = (((int)(r12.a * 255.0 + 0.5)) & 1) != 0; if (misc.y != 0) sel = r12.a >= 0.5; \
  float3 sm = ab + cd; if ((f1.y & 4) != 0) { sm = ab; if (sel) sm = cd; } \
  float3 rab; float3 rcd; float3 rsm; OOP(rab, ab, f1.z) OOP(rcd, cd, f1.z) OOP(rsm, sm, f1.z) \
  float a0; float a1; float a2; float a3; CALPHA(a0, ain.x) CALPHA(a1, ain.y) CALPHA(a2, ain.z) CALPHA(a3, ain.w) \
  float aab = a0 * a1; float acd = a2 * a3; float asum = aab + acd; \
  if ((f1.y & 8) != 0) { asum = aab; if (sel) asum = acd; } \
  float3 q0; float3 q1; float3 q2; \
  OOP(q0, float3(aab, aab, aab), f1.w) OOP(q1, float3(acd, acd, acd), f1.w) OOP(q2, float3(asum, asum, asum), f1.w) \
  if (f2.x != 0) { PUTRGB(f2.x, rab) if ((f3.w & 2) != 0) PUTA(f2.x, rab.b) } \
  if (f2.y != 0) { PUTRGB(f2.y, rcd) if ((f3.w & 1) != 0) PUTA(f2.y, rcd.b) } \
  if (f2.z != 0) PUTRGB(f2.z, rsm) \
  if (f3.x != 0) PUTA(f3.x, q0.x) \
  if (f3.y != 0) PUTA(f3.y, q1.x) \
  if (f3.z != 0) PUTA(f3.z, q2.x) }
float4 ps_main(VO i) : SV_Target {
  float4 r0 = float4(0, 0, 0, 0); float4 r1 = r0; float4 r2 = r0; float4 r3 = r0; float4 r4 = r0;
  float4 r5 = r0; float4 r6 = r0; float4 r7 = r0; float4 r8 = r0; float4 r9 = r0; float4 r10 = r0;
  float4 r11 = r0; float4 r12 = r0; float4 r13 = r0; float4 r14 = r0; float4 r15 = r0;
  if ((sflags.x & 2) != 0) STEX(r8, smode.x, sflags.x, sscale[0], i.t0, tx0, sm0)
  if ((sflags.y & 2) != 0) STEX(r9, smode.y, sflags.y, sscale[1], i.t1, tx1, sm1)
  if ((sflags.z & 2) != 0) STEX(r10, smode.z, sflags.z, sscale[2], i.t2, tx2, sm2)
  if ((sflags.w & 2) != 0) STEX(r11, smode.w, sflags.w, sscale[3], i.t3, tx3, sm3)
  r4 = i.d0; r5 = i.d1;
  r3 = float4(fogc.rgb, 1.0);
  if (fogp.w != 0.0) {
    int fm = (int)fogp.z;
    float dd = i.fog.x;
    if (fm == 0x802 || fm == 0x803 || fm == 0x804) dd = abs(dd);
    float f = fogp.x + dd * fogp.y - 1.0;
    if (fm == 0x800 || fm == 0x802) f = fogp.x + pow(2.0, dd * fogp.y * 16.0) - 1.5;
    if (fm == 0x801 || fm == 0x803) f = fogp.x + pow(2.0, -dd * dd * fogp.y * fogp.y * 32.0) - 1.5;
    r3.a = saturate(f);
  }
  r12.a = r8.a;
  float4 o = float4(0, 0, 0, 0);
  if (misc.w == 0) {
    float4 base = float4(1, 1, 1, 1);
    if (atest.w != 0) base = r8;
    o = base * r4;
  } else {
    STAGE(0) STAGE(1) STAGE(2) STAGE(3) STAGE(4) STAGE(5) STAGE(6) STAGE(7)
    o = saturate(r12);
    if (fin1.w != 0) {
      r1 = ff0; r2 = ff1;
      float3 fe; float3 ff; CRGB(fe, fin1.x) CRGB(ff, fin1.y)
      r15.rgb = fe * ff;
      r14.rgb = r5.rgb + r12.rgb;
      if (misc.z != 0) r14.rgb = min(r14.rgb, 1.0);
      float3 fa; float3 fb; float3 fc; float3 fd;
      CRGB(fa, fin0.x) CRGB(fb, fin0.y) CRGB(fc, fin0.z) CRGB(fd, fin0.w)
      fa = saturate(fa);
      o.rgb = saturate(fa * fb + (1.0 - fa) * fc + fd);
      float fg; CALPHA(fg, fin1.z)
      o.a = saturate(fg);
    }
  }
  return o;
}
)";

// The whole text: the product's declarations, then the shader above.
inline std::string text() {
    return std::string(hlsl_decls()) + kText;
}

}  // namespace combiner_substitute
