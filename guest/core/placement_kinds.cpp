// The placement factories of the simple object kinds: actor, spawner-base and
// state-machine kinds, effect objects, shape and quad volumes, point and
// actor paths, the level camera and placed render lights. Each takes
// (record, key) on the stack, no this, and answers eax the object to add to
// the main database, or 0; pops 8.
#include "guest/core/placement.h"

using namespace placement;

namespace {

const uint32_t kLevelCamera = 0x8D2480, kCameraDistanceScale = 0x8D2500;
const uint32_t kLightColourFactor = 0x170A60, kLightHandlers = 0xF2A34;

void finish(uint32_t object) {
    g_eax = object;
    vavodo_ret(8);
}

// Position at body +0, orientation at +12, role = the record kind.
void place_template_a(uint32_t bytes, vavodo_fn constructor, uint32_t start) {
    const uint32_t record = vavodo_arg(0), key = vavodo_arg(1);
    const uint32_t object = allocate_and_construct(bytes, constructor, start + 1);
    if (!object) return finish(0);
    const uint32_t body = body_of(record);
    set_identity(object, record, key, rd32(record));
    place_pose(object, body, body + 12, start + 3);
    finish(object);
}

// No body and no role: the record handler lists these itself.
void place_template_b(uint32_t bytes, vavodo_fn constructor, uint32_t start) {
    const uint32_t record = vavodo_arg(0), key = vavodo_arg(1);
    const uint32_t object = allocate_and_construct(bytes, constructor, start + 1);
    if (!object) return finish(0);
    set_name_and_key(object, record, key);
    finish(object);
}

// Copies `count` vectors from `from` into a guest local array (the
// constructors keep the addresses only while they run); answers its address.
uint32_t local_corners(uint32_t from, uint32_t count) {
    const uint32_t corners = vavodo_locals(12 * count, 8);
    for (uint32_t k = 0; k < 3 * count; k++) wr32(corners + 4 * k, rd32(from + 4 * k));
    return corners;
}

// Pushes the corners' addresses so the first is at [esp+4], the first also
// in edx, and runs the constructor on the block (it pops them).
void construct_with_corners(uint32_t block, vavodo_fn constructor, uint32_t corners, uint32_t count, uint32_t ra,
                            bool first_in_edx) {
    for (uint32_t k = count; k-- > 0;) vavodo_push32(corners + 12 * k);
    if (first_in_edx) g_edx = corners;
    g_ecx = block;
    vavodo_call(constructor, ra);
}

}  // namespace

void sub_000F1B00() {
    place_template_a(0x170, sub_00052480, 0x000F1B00);
}
void sub_000F1E90() {
    place_template_a(0x170, sub_0008E100, 0x000F1E90);
}
void sub_000F1F40() {
    place_template_a(0x180, sub_0008E040, 0x000F1F40);
}
void sub_000F1BB0() {
    place_template_a(0x480, sub_000934C0, 0x000F1BB0);
}
void sub_000F1C60() {
    place_template_b(0x4490, sub_000525F0, 0x000F1C60);
}
void sub_000F1CA0() {
    place_template_b(0x480, sub_00055760, 0x000F1CA0);
}

// Effect object: body +0 the start switch (0 starts the effect), +8 and +20
// the pose, +32 the effect id, +36/+40 the movement words. An object whose
// effect group cannot be made is not placed; one left unstarted stays alive
// but is not added either.
void sub_000F1880() {
    const uint32_t record = vavodo_arg(0), key = vavodo_arg(1);
    const uint32_t object = allocate_and_construct(0x310, sub_0008E5D0, 0x000F1881);
    if (!object) return finish(0);
    g_ecx = object;
    vavodo_call(sub_0008E6A0, 0x000F1883);
    if ((g_eax & 0xFF) == 0) return finish(0);
    const uint32_t body = body_of(record);
    set_identity(object, record, key, rd32(record));
    place_pose(object, body + 8, body + 20, 0x000F1884);
    if (rd32(body) != 0) return finish(0);
    g_ecx = object;
    vavodo_call_args(sub_0008E770, 0x000F1886, {rd32(body + 32)});
    g_ecx = object;
    vavodo_call_args(sub_00097920, 0x000F1887, {rd32(body + 36), rd32(body + 40)});
    finish(object);
}

// Shape volume: body +0 the position, +12 the shape (0: four corners, 1:
// eight, 2: six), +16 the corners. Any other shape makes nothing. It runs in
// an ebp frame with its locals 8-byte aligned, so a stack walk from its
// callees finds its caller.
void sub_000F1990() {
    const uint32_t record = vavodo_arg(0), key = vavodo_arg(1);
    const uint32_t body = body_of(record), shape = rd32(body + 12);
    static const uint32_t kCorners[3] = {4, 8, 6};
    vavodo_push32(g_ebp);
    g_ebp = g_seh_ebp = g_esp;
    g_esp &= ~7u;
    uint32_t object = 0;
    if (shape <= 2) {
        const uint32_t count = kCorners[shape];
        const uint32_t corners = local_corners(body + 16, count);
        object = allocate(0x340, 0x000F1991);
        if (object) {
            vavodo_fn constructor = shape == 0 ? sub_00096260 : shape == 1 ? sub_00096310 : sub_00096440;
            construct_with_corners(object, constructor, corners, count, 0x000F1992 + shape, true);
            set_identity(object, record, key, rd32(record));
            place_from(object, kPositionSlot, body, 0x000F1995);
            g_ecx = object;
            vavodo_call_cdecl(sub_00096100, 0x000F1996, {object});
        }
    }
    g_esp = g_ebp;
    g_ebp = g_seh_ebp = vavodo_pop32();
    finish(object);
}

// Quad volume: body +0 the position, +12 four corners, +60 the word for
// +0x2F0.
void sub_000F1FF0() {
    const uint32_t record = vavodo_arg(0), key = vavodo_arg(1);
    const uint32_t body = body_of(record);
    const uint32_t mark = g_esp;
    const uint32_t corners = local_corners(body + 12, 4);
    const uint32_t object = allocate(0x300, 0x000F1FF1);
    if (!object) {
        vavodo_locals_release(mark);
        return finish(0);
    }
    construct_with_corners(object, sub_00089530, corners, 4, 0x000F1FF2, false);
    set_identity(object, record, key, rd32(record));
    place_from(object, kPositionSlot, body, 0x000F1FF3);
    wr32(object + 0x2F0, rd32(body + 60));
    vavodo_locals_release(mark);
    finish(object);
}

// Point path: body +0 n, then n points, each appended as (x, y, z, 1).
void sub_000F1CE0() {
    const uint32_t record = vavodo_arg(0), key = vavodo_arg(1);
    const uint32_t object = allocate_and_construct(0x380, sub_0008ED50, 0x000F1CE1);
    if (!object) return finish(0);
    const uint32_t body = body_of(record), n = rd32(body);
    wr32(object + game_object::kName, name_of(record));
    const uint32_t mark = g_esp;
    const uint32_t point = vavodo_locals(16, 4);
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t from = body + 4 + 12 * i;
        wr32(point, rd32(from));
        wr32(point + 4, rd32(from + 4));
        wr32(point + 8, rd32(from + 8));
        wr32(point + 12, vavodo_bits(1.0f));
        g_ecx = object;
        vavodo_call_args(sub_0008ED10, 0x000F1CE3, {point});
    }
    vavodo_locals_release(mark);
    wr32(object + game_object::kId, key);
    wr32(object + game_object::kKindCode, 18);
    finish(object);
}

// Actor path: body +4 and +16 the pose, +28 n, +32 n points, then a word for
// +0x374 and a float truncated into +0x378.
void sub_000F1D80() {
    const uint32_t record = vavodo_arg(0), key = vavodo_arg(1);
    const uint32_t object = allocate_and_construct(0x390, sub_000C54E0, 0x000F1D81);
    if (!object) return finish(0);
    const uint32_t body = body_of(record), n = rd32(body + 28);
    wr32(object + game_object::kName, name_of(record));
    place_pose(object, body + 4, body + 16, 0x000F1D83);
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t from = body + 32 + 12 * i;
        g_ecx = object;
        vavodo_call_args(sub_000C56C0, 0x000F1D85, {rd32(from), rd32(from + 4), rd32(from + 8)});
    }
    const uint32_t tail = body + 32 + 12 * n;
    wr32(object + game_object::kKindCode, 20);
    wr32(object + game_object::kId, key);
    wr32(object + 0x374, rd32(tail));
    vavodo_fpush(rdf(tail + 4));
    vavodo_call(sub_000FF7BC, 0x000F1D86);
    wr32(object + 0x378, g_eax);
    finish(object);
}

// The level camera: its body is read as a stream (see the cursor), ebx the
// record kind choosing which path the first point list feeds. It becomes
// the level's start camera when its checkpoint flag is set and its value is
// the current checkpoint's id.
void sub_000F1470() {
    const uint32_t record = vavodo_arg(0), key = vavodo_arg(1), kind = g_ebx;
    const uint32_t object = allocate_and_construct(0xF00, sub_000611E0, 0x000F1471);
    if (!object) return finish(0);
    uint32_t cursor = body_of(record) + 4;
    auto word = [&cursor] {
        const uint32_t w = rd32(cursor);
        cursor += 4;
        return w;
    };
    auto setter = [&](vavodo_fn f, uint32_t ra) {
        g_ecx = object;
        vavodo_call_args(f, ra, {word()});
    };
    auto points = [&](vavodo_fn f, uint32_t ra) {
        for (uint32_t n = word(); n != 0; n--) {
            const uint32_t x = word(), y = word(), z = word();
            g_ecx = object;
            vavodo_call_args(f, ra, {x, y, z});
        }
    };
    place_from(object, kPositionSlot, cursor, 0x000F1473);
    cursor += 12;
    place_from(object, kOrientationSlot, cursor, 0x000F1474);
    cursor += 12;
    setter(sub_00060E90, 0x000F1475);
    setter(sub_00060F50, 0x000F1476);
    wr32(object + 0xEF8, word());
    setter(sub_00060F60, 0x000F1477);
    for (uint32_t i = 0; i < 4; i++) {
        const uint32_t x = word(), y = word(), z = word();
        g_ecx = object + 0x444;
        vavodo_call_args(sub_000614A0, 0x000F1478, {i, x, y, z});
    }
    wr32(object + 0xEE8, word());
    wr32(object + 0xEEC, word());
    wr32(object + 0xEF0, word());
    wr32(object + 0xEF4, vavodo_bits(1.0f));
    const bool tracked = kind < 32 && ((0x2204u >> kind) & 1);
    points(tracked ? sub_00060F70 : sub_00060FB0, tracked ? 0x000F1479 : 0x000F147A);
    points(sub_00060FF0, 0x000F147B);
    for (uint32_t at : {0xE2Cu, 0xE30u, 0xE34u}) {
        const float v = rdf(cursor);
        cursor += 4;
        wrf(object + at, vavodo_f32(static_cast<double>(v) * static_cast<double>(rdf(kCameraDistanceScale))));
    }
    wr32(object + 0xE40, word());
    wr32(object + 0xE38, word());
    wr32(object + 0xE24, word());
    {
        const double v = rdf(cursor);
        cursor += 4;
        const uint32_t saved = g_fp_control_word;
        g_fp_control_word = saved | 0x0C00;
        wr32(object + 0xED8, static_cast<uint32_t>(vavodo_fist32(v)));
        g_fp_control_word = saved;
    }
    const uint32_t shown = word();
    wr32(object + 0xE44, shown);
    wr8(object + 0x3E4, shown != 0);
    const uint32_t flag = word(), value = word();
    if (flag) {
        vavodo_call(sub_000D24E0, 0x000F147C);
        if (value == rd32(g_eax)) wr32(kLevelCamera, object);
    }
    wr32(object + 0xEDC, word());
    wr32(object + 0xEE0, word());
    wr32(object + 0xEE4, word());
    set_identity(object, record, key, 6);
    place_anchors(object, 0x000F147D);
    finish(object);
}

// A placed render light: body +0 the type (0 to 4), +4 the position, +16 the
// packed colour, +20/+24/+28 the words the type uses. The light goes to the
// render records, not the database: eax 0.
void sub_000F2810() {
    const uint32_t record = vavodo_arg(0);
    const uint32_t body = body_of(record), type = rd32(body);
    if (type > 4) return finish(0);
    const uint32_t target = rd32(kLightHandlers + 4 * type);
    uint32_t words;
    switch (target) {
    case 0x000F283A: words = 1; break;
    case 0x000F28CF: words = 2; break;
    case 0x000F297C: words = 3; break;
    case 0x000F2A2B: return finish(0);
    default:
        vavodo_ijump(target);
        return;
    }
    const uint32_t mark = g_esp;
    const uint32_t light = vavodo_locals(60, 4);
    wr32(light, type);
    for (uint32_t k = 0; k < 3; k++) wr32(light + 4 + 4 * k, rd32(body + 4 + 4 * k));
    const uint32_t colour = rd32(body + 16);
    for (uint32_t k = 0; k < 3; k++) {
        const int32_t channel = static_cast<int32_t>((colour >> (24 - 8 * k)) & 0xFF);
        wrf(light + 36 + 4 * k,
            vavodo_f32(static_cast<double>(channel) * static_cast<double>(rdf(kLightColourFactor))));
    }
    for (uint32_t k = 0; k < words; k++) wr32(light + 48 + 4 * k, rd32(body + 20 + 4 * k));
    vavodo_call_cdecl(sub_00023410, 0x000F2811, {light});
    vavodo_locals_release(mark);
    finish(0);
}
