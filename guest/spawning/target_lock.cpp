// The target lock: the lock action of the player's controller turns the
// lock on (past the first two levels, with ammunition) and marks the
// brain's current target record; released, it turns the lock off. Also the
// record bits a script command sets and the two target queries of the
// heads-up display.
#include "guest/characters/character.h"
#include "guest/characters/player_controls.h"
#include "guest/characters/player_state.h"
#include "runtime/vavodo.h"

namespace {
constexpr uint32_t kController = 0x0043B0E0;
constexpr uint32_t kLock = 0x0043B158, kLockUpdated = 0x0043B159;  // u8
constexpr uint32_t kZero = 0x0018AC58;
constexpr uint32_t kLockAction = 6, kInputLock = 50;
constexpr uint32_t kLocked = 0x100000;          // brain flags
constexpr uint32_t kRecordIndex = 0x238;        // i8
constexpr uint32_t kRecords = 0x150, kRecordBytes = 0x78, kRecordAll = 0x154;
constexpr uint32_t kMarked = 0x80, kUnmarked = 0x4;
constexpr uint32_t kCharacterTarget = 0x200;
constexpr uint32_t kStateMachine = 0x3F8, kStateIndex = 0x41C, kStateId = 4;

// The brain's current target record.
uint32_t current_record(uint32_t brain) {
    const int32_t k = static_cast<int8_t>(rd8(brain + kRecordIndex));
    return brain + kRecords + kRecordBytes * static_cast<uint32_t>(k);
}

uint32_t character_target() {
    const uint32_t t = rd32(rd32(player_controls::kBrain) + player_controls::kBrainTarget);
    return t != 0 && (rd32(t + game_object::kClassFlags) & kCharacterTarget) ? t : 0;
}
}  // namespace

// (): the lock on while its action is pressed, off otherwise; x87 the
// image's zero; pops 0.
void sub_000982F0() {
    vavodo_call(sub_000D1BF0, 0x000982F1);
    const bool early = g_eax == 0 || g_eax == 1;
    vavodo_call_cdecl(sub_000D3ED0, 0x000982F2, {rd32(kController), kLockAction});
    const bool pressed = (g_eax & 0xFF) != 0;
    const uint32_t player = rd32(player_state::kPlayer), brain = rd32(player_controls::kBrain);
    const uint8_t old = rd8(kLock);
    if (pressed && !early && static_cast<int16_t>(rd16(player + character::kAmmo)) > 0) {
        wr32(brain, old ? rd32(brain) | kLocked : rd32(brain) & ~kLocked);
        g_ecx = player + character::kInput;
        vavodo_call_args(sub_00053090, 0x000982F3, {kInputLock});
        const uint32_t rec = current_record(brain);
        wr32(rec, (rd32(rec) | kMarked) & ~kUnmarked);
        if (old == 0) {
            g_ecx = brain;
            vavodo_call_args(sub_00053AE0, 0x000982F4, {0});
        }
        wr8(kLock, 1);
    } else {
        if (old != 0) {
            const uint32_t rec = current_record(brain);
            wr32(rec, (rd32(rec) | kUnmarked) & ~kMarked);
        }
        wr8(kLock, 0);
        wr32(brain, rd32(brain) & ~kLocked);
    }
    wr8(kLockUpdated, 1);
    vavodo_fpush(rdf(kZero));
    vavodo_ret();
}

// ecx brain; (n): bit n & 31 of the current target record set, and its
// second word whole when n's low byte is 31; eax the bit; pops 4.
void sub_00097AE0() {
    const uint32_t brain = g_ecx, n = vavodo_arg(0);
    const uint32_t rec = current_record(brain);
    const uint32_t bit = 1u << (n & 31);
    wr32(rec, rd32(rec) | bit);
    if ((n & 0xFF) == 31) wr32(rec + (kRecordAll - kRecords), 0xFFFFFFFFu);
    g_eax = bit;
    vavodo_ret(4);
}

// (): eax the character target's kind id, else -1; ecx the brain; pops 0.
void sub_00098860() {
    const uint32_t t = character_target();
    g_eax = t != 0 ? rd32(t + character::kTypeId) : 0xFFFFFFFFu;
    g_ecx = rd32(player_controls::kBrain);
    vavodo_ret();
}

// (): eax the id of the character target's current state, else -1; pops 0.
void sub_00098890() {
    const uint32_t t = character_target();
    if (t == 0) {
        g_eax = 0xFFFFFFFFu;
        vavodo_ret();
        return;
    }
    g_ecx = t + kStateMachine;
    vavodo_call_args(sub_00052890, 0x00098891, {rd32(t + kStateIndex)});
    g_eax = rd32(g_eax + kStateId);
    vavodo_ret();
}
