// The four per-type tables the level placement fills and the launch reads:
// one word per projectile type 0..26; other types (negative ones too, the
// index compared unsigned) have no entry.
#include "guest/projectiles/projectile_layout.h"
#include "runtime/vavodo.h"

namespace {

using namespace projectile;

// (type, value): stores when the type has an entry; eax the type, ecx the
// value when stored; the caller pops.
void set_entry(uint32_t table) {
    const uint32_t type = vavodo_arg(0);
    g_eax = type;
    if (type <= kLastType) {
        g_ecx = vavodo_arg(1);
        wr32(table + 4 * type, g_ecx);
    }
    vavodo_ret();
}

// (type): eax the entry, 0 for a type without one; the caller pops.
void get_entry(uint32_t table) {
    const uint32_t type = vavodo_arg(0);
    g_eax = type <= kLastType ? rd32(table + 4 * type) : 0;
    vavodo_ret();
}

}  // namespace

void sub_000D4000() { set_entry(kTableA); }
void sub_000D4020() { set_entry(kTableB); }
void sub_000D4040() { set_entry(kTableC); }
void sub_000D4060() { set_entry(kTableD); }
void sub_000D4080() { get_entry(kTableA); }
void sub_000D40A0() { get_entry(kTableB); }
void sub_000D40C0() { get_entry(kTableC); }
void sub_000D40E0() { get_entry(kTableD); }
