// The pad-poll override of co-op's virtual pads: until co-op's pads are
// built, player 1 only, read directly or through the library's body.
#include "mods/coop/pad_poll.h"
#include "runtime/controller_overrides.h"
#include "runtime/vavodo.h"

void sub_001697D9() {
    if (mk_usb_direct())
        sub_001697D9_hle();
    else
        mk_usb_library_body(0x001697D9, sub_001697D9_gen);
}

void coop_pad_poll_reset_for_tests() {}
