// The target marker: while the lock is on, an effect hovers over the
// player's target (over a character's second model node, or at the height a
// placed object's record gives); it is stopped when the target goes, the
// lock goes off or the marker's clock passes its limit, and started again
// while the conditions hold.
#include "guest/characters/character.h"
#include "guest/characters/guest_words.h"
#include "guest/characters/player_controls.h"
#include "guest/characters/player_state.h"
#include "guest/weapons/effect_object.h"
#include "runtime/vavodo.h"

using guest_words::f;

namespace {
constexpr uint32_t kEnabled = 0x001B1074;   // u8
constexpr uint32_t kMarkerId = 0x0043B3BC;  // 0 none
constexpr uint32_t kClock = 0x0043B3C0;     // f32
constexpr uint32_t kLimit = 0x0018AC38;     // f32
constexpr uint32_t kLock = 0x0043B158;      // u8
constexpr uint32_t kMarkerEffect = 8;
constexpr uint32_t kCharacterTarget = 0x200, kPlacedByHeight = 0x20;
constexpr uint32_t kNodeShown = 0x90;       // u8 of the model node
constexpr uint32_t kHeightSlot = 0x84, kHeight = 0x108;
constexpr uint32_t kOne = 0x3F800000, kMinusOne = 0xBF800000;
constexpr float kCharacterLift = 3.0f, kPlacedLift = 2.0f;

void stop_marker(uint32_t ra) {
    const uint32_t id = rd32(kMarkerId);
    if (id == 0) return;
    vavodo_call_cdecl(sub_0008E1B0, ra, {id, 0});
    wr32(kMarkerId, 0);
}

// The live marker's node, starting the marker when none is live; 0 when
// the effect list refused it or has no node for it.
uint32_t marker_node(uint32_t up) {
    uint32_t id = rd32(kMarkerId);
    if (id == 0) {
        const uint32_t player = rd32(player_state::kPlayer);
        vavodo_call_cdecl(sub_0008E470, 0x00097E64, {kMarkerEffect, player + game_object::kPosition, up, kMinusOne});
        id = g_eax;
        wr32(kMarkerId, id);
        if (id == 0) return 0;
    }
    vavodo_call_cdecl(sub_0008E190, 0x00097E65, {id});
    return g_eax;
}

// The marker's object put at `point` lifted by `lift`.
void place(uint32_t node, uint32_t point, uint32_t offset, float lift) {
    guest_words::put4(offset, 0, 0, vavodo_bits(lift), kOne);
    g_ecx = point;
    vavodo_call_args(sub_0001D710, 0x00097E66, {offset});
    g_ecx = rd32(node + effect_object::node::kObject);
    vavodo_call_args(sub_000181C0, 0x00097E67, {point});
}

// The marker over a character's node record 1; stopped instead when the
// model has no part or its node is not shown.
void mark_character(uint32_t target, uint32_t locals) {
    const uint32_t point = locals, offset = locals + 16, up = locals + 32, matrix = locals + 48, count = locals + 112;
    const uint32_t body = rd32(target + character::kBody);
    const uint32_t node = rd32(body + 4);
    g_ecx = body;
    vavodo_call(sub_00026640, 0x00097E68);
    wr32(count, 0);
    g_ecx = g_eax;
    vavodo_call_args(sub_00025540, 0x00097E69, {count});
    if (rd16(count) == 0 || rd8(node + kNodeShown) == 0) {
        stop_marker(0x00097E6A);
        return;
    }
    g_ecx = body;
    vavodo_call_args(sub_00026650, 0x00097E6B, {1});
    for (uint32_t k = 0; k < 64; k += 4) wr32(matrix + k, rd32(g_eax + k));
    guest_words::put4(point, rd32(matrix + 48), rd32(matrix + 52), rd32(matrix + 56), kOne);
    guest_words::put4(up, 0, 0, 0, kOne);
    const uint32_t marker = marker_node(up);
    if (marker != 0) place(marker, point, offset, kCharacterLift);
}

void mark_placed(uint32_t target, uint32_t locals) {
    const uint32_t point = locals, offset = locals + 16, up = locals + 32;
    guest_words::put4(up, 0, 0, 0, kOne);
    const uint32_t marker = marker_node(up);
    if (marker == 0) return;
    vavodo_vcall(target, kHeightSlot, 0x00097E6C);
    const uint32_t p = target + game_object::kPosition;
    guest_words::put4(point, rd32(p), rd32(p + 4), rd32(g_eax + kHeight), rd32(p + 12));
    place(marker, point, offset, kPlacedLift);
}
}  // namespace

// (dt): the marker's clock and the marker over the locked target; al 0;
// pops 0.
void sub_00097E60() {
    const float dt = vavodo_argf(0);
    if (rd8(kEnabled) != 0) {
        const float c = vavodo_f32(f(kClock) + dt);
        wrf(kClock, c);
        if (c > f(kLimit)) {
            wrf(kClock, 0.0f);
            stop_marker(0x00097E61);
        }
        const uint32_t target = rd32(rd32(player_controls::kBrain) + player_controls::kBrainTarget);
        const bool lock = rd8(kLock) != 0;
        const uint32_t flags = target != 0 ? rd32(target + game_object::kClassFlags) : 0;
        const uint32_t mark = g_esp;
        const uint32_t locals = vavodo_locals(128, 16);
        if (target == 0) {
            stop_marker(0x00097E62);
        } else if (lock && (flags & kCharacterTarget)) {
            mark_character(target, locals);
        } else if (lock && (flags & kPlacedByHeight)) {
            mark_placed(target, locals);
        } else {
            stop_marker(0x00097E63);
        }
        vavodo_locals_release(mark);
    }
    vavodo_set_al(0);
    vavodo_ret();
}
