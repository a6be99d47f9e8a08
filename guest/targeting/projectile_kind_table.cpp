// Table E: the projectile kinds (64-byte records of sixteen words, no name),
// found by the kind id at +0x04.
#include "guest/targeting/data_table.h"

using namespace data_table;

namespace {

constexpr uint32_t kKind = 0x04;

const PropertyRead kReads[] = {
    {0x001734E0, 0x00, Getter::Integer}, {0x001734D0, 0x04, Getter::Integer}, {0x001734BC, 0x08, Getter::Integer},
    {0x001734A8, 0x0C, Getter::Integer}, {0x00173494, 0x10, Getter::Integer}, {0x0017347C, 0x14, Getter::Integer},
    {0x00173460, 0x18, Getter::Integer}, {0x00173448, 0x1C, Getter::Integer}, {0x00173430, 0x20, Getter::Integer},
    {0x0017341C, 0x24, Getter::Integer}, {0x00173408, 0x28, Getter::Integer}, {0x001733EC, 0x2C, Getter::Integer},
    {0x001733CC, 0x30, Getter::Integer}, {0x001733B0, 0x34, Getter::Integer}, {0x00173394, 0x38, Getter::Integer},
    {0x00173374, 0x3C, Getter::Integer},
};

// The initialiser's defaults, +0x00 to +0x3C (floats as their bits).
const uint32_t kDefaults[16] = {
    0xFFFFFFFFu, 0, 0x42000000u /* 32.0 */, 0x40000000u /* 2.0 */, 0x42960000u /* 75.0 */, 0x40A00000u /* 5.0 */,
    0x40066666u /* 2.1 */, 0x3FE66666u /* 1.8 */, 0x40066666u /* 2.1 */, 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu,
    0xFFFFFFFFu, 0xFFFFFFFFu, 0,
};

}  // namespace

// Reset: both globals 0; eax 0.
void sub_0006D480() { reset(kProjectileKinds); }

// Loader (block): al 1 when the records were built.
void sub_0006D490() { loader(kProjectileKinds, 0x0006D490, reading(kReads)); }

// Finder by kind id (+0x04): eax the first record with it, or 0; -1 is an
// ordinary kind here.
void sub_0006D690() {
    const uint32_t kind = vavodo_arg(0);
    g_eax = find_first(kProjectileKinds, [kind](uint32_t r) { return rd32(r + kKind) == kind; });
    vavodo_ret();
}

// Initialiser: ecx the record; the sixteen defaults; eax 0, edx -1.
void sub_0006D6D0() {
    const uint32_t record = g_ecx;
    for (uint32_t k = 0; k < 16; k++) wr32(record + 4 * k, kDefaults[k]);
    g_eax = 0;
    g_edx = 0xFFFFFFFFu;
    vavodo_ret();
}
