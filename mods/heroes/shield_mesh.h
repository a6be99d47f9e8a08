// The shield skins' model with their shield or staff mesh made part of the
// body: the mesh placed at its bone in the bind pose, skinned wholly to one
// palette slot, its texture coordinates moved into the lower half of the
// stacked texture and its strip joined to the body's. Game thread only (the
// bind tables are statics).
#pragma once
#include <cstdint>

struct ShieldRow;

// The model of `row` from the level pack `pack` (`pack_size` bytes) with
// the row's mesh attached: a one-part model gets it in its part ("shield"),
// a two-part model in its first part with the second part's data moved
// ("staff"). A new zero-filled C-heap block the caller frees, its size in
// `size_out`; null on any failure, the pack untouched. Building the shield
// orc's shield records its vertices in s_shv_sig.
uint8_t* shield_mesh(const ShieldRow* row, const uint8_t* pack, uint64_t pack_size, uint32_t* size_out);
