// The stance setter and the three tests that recognise the two large
// character types (11 and 94).
#include "guest/characters/character.h"
#include "runtime/vavodo.h"

namespace {

constexpr uint32_t kStanceOn = 6, kStanceOff = 2;
constexpr int32_t kLargeType = 11, kHugeType = 94;
constexpr uint32_t kBrainState = 0x58;  // the brain's state number
constexpr uint32_t kHugeStateRecognised = 10;

// A nonzero object that is a character (class flag 0x200); its type id.
bool character_of_type(uint32_t object, bool also_large) {
    if (object == 0 || (rd32(object + game_object::kClassFlags) & game_object::class_flag::kCharacter) == 0) {
        return false;
    }
    const int32_t type = static_cast<int32_t>(rd32(object + character::kTypeId));
    return type == kHugeType || (also_large && type == kLargeType);
}

}  // namespace

// ecx character; (u8 flag): stance 6 when the flag byte is nonzero, else 2;
// eax the value stored; pops 4.
void sub_00086660() {
    const uint32_t stance = (vavodo_arg(0) & 0xFF) != 0 ? kStanceOn : kStanceOff;
    wr32(g_ecx + character::kStance, stance);
    g_eax = stance;
    vavodo_ret(4);
}

// (object), caller pops: al 1 for a character of type 11 or 94.
void sub_00086BE0() {
    vavodo_set_al(character_of_type(vavodo_arg(0), true) ? 1 : 0);
    vavodo_ret(0);
}

// (object), caller pops: al 1 for a character of type 94.
void sub_00086C10() {
    vavodo_set_al(character_of_type(vavodo_arg(0), false) ? 1 : 0);
    vavodo_ret(0);
}

// ecx character (with a brain): eax 1 when of type 94 with its brain in
// state 10; pops 0.
void sub_00086CA0() {
    const bool huge = static_cast<int32_t>(rd32(g_ecx + character::kTypeId)) == kHugeType;
    g_eax = huge && rd32(rd32(g_ecx + character::kBrain) + kBrainState) == kHugeStateRecognised ? 1 : 0;
    vavodo_ret(0);
}
