// Who moves objects and how much time the model time step is given: the
// time log (MK_ADTLOG), the set-position log (MK_SPLOG) and player 1's move
// log (MK_SETPOSLOG).
#pragma once

// Tests only: the cached switches, the caller tables and the windows back
// to their start.
void movement_logs_reset();
