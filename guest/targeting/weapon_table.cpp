// Table G: the weapons (176-byte records: a name, the weapon id, damage, the
// swept span along the blade with its samples, sixteen trail values and
// further parameters).
#include "guest/targeting/data_table.h"

using namespace data_table;

namespace {

// The name, then the 36 words +0x20 to +0xAC in order.
const PropertyRead kReads[] = {
    {0x00173A6C, 0x00, Getter::String},  {0x00173A60, 0x20, Getter::Integer}, {0x00173A50, 0x24, Getter::Integer},
    {0x00173A3C, 0x28, Getter::Integer}, {0x00173A28, 0x2C, Getter::Integer}, {0x00173A10, 0x30, Getter::Integer},
    {0x001739F8, 0x34, Getter::Integer}, {0x001739DC, 0x38, Getter::Integer}, {0x001739BC, 0x3C, Getter::Integer},
    {0x0017399C, 0x40, Getter::Integer}, {0x00173988, 0x44, Getter::Integer}, {0x00173974, 0x48, Getter::Integer},
    {0x00173960, 0x4C, Getter::Integer}, {0x00173948, 0x50, Getter::Integer}, {0x0017392C, 0x54, Getter::Integer},
    {0x00173910, 0x58, Getter::Integer}, {0x001738F4, 0x5C, Getter::Integer}, {0x001738D8, 0x60, Getter::Integer},
    {0x001738BC, 0x64, Getter::Integer}, {0x001738A0, 0x68, Getter::Integer}, {0x00173880, 0x6C, Getter::Integer},
    {0x00173860, 0x70, Getter::Integer}, {0x00173840, 0x74, Getter::Integer}, {0x00173820, 0x78, Getter::Integer},
    {0x00173804, 0x7C, Getter::Integer}, {0x001737E4, 0x80, Getter::Integer}, {0x001737C8, 0x84, Getter::Integer},
    {0x001737A8, 0x88, Getter::Integer}, {0x00173788, 0x8C, Getter::Integer}, {0x00173768, 0x90, Getter::Integer},
    {0x00173748, 0x94, Getter::Integer}, {0x00173728, 0x98, Getter::Integer}, {0x00173710, 0x9C, Getter::Integer},
    {0x001736F4, 0xA0, Getter::Integer}, {0x001736D4, 0xA4, Getter::Integer}, {0x001736B4, 0xA8, Getter::Integer},
    {0x00173690, 0xAC, Getter::Integer},
};

}  // namespace

// Reset: both globals 0; eax 0.
void sub_0006D970() { reset(kWeapons); }

// String getter over table G's block.
void sub_0006D980() { string_getter(kWeapons, kNameBytes); }

// Loader (block): al 1 when the records were built.
void sub_0006D9F0() { loader(kWeapons, 0x0006D9F0, reading(kReads)); }

// Finder by weapon id: eax the record or 0.
void sub_0006DD70() { find_by_id(kWeapons); }

// Initialiser: ecx the record; every default but the name and the id:
// damage 20, +0x28 1, the span 0.0 to 5.0 in 5 samples, the tail 172, -1.0,
// 90, 85, 72; zeros elsewhere; eax 0.
void sub_0006DDC0() {
    const uint32_t record = g_ecx;
    for (uint32_t a = 0x24; a <= 0x98; a += 4) wr32(record + a, 0);
    wr32(record + 0x24, 20);
    wr32(record + 0x28, 1);
    wr32(record + 0x48, 0x40A00000u);  // 5.0
    wr32(record + 0x4C, 5);
    wr32(record + 0x9C, 172);
    wr32(record + 0xA0, 0xBF800000u);  // -1.0
    wr32(record + 0xA4, 90);
    wr32(record + 0xA8, 85);
    wr32(record + 0xAC, 72);
    g_eax = 0;
    vavodo_ret();
}
