// The current hero's progress and upgrade records, an amount handed to the
// progress record's rating step, the object registry's lookup by id and the
// test whether a point lies within an angle of a heading.
#include "guest/characters/character.h"
#include "runtime/vavodo.h"

namespace {
constexpr uint32_t kHalfTurn = 0x00174D48;  // f32 P
constexpr uint32_t kZero = 0x0018AC58;      // f32
constexpr uint32_t kSlots = 0x84;           // 2048 object pointers
constexpr uint32_t kSlotMask = 0x7FF;
constexpr uint32_t kExamined = 2049;        // the start slot twice

uint32_t current_hero(uint32_t ra) {
    vavodo_call(sub_000D2310, ra);
    return g_eax;
}
}  // namespace

// (): eax the current hero's progress record; pops 0.
void sub_00098EE0() {
    const uint32_t id = current_hero(0x00098EE1);
    vavodo_call_cdecl(sub_000D26F0, 0x00098EE2, {id});
    vavodo_ret();
}

// (): eax the current hero's upgrade record; pops 0.
void sub_00098ED0() {
    const uint32_t id = current_hero(0x00098ED1);
    vavodo_call_cdecl(sub_000D2710, 0x00098ED2, {id});
    vavodo_ret();
}

// (i32 amount): the amount as a float to the current hero's rating step;
// the caller pops.
void sub_00098EF0() {
    const int32_t amount = static_cast<int32_t>(vavodo_arg(0));
    vavodo_call(sub_00098EE0, 0x00098EF1);
    g_ecx = g_eax;
    vavodo_call_args(sub_0009DEC0, 0x00098EF2, {vavodo_bits(vavodo_f32(static_cast<double>(amount)))});
    vavodo_ret();
}

// ecx the object registry; (id): eax the object with the id or 0 after
// 2049 slots, empty ones passed over; edx the last slot examined; pops 4.
void sub_00098F30() {
    const uint32_t db = g_ecx, id = vavodo_arg(0);
    uint32_t slot = id & kSlotMask, found = 0;
    for (uint32_t n = 0; n < kExamined; n++) {
        if (n != 0) slot = (slot + 1) & kSlotMask;
        const uint32_t o = rd32(db + kSlots + 4 * slot);
        if (o != 0 && rd32(o + game_object::kId) == id) {
            found = o;
            break;
        }
    }
    g_eax = found;
    g_edx = slot;
    vavodo_ret(4);
}

// eax first point, ecx second point; (f32 heading, f32 limit): eax 1 when
// the direction from the first to the second lies strictly within the
// limit of the heading; the caller pops.
void sub_00098F70() {
    const uint32_t first = g_eax, second = g_ecx;
    const double heading = vavodo_argf(0), limit = vavodo_argf(1);
    const double dx = static_cast<double>(rdf(second)) - static_cast<double>(rdf(first));
    const double dy = static_cast<double>(rdf(second + 4)) - static_cast<double>(rdf(first + 4));
    vavodo_call_cdecl(sub_000189F0, 0x00098F71, {vavodo_bits(vavodo_f32(-dx)), vavodo_bits(vavodo_f32(dy))});
    double a = vavodo_fpop() - heading;
    const double p = rdf(kHalfTurn);
    if (a > p) a -= 2.0 * p;
    if (a < -p) a += 2.0 * p;
    if (a < static_cast<double>(rdf(kZero))) a = -a;
    g_eax = a < limit ? 1 : 0;
    vavodo_ret();
}
