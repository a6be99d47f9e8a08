// FilmHeap's steps as host helpers: the allocate and release routines run
// them, and the film's service set-up and close hold the same steps inline.
// A block of n bytes is carved 32-byte aligned from a raw block of n + 64
// bytes; in front of it lie the gap to the raw start (p - 1), the origin
// (p - 2: 3 from the allocation hook, 0 from the runtime heap) and, for the
// hook's blocks, the release hook in force at allocation (p - 8).
#pragma once
#include <cstdint>

namespace film {

constexpr uint32_t kHeapHeaderBytes = 64;
constexpr uint8_t kOriginHook = 3, kOriginRuntime = 0;

// The block or 0. `ra` is the return address of the hook's call, `ra + 1`
// that of the runtime allocator's.
uint32_t heap_allocate(uint32_t n, uint32_t ra);
// Gives a block back the way it came (0 does nothing); `ra` and `ra + 1` as
// above, for the release hook and the runtime's release.
void heap_release(uint32_t block, uint32_t ra);

// The request registry's commit, which the sound-track set-up also runs:
// allocates the registered pieces behind a leading area of lead_size bytes
// (rounded up to 32), writes each piece's address to its target and empties
// the registry. A saturated registry or a total past 32 bits fails as a
// failed allocation: no target written, 0. `ra`: the allocation's return address.
uint32_t commit_requests(uint32_t lead_size, uint32_t ra);

}  // namespace film
