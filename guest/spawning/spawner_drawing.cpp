// Drawing a spawner while it and its area are active: its model's parts in
// its colour, a debug line to the spawn point and, while the debug switch
// is on, a label over the spawn point with its name and, once it has sent
// an object out, a second line with that object's name and flags. A
// spawner without a model draws no parts; label texts are cut to their
// 128-byte buffers.
#include "guest/spawning/spawner.h"

#include "runtime/vavodo.h"

using namespace spawner;

namespace {
const uint32_t kOneBits = 0x3F800000;  // 1.0f
const uint32_t kLabelSwitch = 0x0043AFD4;
const uint32_t kSceneObject = 0x008D2484;
const uint32_t kDebugLines = 0x2090;
const uint32_t kHalf = 0x0018AC38;      // f32
const uint32_t kHalfWidth = 0x00173E5C;  // f32
const uint32_t kHalfHeight = 0x00173E58; // f32
const uint32_t kNameFormat = 0x001702F4;
const uint32_t kNotReadyFormat = 0x0017416C;
const uint32_t kFlagsFormat = 0x00174A6C;
const uint32_t kTextBytes = 128;
const uint32_t kLineRise = 20;

uint32_t put_identity(uint32_t m) {
    for (uint32_t i = 0; i < 16; i++) wr32(m + 4 * i, i % 5 == 0 ? kOneBits : 0);
    return m;
}

// The wrap format of an object: by its slot +0xA0.
uint32_t wrap_format(uint32_t o, uint32_t ra) {
    vavodo_vcall(o, slot::kReadyQuery, ra);
    return (g_eax & 0xFF) != 0 ? kNameFormat : kNotReadyFormat;
}

int32_t truncated(double v, uint32_t ra) {
    vavodo_fpush(v);
    vavodo_call(sub_000FF7BC, ra);
    return static_cast<int32_t>(g_eax);
}

uint32_t all_of(uint32_t flags, uint32_t bits) { return (flags & bits) == bits ? 1 : 0; }

// The bounded formatter leaves no terminator when it cuts: one is kept at
// the buffer's last byte.
const uint32_t kTextRoom = kTextBytes - 1;
void terminate(uint32_t buffer) { wr8(buffer + kTextRoom, 0); }

// The label at the spawn point's place on the screen; `ra` the first of
// fifteen return addresses.
void draw_label(uint32_t s, uint32_t ra) {
    const uint32_t mark = g_esp;
    const uint32_t at = put_identity(vavodo_locals(64, 4));
    const uint32_t first = vavodo_locals(64, 4), product = vavodo_locals(64, 4);
    const uint32_t text = vavodo_locals(kTextBytes, 4), line = vavodo_locals(kTextBytes, 4);
    g_ecx = at;
    vavodo_call_args(sub_0001FF40, ra,
                     {rd32(s + kSpawnPoint), rd32(s + kSpawnPoint + 4), rd32(s + kSpawnPoint + 8)});
    const uint32_t member = rd32(kSceneObject) + kDebugLines;
    g_ecx = member;
    vavodo_call(sub_0004EAF0, ra + 1);
    const uint32_t view = g_eax;
    g_ecx = member;
    vavodo_call(sub_0004EB00, ra + 2);
    const uint32_t projection = g_eax;
    vavodo_call_args(sub_000FF246, ra + 3, {first, at, view});
    vavodo_call_args(sub_000FF246, ra + 4, {product, first, projection});
    const double x = rdf(product + 0x30), y = rdf(product + 0x34), w = rdf(product + 0x3C);
    const double k = rdf(kHalf), h = rdf(kHalfWidth), v = rdf(kHalfHeight);
    const int32_t sx = truncated(h * (k + x * k / w), ra + 5);
    const int32_t sy = truncated(v - v * y * k / w, ra + 6);
    vavodo_call_cdecl(sub_0010128D, ra + 7, {line, kTextRoom, kNameFormat, rd32(s + game_object::kName)});
    terminate(line);
    const uint32_t wrap = wrap_format(s, ra + 8);
    vavodo_call_cdecl(sub_0010128D, ra + 9, {text, kTextRoom, wrap, line});
    terminate(text);
    vavodo_call_cdecl(sub_000E4600, ra + 10, {static_cast<uint32_t>(sx), static_cast<uint32_t>(sy), text});
    const uint32_t o = rd32(s + kSentOut);
    if (o != 0) {
        const uint32_t f = rd32(o + game_object::kFlags);
        vavodo_call_cdecl(sub_0010128D, ra + 11,
                          {line, kTextRoom, kFlagsFormat, rd32(o + game_object::kName), all_of(f, 0x5020),
                           all_of(f, 0x5100), all_of(f, 0x5400), all_of(f, 0x5800), all_of(f, 0x5040)});
        terminate(line);
        const uint32_t wrap_out = wrap_format(o, ra + 12);
        vavodo_call_cdecl(sub_0010128D, ra + 13, {text, kTextRoom, wrap_out, line});
        terminate(text);
        vavodo_call_cdecl(sub_000E4600, ra + 14,
                          {static_cast<uint32_t>(sx), static_cast<uint32_t>(sy) - kLineRise, text});
    }
    vavodo_locals_release(mark);
}
}  // namespace

// ecx spawner: its model parts, the line to its spawn point and the debug
// label; pops 0.
void sub_000925B0() {
    const uint32_t s = g_ecx;
    if ((rd32(s + game_object::kFlags) & game_object::flag::kActive) == 0) {
        vavodo_ret();
        return;
    }
    vavodo_call_cdecl(sub_000434B0, 0x000925B1, {static_cast<uint32_t>(rd8(s + game_object::kArea))});
    if ((g_eax & 0xFF) == 0 || (rd32(s + game_object::kFlags) & game_object::flag::kWorldDrawn) == 0) {
        vavodo_ret();
        return;
    }
    const uint32_t mark = g_esp;
    const uint32_t model = rd32(s + kModel);
    if (model != 0) {
        const uint32_t m = vavodo_locals(game_object::kMatrixBytes, 4);
        for (uint32_t i = 0; i < game_object::kMatrixBytes; i += 4) wr32(m + i, rd32(s + game_object::kMatrix + i));
        g_ecx = model;
        vavodo_call(sub_0003D9B0, 0x000925B2);
        for (int32_t i = 0; i < static_cast<int32_t>(g_eax);) {
            g_ecx = model;
            vavodo_call_args(sub_0003D8A0, 0x000925B3,
                             {s, static_cast<uint32_t>(i), m, rd32(s + kOpacity), rd32(s + kColour),
                              rd32(s + kColour + 4), rd32(s + kColour + 8), rd32(s + kColour + 12), 1,
                              rd32(s + kDrawResource), 0, 0, 0, 0, 1});
            i++;
            g_ecx = model;
            vavodo_call(sub_0003D9B0, 0x000925B4);
        }
    } else {
        VAVODO_LOG_ONCE("[SPAWN] spawner %08X has no model to draw\n", s);
    }
    const uint32_t white = vavodo_locals(16, 4);
    for (uint32_t i = 0; i < 16; i += 4) wr32(white + i, kOneBits);
    g_ecx = rd32(kSceneObject) + kDebugLines;
    vavodo_call_args(sub_0004EC10, 0x000925B5, {s + game_object::kPosition, s + kSpawnPoint, white});
    vavodo_locals_release(mark);
    if (rd8(kLabelSwitch) != 0) draw_label(s, 0x000925B6);
    vavodo_ret();
}
