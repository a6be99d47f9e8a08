#include "gpu/hlsl_builtin.h"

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
    b = b - 256.0 * (float3)(b > 127.5);
    return b / 127.0;
  }
  return c.rgb * 2.0 - 1.0;
}
)";

}  // namespace

std::string_view hlsl_decls() { return {kDecls, sizeof kDecls - 1}; }
