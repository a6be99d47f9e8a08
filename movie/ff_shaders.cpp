// The fixed-function programs of the movie device and their objects.
//
// The texts avoid user functions, the conditional operator, a return inside
// a branch, indexing with a variable (stages and lights are written out one
// by one) and the intrinsics sqrt, exp, distance and reflect (spelt out with
// length, pow and dot): weaker HLSL compilers, such as the one Wine ships,
// refuse or mistranslate those. The repeated parts are written out here when
// the text is first asked for.
#include "movie/ff_shaders.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gpu/shader_cache.h"
#include "movie/d3d8_device.h"
#include "movie/d3d8_results.h"
#include "movie/ff_draw_prep.h"
#include "platform/d3d11_host.h"
#include "runtime/env.h"

namespace d3d8_ff {
// Writes the fixed-function shaders as HLSL text, compiles them and owns the resulting objects.
// The vertex program is one text whose constants switch lighting, coordinate generation and fog at
// run time, while the pixel text varies with the texture kinds in its key and reads stage
// operations, fog and alpha test from constants. d3d8_shaders_init must succeed first: it makes
// the vertex shader, the pixel shader of key 0 and the three constant buffers. Later keys are
// generated, compiled and cached on demand by ff_ps_get_shader. Shutdown doubles as the clean-up
// of a half-finished init, so it accepts objects that were never made.
std::vector<uint8_t> g_vs_blob;
plat_d3d_vertex_shader* g_vs;
plat_d3d_buffer* g_vs_cb;
plat_d3d_buffer* g_vs_light_cb;
plat_d3d_buffer* g_ps_cb;
}  // namespace d3d8_ff
using namespace d3d8_ff;

namespace {

// The cache holds one reference per entry. Zero is a valid key (four 2D textures), so an empty
// slot cannot be told by its key; only the count says which entries are live.
struct ps_cache_entry {
    uint32_t key;
    plat_d3d_pixel_shader* shader;
};
ps_cache_entry g_ff_ps_cache[FF_PS_CACHE_SIZE];
// Entries 0 to count - 1 are live and stand oldest first, which the eviction in ff_ps_get_shader
// relies on.
uint32_t g_ff_ps_cache_count;

// The two flags, not the strings, decide whether an override replaces the generated text.
std::string s_vertex_override, s_pixel_override;
bool s_has_vertex_override, s_has_pixel_override;

// Takes the pointer by reference so that the global itself becomes null. A second call then does
// nothing, which lets shutdown run after a partial init or twice.
template <class T>
void drop(T*& object) {
    if (object) object->release();
    object = nullptr;
}

// The result is cut without notice at 511 characters, so each formatted piece must stay shorter;
// longer texts are joined from several calls. The attribute lets the compiler check the arguments
// against the pattern.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
    char line[512];
    va_list args;
    va_start(args, pattern);
    vsnprintf(line, sizeof line, pattern, args);
    va_end(args);
    return line;
}

// The buffers must match the byte sizes in the header. TransformCB is 208 bytes up to _pad0, 32
// for EyePos and FogParams, 128 for two matrices, 256 for TexMat and 16 for TexCoordIndex, 640 in
// all; LightingCB is 96 + 8 * 112 = 992. Pretransformed positions go from pixels to clip space: x
// = 320 on a 640 wide screen gives 0. Dividing all of p by a non-zero input w makes the output w
// its reciprocal, so the rasterizer's own divide restores x, y and z. The text stops inside the
// else branch, which kVsTail closes.
const char kVsHead[] = R"(cbuffer TransformCB : register(b0)
{
    float4x4 WorldViewProj;
    float4x4 World;
    float4x4 WorldInvTranspose;
    float2 ScreenSize;
    uint Flags;
    float _pad0;
    float4 EyePos;
    float4 FogParams;
    float4x4 WorldView;
    float4x4 WorldViewInvTranspose;
    float4x4 TexMat[4];
    uint4 TexCoordIndex;
};

struct LightRecord
{
    float4 PosType;
    float4 DirRange;
    float4 Diffuse;
    float4 Ambient;
    float4 Specular;
    float4 Atten;
    float4 Spot;
};

cbuffer LightingCB : register(b1)
{
    float4 GlobalAmbient;
    float4 MatDiffuse;
    float4 MatAmbient;
    float4 MatSpecular;
    float4 MatEmissive;
    float MatPower;
    uint NumLights;
    float2 _lpad0;
    LightRecord Lights[8];
};

#define FLAG_PRETRANSFORMED 0x01
#define FLAG_HAS_DIFFUSE 0x02
#define FLAG_HAS_SPECULAR 0x04
#define FLAG_HAS_NORMAL 0x08
#define FLAG_LIGHTING 0x10
#define E 2.71828182845904523536

struct VSInput
{
    float4 pos : POSITION;
    float3 normal : NORMAL;
    float4 diffuse : COLOR0;
    float4 specular : COLOR1;
    float4 tex0 : TEXCOORD0;
    float4 tex1 : TEXCOORD1;
    float4 tex2 : TEXCOORD2;
    float4 tex3 : TEXCOORD3;
};

struct VSOutput
{
    float4 pos : SV_POSITION;
    float4 diffuse : COLOR0;
    float4 specular : COLOR1;
    float3 tex0 : TEXCOORD0;
    float3 tex1 : TEXCOORD1;
    float3 tex2 : TEXCOORD2;
    float3 tex3 : TEXCOORD3;
    float fog : TEXCOORD4;
    float4 campos : TEXCOORD5;
};

VSOutput main(VSInput input)
{
    VSOutput output;
    output.fog = 1.0;
    output.specular = float4(0.0, 0.0, 0.0, 0.0);
    output.campos = float4(0.0, 0.0, 0.0, 1.0);
    output.diffuse = float4(1.0, 1.0, 1.0, 1.0);
    if ((Flags & FLAG_HAS_DIFFUSE) != 0)
        output.diffuse = input.diffuse.zyxw;
    if ((Flags & FLAG_HAS_SPECULAR) != 0)
        output.specular = input.specular.zyxw;

    if ((Flags & FLAG_PRETRANSFORMED) != 0)
    {
        float4 p = float4(input.pos.x / ScreenSize.x * 2.0 - 1.0, 1.0 - input.pos.y / ScreenSize.y * 2.0,
                          input.pos.z, 1.0);
        if (input.pos.w != 0.0)
            p = p / input.pos.w;
        output.pos = p;
        output.tex0 = input.tex0.xyz;
        output.tex1 = input.tex1.xyz;
        output.tex2 = input.tex2.xyz;
        output.tex3 = input.tex3.xyz;
    }
    else
    {
    float4 position = float4(input.pos.xyz, 1.0);
    output.pos = mul(position, WorldViewProj);
    float4 campos = mul(position, WorldView);
    output.campos = campos;
    float3 worldPos = mul(position, World).xyz;

    float3 worldNormal = float3(0.0, 0.0, 1.0);
    float3 camNormal = float3(0.0, 0.0, 1.0);
    if ((Flags & FLAG_HAS_NORMAL) != 0)
    {
        worldNormal = normalize(mul(float4(input.normal, 0.0), WorldInvTranspose).xyz);
        camNormal = normalize(mul(float4(input.normal, 0.0), WorldViewInvTranspose).xyz);
    }

    uint texIndex;
    uint texMode;
    uint texSource;
    float4 tc;
    float3 sphereN;
    float sphereM;
    float3 reflIn;
    float3 reflN;
)";

// Texture coordinates of one stage.
std::string vs_texgen(int s) {
    // Picks the component by letter when the text is built, so the shader needs no variable index:
    // stage 2 reads TexCoordIndex.z.
    static const char kComponent[] = "xyzw";
    std::string t;
    t += format("    texIndex = TexCoordIndex.%c;\n", kComponent[s]);
    // The low 16 bits name a coordinate set and bits 16 to 19 a generated source. The set is
    // chosen first and a mode from 1 to 4 then overwrites it, so 0x20001 yields the camera-space
    // position, not set 1. A set number above 3 falls back to set 0. In the sphere mode a normal
    // of (0, 0, 1) gives sphereM = 4 and lands on the centre, (0.5, 0.5).
    t += "    texMode = texIndex & 0xF0000;\n"
         "    texSource = texIndex & 0xFFFF;\n"
         "    tc = input.tex0;\n"
         "    if (texSource == 1)\n        tc = input.tex1;\n"
         "    if (texSource == 2)\n        tc = input.tex2;\n"
         "    if (texSource == 3)\n        tc = input.tex3;\n"
         "    if (texMode == 0x10000)\n        tc = float4(camNormal, 1.0);\n"
         "    if (texMode == 0x20000)\n        tc = float4(campos.xyz, 1.0);\n"
         "    if (texMode == 0x30000)\n    {\n"
         "        reflIn = normalize(-campos.xyz);\n"
         "        reflN = normalize(camNormal);\n"
         "        tc = float4(reflIn - 2.0 * dot(reflN, reflIn) * reflN, 1.0);\n"
         "    }\n"
         "    if (texMode == 0x40000)\n    {\n"
         "        sphereN = normalize(camNormal);\n"
         "        sphereM = 2.0 * length(float3(sphereN.x, sphereN.y, sphereN.z + 1.0));\n"
         "        tc = float4(sphereN.x / sphereM + 0.5, sphereN.y / sphereM + 0.5, 0.0, 1.0);\n"
         "    }\n";
    // The coordinate is a row vector on the left of the matrix. Three components are kept because
    // cube and volume textures need the third.
    t += format("    output.tex%d = mul(tc, TexMat[%d]).xyz;\n", s, s);
    return t;
}

// Lighting needs both the lighting flag and a normal; without them the vertex colours set at the
// top of main stay. The sum starts with the light that depends on no source, and the locals
// declared here are shared by the eight light blocks. The brace opened here is closed by kVsTail.
const char kVsLightingHead[] = R"(
    if ((Flags & FLAG_LIGHTING) != 0 && (Flags & FLAG_HAS_NORMAL) != 0)
    {
        float3 viewDir = normalize(EyePos.xyz - worldPos);
        float4 litDiffuse = MatEmissive + MatAmbient * GlobalAmbient;
        float4 litSpecular = float4(0.0, 0.0, 0.0, 0.0);
        float3 lightDir;
        float3 toLight;
        float dist;
        float atten;
        float spot;
        float ndotl;
        float spotDot;
        bool lit;
)";

// One light, while the light count reaches it.
std::string vs_light(int i) {
    std::string L = format("Lights[%d]", i);
    // Light i is used when NumLights is at least i + 1, so the active lights must fill the records
    // from 0 without gaps. The per-light values are reset at the start of the block because the
    // previous light may have changed them.
    std::string t = format("        if (NumLights > %d)\n        {\n", i);
    t += "            lit = true;\n            atten = 1.0;\n            spot = 1.0;\n";
    // This direction stands for type 3, which has no position. The block below replaces it for
    // every other type with the direction from the vertex to the light.
    t += "            lightDir = -normalize(" + L + ".DirRange.xyz);\n";
    t += "            if (" + L + ".PosType.w != 3.0)\n            {\n";
    t += "                toLight = " + L + ".PosType.xyz - worldPos;\n";
    t += "                dist = length(toLight);\n";
    // A range of zero or less means no limit. The light is switched off through a flag instead of
    // an early exit.
    t += "                if (" + L + ".DirRange.w > 0.0 && dist > " + L + ".DirRange.w)\n";
    t += "                    lit = false;\n";
    // The lower bound on the distance avoids a division by zero when the vertex sits on the light.
    t += "                lightDir = toLight / max(dist, 0.0001);\n";
    // With Atten.xyz = (1, 0.1, 0) and a distance of 10 the factor is 1 / (1 + 1) = 0.5.
    t += "                atten = 1.0 / (" + L + ".Atten.x + " + L + ".Atten.y * dist + " + L +
         ".Atten.z * dist * dist);\n";
    t += "                if (" + L + ".PosType.w == 2.0)\n                {\n";
    t += "                    spotDot = dot(-lightDir, normalize(" + L + ".DirRange.xyz));\n";
    // Spot.x and Spot.y are cosines: full strength at or above Spot.x, none at or below Spot.y.
    // With 0.9 and 0.7, a spotDot of 0.8 gives 0.5, which is then raised to Atten.w. The max keeps
    // the division defined when both cosines are equal.
    t += "                    spot = pow(saturate((spotDot - " + L + ".Spot.y) / max(" + L + ".Spot.x - " + L +
         ".Spot.y, 0.0001)), " + L + ".Atten.w);\n";
    t += "                }\n            }\n";
    t += "            if (lit)\n            {\n";
    t += "                ndotl = max(dot(worldNormal, lightDir), 0.0);\n";
    t += "                litDiffuse += atten * spot * (" + L + ".Ambient * MatAmbient + ndotl * " + L +
         ".Diffuse * MatDiffuse);\n";
    // Surfaces turned away from the light get no highlight, and a material power of zero turns
    // highlights off instead of making pow return 1 everywhere.
    t += "                if (ndotl > 0.0 && MatPower > 0.0)\n";
    t += "                    litSpecular += atten * spot * pow(max(dot(worldNormal, normalize(lightDir + viewDir)), "
         "0.0), MatPower) * " + L + ".Specular * MatSpecular;\n";
    t += "            }\n        }\n";
    return t;
}

// The lit alpha comes from the material alone; the w summed over the lights is discarded. Vertex
// fog uses the world-space distance to the eye, and 1 means no fog: in mode 3, with FogParams.x =
// 100, FogParams.y = 200 and d = 150, the factor is 50 / 100 = 0.5. Fog lies inside the branch
// opened in kVsHead, so pretransformed vertices keep the factor 1.
const char kVsTail[] = R"(        output.diffuse = float4(saturate(litDiffuse).xyz, MatDiffuse.w);
        output.specular = saturate(litSpecular);
    }

    int fogMode = (int)FogParams.w;
    if (fogMode != 0)
    {
        float d = length(worldPos - EyePos.xyz);
        float fog = 1.0;
        if (fogMode == 1)
            fog = saturate(pow(E, -FogParams.z * d));
        if (fogMode == 2)
            fog = saturate(pow(E, -(FogParams.z * d) * (FogParams.z * d)));
        if (fogMode == 3)
            fog = saturate((FogParams.y - d) / max(FogParams.y - FogParams.x, 0.000001));
        output.fog = fog;
    }
    }
    return output;
}
)";

// The pieces are fragments of a single function and compile only in this order: the head declares
// the locals the stages use, and the lighting head those the light blocks use.
std::string build_vertex_text() {
    std::string t = kVsHead;
    for (int s = 0; s < 4; ++s) t += vs_texgen(s);
    t += kVsLightingHead;
    for (int i = 0; i < 8; ++i) t += vs_light(i);
    t += kVsTail;
    return t;
}

// PixelCB is 64 bytes up to _pad0, 64 for each of the two stage arrays and 16 for AlphaOnly, 208
// in all. PSInput must keep the order and semantics of the vertex shader's VSOutput, as the two
// stages are linked by them. The text leaves main open for the sampling lines and the stages.
const char kPsBody[] = R"(#define E 2.71828182845904523536

cbuffer PixelCB : register(b0)
{
    float4 TexFactor;
    float4 FogColor;
    float4 FogParams;
    float AlphaRef;
    uint AlphaFunc;
    uint PSFlags;
    uint _pad0;
    uint4 StageColor[4];
    uint4 StageAlpha[4];
    uint4 AlphaOnly;
};

struct PSInput
{
    float4 pos : SV_POSITION;
    float4 diffuse : COLOR0;
    float4 specular : COLOR1;
    float3 tex0 : TEXCOORD0;
    float3 tex1 : TEXCOORD1;
    float3 tex2 : TEXCOORD2;
    float3 tex3 : TEXCOORD3;
    float fog : TEXCOORD4;
    float4 campos : TEXCOORD5;
};

float4 main(PSInput input) : SV_Target
{
    float4 current = input.diffuse;
    float4 texels[4];
)";

// One argument of stage `s` into `out`: the selector's low four bits pick
// the source, 0x10 complements it, 0x20 spreads its alpha.
std::string ps_argument(int s, const std::string& selector, const char* out) {
    // Source 1, and any value without a line of its own, reads the running result. The complement
    // is applied before the alpha spread, so selector 0x32 gives one minus the texel's alpha in
    // all four channels.
    std::string t = format("        sel = %s;\n", selector.c_str());
    t += "        arg = current;\n";
    t += "        if ((sel & 15) == 0)\n            arg = input.diffuse;\n";
    t += format("        if ((sel & 15) == 2)\n            arg = texels[%d];\n", s);
    t += "        if ((sel & 15) == 3)\n            arg = TexFactor;\n";
    t += "        if ((sel & 15) == 4)\n            arg = input.specular;\n";
    t += "        if ((sel & 16) != 0)\n            arg = 1.0 - arg;\n";
    t += "        if ((sel & 32) != 0)\n            arg = arg.wwww;\n";
    t += format("        %s = arg;\n", out);
    return t;
}

// The stage operation `op` of a1 and a2 into `out`, channel by channel.
std::string ps_operation(int s, const char* op, const char* a1, const char* a2, const char* out) {
    std::string t;
    auto line = [&](const char* cond, const std::string& expr) {
        t += format("        if (%s)\n            %s = %s;\n", cond, out, expr.c_str());
    };
    // The product is written first as the default: it serves operation 4 and any number without a
    // line below. The conditions exclude each other, so at most one later line overwrites it.
    t += format("        %s = %s * %s;\n", out, a1, a2);
    line(format("%s <= 2", op).c_str(), a1);
    line(format("%s == 3", op).c_str(), a2);
    line(format("%s == 5", op).c_str(), format("saturate(2.0 * %s * %s)", a1, a2));
    line(format("%s == 6", op).c_str(), format("saturate(4.0 * %s * %s)", a1, a2));
    line(format("%s == 7", op).c_str(), format("saturate(%s + %s)", a1, a2));
    line(format("%s == 8", op).c_str(), format("saturate(%s + %s - 0.5)", a1, a2));
    line(format("%s == 9", op).c_str(), format("saturate(2.0 * (%s + %s - 0.5))", a1, a2));
    line(format("%s == 10", op).c_str(), format("saturate(%s - %s)", a1, a2));
    line(format("%s == 11", op).c_str(), format("saturate(%s + %s - %s * %s)", a1, a2, a1, a2));
    // The blends pass a2 before a1, so a factor of 1 yields a1 and a factor of 0 yields a2.
    line(format("%s == 12", op).c_str(), format("lerp(%s, %s, input.diffuse.w)", a2, a1));
    line(format("%s == 13", op).c_str(), format("lerp(%s, %s, texels[%d].w)", a2, a1, s));
    line(format("%s == 14", op).c_str(), format("lerp(%s, %s, TexFactor.w)", a2, a1));
    line(format("%s == 15", op).c_str(), format("lerp(%s, %s, current.w)", a2, a1));
    // This is only a per-channel product. It stands for alpha, while ps_stage replaces the colour
    // with a true dot product.
    line(format("%s == 24", op).c_str(), format("saturate(4.0 * (%s - 0.5) * (%s - 0.5))", a1, a2));
    return t;
}

std::string ps_stage(int s) {
    // The flag is never set again, so the first stage with a colour operation of 0 or 1 ends the
    // chain for all later stages, whatever they hold.
    std::string t = format("    if (active && StageColor[%d].x <= 1)\n        active = false;\n", s);
    t += "    if (active)\n    {\n";
    t += ps_argument(s, format("StageColor[%d].y", s), "c1");
    t += ps_argument(s, format("StageColor[%d].z", s), "c2");
    t += format("        colourOp = StageColor[%d].x;\n", s);
    t += ps_operation(s, "colourOp", "c1.xyz", "c2.xyz", "colour");
    // Sums the three channels and spreads the result over all of them, replacing the per-channel
    // value. Two arguments of (0.5, 0.5, 1) give 4 * 0.25 = 1.
    t += "        dotted = saturate(4.0 * dot(c1.xyz - 0.5, c2.xyz - 0.5));\n"
         "        if (colourOp == 24)\n"
         "            colour = float3(dotted, dotted, dotted);\n";
    t += format("        alphaOp = StageColor[%d].w;\n", s);
    // An alpha operation of 0 or 1 passes the previous alpha through while the colour operation
    // still applies.
    t += "        alpha = current.w;\n";
    t += "        if (alphaOp > 1)\n        {\n";
    // c1 and c2 are reused here, which is possible only because the colour is already finished.
    t += ps_argument(s, format("StageAlpha[%d].x", s), "c1");
    t += ps_argument(s, format("StageAlpha[%d].y", s), "c2");
    t += ps_operation(s, "alphaOp", "c1.w", "c2.w", "alpha");
    t += "        }\n";
    // The running result changes only now, so the colour and alpha arguments of one stage both see
    // the previous stage's result.
    t += "        current = float4(colour, alpha);\n";
    t += "    }\n";
    return t;
}

const char kPsStagesHead[] = R"(
    bool active = true;
    uint sel;
    uint colourOp;
    uint alphaOp;
    float4 arg;
    float4 c1;
    float4 c2;
    float3 colour;
    float alpha;
    float dotted;
)";

// The order matters: specular is added before fog so that fog covers the highlight as well, and
// the alpha test comes last. Fog leaves alpha alone, so the test sees the stages' alpha. Pixel fog
// measures depth as -campos.z, or the full distance to the camera with flag 16. AlphaFunc values
// outside 1 to 7 let every pixel pass.
const char kPsTailEnd[] = R"(
    if ((PSFlags & 4) != 0)
        current.xyz = saturate(current.xyz + input.specular.xyz);
    if ((PSFlags & 2) != 0)
        current.xyz = lerp(FogColor.xyz, current.xyz, input.fog);
    if ((PSFlags & 8) != 0)
    {
        float d = -input.campos.z;
        if ((PSFlags & 16) != 0)
            d = length(input.campos.xyz);
        int fogMode = (int)FogParams.w;
        float fog = 1.0;
        if (fogMode == 1)
            fog = saturate(pow(E, -FogParams.z * d));
        if (fogMode == 2)
            fog = saturate(pow(E, -(FogParams.z * d) * (FogParams.z * d)));
        if (fogMode == 3)
            fog = saturate((FogParams.y - d) / max(FogParams.y - FogParams.x, 0.000001));
        current.xyz = lerp(FogColor.xyz, current.xyz, fog);
    }
    if ((PSFlags & 1) != 0)
    {
        bool passed = true;
        if (AlphaFunc == 1)
            passed = false;
        if (AlphaFunc == 2)
            passed = current.w < AlphaRef;
        if (AlphaFunc == 3)
            passed = current.w == AlphaRef;
        if (AlphaFunc == 4)
            passed = current.w <= AlphaRef;
        if (AlphaFunc == 5)
            passed = current.w > AlphaRef;
        if (AlphaFunc == 6)
            passed = current.w != AlphaRef;
        if (AlphaFunc == 7)
            passed = current.w >= AlphaRef;
        if (!passed)
            discard;
    }
    return current;
}
)";

const std::string& ps_tail() {
    // The stages do not depend on the key, so this long part is built once and shared by every
    // pixel text.
    static const std::string tail = [] {
        std::string t = kPsStagesHead;
        for (int s = 0; s < 4; ++s) t += ps_stage(s);
        t += kPsTailEnd;
        return t;
    }();
    return tail;
}

// The result follows the HRESULT convention, in which values from 0x80000000 up are failures.
// Callers also check for empty code.
uint32_t compile(const std::string& text, const char* name, const char* target, std::vector<uint8_t>* code,
                 std::string* errors) {
    return mk_D3DCompile(text.data(), text.size(), name, "main", target, 0, code, errors);
}

const char* message_or_unknown(const std::string& errors) { return errors.empty() ? "unknown" : errors.c_str(); }

void release_ps_cache() {
    for (uint32_t i = 0; i < g_ff_ps_cache_count; ++i) drop(g_ff_ps_cache[i].shader);
    g_ff_ps_cache_count = 0;
}

}  // namespace

const char* ff_vertex_shader_text() {
    // Kept for the life of the process, so the returned pointer stays valid.
    static const std::string text = build_vertex_text();
    return text.c_str();
}

std::string ff_pixel_shader_text(uint32_t key) {
    static const char* const kKinds[4] = {"Texture2D", "TextureCube", "Texture3D", "Texture2D"};
    std::string t;
    t.reserve(16 * 1024);
    for (int i = 0; i < 4; ++i) {
        // Reads two bits per stage: key 6, binary 0110, makes stage 0 a volume, stage 1 a cube and
        // stages 2 and 3 plain 2D. The declared type must agree with the texture bound at draw
        // time.
        t += format("%s tex%d : register(t%d);\n", kKinds[(key >> (2 * i)) & 3], i, i);
        t += format("SamplerState samp%d : register(s%d);\n", i, i);
    }
    t += kPsBody;
    for (int i = 0; i < 4; ++i) {
        // All four stages are sampled ahead of the stage branches, because Sample needs
        // screen-space derivatives, which HLSL does not define inside varying flow control.
        t += format("    texels[%d] = tex%d.Sample(samp%d, input.tex%d.%s);\n", i, i, i, i,
                    ((key >> (2 * i)) & 3) ? "xyz" : "xy");
        // White makes a modulated colour pass unchanged, so such a texture contributes only its
        // alpha.
        t += format("    if (AlphaOnly[%d]) texels[%d].rgb = 1.0;\n", i, i);
    }
    t += ps_tail();
    return t;
}

plat_d3d_pixel_shader* ff_ps_get_shader(uint32_t key) {
    // A hit does not move the entry, so age counts from creation and not from last use.
    for (uint32_t i = 0; i < g_ff_ps_cache_count; ++i)
        if (g_ff_ps_cache[i].key == key) return g_ff_ps_cache[i].shader;
    plat_d3d_device* dev = d3d8_GetD3D11Device();
    if (!dev) return nullptr;
    // An override serves every key, yet each key still gets its own compiled entry.
    const std::string text = s_has_pixel_override ? s_pixel_override : ff_pixel_shader_text(key);
    std::vector<uint8_t> code;
    std::string errors;
    const uint32_t rc = compile(text, "ps_ffp", "ps_5_0", &code, &errors);
    if (rc >= 0x80000000u || code.empty()) {
        mk_dbg("D3D8: PS compile failed (sig 0x%02X): %s\n", key, message_or_unknown(errors));
        return nullptr;
    }
    plat_d3d_pixel_shader* shader = nullptr;
    if (dev->create_pixel_shader(code.data(), code.size(), &shader) || !shader) return nullptr;
    // Room is made only once the new shader exists, so a failed compile costs no cached entry. The
    // pointers handed out are borrowed: a later miss on a full cache releases the oldest, so
    // callers should fetch the shader again for each use.
    if (g_ff_ps_cache_count == FF_PS_CACHE_SIZE) {
        // First in, first out.
        drop(g_ff_ps_cache[0].shader);
        // The ranges overlap, hence memmove. The last slot briefly repeats its neighbour's pointer
        // and is overwritten just below without a release.
        std::memmove(g_ff_ps_cache, g_ff_ps_cache + 1, sizeof g_ff_ps_cache[0] * (FF_PS_CACHE_SIZE - 1));
        --g_ff_ps_cache_count;
    }
    g_ff_ps_cache[g_ff_ps_cache_count++] = {key, shader};
    return shader;
}

std::vector<uint32_t> ff_ps_cache_keys() {
    std::vector<uint32_t> keys;
    for (uint32_t i = 0; i < g_ff_ps_cache_count; ++i) keys.push_back(g_ff_ps_cache[i].key);
    return keys;
}

uint32_t d3d8_shaders_init() {
    plat_d3d_device* dev = d3d8_GetD3D11Device();
    if (!dev) return D3D8_E_FAIL;
    d3dcompiler_load();
    const std::string text = s_has_vertex_override ? s_vertex_override : std::string(ff_vertex_shader_text());
    std::string errors;
    // The bytecode stays in the global after the shader is made, because Direct3D 11 checks input
    // layouts against the vertex shader's signature.
    uint32_t rc = compile(text, "vs_ffp", "vs_5_0", &g_vs_blob, &errors);
    if (rc >= 0x80000000u || g_vs_blob.empty()) {
        mk_dbg("D3D8: VS compile failed: %s\n", message_or_unknown(errors));
        g_vs_blob.clear();
        // A compile that reports success but yields no code has no failure code to pass on, so a
        // general one is returned.
        return rc >= 0x80000000u ? rc : D3D8_E_FAIL;
    }
    if ((rc = dev->create_vertex_shader(g_vs_blob.data(), g_vs_blob.size(), &g_vs)) || !g_vs) {
        d3d8_shaders_shutdown();
        return rc ? rc : D3D8_E_FAIL;
    }
    // Starts from an empty cache, so the request for key 0 really compiles and a broken pixel
    // compiler shows up here and not at the first draw.
    release_ps_cache();
    if (!ff_ps_get_shader(0)) {
        d3d8_shaders_shutdown();
        return D3D8_E_FAIL;
    }
    const uint32_t sizes[3] = {FF_TRANSFORM_CB_SIZE, FF_LIGHTING_CB_SIZE, FF_PIXEL_CB_SIZE};
    plat_d3d_buffer** buffers[3] = {&g_vs_cb, &g_vs_light_cb, &g_ps_cb};
    for (int i = 0; i < 3; ++i) {
        const plat_d3d_buffer_desc d{sizes[i], PLAT_D3D_USAGE_DYNAMIC, PLAT_D3D_BIND_CONSTANT_BUFFER,
                                     PLAT_D3D_CPU_ACCESS_WRITE, 0, 0};
        // The slot is nulled on failure so that shutdown releases only the buffers made in earlier
        // rounds.
        if ((rc = dev->create_buffer(d, nullptr, buffers[i])) || !*buffers[i]) {
            *buffers[i] = nullptr;
            d3d8_shaders_shutdown();
            return rc ? rc : D3D8_E_FAIL;
        }
    }
    mk_dbg("D3D8: Fixed-function shaders compiled OK (multi-texture + lighting + fog)\n");
    return D3D8_OK;
}

void d3d8_shaders_shutdown() {
    // The layouts belong to draw preparation but were made for this vertex shader, so they go with
    // it.
    ff_layouts_release();
    release_ps_cache();
    drop(g_ps_cb);
    drop(g_vs_light_cb);
    drop(g_vs_cb);
    drop(g_vs);
    g_vs_blob.clear();
    g_vs_blob.shrink_to_fit();
}

void ff_shader_texts_override_for_tests(const char* vertex, const char* pixel) {
    s_has_vertex_override = vertex != nullptr;
    s_vertex_override = vertex ? vertex : "";
    s_has_pixel_override = pixel != nullptr;
    s_pixel_override = pixel ? pixel : "";
}
