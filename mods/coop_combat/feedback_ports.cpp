// Controller feedback for the extra players. The game's rumble update acts
// on the primary controller port only; in clone mode each player's context
// holds its own value of that word, so feedback raised outside an extra
// player's context is run again for every other player's port. Game
// thread only.
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/guest_span.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

namespace {

constexpr uint32_t kPrimaryPort = 0x001CB8B4;  // 0 to 3, -1 none
constexpr uint32_t kRepeatReturn = 0x0001F8A0;

}  // namespace

// The rumble update (dt): the body as called, then once more per extra
// player's port with the same argument; the port word is put back after.
void sub_0001F8A0() {
    const uint32_t argument = vavodo_arg(0);
    sub_0001F8A0_gen();
    if (coop_mode() != 3 || !coop_span_ok(coop_p2, 1) || rd32(kPrimaryPort) == 1) return;
    if (mk_getenv("MK_COOP_NOP2RUMBLE") != nullptr) return;
    const uint32_t noted = rd32(kPrimaryPort);
    const uint32_t players = static_cast<uint32_t>(mk_coop_nplayers());
    for (uint32_t port = 1; port < players; port++) {
        if (port == noted) continue;
        wr32(kPrimaryPort, port);
        const uint32_t s = g_esp;
        g_esp -= 4;
        wr32(g_esp, argument);
        g_esp -= 4;
        wr32(g_esp, kRepeatReturn);
        sub_0001F8A0_gen();
        g_esp = s;
    }
    wr32(kPrimaryPort, noted);
}
