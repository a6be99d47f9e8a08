// The setters of render states 136 to 165, whose NV2A form depends on more
// than the value: other states, the depth surface, the device flags. Each
// takes the value as its one stack argument and pops 4; the generic setter
// reaches them through its table and the game calls many of them directly.
#include "guest/d3d/push_words.h"

using namespace d3d;

namespace {

uint32_t value() { return vavodo_arg(0); }

// Methods 0x1D84 (occlusion word of the stencil group) and 0x1D7C
// (multisample word), from the slots as they are at the moment.
uint32_t occlusion_word() {
    uint32_t z = state(162) != 0 ? 2 : 0;
    if (state(161) != 0 && (state(144) == 0 || state(145) == 0x1E00)) z += 1;
    return z;
}

uint32_t multisample_word() {
    const bool multisampled = (rd32(device() + kStateFlags) & kMultisampled) != 0 && state(152) != 0;
    return state(158) | (state(153) << 16) | (multisampled ? 1u : 0u);
}

uint32_t depth_bound_flag(uint32_t v) { return v != 0 && rd32(device() + kDepthSurface) != 0 ? 1 : 0; }

// ecx = device, edx = Put: one of the routines that write at edx and
// return the address after their words.
uint32_t write_at_put(vavodo_fn routine, uint32_t at, uint32_t return_address) {
    g_ecx = device();
    g_edx = at;
    vavodo_call(routine, return_address);
    return g_eax;
}

void send_occlusion_word(uint32_t return_address) {
    PushWords w = PushWords::checked(return_address);
    w(0x00041D84)(occlusion_word()).store();
}

void send_multisample_word(uint32_t return_address) {
    PushWords w = PushWords::checked(return_address);
    w(0x00041D7C)(multisample_word()).store();
}

// States 139 to 141 share one method: the pair of the two stencil-like
// reference values, the second replaced by the first while 141 is off.
void send_pair(uint32_t first, uint32_t second, uint32_t return_address) {
    PushWords w = PushWords::checked(return_address);
    w(0x0008038C)(first)(second).store();
}

}  // namespace

// Cull mode, state 147.
void sub_00114F20() {
    const uint32_t v = value();
    PushWords w = PushWords::checked(0x00114F21);
    w(0x00040308)(v != 0 ? 1 : 0);
    if (v != 0) w(0x0004039C)(v == state(146) ? 0x404 : 0x405);
    w.store();
    set_state_slot(147, v);
    vavodo_ret(4);
}

// State 151.
void sub_00114E50() {
    const uint32_t v = value();
    PushWords w = PushWords::checked(0x00114E51);
    w(0x00080320)(v)(v).store();
    set_state_slot(151, v);
    vavodo_ret(4);
}

// State 156.
void sub_00114E90() {
    const uint32_t v = value();
    PushWords w = PushWords::checked(0x00114E91);
    w(0x00041E6C)(v - 0x200).store();
    set_state_slot(156, v);
    vavodo_ret(4);
}

// State 138: the colour with its red and blue bytes exchanged.
void sub_00114ED0() {
    const uint32_t v = value();
    PushWords w = PushWords::checked(0x00114ED1);
    w(0x000402A8)((v & 0xFF00FF00) | ((v >> 16) & 0xFF) | ((v & 0xFF) << 16)).store();
    set_state_slot(138, v);
    vavodo_ret(4);
}

// Front face, state 146: then the cull words again for the current mode.
void sub_00114F90() {
    const uint32_t v = value();
    PushWords w = PushWords::checked(0x00114F91);
    w(0x000403A0)(v).store();
    set_state_slot(146, v);
    vavodo_set_arg(0, state(147));
    vavodo_jump(sub_00114F20);
}

// State 142.
void sub_00114FD0() {
    const uint32_t v = value();
    PushWords w = PushWords::checked(0x00114FD1);
    w(0x000403A4)(v).store();
    raise_dirty(0x200);
    set_state_slot(142, v);
    vavodo_ret(4);
}

// State 148: sixteen copies of the value while no pixel shader is set.
void sub_00115010() {
    const uint32_t v = value();
    if (rd32(device() + kPixelShader) == 0) {
        PushWords w = PushWords::checked(0x00115011);
        w(0x00400A60);
        for (int k = 0; k < 16; k++) w(v);
        w.store();
    }
    set_state_slot(148, v);
    vavodo_ret(4);
}

// State 157: the point size in NV2A units, truncated, at most 511.
void sub_00115070() {
    const uint32_t v = value();
    const double scaled = static_cast<double>(rdf(device() + kSizeScale)) * static_cast<double>(vavodo_argf(0));
    const float x = vavodo_f32(static_cast<double>(rdf(0x0018AC34)) + static_cast<double>(rdf(0x001711FC)) * scaled);
    const uint32_t saved = g_fp_control_word;
    g_fp_control_word |= 0x0C00;  // chop
    const uint32_t t = static_cast<uint32_t>(vavodo_fist32(x));
    g_fp_control_word = saved;
    PushWords w = PushWords::checked(0x00115071);
    w(0x00040380)(t < 511 ? t : 511).store();
    set_state_slot(157, v);
    vavodo_ret(4);
}

// State 159: a software method with the value, on 32-bit targets only.
void sub_001150E0() {
    const uint32_t v = value(), d = device();
    const uint32_t format = rd8(rd32(d + kRenderTarget) + 13);
    const uint32_t f = (rd8(kFormatFlags + format) & 0x3C) == 0x20 ? v : 0;
    const uint32_t flags = rd32(d + kStateFlags);
    if (f != (flags & 1)) {
        wr32(d + kStateFlags, flags ^ 1);
        PushWords w = PushWords::checked(0x001150E1);
        w(0x00040110)(0)(0x00040100)((f << 5) | 8).store();
    }
    set_state_slot(159, v);
    vavodo_ret(4);
}

// State 149: the depth bias, through states 77 to 81 of the generic setter.
void sub_00115160() {
    const uint32_t v = value();
    double x = static_cast<double>(static_cast<int32_t>(v));
    if (static_cast<int32_t>(v) < 0) x += static_cast<double>(rdf(0x00170628));
    const uint32_t on = v != 0 ? 1 : 0;
    const uint32_t settings[5][2] = {
        {77, vavodo_bits(vavodo_f32(static_cast<double>(rdf(0x00170580)) * -x))},
        {78, vavodo_bits(vavodo_f32(-x))},
        {79, on},
        {80, on},
        {81, on},
    };
    for (const auto& s : settings) vavodo_call_args(sub_00114B20, 0x00115161, {s[0], s[1]});
    set_state_slot(149, v);
    vavodo_ret(4);
}

// State 150.
void sub_001151E0() {
    const uint32_t v = value();
    PushWords w = PushWords::checked(0x001151E1);
    if (v != 0)
        w(0x000817BC)(1)(v);
    else
        w(0x000417BC)(0);
    w.store();
    set_state_slot(150, v);
    vavodo_ret(4);
}

// States 139, 140, 141.
void sub_00115240() {
    const uint32_t v = value();
    send_pair(v, state(141) != 0 ? state(140) : v, 0x00115241);
    set_state_slot(139, v);
    vavodo_ret(4);
}

void sub_00115290() {
    const uint32_t v = value();
    set_state_slot(140, v);
    send_pair(state(139), state(141) != 0 ? v : state(139), 0x00115291);
    vavodo_ret(4);
}

void sub_001152F0() {
    const uint32_t v = value();
    raise_dirty(0x1000);
    set_state_slot(141, v);
    send_pair(state(139), v != 0 ? state(140) : state(139), 0x001152F1);
    vavodo_ret(4);
}

// State 137.
void sub_00115360() {
    const uint32_t v = value();
    raise_dirty(0x200);
    PushWords w = PushWords::checked(0x00115361);
    w(0x00040328)(v).store();
    set_state_slot(137, v);
    vavodo_ret(4);
}

// The graphics-engine register block of states 163 to 165: two registers
// written by the interrupt side through software method 9. Pops nothing.
void sub_00115940() {
    const uint32_t d = device();
    const uint32_t a = (rd32(d + kDebugWord5) & ~8u) | (state(165) != 0 ? 8u : 0u);
    wr32(d + kDebugWord5, a);
    uint32_t b = rd32(d + kDebugWord6) & 0xE7EFFFFF;
    if (state(163) != 0) b += 0x100000;
    if (state(164) != 0) b |= 0x08000000;
    wr32(d + kDebugWord6, b);
    PushWords w = PushWords::checked(0x00115941);
    w(0x00040110)(0)(0x00081D8C)(0x00400094)(a)(0x00040100)(9)(0x00081D8C)(0x00400B80)(b)(0x00040100)(9).store();
    vavodo_ret();
}

// Depth enable, state 143: entering or leaving the W-buffer refreshes the
// viewport, the screen-space program, the control word and the clip range.
void sub_00115F60() {
    const uint32_t v = value(), d = device();
    PushWords w = PushWords::checked(0x00115F61);
    w(0x0004030C)(depth_bound_flag(v))(0x00041D78)(state(82)).store();
    const uint32_t old = state(143);
    set_state_slot(143, v);
    if (v == 2 || old == 2) {
        vavodo_call(sub_00114CB0, 0x00115F62);
        g_ecx = d;
        vavodo_call(sub_00116F20, 0x00115F63);
        uint32_t at = room(0x00115F64);
        at = write_at_put(sub_001158E0, at, 0x00115F65);
        at = write_at_put(sub_001156F0, at, 0x00115F66);
        wr32(d + kPut, at);
    }
    vavodo_ret(4);
}

// Stencil enable, state 144: the occlusion word from the old enable.
void sub_00115FF0() {
    const uint32_t v = value();
    PushWords w = PushWords::checked(0x00115FF1);
    w(0x00041D84)(occlusion_word())(0x0004032C)(depth_bound_flag(v)).store();
    set_state_slot(144, v);
    vavodo_ret(4);
}

// Stencil fail operation, state 145: the occlusion word from the old one.
void sub_00116080() {
    const uint32_t v = value();
    PushWords w = PushWords::checked(0x00116081);
    w(0x00041D84)(occlusion_word())(0x00040370)(v).store();
    set_state_slot(145, v);
    vavodo_ret(4);
}

// State 160: the control word.
void sub_001160F0() {
    set_state_slot(160, value());
    const uint32_t at = room(0x001160F1);
    wr32(device() + kPut, write_at_put(sub_001158E0, at, 0x001160F2));
    vavodo_ret(4);
}

// States 161 and 162: the occlusion word from the updated slots.
void sub_00116120() {
    set_state_slot(161, value());
    send_occlusion_word(0x00116121);
    vavodo_ret(4);
}

void sub_00116190() {
    set_state_slot(162, value());
    send_occlusion_word(0x00116191);
    vavodo_ret(4);
}

// States 163 to 165.
void sub_00116200() {
    set_state_slot(163, value());
    vavodo_call(sub_00115940, 0x00116201);
    vavodo_ret(4);
}

void sub_00116220() {
    set_state_slot(164, value());
    vavodo_call(sub_00115940, 0x00116221);
    vavodo_ret(4);
}

void sub_00116240() {
    set_state_slot(165, value());
    vavodo_call(sub_00115940, 0x00116241);
    vavodo_ret(4);
}

// State 155: the render target is set up again unless it is the frame buffer.
void sub_001162A0() {
    const uint32_t v = value(), d = device();
    set_state_slot(155, v);
    if (rd32(d + kRenderTarget) != rd32(d + kFrameBuffer))
        vavodo_call_args(sub_00115A10, 0x001162A1, {rd32(d + kRenderTarget), rd32(d + kDepthSurface), d + kViewport});
    vavodo_ret(4);
}

// Multisample antialias, state 152: also the screen-space program and the
// viewport, whose offsets move by half a sample.
void sub_001162E0() {
    const uint32_t d = device();
    set_state_slot(152, value());
    g_ecx = d;
    vavodo_call(sub_00116F20, 0x001162E1);
    send_multisample_word(0x001162E2);
    const uint32_t at = room(0x001162E3);
    wr32(d + kPut, write_at_put(sub_001156F0, at, 0x001162E4));
    vavodo_ret(4);
}

// States 153 and 158.
void sub_00116360() {
    set_state_slot(153, value());
    send_multisample_word(0x00116361);
    vavodo_ret(4);
}

void sub_001163B0() {
    set_state_slot(158, value());
    send_multisample_word(0x001163B1);
    vavodo_ret(4);
}
