// Small methods of the projectile on its own fields: the returning-type
// query, the impact block copy-in and the heavy-shot byte.
#include "guest/projectiles/projectile_layout.h"
#include "runtime/vavodo.h"

using namespace projectile;

// ecx projectile: eax 1 for the returning type, else 0; edx the type.
void sub_000D5050() {
    const uint32_t type = rd32(g_ecx + kType);
    g_edx = type;
    g_eax = static_cast<int32_t>(type) == kTypeReturning ? 1 : 0;
    vavodo_ret();
}

// ecx projectile; (address of 24 bytes): copied into the impact block.
void sub_000D60E0() {
    const uint32_t from = vavodo_arg(0);
    for (uint32_t k = 0; k < kBlockWords; k++) wr32(g_ecx + kBlock + 4 * k, rd32(from + 4 * k));
    vavodo_ret(4);
}

// ecx projectile; (byte): the heavy-shot byte, echoed in al.
void sub_000D6120() {
    const uint8_t heavy = static_cast<uint8_t>(vavodo_arg(0));
    wr8(g_ecx + kHeavy, heavy);
    vavodo_set_al(heavy);
    vavodo_ret(4);
}
