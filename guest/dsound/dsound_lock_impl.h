// The template body of dsound::locked_entry (included by dsound_lock.h).
#pragma once
#include "guest/dsound/dsound_globals.h"
#include "runtime/vavodo.h"

namespace dsound {

template <class Body>
void locked_entry(uint32_t enter_ra, uint32_t leave_ra, Body body) {
    const uint8_t entered = lock_enter(enter_ra);
    uint32_t status = kStatusFail;
    if (rd32(kShutdownFlag) == 0) status = body();
    lock_leave(entered, leave_ra);
    g_eax = status;
}

}  // namespace dsound
