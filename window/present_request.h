// The hand-off of a screenshot's file name from whoever asks (the window's
// keys, the modifications) to whoever draws the next frame: the Direct3D
// presenter, or the window's own picture when the presenter does not own
// the window. Any thread may ask; the name is handed over under a lock.
#pragma once
#include <cstddef>

// Stores `name` as the next frame dump's file name when it is not null and
// at most 258 characters long; otherwise ignored.
void xbox_PresentDumpRequest(const char* name);
// Takes the pending name into `out` (at least 259 bytes) and clears it;
// false when none is pending.
bool present_dump_take(char* out, size_t size);
// Tests: the pending name without taking it ("" when none).
const char* present_dump_pending_for_tests();
