// The game object base: its constructor, the registry-record helpers, the
// name, area and holder setters, and the transform, position and rotation
// setters that rebuild the world matrix through the matrix helpers.
#include "guest/spawning/game_object.h"

#include "runtime/guest_strings.h"
#include "runtime/vavodo.h"

using namespace game_object;

namespace {
const uint32_t kOneBits = 0x3F800000;  // 1.0f

void store_identity(uint32_t m) {
    for (uint32_t i = 0; i < 16; i++) wr32(m + 4 * i, (i % 5 == 0) ? kOneBits : 0);
}

// 16 dwords as `rep movsd` moves them, esi, edi and ecx kept for the caller.
void move_matrix(uint32_t dst, uint32_t src) {
    const uint32_t esi = g_esi, edi = g_edi, ecx = g_ecx;
    g_esi = src;
    g_edi = dst;
    g_ecx = 16;
    vavodo_rep_movs(4);
    g_esi = esi;
    g_edi = edi;
    g_ecx = ecx;
}

// Identity, then the rotation by the stored angles, then the translation to
// the stored position.
void rebuild_matrix(uint32_t object, uint32_t ra) {
    store_identity(object + kMatrix);
    g_ecx = object + kMatrix;
    vavodo_call_args(sub_00025800, ra,
                     {rd32(object + kAngles), rd32(object + kAngles + 4), rd32(object + kAngles + 8)});
    g_ecx = object + kMatrix;
    vavodo_call_args(sub_0001FF40, ra + 1,
                     {rd32(object + kPosition), rd32(object + kPosition + 4), rd32(object + kPosition + 8)});
}
}  // namespace

// ecx new object: the base fields (see game_object.h); eax this, ecx 1.0's
// bits, edx the new flags word; pops 0.
void sub_00097620() {
    const uint32_t o = g_ecx;
    wr32(o + kRegistryLink, 0);
    wr32(o + kId, 0);
    wr32(o + kName, 0);
    wr32(o + kVtable, kBaseVtable);
    wr32(o + kClassFlags, class_flag::kGameObject);
    store_identity(o + kAuxMatrix);
    store_identity(o + kMatrix);
    store_identity(o + kPreviousMatrix);
    store_point(o + kAngles, 0, 0, 0);
    store_point(o + kPosition, 0, 0, 0);
    store_point(o + kMotion, 0, 0, 0);
    const uint32_t flags = (rd32(o + kFlags) & flag::kConstructKeep) | flag::kConstructSet;
    wr32(o + kFlags, flags);
    wr16(o + kWorldRecord, 0);
    wr16(o + kArea, 0);
    wr32(o + kHolder, 0);
    wr32(o + kUnused120, 0);
    wr32(o + kAreaWord, 0);
    g_eax = o;
    g_ecx = kOneBits;
    g_edx = flags;
    vavodo_ret();
}

// ecx record: the three words zeroed; eax this, ecx 0; pops 0.
void sub_00097A70() {
    const uint32_t r = g_ecx;
    wr32(r, 0);
    wr32(r + 4, 0);
    wr32(r + 8, 0);
    g_eax = r;
    g_ecx = 0;
    vavodo_ret();
}

// ecx record; (value): the first word; eax 0; pops 4.
void sub_00097AD0() {
    wr32(g_ecx, vavodo_arg(0));
    g_eax = 0;
    vavodo_ret(4);
}

// ecx registry record (object + 0x10); (s): a pool copy of s stored at
// record + 8 (the name); eax the copy; pops 4. The pool serves spill memory
// when spent; a null answer all the same stores nothing.
void sub_00097A80() {
    const uint32_t record = g_ecx, s = vavodo_arg(0);
    const uint32_t bytes = vavodo_guest_strlen(s, 0xFFFFFFFEu) + 1;
    vavodo_call_cdecl(sub_000E6B50, 0x00097A81, {bytes});
    const uint32_t copy = g_eax;
    if (copy == 0) {
        VAVODO_LOG_ONCE("[OBJECT] no memory for a name of %u bytes\n", bytes);
        vavodo_ret(4);
        return;
    }
    for (uint32_t i = 0; i < bytes; i++) wr8(copy + i, rd8(s + i));
    wr32(record + 8, copy);
    g_eax = copy;
    vavodo_ret(4);
}

// ecx object; (area, value): +0x11A the area's low half, +0x128 the value;
// eax area << 16, edx value; pops 8.
void sub_00097920() {
    const uint32_t o = g_ecx, area = vavodo_arg(0), value = vavodo_arg(1);
    wr16(o + kArea, static_cast<uint16_t>(area));
    wr32(o + kAreaWord, value);
    g_eax = area << 16;
    g_edx = value;
    vavodo_ret(8);
}

// ecx object: drops the holder when held; eax the flags word; pops 0.
void sub_00097950() {
    const uint32_t o = g_ecx;
    uint32_t flags = rd32(o + kFlags);
    if (flags & flag::kHeld) {
        flags &= ~flag::kHeld;
        wr32(o + kFlags, flags);
        wr32(o + kHolder, 0);
    }
    g_eax = flags;
    vavodo_ret();
}

// ecx object; (holder): held by it, an earlier holder dropped first; pops 4.
void sub_00097A10_gen() {
    const uint32_t o = g_ecx, holder = vavodo_arg(0);
    if (rd32(o + kFlags) & flag::kHeld) wr32(o + kHolder, 0);
    wr32(o + kFlags, rd32(o + kFlags) | flag::kHeld);
    wr32(o + kHolder, holder);
    g_eax = o;
    vavodo_ret(4);
}

// ecx object; (m): the transform saved to +0xA0 and replaced by m; position
// from its translation row, angles from the matrix; pops 4.
void sub_00097980() {
    const uint32_t o = g_ecx, m = vavodo_arg(0);
    move_matrix(o + kPreviousMatrix, o + kMatrix);
    move_matrix(o + kMatrix, m);
    store_point(o + kPosition, rd32(o + kTranslation), rd32(o + kTranslation + 4), rd32(o + kTranslation + 8));
    const uint32_t mark = g_esp;
    const uint32_t angles = vavodo_locals(16, 4);
    g_ecx = o + kMatrix;
    vavodo_call_args(sub_00034CE0, 0x00097981, {angles});
    for (uint32_t i = 0; i < 16; i += 4) wr32(o + kAngles + i, rd32(angles + i));
    vavodo_locals_release(mark);
    vavodo_ret(4);
}

// ecx object; (x, y, z): the position, then the matrix rebuilt; pops 12.
void sub_000977A0_gen() {
    const uint32_t o = g_ecx;
    store_point(o + kPosition, vavodo_arg(0), vavodo_arg(1), vavodo_arg(2));
    rebuild_matrix(o, 0x000977A1);
    vavodo_ret(12);
}

// ecx object; (ax, ay, az): the angles, then the matrix rebuilt; pops 12.
void sub_00097860_gen() {
    const uint32_t o = g_ecx;
    store_point(o + kAngles, vavodo_arg(0), vavodo_arg(1), vavodo_arg(2));
    rebuild_matrix(o, 0x00097861);
    vavodo_ret(12);
}
