// The nearest attacker the character code reports: kept until a nearer one
// is offered or it has not been renewed for the time limit; its distance
// refreshed every step while it is held.
#include "guest/characters/character.h"
#include "guest/characters/guest_words.h"
#include "guest/characters/player_state.h"
#include "runtime/vavodo.h"

using guest_words::f;

namespace {
constexpr uint32_t kTracked = 0x0043B1CC;
constexpr uint32_t kDistance = 0x001B0C4C;  // f32
constexpr uint32_t kClock = 0x001B0C50;     // f32
constexpr uint32_t kLimit = 0x0018AC38;     // f32
constexpr float kFar = 100000000.0f;

double distance_to_player(uint32_t object, uint32_t ra) {
    vavodo_call_cdecl(sub_0001BC50, ra,
                      {object + game_object::kPosition, rd32(player_state::kPlayer) + game_object::kPosition});
    return vavodo_fpop();
}
}  // namespace

// (object): taken when nearer than the tracked one or the clock passed the
// limit; the caller pops.
void sub_000986B0() {
    const uint32_t object = vavodo_arg(0);
    const double d = distance_to_player(object, 0x000986B1);
    if (d < f(kDistance) || f(kClock) > f(kLimit)) {
        wr32(kTracked, object);
        wrf(kDistance, vavodo_f32(d));
        wrf(kClock, 0.0f);
    }
    vavodo_ret();
}

// (dt): the clock; past the limit the tracked object is dropped, else its
// distance refreshed; the caller pops.
void sub_00098710() {
    const float c = vavodo_f32(f(kClock) + vavodo_argf(0));
    wrf(kClock, c);
    if (c > f(kLimit)) {
        wrf(kClock, 0.0f);
        wrf(kDistance, kFar);
        wr32(kTracked, 0);
    } else if (const uint32_t tracked = rd32(kTracked); tracked != 0) {
        wrf(kDistance, vavodo_f32(distance_to_player(tracked, 0x00098711)));
    }
    vavodo_ret();
}
