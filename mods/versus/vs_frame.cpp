// Empty until written.
#include "mods/versus/vs_frame.h"

void vs_frame_reset_for_tests() {}
