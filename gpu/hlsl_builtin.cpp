// The built-in HLSL text, in named pieces. Lengths always come from the text.
#include "gpu/hlsl_builtin.h"

#include <cstring>
#include <map>
#include <mutex>

#include "gpu/shader_cache.h"
#include "runtime/env.h"

namespace {

// Field order and sizes match psc_buffer (gpu/hwps.h).
constexpr char kDecls[] = R"(struct VO { float4 pos:SV_Position; float4 d0:COLOR0; float4 d1:COLOR1; float4 fog:TEXCOORD4;
            float4 t0:TEXCOORD0; float4 t1:TEXCOORD1; float4 t2:TEXCOORD2; float4 t3:TEXCOORD3; };
struct PSStage { int4 cin; int4 ain; int4 f1; int4 f2; int4 f3; float4 c0; float4 c1; };
cbuffer PSC : register(b1) {
  PSStage st[8];
  int4 fin0; int4 fin1; int4 misc;
  float4 ff0; float4 ff1; float4 fogc; float4 fogp;
  int4 smode; int4 sflags; float4 sscale[4];
  int4 atest; int4 sdot; int4 sinp;
};
Texture2D tx0 : register(t0);
Texture2D tx1 : register(t1);
Texture2D tx2 : register(t2);
Texture2D tx3 : register(t3);
SamplerState sm0 : register(s0);
SamplerState sm1 : register(s1);
SamplerState sm2 : register(s2);
SamplerState sm3 : register(s3);
float3 dnorm(float4 c, int m) {
  if (m == 0) return c.rgb;
  if (m == 3) {
    float3 b = floor(c.rgb * 255.0 + 0.5);
    b = b - 256.0 * floor(b / 128.0);  // bytes above 127 are negative
    return b / 127.0;
  }
  return c.rgb * 2.0 - 1.0;
}
)";

// The generic vertex shader: guest screen space to clip space.
constexpr char kVsMain[] = R"(cbuffer VSC : register(b0) { float4 vp; };
struct VIN { float4 pos:POSITION; float4 d0:COLOR0; float4 d1:COLOR1; float4 fog:TEXCOORD4;
             float4 t0:TEXCOORD0; float4 t1:TEXCOORD1; float4 t2:TEXCOORD2; float4 t3:TEXCOORD3; };
VO vs_main(VIN v) {
  VO o;
  o.pos = float4(v.pos.x * vp.x - v.pos.w, v.pos.w - v.pos.y * vp.y, v.pos.z * vp.z, v.pos.w);
  o.d0 = v.d0; o.d1 = v.d1; o.fog = v.fog;
  o.t0 = v.t0; o.t1 = v.t1; o.t2 = v.t2; o.t3 = v.t3;
  return o;
}
)";

// The generic combiner shader: everything read from PSC.
constexpr char kMain[] = R"(static float4 R[16];
float4 tex_sample(int k, float2 uv) {
  if (k == 0) return tx0.Sample(sm0, uv);
  if (k == 1) return tx1.Sample(sm1, uv);
  if (k == 2) return tx2.Sample(sm2, uv);
  return tx3.Sample(sm3, uv);
}
float tex_red(int k, float2 uv) {
  uint w = 1, h = 1;
  if (k == 0) tx0.GetDimensions(w, h);
  else if (k == 1) tx1.GetDimensions(w, h);
  else if (k == 2) tx2.GetDimensions(w, h);
  else tx3.GetDimensions(w, h);
  int3 p = int3(clamp(int2(floor(uv * float2(w, h))), int2(0, 0), int2(w, h) - 1), 0);
  if (k == 0) return tx0.Load(p).r;
  if (k == 1) return tx1.Load(p).r;
  if (k == 2) return tx2.Load(p).r;
  return tx3.Load(p).r;
}
float4 stex(int k, float4 tc) {
  int mode = smode[k], fl = sflags[k];
  if (mode == 0) return float4(0, 0, 0, 0);
  if (mode == 4) return saturate(tc);
  if ((fl & 1) == 0) return float4(0, 0, 0, 1);
  float2 uv = tc.xy;
  if (mode == 1 && tc.w != 0.0 && tc.w != 1.0) uv /= tc.w;
  if ((fl & 4) == 0) uv *= sscale[k].xy;
  if ((fl & 8) != 0) {
    uint z = (uint)(tex_red(k, uv) * 16777215.0 + 0.5);
    return float4(((z >> 8) & 255) / 255.0, (z & 255) / 255.0, 0.0, ((z >> 16) & 255) / 255.0);
  }
  return tex_sample(k, uv);
}
float3 imap(float3 v, int m) {
  if (m == 0) return max(v, 0.0);
  if (m == 1) return 1.0 - saturate(v);
  if (m == 2) return 2.0 * max(v, 0.0) - 1.0;
  if (m == 3) return -2.0 * max(v, 0.0) + 1.0;
  if (m == 4) return max(v, 0.0) - 0.5;
  if (m == 5) return -max(v, 0.0) + 0.5;
  if (m == 6) return v;
  return -v;
}
float3 crgb(int code) {
  float4 r = R[code & 15];
  return imap((code & 16) != 0 ? r.aaa : r.rgb, (code >> 8) & 7);
}
float calpha(int code) {
  float4 r = R[code & 15];
  return imap(((code & 16) != 0 ? r.a : r.b).xxx, (code >> 8) & 7).x;
}
float3 oop(float3 v, int op) {
  if (op == 1) return clamp(v - 0.5, -1.0, 1.0);
  if (op == 2) return clamp(v * 2.0, -1.0, 1.0);
  if (op == 3) return clamp((v - 0.5) * 2.0, -1.0, 1.0);
  if (op == 4) return clamp(v * 4.0, -1.0, 1.0);
  if (op == 6) return clamp(v * 0.5, -1.0, 1.0);
  return clamp(v, -1.0, 1.0);
}
float4 ps_main(VO i) : SV_Target {
  for (int q = 0; q < 16; q++) R[q] = float4(0, 0, 0, 0);
  float dp1 = 0, dp2 = 0;
  if ((sflags.x & 2) != 0) R[8] = stex(0, i.t0);
  if (smode.y == 17) { dp1 = dot(i.t1.xyz, dnorm(R[8], sdot.y)); R[9] = float4(0, 0, 0, 0); }
  else if ((sflags.y & 2) != 0) R[9] = stex(1, i.t1);
  float4 n2 = sinp.z != 0 ? R[9] : R[8];
  if (smode.z == 9) {
    if ((sflags.z & 1) != 0) R[10] = tx2.Sample(sm2, float2(dp1, dot(i.t2.xyz, dnorm(n2, sdot.z))));
    else R[10] = float4(0, 0, 0, 1);
  } else if (smode.z == 17) { dp2 = dot(i.t2.xyz, dnorm(n2, sdot.z)); R[10] = float4(0, 0, 0, 0); }
  else if ((sflags.z & 2) != 0) R[10] = stex(2, i.t2);
  if (smode.w == 9) {
    float4 n3 = sinp.w == 2 ? R[10] : (sinp.w == 1 ? R[9] : R[8]);
    if ((sflags.w & 1) != 0) R[11] = tx3.Sample(sm3, float2(dp2, dot(i.t3.xyz, dnorm(n3, sdot.w))));
    else R[11] = float4(0, 0, 0, 1);
  } else if ((sflags.w & 2) != 0) R[11] = stex(3, i.t3);
  R[4] = i.d0; R[5] = i.d1;
  R[3] = float4(fogc.rgb, 1.0);
  if (fogp.w != 0.0) {
    int fm = (int)fogp.z;
    float dd = i.fog.x, f;
    if (fm == 0x802 || fm == 0x803 || fm == 0x804) dd = abs(dd);
    if (fm == 0x800 || fm == 0x802) f = fogp.x + exp2(dd * fogp.y * 16.0) - 1.5;
    else if (fm == 0x801 || fm == 0x803) f = fogp.x + exp2(-dd * dd * fogp.y * fogp.y * 32.0) - 1.5;
    else f = fogp.x + dd * fogp.y - 1.0;
    R[3].a = saturate(f);
  }
  R[12].a = R[8].a;
  float4 o = float4(0, 0, 0, 0);
  if (misc.w == 0) {
    o = (atest.w != 0 ? R[8] : float4(1, 1, 1, 1)) * R[4];
  } else {
    for (int k = 0; k < misc.x && k < 8; k++) {
      R[1] = st[k].c0; R[2] = st[k].c1;
      int4 cin = st[k].cin, ain = st[k].ain, f1 = st[k].f1, f2 = st[k].f2, f3 = st[k].f3;
      float3 A = crgb(cin.x), B = crgb(cin.y), C = crgb(cin.z), D = crgb(cin.w);
      float3 ab = (f1.y & 2) != 0 ? dot(A, B).xxx : A * B;
      float3 cd = (f1.y & 1) != 0 ? dot(C, D).xxx : C * D;
      bool sel = misc.y != 0 ? R[12].a >= 0.5 : (((int)(R[12].a * 255.0 + 0.5)) & 1) != 0;
      float3 sm = (f1.y & 4) != 0 ? (sel ? cd : ab) : ab + cd;
      float3 rab = oop(ab, f1.z), rcd = oop(cd, f1.z), rsm = oop(sm, f1.z);
      float a0 = calpha(ain.x), a1 = calpha(ain.y), a2 = calpha(ain.z), a3 = calpha(ain.w);
      float aab = a0 * a1, acd = a2 * a3;
      float asm_ = (f1.y & 8) != 0 ? (sel ? acd : aab) : aab + acd;
      float ra0 = oop(aab.xxx, f1.w).x, ra1 = oop(acd.xxx, f1.w).x, ra2 = oop(asm_.xxx, f1.w).x;
      if (f2.x != 0) { R[f2.x & 15].rgb = rab; if ((f3.w & 2) != 0) R[f2.x & 15].a = rab.b; }
      if (f2.y != 0) { R[f2.y & 15].rgb = rcd; if ((f3.w & 1) != 0) R[f2.y & 15].a = rcd.b; }
      if (f2.z != 0) R[f2.z & 15].rgb = rsm;
      if (f3.x != 0) R[f3.x & 15].a = ra0;
      if (f3.y != 0) R[f3.y & 15].a = ra1;
      if (f3.z != 0) R[f3.z & 15].a = ra2;
    }
    if (fin1.w == 0) {
      o = saturate(R[12]);
    } else {
      R[1] = ff0; R[2] = ff1;
      R[15].rgb = crgb(fin1.x) * crgb(fin1.y);
      R[14].rgb = R[5].rgb + R[12].rgb;
      if (misc.z != 0) R[14].rgb = min(R[14].rgb, 1.0);
      float3 sa = saturate(crgb(fin0.x));
      o.rgb = saturate(sa * crgb(fin0.y) + (1.0 - sa) * crgb(fin0.z) + crgb(fin0.w));
      o.a = saturate(calpha(fin1.z));
    }
  }
  if (atest.x != 0) {
    int a8 = (int)(saturate(o.a) * 255.0 + 0.5), r = atest.z, fn = atest.y & 15;
    bool keep = fn >= 7 || (fn == 1 && a8 < r) || (fn == 2 && a8 == r) || (fn == 3 && a8 <= r) ||
                (fn == 4 && a8 > r) || (fn == 5 && a8 != r) || (fn == 6 && a8 >= r);
    if (!keep) discard;
  }
  return o;
}
)";

// Full-screen triangles, clears and copies: the point p = ((2i) & 2, i & 2)
// of vertex i. Written without helper calls, which some compilers refuse.
constexpr char kQuad[] = R"(cbuffer CLC : register(b2) { float4 clear_color; };
struct FSO { float4 pos:SV_Position; float2 uv:TEXCOORD0; };
float4 vs_quad(uint i : SV_VertexID) : SV_Position {
  float2 p = float2((i << 1) & 2, i & 2);
  return float4(2.0 * p.x - 1.0, 1.0 - 2.0 * p.y, 0.0, 1.0);
}
float4 ps_clear() : SV_Target { return clear_color; }
FSO vs_present(uint i : SV_VertexID) {
  FSO o;
  float2 p = float2((i << 1) & 2, i & 2);
  o.pos = float4(2.0 * p.x - 1.0, 1.0 - 2.0 * p.y, 0.0, 1.0);
  o.uv = p * clear_color.xy;
  return o;
}
float4 ps_copy(FSO i) : SV_Target { return tx0.Sample(sm0, i.uv); }
FSO vs_blit(uint i : SV_VertexID) {
  FSO o;
  float2 p = float2((i << 1) & 2, i & 2);
  o.pos = float4(2.0 * p.x - 1.0, 1.0 - 2.0 * p.y, 0.0, 1.0);
  o.uv = clear_color.zw + p * clear_color.xy;
  return o;
}
)";

// Presentation with grading, the overlay and FXAA.
constexpr char kPresent[] = R"(cbuffer CLC : register(b2) { float4 clear_color; };
cbuffer POSTC : register(b3) { float4 post; float4 look; float4 look2; float4 shade; float4 light; float4 hdr; };
struct FSO { float4 pos:SV_Position; float2 uv:TEXCOORD0; };
float3 grade(float3 c) {
  c = pow(saturate(c), 1.0 / post.x);
  float l = dot(c, float3(0.299, 0.587, 0.114));
  c = saturate(l + (c - l) * post.z);
  if (look2.y > 0.0) {
    float3 i = saturate(c);
    float3 x = max(look.y + (pow(i, look2.x) - look.y) * look.x, 0.0);
    float3 sh = 0.9 + 0.1 * (1.0 - 2.0 / (exp(min((x - 0.9) / 0.05, 60.0)) + 1.0));
    x = lerp(x, sh, step(0.9, x));
    float ll = dot(x, float3(0.2126, 0.7152, 0.0722));
    float mx = max(x.r, max(x.g, x.b)), mn = min(x.r, min(x.g, x.b));
    float sat = look.z * (1.0 + look.w * (1.0 - (mx - mn) / (mx + 0.0001)));
    float ws = (1.0 - ll) * min(6.0 * ll, 1.0);
    float3 v = ll + (x - ll) * sat + ws * shade.rgb + ll * light.rgb;
    c = lerp(i, saturate(v), look2.y);
  }
  if (hdr.x > 0.0) {
    float3 lin = pow(saturate(c), 2.2);
    float m = max(lin.r, max(lin.g, lin.b));
    float s = saturate((m - 0.6) / 0.4);
    lin = lin * (1.0 + (hdr.z - 1.0) * s * s * s);
    c = lin * hdr.y;
  }
  return c;
}
float2 footprint(float2 uv) { return abs(float2(ddx(uv).x, ddy(uv).y)) / clear_color.zw; }
float3 down_fetch(float2 uv, float2 f) {
  if (max(f.x, f.y) <= 1.5) return tx0.SampleLevel(sm0, uv, 0).rgb;
  int nx = clamp((int)ceil(f.x / 2.0), 1, 8), ny = clamp((int)ceil(f.y / 2.0), 1, 8);
  float3 acc = float3(0, 0, 0);
  for (int y = 0; y < ny; y++)
    for (int x = 0; x < nx; x++)
      acc += tx0.SampleLevel(sm0, uv + (float2((x + 0.5) / nx, (y + 0.5) / ny) - 0.5) * f * clear_color.zw, 0).rgb;
  return acc / (nx * ny);
}
float3 sharpen(float3 c, float3 n, float3 s, float3 w, float3 e) {
  float3 mn = min(c, min(min(n, s), min(w, e)));
  float3 mx = max(c, max(max(n, s), max(w, e)));
  float3 amp = saturate(min(mn, 1.0 - mx) / max(mx, 0.0001));
  float3 k = sqrt(amp) * post.y * 0.25;
  return clamp(c + k * (4.0 * c - n - s - w - e), mn, mx);
}
float3 shrunk(float2 uv, float2 f) {
  float3 c = down_fetch(uv, f);
  if (post.y > 0.0) {
    float2 d = f * clear_color.zw;
    c = sharpen(c, down_fetch(uv - float2(0, d.y), f), down_fetch(uv + float2(0, d.y), f),
                down_fetch(uv - float2(d.x, 0), f), down_fetch(uv + float2(d.x, 0), f));
  }
  return c;
}
float4 ps_present(FSO i) : SV_Target {
  float2 f = footprint(i.uv);
  float2 t = clear_color.zw;
  float3 c = tx0.Sample(sm0, i.uv).rgb;
  if (max(f.x, f.y) > 1.5) {
    c = shrunk(i.uv, f);
  } else if (post.y > 0.0) {
    c = sharpen(c, tx0.SampleLevel(sm0, i.uv - float2(0, t.y), 0).rgb, tx0.SampleLevel(sm0, i.uv + float2(0, t.y), 0).rgb,
                tx0.SampleLevel(sm0, i.uv - float2(t.x, 0), 0).rgb, tx0.SampleLevel(sm0, i.uv + float2(t.x, 0), 0).rgb);
  }
  return float4(grade(c), 1.0);
}
float luma(float3 c) { return dot(c, float3(0.299, 0.587, 0.114)); }
float4 ps_fxaa(FSO i) : SV_Target {
  float2 f = footprint(i.uv);
  if (max(f.x, f.y) > 1.5) return float4(grade(shrunk(i.uv, f)), 1.0);
  float2 t = clear_color.zw;
  float3 m = tx0.SampleLevel(sm0, i.uv, 0).rgb;
  float3 nw = tx0.SampleLevel(sm0, i.uv + float2(-t.x, -t.y), 0).rgb;
  float3 ne = tx0.SampleLevel(sm0, i.uv + float2(t.x, -t.y), 0).rgb;
  float3 sw = tx0.SampleLevel(sm0, i.uv + float2(-t.x, t.y), 0).rgb;
  float3 se = tx0.SampleLevel(sm0, i.uv + float2(t.x, t.y), 0).rgb;
  float lm = luma(m), lnw = luma(nw), lne = luma(ne), lsw = luma(sw), lse = luma(se);
  float lmin = min(lm, min(min(lnw, lne), min(lsw, lse)));
  float lmax = max(lm, max(max(lnw, lne), max(lsw, lse)));
  float2 dir = float2(-((lnw + lne) - (lsw + lse)), (lnw + lsw) - (lne + lse));
  float reduce = max((lnw + lne + lsw + lse) * (0.25 / 8.0), 1.0 / 128.0);
  dir = clamp(dir / (min(abs(dir.x), abs(dir.y)) + reduce), -8.0, 8.0) * t;
  float3 a = 0.5 * (tx0.SampleLevel(sm0, i.uv + dir * (1.0 / 3.0 - 0.5), 0).rgb +
                    tx0.SampleLevel(sm0, i.uv + dir * (2.0 / 3.0 - 0.5), 0).rgb);
  float3 b = 0.5 * a + 0.25 * (tx0.SampleLevel(sm0, i.uv - 0.5 * dir, 0).rgb +
                               tx0.SampleLevel(sm0, i.uv + 0.5 * dir, 0).rgb);
  float lb = luma(b);
  float3 r = (lb < lmin || lb > lmax) ? a : b;
  if (post.y > 0.0) {
    float3 lo = min(m, min(min(nw, ne), min(sw, se)));
    float3 hi = max(m, max(max(nw, ne), max(sw, se)));
    r = clamp(r + post.y * 0.3 * (r - (nw + ne + sw + se) / 4.0), lo, hi);
  }
  return float4(grade(r), 1.0);
}
)";

// The overlay, at paper white on an HDR screen.
constexpr char kMenu[] = R"(cbuffer POSTC : register(b3) { float4 post; float4 look; float4 look2; float4 shade; float4 light; float4 hdr; };
struct FSO { float4 pos:SV_Position; float2 uv:TEXCOORD0; };
float4 ps_menu(FSO i) : SV_Target {
  float4 c = tx0.Sample(sm0, i.uv);
  if (hdr.x > 0.0) c.rgb = pow(saturate(c.rgb), 2.2) * hdr.y;
  return c;
}
)";

// Depth resolve and depth probes.
constexpr char kDepth[] = R"(cbuffer ZPC : register(b4) { float4 zp_pt[2]; };
Texture2D<float> tz6 : register(t6);
Texture2DMS<float> tz7 : register(t7);
float ps_zres(float4 pos : SV_Position) : SV_Depth { return tz7.Load(int2(pos.xy), 0); }
float ps_zprobe(float4 pos : SV_Position) : SV_Target {
  int k = (int)pos.x;
  float4 pair = k < 2 ? zp_pt[0] : zp_pt[1];
  float2 pt = (k & 1) != 0 ? pair.zw : pair.xy;
  return tz6.Load(int3(int2(pt), 0));
}
)";

// Shadow-volume repair: mask, dilate, erode, reduce, fill.
constexpr char kShadow[] = R"(cbuffer CLC : register(b2) { float4 clear_color; };
float4 ps_sh_one(float4 pos : SV_Position) : SV_Target {
  return max(tx2.Load(int3(int2(pos.xy), 0)).a, 1.0 / 255.0).xxxx;
}
int2 sh_axis() { return clear_color.y > 0.5 ? int2(0, 1) : int2(1, 0); }
float4 ps_sh_dil(float4 pos : SV_Position) : SV_Target {
  int r = (int)clear_color.x;
  int2 ax = sh_axis();
  float4 m = float4(0, 0, 0, 0);
  for (int d = -r; d <= r; d++) m = max(m, tx0.Load(int3(int2(pos.xy) + ax * d, 0)));
  return m;
}
float4 ps_sh_ero(float4 pos : SV_Position) : SV_Target {
  int r = (int)clear_color.x;
  int2 ax = sh_axis();
  float4 m = float4(1, 1, 1, 1);
  for (int d = -r; d <= r; d++) m = min(m, tx0.Load(int3(int2(pos.xy) + ax * d, 0)));
  return m;
}
float4 ps_sh_down(float4 pos : SV_Position) : SV_Target {
  int d = max((int)clear_color.z, 1);
  int2 at = int2(pos.xy) * d;
  float4 m = float4(0, 0, 0, 0);
  for (int y = 0; y < d; y++)
    for (int x = 0; x < d; x++) m = max(m, tx0.Load(int3(at + int2(x, y), 0)));
  return m;
}
float4 ps_sh_fill(float4 pos : SV_Position) : SV_Target {
  int d = max((int)clear_color.z, 1);
  float c = tx1.Load(int3(int2(pos.xy) / d, 0)).r;
  if (c < 0.5 / 255.0) discard;
  return float4(0, 0, 0, c);
}
)";

// Function-local static, so the map is built on the first call and stays clear of the order in
// which other files' globals are initialised; C++ makes that first construction happen once even
// if two threads arrive together. The map holds views, not copies. That works because the pieces
// are constexpr arrays at namespace scope, which live as long as the program. A piece built at run
// time could not be put here without storage that outlives the map.
const std::map<std::string, std::string_view>& groups() {
    // The keys are group names, matched against hlsl_entry::group, not entry point names:
    // "vs_main" happens to be both, while ps_main lives under "main". Each view is made from a
    // char pointer and so ends at the first zero byte of the text. The groups are alternatives,
    // never joined to each other: quad, menu and present each declare their own FSO, and quad,
    // present and shadow their own CLC, so putting two of those in one text would redefine them. A
    // change to one of these shared layouts has to be made in every group that repeats it.
    static const std::map<std::string, std::string_view> g = {
        {"vs_main", kVsMain}, {"main", kMain}, {"quad", kQuad}, {"menu", kMenu}, {"present", kPresent}, {"depth", kDepth}, {"shadow", kShadow}};
    return g;
}

// Guards s_overrides, which hlsl_text_of reads and the test hook writes. The built-in tables need
// no lock, as nothing changes them once they are constructed.
std::mutex s_override_mu;
// Keyed by entry point, not by group: replacing the text of "vs_quad" leaves "ps_clear" on the
// built-in quad group although both normally share it. The strings are owned copies, so a test may
// free its buffer as soon as it has set the override.
std::map<std::string, std::string> s_overrides;

}  // namespace

// The length is the array size less the closing zero, as "abc" occupies four bytes and gives 3.
// This depends on kDecls being an array: turned into a pointer, sizeof would measure the pointer
// and cut the text to a few characters. The view refers to static storage and stays valid after
// the call.
std::string_view hlsl_decls() { return {kDecls, sizeof kDecls - 1}; }

// One row per compiled shader. The name does double duty, as the key hlsl_text_of searches for and
// as the HLSL function the compiler is told to start from, so it must match the spelling in the
// shader text exactly. The returned reference is to a static vector, so pointers to its rows stay
// good for the life of the program.
const std::vector<hlsl_entry>& hlsl_entries() {
    // Several rows share a group, and that group's text is compiled anew for each: the quad text
    // serves five entries, vs_quad, ps_clear, vs_present, ps_copy and vs_blit. The compiler parses
    // the whole text each time, so a syntax error in an optional entry also stops the mandatory
    // ones beside it; a mistake in ps_fxaa would take ps_present down too. The third column must
    // be a key of groups(), and the target must fit the function's stage, vs_5_0 for vertex and
    // ps_5_0 for pixel shaders.
    static const std::vector<hlsl_entry> e = {
        {"vs_main", "vs_5_0", "vs_main", true},        {"ps_main", "ps_5_0", "main", true},
        {"vs_quad", "vs_5_0", "quad", true},        {"ps_clear", "ps_5_0", "quad", true},
        {"vs_present", "vs_5_0", "quad", true},     {"ps_present", "ps_5_0", "present", true},
        {"ps_copy", "ps_5_0", "quad", true},        {"ps_menu", "ps_5_0", "menu", false},
        {"ps_zres", "ps_5_0", "depth", false},      {"ps_zprobe", "ps_5_0", "depth", false},
        {"ps_sh_one", "ps_5_0", "shadow", false},   {"ps_sh_dil", "ps_5_0", "shadow", false},
        {"ps_sh_ero", "ps_5_0", "shadow", false},   {"ps_sh_down", "ps_5_0", "shadow", false},
        {"ps_sh_fill", "ps_5_0", "shadow", false},  {"vs_blit", "vs_5_0", "quad", false},
        {"ps_fxaa", "ps_5_0", "present", false},
    };
    return e;
}

// Looks for a test's replacement first and only then in the built-in table. The result is a fresh
// string on every call, so the caller owns it and a later override cannot change it. The null
// check has to come before the map lookup, because that lookup builds a std::string from the
// pointer.
std::string hlsl_text_of(const char* entry) {
    if (!entry) return {};
    {
        // The inner braces end the lock before the built-in text is put together; only the
        // override map needs it.
        std::lock_guard<std::mutex> lock(s_override_mu);
        auto it = s_overrides.find(entry);
        // The replacement is returned as it stands, without hlsl_decls() in front. A test text
        // that uses VO, PSC, tx0 or sm0 must therefore declare them itself. The copy is made while
        // the lock is held, so a simultaneous erase cannot pull the string away.
        if (it != s_overrides.end()) return it->second;
    }
    // A linear search is enough for seventeen rows. The names are compared by content with strcmp,
    // since the caller's pointer need not be the one stored in the table.
    for (const hlsl_entry& e : hlsl_entries())
        if (strcmp(e.name, entry) == 0) {
            // The declarations must come first, because HLSL wants a name declared before it is
            // used: vs_main returns a VO, ps_main reads PSC, and ps_menu samples tx0 through sm0.
            // Their helper dnorm also reaches ps_main this way.
            std::string text(hlsl_decls());
            // at() throws std::out_of_range when a row names a group that groups() does not hold,
            // so a misspelt group in the table stops with an exception here instead of compiling
            // the bare declarations.
            text.append(groups().at(e.group));
            return text;
        }
    // Reached when neither the overrides nor the table know the name.
    return {};
}

// The entry name both selects the text and names the function to compile. The target comes from
// the caller and is not compared with the table, so pass the target of the same hlsl_entry row. An
// empty answer has two causes: the compile failed, which is logged, or `make` reported a non-zero
// result, which is not logged here.
std::vector<uint8_t> gpu_compile(const char* entry, const char* target,
                                 const std::function<uint32_t(const std::vector<uint8_t>&)>& make) {
    // A local copy, so the pointer and length given to the compiler stay valid throughout, and the
    // override lock is already released while the possibly slow compile runs.
    const std::string text = hlsl_text_of(entry);
    std::vector<uint8_t> code;
    std::string errors;
    uint32_t hr;
    if (make) {
        const shader_made r =
            compile_and_make(text.data(), text.size(), "nv2a", entry, target, 0x8000, &code, &errors, make);
        // The two results are kept apart: r.compile goes through the same check as the plain road
        // below, while r.make is looked at only when the compile succeeded.
        hr = r.compile;
        // HRESULT convention: the top bit marks failure, so values below 0x80000000 count as
        // success, 1 included. With compile 0 and make 0x80004005 the function leaves here
        // silently, as the text was fine and a shader failure message would mislead. With compile
        // 0x80004005 this test is false whatever r.make holds, and the check below logs the error.
        // For r.make any non-zero value ends the call, not just those with the top bit set.
        if (hr < 0x80000000u && r.make) return {};
    } else {
        // Without `make` only the bytes are wanted. The text, source name, target and flags are
        // the same as on the other road; keep them in step so that both compile the same shader.
        hr = mk_D3DCompile(text.data(), text.size(), "nv2a", entry, target, 0x8000, &code, &errors);
    }
    // A success code with no bytes is treated as a failure too, so past this point the code is
    // never empty and callers can use empty() as their test for failure.
    if (hr >= 0x80000000u || code.empty()) {
        // When the compile reported success but gave no bytes, the message after the colon may be
        // blank.
        mk_dbg("[D3D11] shader %s failed: %s\n", entry, errors.c_str());
        return {};
    }
    return code;
}

// Affects only later calls of hlsl_text_of; a shader already compiled from the old text is
// unchanged, which is why the override has to be set before bring-up. It stays in force until it
// is cleared, so a test should restore each entry it replaced. `entry` must not be null, as it
// becomes a std::string key.
void gpu_builtin_text_override_for_tests(const char* entry, const char* text) {
    std::lock_guard<std::mutex> lock(s_override_mu);
    // Setting an entry twice keeps the last text, and clearing one that was never set does
    // nothing. The name is not checked against hlsl_entries(), so an override under an unknown
    // name is stored and hlsl_text_of will return it.
    if (text)
        s_overrides[entry] = text;
    else
        s_overrides.erase(entry);
}
