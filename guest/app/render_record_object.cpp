// The object each render record embeds: its constructor over the render
// object base, the set-up from a registration record and the update slot
// that hands the object to the render records' per-frame update.
#include <cstdint>

#include "guest/spawning/game_object.h"
#include "runtime/vavodo.h"

namespace {

constexpr uint32_t kVtable = 0x0017B6E0;
constexpr uint32_t kSelf = 0x14;
constexpr uint32_t kWords = 0x2C4;   // A, B, C, D, E from the record
constexpr uint32_t kFirstCopy = 0x2D8, kSecondCopy = 0x2E8, kLastD = 0x2F8, kLastD2 = 0x2FC;
constexpr uint32_t kCleared = 0x300;
constexpr uint32_t kRecordArgs = 0x04, kRecordWords = 0x24;
constexpr uint32_t kSlotPlace = 0x28;  // virtual slot 10

}  // namespace

// ecx object: the base constructor, then class flag 0x4000, the object's
// own table and +0x300 = 0; eax = this.
void sub_000D1610() {
    const uint32_t self = g_ecx;
    vavodo_call(sub_000DE660, 0x000D1611);
    wr32(self + game_object::kClassFlags, rd32(self + game_object::kClassFlags) | 0x4000);
    wr32(self, kVtable);
    wr32(self + kCleared, 0);
    g_eax = self;
    vavodo_ret();
}

// ecx object; (record): the object's own address at +0x14, its slot 10
// with the record's words +4, +8, +12, flag 0x20 cleared, and the record's
// words +0x24 .. +0x34 with their copies. Pops 4.
void sub_000D1640() {
    const uint32_t self = g_ecx, record = vavodo_arg(0);
    wr32(self + kSelf, self);
    vavodo_vcall_args(self, kSlotPlace, 0x000D1641,
                      {rd32(record + kRecordArgs), rd32(record + kRecordArgs + 4), rd32(record + kRecordArgs + 8)});
    wr32(self + game_object::kFlags, rd32(self + game_object::kFlags) & ~0x20u);
    for (uint32_t w = 0; w < 5; w++) wr32(self + kWords + 4 * w, rd32(record + kRecordWords + 4 * w));
    wr32(self + kCleared, 0);
    for (uint32_t w = 0; w < 4; w++) {
        const uint32_t v = rd32(self + kWords + 4 * w);
        wr32(self + kFirstCopy + 4 * w, v);
        wr32(self + kSecondCopy + 4 * w, v);
    }
    const uint32_t d = rd32(self + kWords + 12);
    wr32(self + kLastD, d);
    wr32(self + kLastD2, d);
    vavodo_ret(4);
}

// ecx object; (ignored word): the render records' update on the object.
// Pops 4.
void sub_000D1720() {
    vavodo_call_cdecl(sub_00022EB0, 0x000D1721, {g_ecx});
    vavodo_ret(4);
}
