// The weapon object's small setters and getters: the event owner, the
// weapon flag bits, the attacker-role mask bits the scripts set, the part
// words the factory fills, fade, colour, orientation and the embedded
// records' addresses.
#include "guest/weapons/weapon_object.h"

#include "runtime/vavodo.h"

using namespace weapon_object;

namespace {
const uint32_t kOneBits = 0x3F800000;  // 1.0f

// Bit `bit` of the word at `at` set to bit 0 of the argument; pops 4.
void store_low_bit(uint32_t at, uint32_t bit) {
    const uint32_t b = vavodo_arg(0);
    const uint32_t v = rd32(at);
    wr32(at, (b & 1) ? (v | bit) : (v & ~bit));
    vavodo_ret(4);
}

// Attacker-role mask bit `bit`: set for a non-zero byte argument, else
// cleared; eax the new mask; pops 4.
void store_role_bit(uint32_t bit) {
    const uint32_t w = g_ecx;
    const uint8_t b = static_cast<uint8_t>(vavodo_arg(0));
    const uint32_t mask = rd32(w + kRoleMask);
    g_eax = b != 0 ? (mask | bit) : (mask & ~bit);
    wr32(w + kRoleMask, g_eax);
    vavodo_ret(4);
}

// (value, index): one of the four words at `words`; indexes outside 0..3
// store nothing; eax the index; pops 8.
void store_part_word(uint32_t words) {
    const uint32_t w = g_ecx, value = vavodo_arg(0);
    const int32_t index = static_cast<int32_t>(vavodo_arg(1));
    if (index >= 0 && index < static_cast<int32_t>(kPartWordCount))
        wr32(w + words + 4 * static_cast<uint32_t>(index), value);
    g_eax = static_cast<uint32_t>(index);
    vavodo_ret(8);
}
}  // namespace

// ecx object; (owner, key, flag): the receiver of the model's animation
// events with its 8-byte key and flag byte; pops 12.
void sub_0008FF50_gen() {
    const uint32_t w = g_ecx, owner = vavodo_arg(0), key = vavodo_arg(1), flag = vavodo_arg(2);
    wr32(w + kEventOwner, owner);
    wr32(w + kEventKey, rd32(key));
    wr32(w + kEventKey + 4, rd32(key + 4));
    wr8(w + kEventFlag, static_cast<uint8_t>(flag));
    vavodo_ret(12);
}

void sub_0008FF80_gen() { store_low_bit(g_ecx + kFlags, flag::kRelit); }
void sub_0008FFA0_gen() { store_low_bit(g_ecx + kFlags, flag::kSampleMoves); }
void sub_00090AF0() { store_low_bit(g_ecx + kFlags, flag::kScript); }
void sub_00090B90_gen() { store_low_bit(g_ecx + game_object::kFlags, game_object::flag::kMotionPending); }

// ecx object: eax 1 when the factory flag is set, else 0; pops 0.
void sub_0008FFD0_gen() {
    g_eax = (rd32(g_ecx + kFlags) & flag::kFactory) ? 1 : 0;
    vavodo_ret();
}

// ecx object: eax the embedded sweep record; pops 0.
void sub_0008FFC0_gen() {
    g_eax = g_ecx + kSweep;
    vavodo_ret();
}

// ecx object: eax the colour; pops 0.
void sub_00090C00_gen() {
    g_eax = g_ecx + kColour;
    vavodo_ret();
}

void sub_00090A30() { store_role_bit(role_bit::kRole1); }
void sub_00090A60() { store_role_bit(role_bit::kRole2); }
void sub_00090A90() { store_role_bit(role_bit::kRole3); }
void sub_00090AC0() { store_role_bit(role_bit::kRole23); }

void sub_000909F0() { store_part_word(kPartWordsA); }
void sub_00090A10() { store_part_word(kPartWordsB); }

// ecx object; (fade): stored and handed to the model; pops 4.
void sub_00090B70_gen() {
    const uint32_t w = g_ecx, fade = vavodo_arg(0);
    wr32(w + kFade, fade);
    const uint32_t node = rd32(w + kModelNode);
    if (node != 0) {
        g_ecx = node;
        vavodo_call_args(sub_000264E0, 0x00090B71, {fade});
    }
    vavodo_ret(4);
}

// ecx object: the fade on the x87 stack; pops 0.
void sub_00090BB0_gen() {
    vavodo_fpush(rdf(g_ecx + kFade));
    vavodo_ret();
}

// ecx object; (colour, four floats): stored and handed to the model; pops 4.
void sub_00090BC0_gen() {
    const uint32_t w = g_ecx, colour = vavodo_arg(0);
    for (uint32_t i = 0; i < 16; i += 4) wr32(w + kColour + i, rd32(colour + i));
    const uint32_t node = rd32(w + kModelNode);
    if (node != 0) {
        g_ecx = node;
        vavodo_call_args(sub_00026580, 0x00090BC1, {colour});
    }
    vavodo_ret(4);
}

// ecx object; (a, b, c): the orientation of the object and of its model;
// pops 12.
void sub_00090B10_gen() {
    const uint32_t w = g_ecx, a = vavodo_arg(0), b = vavodo_arg(1), c = vavodo_arg(2);
    vavodo_call_args(sub_00097860, 0x00090B11, {a, b, c});
    const uint32_t node = rd32(w + kModelNode);
    if (node != 0) {
        const uint32_t mark = g_esp;
        const uint32_t v = vavodo_locals(16, 4);
        wr32(v, a);
        wr32(v + 4, b);
        wr32(v + 8, c);
        wr32(v + 12, kOneBits);
        g_ecx = node;
        vavodo_call_args(sub_00025E60, 0x00090B12, {v});
        vavodo_locals_release(mark);
    }
    vavodo_ret(12);
}
