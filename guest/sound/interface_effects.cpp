// The game's sound interface for effects and their handles: one-shot,
// looped and positional effects (refused while the sound lock is set, where
// the game asks for it), and stop, test, pause and resume by handle.
#include "guest/sound/interface_globals.h"
#include "runtime/vavodo.h"

using namespace sound;

namespace {

// The play path with the entry's first `count` arguments and then `extra`.
void play(void (*path)(), uint32_t count, std::initializer_list<uint32_t> extra, uint32_t ra) {
    uint32_t args[12] = {};
    uint32_t n = 0;
    for (; n < count; n++) args[n] = vavodo_arg(n);
    for (uint32_t e : extra) args[n++] = e;
    switch (n) {
        case 8:
            vavodo_call_cdecl(path, ra, {args[0], args[1], args[2], args[3], args[4], args[5], args[6], args[7]});
            break;
        case 9:
            vavodo_call_cdecl(path, ra,
                              {args[0], args[1], args[2], args[3], args[4], args[5], args[6], args[7], args[8]});
            break;
        default:
            vavodo_call_cdecl(path, ra, {args[0], args[1], args[2], args[3], args[4], args[5], args[6], args[7],
                                         args[8], args[9], args[10], args[11]});
            break;
    }
}

bool locked() {
    if (!rd8(kSoundLock)) return false;
    g_eax = 0;
    return true;
}

}  // namespace

// One-shot effect (id, volume, pitch, pan, balance, class): eax the handle.
void sub_000C3640_gen() {
    if (!locked()) play(sub_000ED0E0, 6, {0, 0}, 0x000C3641);
    vavodo_ret();
}

// One-shot effect scaled by the master factor alone when a7 is set.
void sub_000C3680() {
    play(sub_000ED0E0, 6, {1, vavodo_arg(6)}, 0x000C3681);
    vavodo_ret();
}

// Looped effect, unscaled when a7 is set.
void sub_000C36B0() {
    play(sub_000ECED0, 6, {1, vavodo_arg(6)}, 0x000C36B1);
    vavodo_ret();
}

// Positional effect (id, base, pitch, x, y, z, w, radius, flag, class).
void sub_000C3B90_gen() {
    if (!locked()) play(sub_000ED2F0, 10, {0, 0}, 0x000C3B91);
    vavodo_ret();
}

// Positional effect without class (the first nine).
void sub_000C3BF0() {
    if (!locked()) play(sub_000ED4E0, 9, {}, 0x000C3BF1);
    vavodo_ret();
}

void sub_000C36E0() { vavodo_jump(sub_000ED6A0); }
void sub_000C36F0() { vavodo_jump(sub_000EA390); }
void sub_000C3750() { vavodo_jump(sub_000ED720); }
void sub_000C3760() { vavodo_jump(sub_000ED790); }
