// A collision mesh added to the level's world at run time, in the game's
// own collision format, so that the game's collision code stands
// characters on it. Game thread only.
#pragma once
#include <cstdint>

// `count` triangles of three vertices (x, y, z floats, 36 bytes each, host
// memory), each of surface category `surface`, made a mesh of the world's
// collision tree. Answers the guest address of the new mesh node, or 0 when
// nothing was added (no world or tree, no triangles, eight meshes already,
// or guest contiguous memory exhausted). The memory is never given back.
uint32_t mk_coll_add(const float* triangles, int count, uint32_t surface);
