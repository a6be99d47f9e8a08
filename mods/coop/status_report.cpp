// The frame driver's status report and its diagnostic and test switches.
#include "mods/coop/coop_frame_driver.h"

void coop_ctl_test() {}
void coop_test_atbomb() {}
void coop_test_p1tele() {}
void coop_test_move_name() {}
void coop_test_kills() {}
void coop_status_report() {}
