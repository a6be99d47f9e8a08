// The two global lights beside the dynamic ones (their accessors and
// setters), the near list's constructor, the mark-point table's reset and
// appends, and a matrix element's address.
#include "guest/render/light_info_copy.h"
#include "guest/render/render_records.h"

#include "runtime/vavodo.h"

using render::LightDesc;
using render::MarkPoint;
using render::MarkPointTable;
using render::NearList;

namespace {

// The descriptor's words into a global light, as the LightInfo copy does;
// eax, edx = the descriptor's words +0x10 and +0x0C, ecx = the light.
void set_global(uint32_t light, uint32_t d) {
    render::copy_light_desc(light, d);
    g_eax = rd32(d + 0x10);
    g_edx = rd32(d + 0x0C);
    g_ecx = light;
}

// One mark point at the next entry, unless ten are held. eax = 28 x the old
// count, ecx = the new count, dl = the flag.
void append_mark_point(uint32_t texture) {
    const int32_t n = static_cast<int32_t>(rd32(MarkPointTable::kCount));
    if (n < 0 || n >= static_cast<int32_t>(MarkPointTable::kCapacity)) {
        if (n < 0) VAVODO_LOG_ONCE("[LIGHT] mark-point count %d is not a count; nothing appended\n", n);
        g_eax = static_cast<uint32_t>(n);
        vavodo_ret();
        return;
    }
    const uint32_t e = MarkPointTable::entry(static_cast<uint32_t>(n));
    const uint8_t flag = static_cast<uint8_t>(vavodo_arg(6));
    wr32(e + MarkPoint::kTexture, texture);
    for (uint32_t k = 0; k < 5; k++) wr32(e + MarkPoint::kPoint + 4 * k, vavodo_arg(1 + k));
    wr8(e + MarkPoint::kFlag, flag);
    wr32(MarkPointTable::kCount, static_cast<uint32_t>(n + 1));
    g_eax = MarkPoint::kBytes * static_cast<uint32_t>(n);
    g_ecx = static_cast<uint32_t>(n + 1);
    g_edx = (g_edx & ~0xFFu) | flag;
    vavodo_ret();
}

}  // namespace

void sub_00022BB0() {
    g_eax = render::GlobalLight1;
    vavodo_ret();
}

void sub_00022BC0() {
    g_eax = render::GlobalLight2;
    vavodo_ret();
}

// The alignment byte in front of the second accessor runs into it.
void sub_00022BBF() { vavodo_jump(sub_00022BC0); }

// (desc): the descriptor's second vector replaces its position, made unit
// length in place (its fourth word unscaled), then the whole descriptor
// goes into GlobalLight1. eax = desc word +0x10, ecx = GlobalLight1.
void sub_00023220() {
    const uint32_t d = vavodo_arg(0);
    for (uint32_t k = 0; k < 4; k++)
        wr32(d + LightDesc::kPosition + 4 * k, rd32(d + LightDesc::kDirection + 4 * k));
    vavodo_call_args(sub_000FF0C2, 0x00023221, {d + LightDesc::kPosition, d + LightDesc::kPosition});
    set_global(render::GlobalLight1, d);
    vavodo_ret();
}

// (desc): the descriptor into GlobalLight2 unchanged. eax = desc word
// +0x10, ecx = GlobalLight2, edx = desc word +0x0C.
void sub_00022B90() {
    set_global(render::GlobalLight2, vavodo_arg(0));
    vavodo_ret();
}

// ecx NearList: empty, with both global lights. eax = this + 36, ecx = edx = 0.
void sub_00022C80() {
    const uint32_t self = g_ecx;
    wr32(self + NearList::kCount, 0);
    wr32(self + NearList::kGlobal1, render::GlobalLight1);
    wr32(self + NearList::kGlobal2, render::GlobalLight2);
    for (uint32_t k = 0; k < NearList::kPairs; k++) {
        wr32(self + NearList::kRecords + 4 * k, 0);
        wr32(self + NearList::kDistances + 4 * k, 0);
    }
    g_eax = self + NearList::kBytes;
    g_ecx = 0;
    g_edx = 0;
    vavodo_ret();
}

// Start of play: the sprite pass's visibility and pending bytes and the
// count cleared; the entries and the read slot keep their contents.
void sub_00023770() {
    wr32(MarkPointTable::kVisible, 0);
    wr32(MarkPointTable::kVisible + 4, 0);
    wr32(MarkPointTable::kCount, 0);
    wr16(MarkPointTable::kVisible + 8, 0);
    for (uint32_t k = 0; k < 12; k++) wr32(MarkPointTable::kPending + 4 * k, 0);
    wr16(MarkPointTable::kPending + 48, 0);
    g_eax = 0;
    g_ecx = 0;
    vavodo_ret();
}

// (texture record, x, y, z, w, size, flag).
void sub_000237C0() { append_mark_point(vavodo_arg(0)); }

// (object, x, y, z, w, size, flag): the texture record is the object's word +0x10.
void sub_00023820() { append_mark_point(rd32(vavodo_arg(0) + 0x10)); }

// ecx Matrix4; (row, column): eax = the element's address, edx = row; pops 8.
void sub_000237A0() {
    const uint32_t row = vavodo_arg(0), column = vavodo_arg(1);
    g_eax = g_ecx + 16 * row + 4 * column;
    g_edx = row;
    vavodo_ret(8);
}
