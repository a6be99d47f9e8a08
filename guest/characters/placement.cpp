// Placing a character with its body, the view visibility test of its
// bounding sphere and starting an animation the body's set has.
#include "guest/characters/character.h"
#include "runtime/vavodo.h"

namespace {

constexpr uint32_t kSweep = 0x170;  // the embedded sweep record

}  // namespace

// ecx character; (x, y, z): the scene object's position, then the body's
// node position; pops 12.
void sub_000865D0_gen() {
    const uint32_t c = g_ecx, x = vavodo_arg(0), y = vavodo_arg(1), z = vavodo_arg(2);
    vavodo_call_args(sub_000DE630, 0x000865D1, {x, y, z});
    const uint32_t body = rd32(c + character::kBody);
    if (body != 0) {
        g_ecx = body;
        vavodo_call_args(sub_00025DC0, 0x000865D2, {x, y, z});
    }
    vavodo_ret(12);
}

// ecx character; (view): eax the view's culling test of the sweep record,
// its low byte zero-extended; pops 4.
void sub_00086490_gen() {
    const uint32_t c = g_ecx;
    g_ecx = vavodo_arg(0);
    vavodo_call_args(sub_0004E870, 0x00086491, {c + kSweep});
    g_eax &= 0xFF;
    vavodo_ret(4);
}

// ecx character (with a body); (index, six more words): the body's start
// when its set has the index, +0x466 cleared and eax the body's answer;
// otherwise al 0 and nothing started. pops 28.
void sub_00086580() {
    const uint32_t c = g_ecx, body = rd32(c + character::kBody), index = vavodo_arg(0);
    g_ecx = body;
    vavodo_call_args(sub_000259E0, 0x00086581, {index});
    if ((g_eax & 0xFF) == 0) {
        vavodo_set_al(0);
        vavodo_ret(28);
        return;
    }
    g_ecx = body;
    vavodo_call_args(sub_000259F0, 0x00086582,
                     {index, vavodo_arg(1), vavodo_arg(2), vavodo_arg(3), vavodo_arg(4), vavodo_arg(5), vavodo_arg(6)});
    wr8(c + character::kField466, 0);
    vavodo_ret(28);
}

// ecx character: the sweep record rebuilt from the body's world box, placed
// at the character's position when it is held, else at the node's; pops 0.
void sub_00086900_gen() {
    const uint32_t c = g_ecx, body = rd32(c + character::kBody);
    if (body != 0) {
        const uint32_t mark = g_esp, box = vavodo_locals(32, 4), min = box, max = box + 16;
        const uint32_t at = rd32(c + game_object::kHolder) != 0 ? c + game_object::kPosition : 0;
        g_ecx = body;
        vavodo_call_args(sub_000262B0, 0x00086901, {min, max, at});
        g_ecx = c + kSweep;
        vavodo_call_args(sub_0006A1F0, 0x00086902,
                         {rd32(min), rd32(max), rd32(min + 4), rd32(max + 4), rd32(min + 8), rd32(max + 8)});
        vavodo_locals_release(mark);
    }
    vavodo_ret(0);
}
