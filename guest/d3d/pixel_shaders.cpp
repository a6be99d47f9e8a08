// Pixel shaders: a register-combiner program sent at once from its
// definition and mirrored into the render-state slots, the texture modes
// and the final combiner left to the deferred flush; none hands the
// combiners back to the fixed-function set-up. The constants are colours
// the definition maps onto the stages' factor registers.
#include <cmath>

#include "guest/d3d/push_words.h"

using namespace d3d;

namespace {

constexpr uint32_t kUpperBound = 0x001D85A0, kLowerBound = 0x008D6C20, kScale = 0x001D85B0;
constexpr uint32_t kRegisterNibbles = 0x001D85C0;
constexpr uint32_t kNoShadowCopies = 0x10;

enum : uint32_t {
    kFinalCombiner = 0x0374,
    kFinalCombinerFlag = 0x0378,
    kEmbeddedShader = 0x04EC,
    kConstantColours = 0x04AC,
};

uint32_t word(uint32_t definition, uint32_t n) { return rd32(definition + 4 * n); }

// The bump parameters of the hardware stages at `at` (0x001156A0); eax =
// the address after them.
uint32_t send_bump(uint32_t d, uint32_t at, uint32_t return_address) {
    g_ecx = d;
    g_edx = at;
    vavodo_call(sub_001156A0, return_address);
    return g_eax;
}

// A single converted to an integer to nearest, ties to even, as the SSE
// conversion does; out of range gives the integer indefinite.
uint32_t to_nearest(float x) {
    if (!(x >= -2147483648.0f && x < 2147483648.0f)) return 0x80000000u;
    return static_cast<uint32_t>(static_cast<int32_t>(std::nearbyint(x)));
}

// The packed colour of one constant: clamped, scaled, rounded.
uint32_t pack(uint32_t source) {
    uint32_t c[4];
    for (uint32_t k = 0; k < 4; k++) {
        float x = rdf(source + 4 * k);
        const float hi = rdf(kUpperBound + 4 * k), lo = rdf(kLowerBound + 4 * k);
        x = x < hi ? x : hi;
        x = x > lo ? x : lo;
        c[k] = to_nearest(x * rdf(kScale + 4 * k));
    }
    return (c[3] << 24) | (c[0] << 16) | (c[1] << 8) | c[2];
}

}  // namespace

// (definition or 0): the device's embedded shader object over the
// definition, then set pixel shader with it. Pops 4.
void sub_00119220() {
    const uint32_t definition = vavodo_arg(0);
    if (definition != 0) {
        const uint32_t object = device() + kEmbeddedShader;
        wr32(object, 1);
        wr32(object + 4, 0);
        wr32(object + 8, definition);
        vavodo_set_arg(0, object);
    }
    vavodo_jump(sub_00119260);
}

// (shader object or 0): sends the program's combiner words (the bump
// parameters too on the change from none), or hands the combiners back to
// the fixed-function set-up. Pops 4.
void sub_00119260() {
    const uint32_t shader = vavodo_arg(0), d = device();
    const uint32_t old = rd32(d + kPixelShader);
    wr32(d + kPixelShader, shader);
    if (shader == 0) {
        raise_dirty(rd32(d + kFinalCombiner) != 0 ? 0x6800 : 0x4800);
        vavodo_call_args(sub_00115010, 0x00119261, {state(148)});
        const uint32_t at = send_bump(d, room(0x00119262), 0x00119263);
        PushWords{at}(0x00041E78)(0x00210000).store();
        vavodo_ret(4);
        return;
    }
    const uint32_t def = rd32(shader + 8);
    const uint32_t final_combiner = word(def, 8) | word(def, 9);
    if (final_combiner == 0 && rd32(d + kFinalCombiner) != 0) raise_dirty(0x2000);
    wr32(d + kFinalCombiner, final_combiner);
    wr32(d + kFinalCombinerFlag, word(def, 59) & 0x100);
    wr32(d + kShaderStageProgram, word(def, 54));
    raise_dirty(0x4000);
    uint32_t at = room(0x00119264);
    if ((rd32(d + kStateFlags) & kNoShadowCopies) == 0) {
        for (uint32_t n = 0; n <= 56; n++) set_state_slot(n, word(def, n));
        set_state_slot(136, word(def, 54));
    }
    if (old == 0) at = send_bump(d, at, 0x00119265);
    PushWords w(at);
    w(0x00200260);
    for (uint32_t n = 0; n <= 7; n++) w(word(def, n));
    w(0x00800A60);
    for (uint32_t n = 10; n <= 41; n++) w(word(def, n));
    w(0x000417F8)(word(def, 42));
    w(0x00081E20)(word(def, 43))(word(def, 44));
    w(0x00241E40);
    for (uint32_t n = 45; n <= 53; n++) w(word(def, n));
    w(0x00081E74)(word(def, 55))(word(def, 56));
    if (rd32(d + kFinalCombiner) != 0) w(0x00080288)(word(def, 8))(word(def, 9));
    w.store();
    vavodo_ret(4);
}

// (first register, colours, count): each colour packed, kept in the device
// and sent to every factor register the shader maps it to; register 0
// also goes to the fog colour method raw. eax = 0; pops 12.
//
// Frame: push ebp, ebp = esp, push ebx, push esi, push edi; the count
// argument counts the registers left. The loop is entered at its head
// 0x001194A0 with ebx the definition, esi the colour, edi the register, and
// at 0x001196AE (after the factor-1 updates) with eax the packed colour and
// ecx the next word's address besides.
static void body_00119460(int at) {
    vavodo_frame f;
    f.saves[0] = VAVODO_SAVE_EBX;
    f.saves[1] = VAVODO_SAVE_ESI;
    f.saves[2] = VAVODO_SAVE_EDI;
    f.saves[3] = VAVODO_SAVE_END;
    f.local_bytes = 0;
    f.align16 = 0;
    switch (at) {
    case 0: break;
    case 1: vavodo_frame_adopt(&f); goto loop_head;
    case 2: vavodo_frame_adopt(&f); goto final_factors;
    }
    vavodo_frame_enter(&f);
    // The definition is read first, whatever the count.
    g_ebx = rd32(rd32(device() + kPixelShader) + 8);
    g_edi = rd32(g_ebp + 8);
    g_esi = rd32(g_ebp + 12);
loop_head:
    if (rd32(g_ebp + 16) == 0) {
        g_eax = 0;
        vavodo_frame_leave(&f, 12);
        return;
    }
    wr32(g_ebp + 16, rd32(g_ebp + 16) - 1);
    {
        const uint32_t d = device(), def = g_ebx, i = g_edi;
        const uint32_t x = pack(g_esi);
        wr32(d + kConstantColours + 4 * i, x);
        PushWords w = PushWords::checked(0x00119461);
        const uint32_t t = rd32(kRegisterNibbles + 4 * i);
        const uint32_t m0 = t ^ word(def, 57), m1 = t ^ word(def, 58);
        for (uint32_t k = 0; k < 8; k++)
            if (((m0 >> (4 * k)) & 0xF) == 0) {
                set_state_slot(10 + k, x);
                w(0x00040A60 + 4 * k)(x);
            }
        for (uint32_t k = 0; k < 8; k++)
            if (((m1 >> (4 * k)) & 0xF) == 0) {
                set_state_slot(18 + k, x);
                w(0x00040A80 + 4 * k)(x);
            }
        g_eax = x;
        g_ecx = w.at();
    }
final_factors:
    {
        const uint32_t def = g_ebx, i = g_edi, x = g_eax, source = g_esi;
        PushWords w(g_ecx);
        const uint32_t m2 = rd32(kRegisterNibbles + 4 * i) ^ word(def, 59);
        for (uint32_t k = 0; k < 2; k++)
            if (((m2 >> (4 * k)) & 0xF) == 0) {
                set_state_slot(43 + k, x);
                w(0x00041E20 + 4 * k)(x);
            }
        if (i == 0) w(0x000C181C)(rd32(source))(rd32(source + 4))(rd32(source + 8));
        w.store();
        g_esi = source + 16;
        g_edi = i + 1;
    }
    goto loop_head;
}
void sub_00119460() { body_00119460(0); }
void sub_001194A0() { body_00119460(1); }
void sub_001196AE() { body_00119460(2); }
