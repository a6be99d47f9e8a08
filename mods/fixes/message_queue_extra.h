// The message queue's overflow slots and the delivery check: 2048 more
// slots in a block of our own once the game's 1536 are all busy, and no
// delivery to a recipient that is no longer an object.
#pragma once

// Tests only: the block freed, the search, the counters and the cached
// switch back to their start.
void message_queue_extra_reset();
