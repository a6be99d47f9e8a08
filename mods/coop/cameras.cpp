// Co-op cameras: the shared framing, the zoom, the widescreen perspective and
// the view of another player's camera.
#include "mods/coop/coop_cameras.h"

int mk_coop_camera_pre(uint32_t) { return 0; }
void mk_coop_camera_post(uint32_t) {}
void coop_persp_reapply() {}
uint32_t coop_persp_obj_get() { return 0; }
void coop_view_after() {}

void coop_cameras_reset_for_tests() {}
