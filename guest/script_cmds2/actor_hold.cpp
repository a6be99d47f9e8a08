// The flag, control byte and stance switches the hold commands share.
#include "guest/script_cmds2/actor_hold.h"

#include "guest/spawning/game_object.h"

namespace script_commands {

namespace {}  // namespace

void switch_actor_flags(CommandFrame& f, uint32_t a, uint32_t on) {
    f.helper(on != 0 ? sub_000C67A0 : sub_000C67B0, {a});
    f.method(sub_000DD610, a, f.next_ra(), {on});
    f.method(sub_000DD630, a, f.next_ra(), {on});
    // Read only after the first three setters have run, because they change this same word; an
    // earlier copy would write their bits back stale.
    const uint32_t flags = rd32(a + game_object::kFlags);
    wr32(a + game_object::kFlags,
         on != 0 ? flags | game_object::flag::kActivePass : flags & ~game_object::flag::kActivePass);
    f.method(sub_000DD520, a, f.next_ra(), {on});
    f.method(sub_000DD570, a, f.next_ra(), {on});
    f.method(sub_000DD5C0, a, f.next_ra(), {on});
}

void hold_character(CommandFrame& f, uint32_t a, bool held) {
    wr8(a + kScriptHeld, held ? 1 : 0);
    // The argument is inverted: holding passes 0, letting go passes 1.
    f.method(sub_00086660, a, f.next_ra(), {held ? 0u : 1u});
}

// The brain pointer is not tested here, so callers check it first, as with brain_found. Clearing
// 0x20000 from 0x60000 leaves 0x40000.
void switch_brain_bits(uint32_t a, uint32_t bits, bool on) {
    const uint32_t b = rd32(a + kBrain);
    wr32(b, on ? rd32(b) | bits : rd32(b) & ~bits);
}

}  // namespace script_commands
