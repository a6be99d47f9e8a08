// Small services of the actor code: the counted word lists that keep the
// object factory's machines (bounded to their 256 words), the two getters of
// game-wide words, the character's positive-value test and the registration
// of the four tuning values.
#include "guest/actors/actor_input.h"
#include "guest/actors/actor_layout.h"
#include "guest/actors/flag_mask.h"
#include "runtime/vavodo.h"

namespace {

constexpr uint32_t kListWords = 256;
constexpr uint32_t kListCount = 0x0, kListFirst = 0x4;
constexpr uint32_t kCharacterValue = 0x128;  // f32

// The tuning values and their names, in the order they are registered.
constexpr struct {
    uint32_t name, value;
} kTuning[] = {{0x001722EC, 0x0019CA24}, {0x001722D4, 0x0019CA38}, {0x001722BC, 0x0019CA30}, {0x001722A4, 0x0019CA3C}};

}  // namespace

// Clear: the 256 words and the count.
void sub_00055B70() {
    vavodo_fill(g_ecx + kListCount, 0, 4 + 4 * kListWords);
    vavodo_ret();
}

// Append (word): eax the old count. A full list keeps its 256 words.
void sub_00055B60() {
    const uint32_t list = g_ecx, count = rd32(list + kListCount);
    if (count >= kListWords) {
        VAVODO_LOG_ONCE("[ACTOR] machine list full\n");
    } else {
        wr32(list + kListFirst + 4 * count, vavodo_arg(0));
        wr32(list + kListCount, count + 1);
    }
    g_eax = count;
    vavodo_ret(4);
}

// Runs slot +0x00 of every object in the list, the count read again before
// each step (a call may append).
void sub_00052E90() {
    const uint32_t list = g_ecx;
    for (uint32_t i = 0; i < rd32(list + kListCount) && i < kListWords; i++) {
        const uint32_t object = rd32(list + kListFirst + 4 * i);
        g_ecx = object;
        vavodo_vcall(object, 0x0, 0x00052E91);
    }
    vavodo_ret();
}

void sub_00053620() {
    g_eax = rd32(actors::kInputWord);
    vavodo_ret();
}

void sub_00055F60() {
    g_eax = rd32(actors::kEventWord);
    vavodo_ret();
}

// al = 1 when the character's value +0x128 is above the game's zero.
void sub_00055FA0() {
    vavodo_set_al(rdf(g_ecx + kCharacterValue) > rdf(actors::kZeroConstant) ? 1 : 0);
    vavodo_ret();
}

// The four tuning values, each 0.0 to 10.0 in steps of 0.1.
void sub_000560D0() {
    for (const auto& t : kTuning)
        vavodo_call_cdecl(sub_000E4DC0, 0x000560D1,
                          {t.name, t.value, vavodo_bits(0.0f), vavodo_bits(10.0f), vavodo_bits(0.1f)});
    vavodo_ret();
}
