// The shadow volume builder, checked: with MK_SHVOL, at most once a second,
// whether the volume just built is closed (every edge has one the other way
// between the same two positions), written to the log.
#pragma once

// Tests only: the time of the last check and the count of edge lines back to
// their start (the edge buffer stays).
void shadow_check_reset();
