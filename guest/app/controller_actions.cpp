// The hero's action map (installed from the layout tables every frame) and
// its queries on the primary controller port, and the scripted projectile
// parameters. Caller-cleaned.
#include "runtime/vavodo.h"

namespace {

const uint32_t kMap = 0x4ACD38, kMapCount = 0x4ACD3C;
const uint32_t kProjectile = 0x4ACD40;  // four floats, three bytes, the on byte at +19
const uint32_t kMaxEntries = 32, kEnd = 0xFFFFFFFF, kUnmapped = 0xFFFFFFFF;

// The installed map's control of `action`, or -1.
uint32_t control_of(uint32_t action) {
    const uint32_t map = rd32(kMap);
    if (map == 0) return kUnmapped;
    const int32_t count = static_cast<int32_t>(rd32(kMapCount));
    for (int32_t i = 0; i < count; i++)
        if (rd32(map + 8 * static_cast<uint32_t>(i)) == action) return rd32(map + 8 * static_cast<uint32_t>(i) + 4);
    return kUnmapped;
}

// (ignored, action): al 1 when the query answers for the action's control.
void query(vavodo_fn controller_query, uint32_t ra) {
    const uint32_t ignored = vavodo_arg(0), control = control_of(vavodo_arg(1));
    uint8_t answer = 0;
    if (control != kUnmapped) {
        vavodo_call_cdecl(controller_query, ra, {ignored, control});
        answer = g_eax != 0;
    }
    vavodo_set_al(answer);
    vavodo_ret();
}

// (ignored): x87 the analog value of `control`.
void analog(uint32_t control, uint32_t ra) {
    vavodo_call_cdecl(sub_000E8540, ra, {vavodo_arg(0), control});
    vavodo_ret();
}

}  // namespace

// (map): installed with its entries before the end mark, at most 32.
void sub_000D3DD0() {
    const uint32_t map = vavodo_arg(0);
    if (map != 0) {
        uint32_t n = 0;
        while (n < kMaxEntries && rd32(map + 8 * n) != kEnd) n++;
        wr32(kMap, map);
        wr32(kMapCount, n);
    }
    vavodo_ret();
}

// (action): eax its control number, or -1.
void sub_000D3E80() {
    g_eax = control_of(vavodo_arg(0));
    vavodo_ret();
}

// Newly pressed, the press not taken.
void sub_000D3ED0_gen() { query(sub_000E88B0, 0x000D3ED1); }

// Newly pressed, the press taken.
void sub_000D3F00() { query(sub_000E8960, 0x000D3F01); }

// Held.
void sub_000D3F30_gen() { query(sub_000E8510, 0x000D3F31); }

void sub_000D3F60_gen() { analog(9, 0x000D3F61); }
void sub_000D3F70_gen() { analog(10, 0x000D3F71); }
void sub_000D3F80_gen() { analog(18, 0x000D3F81); }
void sub_000D3F90_gen() { analog(19, 0x000D3F91); }

// (on, p1..p4, p5..p7): the on byte, and the rest only when it is set.
void sub_000D3FA0() {
    const uint8_t on = static_cast<uint8_t>(vavodo_arg(0));
    wr8(kProjectile + 19, on);
    if (on != 0) {
        for (uint32_t i = 0; i < 4; i++) wr32(kProjectile + 4 * i, vavodo_arg(1 + i));
        for (uint32_t i = 0; i < 3; i++) wr8(kProjectile + 16 + i, static_cast<uint8_t>(vavodo_arg(5 + i)));
    }
    vavodo_ret();
}
