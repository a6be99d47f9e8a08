// The co-op combat's player-context wrappers of the game's damage path: the
// table lookup the damage method makes, the damage method and the message
// handler. Each runs its body in the context of the player who owns `this`
// with the method hooks around it, so that a blow through the game's own
// damage method reaches the hooks' health guard. Game thread only.
#include "mods/coop/coop_wrap.h"
#include "runtime/vavodo.h"

// The lookup in the game's data table B: its callers leave the character
// they work on in ecx, whose context it runs in.
void sub_0006CAB0() { coop_wrap<0x0006CAB0, 11, sub_0006CAB0_gen>(); }

// The damage method: this = the character hit, [esp+4] the hurt, [esp+8] its kind.
void sub_00084220() { coop_wrap<0x00084220, 25, sub_00084220_gen>(); }

// The message handler: this = the recipient, [esp+4] the type, [esp+8] the message.
void sub_00085340() { coop_wrap<0x00085340, 27, sub_00085340_gen>(); }
