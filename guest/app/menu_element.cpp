// The menu element's draw by kind (text box, rectangle, gradient, the
// picture kinds, the pies), the template copy that fills element arrays and
// the textured pie's texture coordinate.
#include "guest/app/menu_element.h"

#include "guest/app/menu_quad.h"
#include "runtime/guest_math.h"
#include "runtime/vavodo.h"

using app::MenuElement;
using app::TextState;

namespace {

// The entries are read at draw time and compared with the nine known code addresses, so the
// table's content, not the kind number alone, decides what is drawn. Kind 3 reads the word at
// 0x0C9060.
const uint32_t kKindTable = 0x0C9054;  // nine code addresses, kinds 0..8
// Addresses of floats in the image, read when a pie is drawn. The first three decide the rim step
// count, the last scales the sweep of a reversed pie.
const uint32_t kPieThreshold = 0x18AC58, kPieBase = 0x18AC38, kPieFactor = 0x170448, kPieReverse = 0x170334;

enum Drawn { kDrawText, kDrawRect, kDrawPicture, kDrawOption, kDrawClipped, kDrawGradient, kDrawPie, kDrawTexPie, kDrawPicture2 };

// Signed read. The pies convert these words to double, where -10 read as unsigned would become
// about 4.29e9.
int32_t field(uint32_t e, uint32_t offset) { return static_cast<int32_t>(rd32(e + offset)); }

void draw_text(uint32_t e) {
    const uint32_t font = rd32(e + MenuElement::kFont);
    // The font call is made only when the element's font differs from the one already set.
    if (font != rd32(TextState::kFont)) vavodo_call_cdecl(sub_0003ED40, 0x000C8941, {font});
    vavodo_call(sub_0003ED90, 0x000C8942);
    wr32(TextState::kAlignX, rd32(e + MenuElement::kAlign));
    wr32(TextState::kAlignY, 0);
    wr8(TextState::kWrap, 1);
    const uint32_t text = rd32(e + MenuElement::kText) != 0 ? rd32(e + MenuElement::kText) : e + MenuElement::kTextBuf;
    const uint32_t x = rd32(e + MenuElement::kX), y = rd32(e + MenuElement::kY);
    const uint32_t w = rd32(e + MenuElement::kW), h = rd32(e + MenuElement::kH);
    if (rd8(e + MenuElement::kShadow) != 0) {
        // The element's alpha replaces the top byte of the shared shadow colour, so the shadow
        // fades with its text: 0xFF000000 under an element alpha of 0x80 becomes 0x80000000. The
        // word keeps that alpha after the draw.
        wr8(TextState::kShadowColour + 3, rd8(e + MenuElement::kColour + 3));
        wr32(TextState::kColour, rd32(TextState::kShadowColour));
        vavodo_call_cdecl(sub_0007E500, 0x000C8943, {x + 1, y + 1, w, h});
        vavodo_call(sub_0003EDB0, 0x000C8944);
        vavodo_call_cdecl(sub_0003F1C0, 0x000C8945, {text});
        vavodo_call(sub_0003F4A0, 0x000C8946);
    }
    // The shadow pass left its own colour in this global, so it is set again here. The text goes
    // second to lie over its shadow, and the layout calls are repeated because the box has moved
    // back by one pixel.
    wr32(TextState::kColour, rd32(e + MenuElement::kColour));
    vavodo_call_cdecl(sub_0007E500, 0x000C8947, {x, y, w, h});
    vavodo_call(sub_0003EDB0, 0x000C8948);
    vavodo_call_cdecl(sub_0003F1C0, 0x000C8949, {text});
    vavodo_call(sub_0003F4A0, 0x000C894A);
    vavodo_call(sub_0003EDD0, 0x000C894B);
}

void draw_picture(uint32_t e, Drawn drawn) {
    // A clip rectangle with no width or no height returns before the view or the clip is touched.
    if (drawn == kDrawClipped && (field(e, MenuElement::kClipLeft) == field(e, MenuElement::kClipRight) ||
                                  field(e, MenuElement::kClipTop) == field(e, MenuElement::kClipBottom)))
        return;
    const uint32_t x = rd32(e + MenuElement::kX), y = rd32(e + MenuElement::kY), colour = rd32(e + MenuElement::kColour);
    const app::Corner near{x, y, colour, 0, 0};
    // Unsigned sums still suit negative positions, since a corner keeps only the low 16 bits: x =
    // -10 with width 64 gives 54.
    const app::Corner far{x + rd32(e + MenuElement::kW), y + rd32(e + MenuElement::kH), colour,
                          rd32(e + MenuElement::kTexU), rd32(e + MenuElement::kTexV)};
    const uint32_t picture = rd32(e + MenuElement::kPicture);
    // This must come before view_begin_texture, or the begin slots would run without their
    // matching end.
    if (picture == 0) return;
    const uint32_t option = drawn == kDrawOption ? rd32(e + MenuElement::kPicOption) : 0;
    app::view_begin_texture(picture, option, 0x000C894C, 0x000C894D);
    // The call takes left, top, right, bottom, while the fields lie in the order left, right, top,
    // bottom. Line up any change here with sub_000E1340 below, which is called for the same kind
    // only.
    if (drawn == kDrawClipped)
        vavodo_call_cdecl(sub_000E1300, 0x000C894E,
                          {rd32(e + MenuElement::kClipLeft), rd32(e + MenuElement::kClipTop),
                           rd32(e + MenuElement::kClipRight), rd32(e + MenuElement::kClipBottom)});
    const uint32_t mode = drawn == kDrawClipped || drawn == kDrawPicture2 ? 1 : 0;
    app::screen_quad(picture, near, far, mode, 0x000C894F);
    if (drawn == kDrawClipped) vavodo_call(sub_000E1340, 0x000C8950);
    app::view_end_texture(picture, 0x000C8951);
}

// The textured pie's (u, v): the picture over the square of side 2r round
// the centre.
void pie_uv(uint32_t e, double px, double py, float* u, float* v) {
    // With x = 100 and r = 50 the square runs from 50 to 150, so px = 150 gives u = 1 and the
    // centre gives 0.5.
    const double r = static_cast<double>(field(e, MenuElement::kW));
    *u = vavodo_f32((px - (static_cast<double>(field(e, MenuElement::kX)) - r)) / (2.0 * r));
    *v = vavodo_f32((py - (static_cast<double>(field(e, MenuElement::kY)) - r)) / (2.0 * r));
}

// Sends the centre, then n + 1 rim points from the start angle on, each 0.2 radians further except
// the last, which takes up what is left of the sweep.
void draw_pie(uint32_t e, bool textured) {
    double a = rdf(e + MenuElement::kSweep);
    uint32_t n = 0;
    // At or below the threshold n stays 0, leaving the centre and one rim point. The negated test
    // sends a NaN sweep into the calculation as well.
    if (!(a <= rdf(kPieThreshold))) {
        vavodo_fpush(rdf(kPieBase) + rdf(kPieFactor) * a);
        vavodo_call(sub_000FF7BC, 0x000C8952);
        n = g_eax;
    }
    double step = 0.2;
    // The step count above comes from the sweep before this scaling, so reversing a pie does not
    // change its number of points.
    if (field(e, MenuElement::kH) == 1) {
        step = -0.2;
        a = a * rdf(kPieReverse);
    }
    const uint32_t picture = rd32(e + MenuElement::kPicture);
    if (textured) app::view_begin_texture(picture, 0, 0x000C8953, 0x000C8954);
    // The centre plus rim points 0 to n make n + 2 vertices; this must agree with the loop below.
    vavodo_call_cdecl(sub_000E14C0, 0x000C8955, {n + 2});

    // The vertex records live on the stack: position, texture coordinate, colour.
    const uint32_t mark = g_esp;
    // The vertex routines take guest addresses, so the values cannot sit in host locals. One
    // 24-byte block is reused for each vertex, and the colour is written just once.
    const uint32_t pos = vavodo_locals(24, 4), uv = pos + 8, colour = pos + 16;
    wr32(colour, rd32(e + MenuElement::kColour));
    auto vertex = [&](float px, float py, uint32_t ra) {
        wrf(pos, px);
        wrf(pos + 4, py);
        if (textured) {
            float u, v;
            pie_uv(e, px, py, &u, &v);
            wrf(uv, u);
            wrf(uv + 4, v);
            vavodo_call_cdecl(sub_000E14E0, ra, {uv, pos, colour});
        } else {
            vavodo_call_cdecl(sub_000E1370, ra, {pos, colour});
        }
    };
    const double cx = field(e, MenuElement::kX), cy = field(e, MenuElement::kY);
    vertex(vavodo_f32(cx), vavodo_f32(cy), 0x000C8956);
    double theta = rdf(e + MenuElement::kStartAngle);
    const double r = vavodo_f32(static_cast<double>(field(e, MenuElement::kW)));
    for (uint32_t i = 0; i <= n; i++) {
        // Screen y grows downward, so the sine is subtracted: angle 0 lies right of the centre and
        // a quarter turn lies above it.
        vertex(vavodo_f32(cx + r * rc_cos(theta)), vavodo_f32(cy - r * rc_sin(theta)), 0x000C8957);
        // The last step is the remainder, so the final point falls on the end of the sweep. With a
        // = 0.5 and n = 3 the steps are 0.2, 0.2 and 0.1. When n is 0, n - 1 wraps round and never
        // matches.
        if (i == n - 1) step = a - step * static_cast<double>(static_cast<int32_t>(n - 1));
        theta = theta + step;
    }
    vavodo_locals_release(mark);
    if (textured) {
        vavodo_call(sub_000E15B0, 0x000C8958);
        app::view_end_texture(picture, 0x000C8959);
    } else {
        vavodo_call(sub_000E1440, 0x000C895A);
    }
}

}  // namespace

// ecx element; no stack arguments. The kind picks its code through the
// image's table; a word the table should not hold goes where it points.
void sub_000C8940_gen() {
    const uint32_t e = g_ecx;
    const uint32_t kind = rd32(e + MenuElement::kKind);
    // The kind is unsigned, so this bound also catches negative values and keeps the table index
    // within its nine entries.
    if (rd8(e + MenuElement::kOn) == 0 || kind > 8) {
        vavodo_ret();
        return;
    }
    const uint32_t target = rd32(kKindTable + 4 * kind);
    Drawn drawn;
    switch (target) {
    case 0x000C896F: drawn = kDrawText; break;
    case 0x000C8A3F: drawn = kDrawRect; break;
    case 0x000C8A67: drawn = kDrawPicture; break;
    case 0x000C8B7E: drawn = kDrawOption; break;
    case 0x000C8C35: drawn = kDrawClipped; break;
    case 0x000C8D34: drawn = kDrawGradient; break;
    case 0x000C8D67: drawn = kDrawPie; break;
    case 0x000C8E97: drawn = kDrawTexPie; break;
    case 0x000C8ACC: drawn = kDrawPicture2; break;
    default:
        // Control passes to the target with the guest's return address still in place, hence no
        // vavodo_ret on this path.
        vavodo_ijump(target);
        return;
    }
    const uint32_t x = rd32(e + MenuElement::kX), y = rd32(e + MenuElement::kY);
    const uint32_t w = rd32(e + MenuElement::kW), h = rd32(e + MenuElement::kH);
    switch (drawn) {
    case kDrawText: draw_text(e); break;
    case kDrawRect: vavodo_call_cdecl(sub_000E09B0, 0x000C895B, {x, y, w, h, rd32(e + MenuElement::kColour)}); break;
    case kDrawGradient:
        vavodo_call_cdecl(sub_000E0B60, 0x000C895C,
                          {x, y, w, h, rd32(e + MenuElement::kColour), rd32(e + MenuElement::kColour2)});
        break;
    case kDrawPie: draw_pie(e, false); break;
    case kDrawTexPie: draw_pie(e, true); break;
    // The four picture kinds share one routine, which tells them apart by drawn.
    default: draw_picture(e, drawn); break;
    }
    vavodo_ret();
}

// (source, destination, count, size): count records of size bytes from
// packed source records into 220-byte destination records.
void sub_000C88A0() {
    uint32_t source = vavodo_arg(0), destination = vavodo_arg(1);
    const int32_t count = static_cast<int32_t>(vavodo_arg(2));
    const uint32_t size = vavodo_arg(3);
    // The count is signed, so zero or a negative number copies nothing.
    for (int32_t k = 0; k < count; k++) {
        // Whole words first, then the odd bytes: a size of 30 copies 28 bytes as words and the
        // last two singly.
        for (uint32_t i = 0; i + 4 <= size; i += 4) wr32(destination + i, rd32(source + i));
        for (uint32_t i = size & ~3u; i < size; i++) wr8(destination + i, rd8(source + i));
        source += size;
        // The strides differ: bytes from size up to 220 in each destination record keep their old
        // values, and a size above 220 would run into the next record.
        destination += MenuElement::kBytes;
    }
    vavodo_ret();
}

// ecx element; (px, py, out): eax out, the (u, v) of the point; pops 12.
void sub_000C88F0() {
    const uint32_t e = g_ecx, out = vavodo_arg(2);
    float u, v;
    // The same calculation as for draw_pie's vertices, so both give the same coordinate for a
    // point.
    pie_uv(e, vavodo_argf(0), vavodo_argf(1), &u, &v);
    wrf(out, u);
    wrf(out + 4, v);
    g_eax = out;
    vavodo_ret(12);
}
