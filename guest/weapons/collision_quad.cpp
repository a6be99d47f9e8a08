// The collision quad: a level object given by four corners, placed as a
// slab one unit thick behind its face for the world's collision queries,
// and kept current in its area.
#include "guest/spawning/game_object.h"
#include "runtime/vavodo.h"

namespace {

constexpr uint32_t kQuadVtable = 0x001745E8;
constexpr uint32_t kShape = 0x170;         // sweep record
constexpr uint32_t kCorners = 0x2C0;       // four corners of 3 f32
constexpr uint32_t kCleared2F0 = 0x2F0;
constexpr uint32_t kPlacementKind = 3;
constexpr uint32_t kOne = 0x0018AC38;
constexpr uint32_t kAreaFlagClear = 0x8;
constexpr uint32_t kAreaAwake = game_object::flag::kAreaAwake;
constexpr uint32_t kAreaSlot = 0x34, kPlacedSlot = 0x6C;

uint32_t corner(uint32_t q, uint32_t k) { return q + kCorners + 12 * k; }

}  // namespace

// ecx new object; (corner 0..3, three f32 each): the base object with the
// quad's table and corners; eax this; pops 16.
void sub_00089530() {
    const uint32_t q = g_ecx;
    vavodo_call(sub_000DE660, 0x00089531);
    wr32(q + game_object::kClassFlags, rd32(q + game_object::kClassFlags) | game_object::class_flag::kCollisionQuad);
    wr32(q + game_object::kVtable, kQuadVtable);
    wr32(q + kCleared2F0, 0);
    for (uint32_t k = 0; k < 4; k++) {
        const uint32_t from = vavodo_arg(k);
        for (uint32_t i = 0; i < 12; i += 4) wr32(corner(q, k) + i, rd32(from + i));
    }
    g_eax = q;
    vavodo_ret(16);
}

// ecx object: placed by the base, its shape the slab behind the face (the
// side opposite to (c0 - c3) x (c0 - c1)), a world record taken; eax the
// record handle; pops 0.
void sub_000895E0() {
    const uint32_t q = g_ecx;
    vavodo_call(sub_000DD650, 0x000895E1);
    g_ecx = q;
    vavodo_call_args(sub_000DD4F0, 0x000895E2, {kPlacementKind});
    float a[3], b[3];
    for (uint32_t i = 0; i < 3; i++) {
        const double c0 = rdf(corner(q, 0) + 4 * i);
        a[i] = vavodo_f32(c0 - rdf(corner(q, 1) + 4 * i));
        b[i] = vavodo_f32(c0 - rdf(corner(q, 3) + 4 * i));
    }
    const uint32_t mark = g_esp, block = vavodo_locals(8 * 16, 16), n = vavodo_locals(16, 16);
    const double ax = a[0], ay = a[1], az = a[2], bx = b[0], by = b[1], bz = b[2];
    wrf(n, vavodo_f32(az * by - bz * ay));
    wrf(n + 4, vavodo_f32(ax * bz - bx * az));
    wrf(n + 8, vavodo_f32(bx * ay - ax * by));
    wrf(n + 12, 0.0f);
    vavodo_call_args(sub_000FF0C2, 0x000895E3, {n, n});
    const uint32_t face_order[4] = {1, 0, 3, 2};
    for (uint32_t k = 0; k < 4; k++) {
        const uint32_t front = block + 16 * k, back = block + 64 + 16 * k;
        for (uint32_t i = 0; i < 12; i += 4) {
            wr32(front + i, rd32(corner(q, face_order[k]) + i));
            wrf(back + i, vavodo_f32(static_cast<double>(rdf(corner(q, k) + i)) - rdf(n + i)));
        }
        wrf(front + 12, 1.0f);
        wrf(back + 12, vavodo_f32(static_cast<double>(rdf(kOne)) - rdf(n + 12)));
    }
    g_ecx = q + kShape;
    vavodo_call_args(sub_0006B020, 0x000895E4, {block});
    vavodo_locals_release(mark);
    vavodo_call_cdecl(sub_00042ED0, 0x000895E5, {q});
    wr32(q + game_object::kWorldRecord, g_eax);
    vavodo_ret();
}

// ecx object: its area flags and world record brought up to date, then the
// area and placed virtuals; eax the placed virtual's answer; pops 0.
void sub_00089930() {
    const uint32_t q = g_ecx;
    const uint32_t area = rd8(q + game_object::kArea);
    wr32(q + game_object::kFlags, rd32(q + game_object::kFlags) & ~kAreaFlagClear);
    vavodo_call_cdecl(sub_000434B0, 0x00089931, {area});
    const uint32_t awake = (g_eax & 1) != 0 ? kAreaAwake : 0;
    wr32(q + game_object::kFlags, (rd32(q + game_object::kFlags) & ~kAreaAwake) | awake);
    const uint32_t mark = g_esp, seen = vavodo_locals(4, 4);
    wr32(seen, 0);
    vavodo_call_cdecl(sub_00042F40, 0x00089932, {q, seen, 0});
    wr32(q + game_object::kWorldRecord, g_eax);
    const uint32_t byte = rd8(seen);
    vavodo_locals_release(mark);
    vavodo_vcall_args(q, kAreaSlot, 0x00089933, {byte});
    vavodo_vcall(q, kPlacedSlot, 0x00089934);
    vavodo_ret();
}

// ecx object, the caller's stack: runs on into the script-machine step.
void sub_000895D0() { vavodo_jump(sub_000922A0); }
