// A hero's upgrades: the live set the game tests while playing and the
// saved set kept from the last finished level, 40 flags each; the test, the
// setters and clearers of one or both sets, the two copies between them and
// the reset with the base set and the debug overrides.
#include "runtime/vavodo.h"

namespace {
constexpr uint32_t kUpgrades = 40;
constexpr uint32_t kSaved = 40;   // the saved set follows the live one
constexpr uint32_t kBase[8] = {0, 1, 16, 2, 3, 4, 10, 5};

// The debug overrides, in the order the reset asks for them.
struct Override {
    uint32_t name, upgrade;
};
constexpr Override kOverrides[38] = {
    {0x175290, 0},  {0x17527C, 1},  {0x175260, 2},  {0x175248, 3},  {0x175234, 4},  {0x175224, 5},
    {0x17520C, 10}, {0x1751F4, 11}, {0x1751DC, 12}, {0x1751C4, 13}, {0x1751AC, 14}, {0x175194, 15},
    {0x175180, 16}, {0x17516C, 17}, {0x175158, 18}, {0x175144, 19}, {0x175130, 20}, {0x175290, 0},
    {0x175290, 0},  {0x17511C, 21}, {0x175108, 22}, {0x1750F4, 23}, {0x1750E0, 24}, {0x1750CC, 25},
    {0x1750B8, 26}, {0x175098, 27}, {0x175074, 28}, {0x175058, 29}, {0x175034, 30}, {0x175018, 31},
    {0x175000, 33}, {0x174FE8, 34}, {0x174FD0, 35}, {0x174FBC, 32}, {0x174FA4, 36}, {0x174F8C, 37},
    {0x174F70, 38}, {0x174F54, 39}};

// Writes the flag into the live set and, with `both`, the saved set, for
// an index within the 40; eax the index; pops 4.
void set_flag(uint8_t flag, bool both) {
    const uint32_t u = g_ecx, index = vavodo_arg(0);
    if (index < kUpgrades) {
        wr8(u + index, flag);
        if (both) wr8(u + kSaved + index, flag);
    }
    g_eax = index;
    vavodo_ret(4);
}

void copy_set(uint32_t to, uint32_t from) {
    for (uint32_t i = 0; i < kUpgrades; i++) wr8(to + i, rd8(from + i));
}
}  // namespace

// ecx upgrades; (index): eax the live flag for 0..39, else the index with
// its low byte cleared; pops 4.
void sub_0009CAB0_gen() {
    const uint32_t index = vavodo_arg(0);
    g_eax = index < kUpgrades ? rd8(g_ecx + index) : (index & 0xFFFFFF00u);
    vavodo_ret(4);
}

// ecx upgrades; (index): owned in the live set; eax index; pops 4.
void sub_0009CAD0() { set_flag(1, false); }

// ecx upgrades; (index): not owned in the live set; eax index; pops 4.
void sub_0009CAF0() { set_flag(0, false); }

// ecx upgrades; (index): owned in both sets; eax index; pops 4.
void sub_0009CB10() { set_flag(1, true); }

// ecx upgrades; (index): owned in neither set; eax index; pops 4.
void sub_0009CB30() { set_flag(0, true); }

// ecx upgrades; (byte commit): saved = live when commit is non-zero, eax
// 0; else al 0; pops 4.
void sub_0009CB50() {
    const uint32_t u = g_ecx, commit = vavodo_arg(0);
    if ((commit & 0xFF) != 0) {
        copy_set(u + kSaved, u);
        g_eax = 0;
    } else {
        g_eax = commit & 0xFFFFFF00u;
    }
    vavodo_ret(4);
}

// ecx upgrades: live = saved; eax 0; pops 0.
void sub_0009CB70() {
    copy_set(g_ecx, g_ecx + kSaved);
    g_eax = 0;
    vavodo_ret();
}

// ecx upgrades; (byte fill): both sets filled, the base set owned, then
// every debug override found applied to both sets; pops 4.
void sub_0009CB90() {
    const uint32_t u = g_ecx;
    const uint8_t fill = static_cast<uint8_t>(vavodo_arg(0));
    for (uint32_t i = 0; i < 2 * kUpgrades; i++) wr8(u + i, fill);
    for (uint32_t b : kBase) {
        wr8(u + b, 1);
        wr8(u + kSaved + b, 1);
    }
    for (const Override& o : kOverrides) {
        vavodo_call_cdecl(sub_000E3AF0, 0x0009CB91, {o.name});
        if (g_eax == 0) continue;
        vavodo_call_cdecl(sub_000E3AF0, 0x0009CB92, {o.name});
        const uint8_t owned = rd32(g_eax) != 0 ? 1 : 0;
        wr8(u + o.upgrade, owned);
        wr8(u + kSaved + o.upgrade, owned);
    }
    vavodo_ret(4);
}

// ecx upgrades; (f32 dt): the per-frame upgrade step does nothing; pops 4.
void sub_0009D3B0_gen() { vavodo_ret(4); }
