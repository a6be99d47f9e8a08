// Re-rigging of a model resource for another skeleton: each part's palette
// rewritten through a bone map, palette slots that now name one bone merged
// (with the first part's vertex palette indices to match), the material
// optionally made matte and the block after the part list blanked. Edits in
// place; game thread only (the rebuilt part list is a static table).
#pragma once
#include <cstdint>

// Re-rigs the " XBG" model `image` of `size` bytes in place: a palette bone
// b below `bone_map_len` becomes bone_map[b]. A model too small or of
// another kind is left untouched; a malformed part stops the work there,
// keeping the edits already made.
void remap_bones(uint8_t* image, uint32_t size, const uint8_t* bone_map, uint32_t bone_map_len);
