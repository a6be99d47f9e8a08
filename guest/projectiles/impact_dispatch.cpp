// The impact reaction by type: the type's byte in the image chooses one of
// five cases through the routine's jump table (burst, blast, rumble, the
// rider's signal, nothing).
#include "guest/projectiles/projectile_layout.h"
#include "guest/script/case_rank.h"
#include "runtime/vavodo.h"

using namespace projectile;

namespace {

constexpr uint32_t kCaseTable = 0x000DA150, kCaseBytes = 0x000DA160;  // the byte of type t at kCaseBytes + t
constexpr uint32_t kFirstType = 4, kTypes = 23, kCases = 5;
constexpr uint32_t kCodeBegin = 0x000DA110, kCodeEnd = 0x000DA180;
constexpr uint32_t kRiderInput = 0x3D8, kRiderSignal = 6;

}  // namespace

// ecx projectile; (frame time, sweep or 0).
void sub_000DA110() {
    const uint32_t p = g_ecx, type = rd32(p + kType);
    if (type - kFirstType >= kTypes) return vavodo_ret(8);
    const uint32_t word = rd32(kCaseTable + 4 * rd8(kCaseBytes + type));
    switch (script::case_rank(kCaseTable, kCases, word, kCodeBegin, kCodeEnd, kCases)) {
    case 0:
        g_ecx = p;
        return vavodo_jump(sub_000D7530);
    case 1:
        g_ecx = p;
        return vavodo_jump(sub_000D9F10);
    case 2:
        g_ecx = p;
        vavodo_call_args(sub_000D5780, 0x000DA111, {vavodo_arg(0)});
        return vavodo_ret(8);
    case 3:
        if (const uint32_t rider = rd32(p + kRider)) {
            wr32(rider + game_object::kFlags, rd32(rider + game_object::kFlags) | game_object::flag::kActivePass);
            g_ecx = rider + kRiderInput;
            vavodo_call_args(sub_00053090, 0x000DA112, {kRiderSignal});
        }
        return vavodo_ret(8);
    case 4:
        return vavodo_ret(8);
    default:
        return vavodo_ijump(word);
    }
}
