// The path sound emitter: its constructor, the points the factory appends,
// the per-frame update that starts, moves and stops its sound, and the
// script toggle.
#include "guest/actors/actor_layout.h"
#include "guest/actors/path_sound_emitter.h"
#include "guest/actors/polyline_view.h"
#include "guest/spawning/game_object.h"
#include "runtime/vavodo.h"

using namespace actors;
namespace ps = actors::path_sound;

namespace {

constexpr uint32_t kPlayer = 0x0043B15C;
constexpr uint32_t kKindBits = game_object::class_flag::kActor | game_object::class_flag::kPathSoundEmitter;
constexpr uint32_t kScriptHandle = 0x16C;

// The sound engine's calls, whose argument removal is not settled: the
// stack is put back as it was either way.
void sound_call(vavodo_fn f, uint32_t return_address, std::initializer_list<uint32_t> args) {
    const uint32_t esp = g_esp;
    vavodo_call_args(f, return_address, args);
    g_esp = esp;
}

void stop(uint32_t e, uint32_t return_address) {
    sound_call(sub_000ED6A0, return_address, {rd32(e + ps::kHandle)});
    wr32(e + ps::kHandle, 0);
}

}  // namespace

// ecx the memory: eax the emitter, enabled, silent and without points.
void sub_000C54E0() {
    const uint32_t e = g_ecx;
    vavodo_call(sub_00097620, 0x000C54E1);
    wr32(e, kActorVtable);
    g_ecx = e + actor::kCombatTracker;
    vavodo_call(sub_000BF8E0, 0x000C54E2);
    wr32(e + kScriptHandle, 0);
    for (const uint32_t at : {ps::kCount, ps::kSoundId, ps::kParameter, ps::kHandle}) wr32(e + at, 0);
    wr32(e + game_object::kFlags, rd32(e + game_object::kFlags) & ~game_object::flag::kAlwaysTakesEvents);
    wr32(e, ps::kVtable);
    wr32(e + game_object::kClassFlags, rd32(e + game_object::kClassFlags) | kKindBits);
    wr32(e + ps::kRange, ps::kDefaultRange);
    wr32(e + ps::kUnread, ps::kDefaultUnread);
    wr8(e + ps::kEnabled, 1);
    g_eax = e;
    vavodo_ret();
}

// ecx the emitter; (x, y, z): one more point, none past the 32nd.
void sub_000C56C0() {
    const uint32_t e = g_ecx, n = rd32(e + ps::kCount);
    if (static_cast<int32_t>(n) < static_cast<int32_t>(ps::kMostPoints)) {
        const uint32_t at = e + ps::kPoints + polyline::kPointBytes * n;
        for (uint32_t i = 0; i < 3; i++) wr32(at + 4 * i, vavodo_arg(i));
        wrf(at + 12, 1.0f);
        wr32(e + ps::kCount, n + 1);
    }
    vavodo_ret(12);
}

// ecx the emitter: the sound started within the start limit of the point
// nearest the player, moved to it, stopped beyond the stop limit.
void sub_000C5570() {
    const uint32_t e = g_ecx, player = rd32(kPlayer);
    if (!rd8(e + ps::kEnabled) || !player) return vavodo_ret();
    const uint32_t mark = g_esp;
    const uint32_t p = vavodo_locals(16, 4), q = vavodo_locals(16, 4), d = vavodo_locals(4, 4),
                   view = vavodo_locals(polyline::kViewBytes, 4);
    for (uint32_t i = 0; i < 16; i += 4) wr32(p + i, rd32(player + game_object::kPosition + i));
    wr32(view + polyline::kPoints, e + ps::kPoints);
    wr32(view + polyline::kCount, rd32(e + ps::kCount));
    g_ecx = view;
    vavodo_call_args(sub_000C50F0, 0x000C5571, {p, q, d});
    const double distance = rdf(d), range = static_cast<int32_t>(rd32(e + ps::kRange));
    bool move = true;
    if (rd32(e + ps::kHandle)) {
        if (distance > range + rdf(ps::kStopMargin)) {
            stop(e, 0x000C5572);
            move = false;
        }
    } else if (distance > range + rdf(ps::kStartMargin)) {
        move = false;
    } else {
        const float parameter = static_cast<float>(static_cast<int32_t>(rd32(e + ps::kParameter)));
        sound_call(sub_000ED2F0, 0x000C5573,
                   {rd32(e + ps::kSoundId), vavodo_bits(1.0f), 0, rd32(q), rd32(q + 4), rd32(q + 8), rd32(q + 12),
                    vavodo_bits(parameter), 1, 0, 0, 0});
        wr32(e + ps::kHandle, g_eax);
    }
    if (move)
        vavodo_call_cdecl(sub_000EA740, 0x000C5574,
                          {rd32(e + ps::kHandle), rd32(q), rd32(q + 4), rd32(q + 8), rd32(q + 12)});
    vavodo_locals_release(mark);
    vavodo_ret();
}

// ecx the emitter: enabled flipped; switched off, its sound stops.
void sub_000C54A0() {
    const uint32_t e = g_ecx;
    const uint8_t was = rd8(e + ps::kEnabled);
    wr8(e + ps::kEnabled, was ? 0 : 1);
    if (was == 1 && rd32(e + ps::kHandle)) stop(e, 0x000C54A1);
    vavodo_ret();
}

// The shared actor method, reached through a function pointer.
void sub_000C5490() {
    vavodo_jump(sub_00092250);
}
