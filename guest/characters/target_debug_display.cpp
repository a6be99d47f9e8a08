// The target debug display: while its switch is on, the state of the
// player's target character is printed over the screen: its distance, the
// two game-wide objects' names, its brain target's name and a page of up to
// 32 of its brain or input flags.
#include <cstring>
#include <initializer_list>

#include "guest/characters/character.h"
#include "guest/characters/player_controls.h"
#include "guest/characters/player_state.h"
#include "runtime/vavodo.h"

namespace {
// Picks one target object and, if the display is on and the object carries the character class
// bit, prints its details. The pick falls through the player's brain target and two interest
// objects, and a locked target overrides them all. Each guest call leaves its answer in g_eax or
// on the x87 stack, so it is taken before the next call is made. The flag page comes last, read
// from the target's brain or its input component.
constexpr uint32_t kShown = 0x0043B220, kBrainFlags = 0x0043B221, kHidden = 0x0043B222;  // u8
constexpr uint32_t kLockedTarget = 0x0043B210;
constexpr uint32_t kFirstFlag = 0x0043B3D4;  // i32
constexpr uint32_t kInterest = 0x9C, kSecondInterest = 0xA0;
constexpr uint32_t kShowsSlot = 0xA0;
constexpr uint32_t kName = 0x18;
constexpr uint32_t kMaskRecord = 0x20;
constexpr uint32_t kBrainFlagNames = 0x0019C900, kInputFlagNames = 0x0019C6F8;
constexpr uint32_t kDistanceFormat = 0x00174F34, kNamesFormat = 0x00174F2C, kTargetFormat = 0x00174F1C;
constexpr uint32_t kFlagFormat = 0x00174F08, kFlagOn = 0x00174F14, kFlagOff = 0x00174F10;
constexpr uint32_t kNoName = 0x001718FC, kNoTarget = 0x00174F24;
constexpr int32_t kFlagsShown = 32, kFlagEnd = 63;
constexpr uint32_t kCharacterTarget = 0x200;

// An interest object whose table operation +0xA0 answers.
uint32_t showing(uint32_t o, uint32_t ra) {
    if (o == 0) return 0;
    vavodo_vcall(o, kShowsSlot, ra);
    // Only the low byte of eax counts as the answer, so the upper bits are masked off before the
    // test.
    return (g_eax & 0xFF) != 0 ? o : 0;
}

uint32_t name_or(uint32_t object, uint32_t fallback) { return object != 0 ? rd32(object + kName) : fallback; }

void print(uint32_t ra, std::initializer_list<uint32_t> args) { vavodo_call_cdecl(sub_000E4600, ra, args); }
}  // namespace

// (): pops 0.
void sub_0009A640() {
    const uint32_t brain = rd32(player_controls::kBrain);
    uint32_t t = 0;
    if (rd8(kHidden) == 0) {
        t = rd32(brain + player_controls::kBrainTarget);
        if (t == 0) t = showing(rd32(brain + kInterest), 0x0009A641);
        if (t == 0) t = showing(rd32(brain + kSecondInterest), 0x0009A642);
    }
    // The lock wins even while kHidden is set. Without a lock kHidden is cleared after it has been
    // tested above, so setting it blanks the pick for one call only, and this happens even with
    // the display off.
    if (const uint32_t locked = rd32(kLockedTarget); locked != 0) t = locked;
    else wr8(kHidden, 0);
    // The class bit must be tested before the character-only fields, brain and input, are read
    // from t.
    if (rd8(kShown) == 0 || t == 0 || !(rd32(t + game_object::kClassFlags) & kCharacterTarget)) {
        vavodo_ret();
        return;
    }
    // Paired with the call passing 1 at the end; the early return comes before both, so neither
    // runs alone.
    vavodo_call_cdecl(sub_000E41F0, 0x0009A643, {0});
    const uint32_t player = rd32(player_state::kPlayer);
    vavodo_call_cdecl(sub_00061FB0, 0x0009A644, {player + game_object::kPosition, t + game_object::kPosition});
    const double distance = vavodo_fpop();
    uint64_t d;
    std::memcpy(&d, &distance, 8);  // a double argument of the formatter
    // The double goes on the stack as two dwords, low half first.
    print(0x0009A645, {100, 6, kDistanceFormat, static_cast<uint32_t>(d), static_cast<uint32_t>(d >> 32)});
    vavodo_call(sub_00055F60, 0x0009A646);
    const uint32_t first = name_or(g_eax, kNoName);
    vavodo_call(sub_00053620, 0x0009A647);
    const uint32_t second = name_or(g_eax, kNoName);
    print(0x0009A648, {100, 26, kNamesFormat, first, second});
    const uint32_t tb = rd32(t + character::kBrain);
    print(0x0009A649, {100, 36, kTargetFormat, name_or(rd32(tb + player_controls::kBrainTarget), kNoTarget)});
    const int32_t from = static_cast<int32_t>(rd32(kFirstFlag));
    // The end is exclusive and capped at 63: a first flag of 0 shows 0 to 31, 40 shows 40 to 62,
    // and 63 or more shows none.
    const int32_t end = from + kFlagsShown < kFlagEnd ? from + kFlagsShown : kFlagEnd;
    const bool brain_flags = rd8(kBrainFlags) != 0;
    for (int32_t n = from; n < end; n++) {
        const uint32_t index = static_cast<uint32_t>(n);
        uint32_t name;
        if (brain_flags) {
            name = rd32(kBrainFlagNames + 4 * index);
            g_ecx = tb + kMaskRecord;
            vavodo_call_args(sub_00055CE0, 0x0009A64A, {index});
        } else {
            name = rd32(kInputFlagNames + 4 * index);
            g_ecx = t + character::kInput;
            vavodo_call_args(sub_00053130, 0x0009A64B, {index});
        }
        // Both branches leave the flag's state in g_eax, so no other call may come between them
        // and this test.
        const uint32_t state = (g_eax & 0xFF) != 0 ? kFlagOn : kFlagOff;
        // Rows count from the page's first flag, so the second argument runs from 6 to 378 on a
        // full page.
        print(0x0009A64C, {400, static_cast<uint32_t>(6 + 12 * (n - from)), kFlagFormat, name, state});
    }
    vavodo_call_cdecl(sub_000E41F0, 0x0009A64D, {1});
    vavodo_ret();
}
