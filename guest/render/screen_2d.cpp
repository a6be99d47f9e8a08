// 2D drawing for the front end, the HUD, the text code and the loading
// screen: flat and two-colour rectangles, lines, textured quads of an "xb"
// file or a texture record, polygon fans built vertex by vertex, and the
// scissor rectangle. Vertices are written on the guest stack (the fans into
// their global array) and drawn from user memory. All cdecl, pops 0.
#include "guest/render/screen_2d.h"

#include "guest/render/render_state.h"
#include "guest/render/xb_texture.h"
#include "runtime/vavodo.h"

using namespace render;

namespace {

using S = Screen2d;
using V = ScreenVertex;

constexpr uint32_t kOneBits = 0x3F800000;   // 1.0f, an immediate of the code
constexpr uint32_t kHalfBits = 0x3F000000;  // 0.5f, the lines' z
constexpr uint32_t kLineList = 2, kStrip = 6, kFan = 7;
constexpr uint32_t kDepthAlways = 0x207;
constexpr uint32_t kClamp = 3, kPointFilter = 1;
constexpr uint32_t kRectangleOffsetX = 24, kRectangleOffsetY = 18;

// The game passes red in bits 0-7 and blue in 16-23; the library wants them
// the other way round.
uint32_t library_colour(uint32_t c) { return (c & 0xFF00FF00) | ((c >> 16) & 0xFF) | ((c & 0xFF) << 16); }

// A 32-bit sum converted as unsigned: loaded signed, the image's correction
// added when negative.
double unsigned_value(uint32_t v) {
    const double signed_value = static_cast<int32_t>(v);
    return static_cast<int32_t>(v) < 0 ? signed_value + rdf(S::kUnsignedCorrection) : signed_value;
}
double signed_value(uint32_t v) { return static_cast<int32_t>(v); }

void exchange(int16_t& a, int16_t& b) {
    const int16_t t = a;
    a = b;
    b = t;
}

void vertex(uint32_t at, double x, double y, uint32_t z, uint32_t colour) {
    wrf(at + V::kX, vavodo_f32(x));
    wrf(at + V::kY, vavodo_f32(y));
    wr32(at + V::kZ, z);
    wr32(at + V::kW, kOneBits);
    wr32(at + V::kColour, colour);
}

// --- state ---------------------------------------------------------------

void blend_on(uint32_t ra) { write_render_state(kMethodBlendEnable, 1, kBlendEnable, ra); }
void depth_always(uint32_t ra) { write_render_state(kMethodDepthFunction, kDepthAlways, kDepthFunction, ra); }
void depth_write_off(uint32_t ra) { write_render_state(kMethodDepthWriteEnable, 0, kDepthWriteEnable, ra); }
void no_culling(uint32_t ra) { vavodo_call_args(sub_00114F20, ra, {0}); }
void vertex_shader(uint32_t id, uint32_t ra) { vavodo_call_cdecl(sub_000E2000, ra, {id}); }
void unbind_stage0(uint32_t ra) { vavodo_call_args(sub_00117AD0, ra, {0, 0}); }
void reset(uint32_t ra) { vavodo_call(sub_000E1DE0, ra); }

void untextured_stage0() {
    wr32(stage_word(0, 14), 0);
    wr32(stage_word(0, 12), 2);
    wr32(stage_word(0, 19), 0);
    wr32(stage_word(0, 16), 3);
    d3d::raise_dirty(0x800);
}

void clamped_point_stage0() {
    for (uint32_t w : {0u, 1u, 2u}) wr32(stage_word(0, w), kClamp);
    wr32(stage_word(0, 5), 0);
    wr32(stage_word(0, 3), kPointFilter);
    wr32(stage_word(0, 4), kPointFilter);
    d3d::raise_dirty(1);
}

void draw(uint32_t primitive, uint32_t count, uint32_t vertices, uint32_t stride, uint32_t ra) {
    vavodo_call_args(sub_001181A0, ra, {primitive, count, vertices, stride});
}

// The four corners of a rectangle in strip order; the top two take the top
// colour. Drawn after the offset rectangle's state; the calls' return
// addresses follow `ra`.
void draw_colour_rectangle(double left, double top, double right, double bottom, uint32_t top_colour,
                           uint32_t bottom_colour, uint32_t ra) {
    const uint32_t mark = g_esp;
    const uint32_t v = vavodo_locals(4 * V::kColourBytes, 4);
    vertex(v, left, top, kOneBits, library_colour(top_colour));
    vertex(v + V::kColourBytes, left, bottom, kOneBits, library_colour(bottom_colour));
    vertex(v + 2 * V::kColourBytes, right, top, kOneBits, library_colour(top_colour));
    vertex(v + 3 * V::kColourBytes, right, bottom, kOneBits, library_colour(bottom_colour));
    reset(ra);
    blend_on(ra + 1);
    untextured_stage0();
    depth_always(ra + 2);
    no_culling(ra + 3);
    vertex_shader(kVsScreen, ra + 4);
    draw(kStrip, 4, v, V::kColourBytes, ra + 5);
    vavodo_locals_release(mark);
}

// c + s (value - c) about a screen centre, in the x87's precision.
double scaled_about(double value, uint32_t centre) {
    const double c = rdf(centre);
    return (value - c) * rdf(S::kScale) + c;
}

// A 16-bit screen coordinate scaled about the centre and truncated back by
// the runtime's conversion.
int16_t scaled_corner(int16_t value, uint32_t centre, uint32_t ra) {
    vavodo_fpush(scaled_about(value, centre));
    vavodo_call(sub_000FF7BC, ra);
    return static_cast<int16_t>(g_eax);
}

// A fan vertex at fan_next, or a logged refusal when that index lies
// outside the array (a vertex added without a begin, or a 101st).
void add_fan_vertex(uint32_t pos, uint32_t col, uint32_t u, uint32_t v) {
    const int32_t index = static_cast<int32_t>(rd32(S::kFanNext));
    if (index < 0 || index >= static_cast<int32_t>(S::kFanCapacity)) {
        VAVODO_LOG_ONCE("[2D] fan vertex %d outside the array\n", index);
        vavodo_ret();
        return;
    }
    const double offset = rdf(S::kOffsetX);  // the same offset for both
    const uint32_t at = S::kFanVertices + V::kTexturedBytes * static_cast<uint32_t>(index);
    vertex(at, scaled_about(rdf(pos) + offset, S::kCentreX), scaled_about(rdf(pos + 4) + offset, S::kCentreY),
           kOneBits, library_colour(rd32(col)));
    wr32(at + V::kU, u);
    wr32(at + V::kV, v);
    wr32(S::kFanNext, static_cast<uint32_t>(index + 1));
    vavodo_ret();
}

// The fan's draw: at most the array's vertices, whatever the count says.
void draw_fan(uint32_t ra) {
    int32_t count = static_cast<int32_t>(rd32(S::kFanVertexCount));
    if (count > static_cast<int32_t>(S::kFanCapacity)) {
        VAVODO_LOG_ONCE("[2D] fan of %d vertices drawn with the first %u\n", count, S::kFanCapacity);
        count = S::kFanCapacity;
    }
    draw(kFan, static_cast<uint32_t>(count), S::kFanVertices, V::kTexturedBytes, ra);
}

}  // namespace

// Flat rectangle offset by (24, 18): (x, y, width, height, colour).
void sub_000E09B0() {
    const uint32_t left = vavodo_arg(0) + kRectangleOffsetX, top = vavodo_arg(1) + kRectangleOffsetY;
    const uint32_t bottom = top + vavodo_arg(3), right = left + vavodo_arg(2);
    const uint32_t colour = vavodo_arg(4);
    draw_colour_rectangle(unsigned_value(left), unsigned_value(top), unsigned_value(right), unsigned_value(bottom),
                          colour, colour, 0x000E09B1);
    vavodo_ret();
}

// Vertical two-colour rectangle: (x, y, width, height, top colour, bottom
// colour). The left and top edges take the image's offsets as floats, the
// right and bottom ones the offsets as integers.
void sub_000E0B60() {
    const uint32_t x = vavodo_arg(0), y = vavodo_arg(1), w = vavodo_arg(2), h = vavodo_arg(3);
    const double left = signed_value(x) + rdf(S::kOffsetX), top = signed_value(y) + rdf(S::kOffsetY);
    const uint32_t bottom = y + h + kRectangleOffsetY, right = x + w + kRectangleOffsetX;
    draw_colour_rectangle(left, top, unsigned_value(right), unsigned_value(bottom), vavodo_arg(4), vavodo_arg(5),
                          0x000E0B61);
    vavodo_ret();
}

// Flat rectangle without offset: (x, y, width, height, colour); blending
// only for a colour that is not opaque.
void sub_000E11B0() {
    const uint32_t x = vavodo_arg(0), y = vavodo_arg(1), w = vavodo_arg(2), h = vavodo_arg(3);
    const uint32_t colour = vavodo_arg(4);
    reset(0x000E11B1);
    vertex_shader(kVsScreen, 0x000E11B2);
    depth_write_off(0x000E11B3);
    depth_always(0x000E11B4);
    if ((colour >> 24) != 0xFF) blend_on(0x000E11B5);
    unbind_stage0(0x000E11B6);

    const double left = signed_value(x), top = signed_value(y);
    const double right = left + signed_value(w), bottom = top + signed_value(h);
    const uint32_t c = library_colour(colour);
    const uint32_t mark = g_esp;
    const uint32_t v = vavodo_locals(4 * V::kColourBytes, 4);
    vertex(v, left, top, kOneBits, c);
    vertex(v + V::kColourBytes, left, bottom, kOneBits, c);
    vertex(v + 2 * V::kColourBytes, right, top, kOneBits, c);
    vertex(v + 3 * V::kColourBytes, right, bottom, kOneBits, c);
    draw(kStrip, 4, v, V::kColourBytes, 0x000E11B7);
    vavodo_locals_release(mark);
    vavodo_ret();
}

// One line: (x0, y0, x1, y1, colour), the colour as given.
void sub_000E1780() {
    const uint32_t x0 = vavodo_arg(0), y0 = vavodo_arg(1), x1 = vavodo_arg(2), y1 = vavodo_arg(3);
    const uint32_t colour = vavodo_arg(4);
    untextured_stage0();
    depth_always(0x000E1781);
    vertex_shader(kVsScreen, 0x000E1782);
    const uint32_t mark = g_esp;
    const uint32_t v = vavodo_locals(2 * V::kColourBytes, 4);
    vertex(v, signed_value(x0), signed_value(y0), kHalfBits, colour);
    vertex(v + V::kColourBytes, signed_value(x1), signed_value(y1), kHalfBits, colour);
    draw(kLineList, 2, v, V::kColourBytes, 0x000E1783);
    vavodo_locals_release(mark);
    vavodo_ret();
}

// Textured quad: (file, corner 0, colour, texel 0, corner 1, unused,
// texel 1, vertical flag). The caller has bound the texture.
void sub_000E0D20() {
    const uint32_t file = vavodo_arg(0), p0 = vavodo_arg(1), colour = vavodo_arg(2), t0 = vavodo_arg(3);
    const uint32_t p1 = vavodo_arg(4), t1 = vavodo_arg(6), vertical = vavodo_arg(7);
    int16_t left = packed_low(p0), right = packed_low(p1), top = packed_high(p0), bottom = packed_high(p1);
    int16_t u_left = packed_low(t0), u_right = packed_low(t1), v_top = packed_high(t0), v_bottom = packed_high(t1);
    if (right < left) {
        exchange(left, right);
        exchange(u_left, u_right);
    }
    if (bottom < top) {
        exchange(top, bottom);
        exchange(v_top, v_bottom);
    }
    if (rd8(S::kScreenScaleOn) != 0) {
        left = scaled_corner(left, S::kCentreX, 0x000E0D21);
        top = scaled_corner(top, S::kCentreY, 0x000E0D22);
        right = scaled_corner(right, S::kCentreX, 0x000E0D23);
        bottom = scaled_corner(bottom, S::kCentreY, 0x000E0D24);
    }
    const double w = unsigned_value(rd32(file + xb::kWidth)), h = unsigned_value(rd32(file + xb::kHeight));
    const double one = rdf(S::kOne);
    const double per_u = one / w, per_v = one / h;

    const uint32_t mark = g_esp;
    const uint32_t v = vavodo_locals(4 * V::kTexturedBytes, 4);
    const struct {
        int16_t x, y, u, v;
    } corners[4] = {{left, top, u_left, v_top},
                    {left, bottom, u_left, v_bottom},
                    {right, top, u_right, v_top},
                    {right, bottom, u_right, v_bottom}};
    const uint32_t c = library_colour(colour);
    for (uint32_t k = 0; k < 4; k++) {
        const uint32_t at = v + V::kTexturedBytes * k;
        vertex(at, corners[k].x, corners[k].y, kOneBits, c);
        wrf(at + V::kU, vavodo_f32(corners[k].u * per_u));
        wrf(at + V::kV, vavodo_f32(corners[k].v * per_v));
    }
    // Texel addressing multiplies the stored coordinates back; otherwise a
    // vertical quad is stretched by the image's factor.
    if (rd32(file + xb::kKind) == xb::kKindLinear) {
        for (uint32_t k = 0; k < 4; k++) {
            const uint32_t at = v + V::kTexturedBytes * k;
            wrf(at + V::kU, vavodo_f32(rdf(at + V::kU) * w));
            wrf(at + V::kV, vavodo_f32(rdf(at + V::kV) * h));
        }
    } else if (vertical != 0) {
        for (uint32_t k = 0; k < 4; k++) {
            const uint32_t at = v + V::kTexturedBytes * k;
            wrf(at + V::kY, vavodo_f32(static_cast<double>(rdf(at + V::kY)) * rdf(S::kVerticalFactor)));
        }
    }
    reset(0x000E0D25);
    depth_always(0x000E0D26);
    no_culling(0x000E0D27);
    blend_on(0x000E0D28);
    clamped_point_stage0();
    vertex_shader(kVsScreenTextured, 0x000E0D29);
    draw(kStrip, 4, v, V::kTexturedBytes, 0x000E0D2A);
    vavodo_locals_release(mark);
    vavodo_ret();
}

// Textured quad of a record: (record, the seven further arguments of the
// file's quad).
void sub_000E1680() {
    const uint32_t file = rd32(vavodo_arg(0) + xb::kRecordFile);
    vavodo_call_cdecl(sub_000E0D20, 0x000E1681,
                      {file, vavodo_arg(1), vavodo_arg(2), vavodo_arg(3), vavodo_arg(4), vavodo_arg(5), vavodo_arg(6),
                       vavodo_arg(7)});
    vavodo_ret();
}

// Textured quad of the current record, never vertical: (corner 0, colour,
// texel 0, corner 1, unused, texel 1).
void sub_000E1700() {
    vavodo_call_cdecl(sub_000E1680, 0x000E1701,
                      {rd32(S::kCurrentTextureRecord), vavodo_arg(0), vavodo_arg(1), vavodo_arg(2), vavodo_arg(3),
                       vavodo_arg(4), vavodo_arg(5), 0});
    vavodo_ret();
}

// (record): binds its file's texture to stage 0 and remembers the record.
void sub_000E1350() {
    const uint32_t record = vavodo_arg(0);
    wr32(S::kCurrentTextureRecord, record);
    vavodo_call_args(sub_00117AD0, 0x000E1351, {0, rd32(record + xb::kRecordFile) + xb::kResource});
    vavodo_ret();
}

// (vertex count): begins a fan; eax = the count.
void sub_000E14C0() {
    const uint32_t n = vavodo_arg(0);
    wr32(S::kFanNext, 0);
    wr32(S::kFanVertexCount, n);
    g_eax = n;
    vavodo_ret();
}

// (position, colour: pointers): an untextured fan vertex.
void sub_000E1370() { add_fan_vertex(vavodo_arg(0), vavodo_arg(1), 0, 0); }

// (texel, position, colour: pointers): a textured fan vertex.
void sub_000E14E0() {
    const uint32_t tex = vavodo_arg(0);
    add_fan_vertex(vavodo_arg(1), vavodo_arg(2), rd32(tex), rd32(tex + 4));
}

// Draws the untextured fan from three vertices on.
void sub_000E1440() {
    if (static_cast<int32_t>(rd32(S::kFanVertexCount)) >= 3) {
        blend_on(0x000E1441);
        depth_always(0x000E1442);
        no_culling(0x000E1443);
        unbind_stage0(0x000E1444);
        vertex_shader(kVsScreenTextured, 0x000E1445);
        draw_fan(0x000E1446);
    }
    wr32(S::kFanNext, 0xFFFFFFFF);
    vavodo_ret();
}

// Draws the textured fan from four vertices on, with the caller's texture.
void sub_000E15B0() {
    if (static_cast<int32_t>(rd32(S::kFanVertexCount)) >= 4) {
        blend_on(0x000E15B1);
        depth_always(0x000E15B2);
        no_culling(0x000E15B3);
        clamped_point_stage0();
        vertex_shader(kVsScreenTextured, 0x000E15B4);
        draw_fan(0x000E15B5);
    }
    wr32(S::kFanNext, 0xFFFFFFFF);
    vavodo_ret();
}

// (left, top, right, bottom): one scissor rectangle.
void sub_000E1300() {
    const uint32_t edges[4] = {vavodo_arg(0), vavodo_arg(1), vavodo_arg(2), vavodo_arg(3)};
    const uint32_t mark = g_esp;
    const uint32_t rectangle = vavodo_locals(16, 4);
    for (uint32_t k = 0; k < 4; k++) wr32(rectangle + 4 * k, edges[k]);
    vavodo_call_args(sub_00117F20, 0x000E1301, {1, 0, rectangle});
    vavodo_locals_release(mark);
    vavodo_ret();
}

// No scissor rectangles.
void sub_000E1340() {
    vavodo_call_args(sub_00117F20, 0x000E1341, {0, 0, 0});
    vavodo_ret();
}

// al = screen_scale_on.
void sub_000E1660() {
    vavodo_set_al(rd8(S::kScreenScaleOn));
    vavodo_ret();
}

// (value u8): screen_scale_on = value; al = value.
void sub_000E1670() {
    const uint8_t value = static_cast<uint8_t>(vavodo_arg(0));
    wr8(S::kScreenScaleOn, value);
    vavodo_set_al(value);
    vavodo_ret();
}
