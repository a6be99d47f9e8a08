// The blit entries' forwarding to the two drivers: each takes the entry's
// own stack arguments as they stand, adds the descriptor and removes them
// all on return; eax is the driver's.
#pragma once
#include <cstdint>

namespace film {

// Whole picture, 13 arguments (destination, x, y, pitch, planes, source
// column, source row, width, height, luma pitch, luma rows, alpha, flags):
// source row in ecx, luma pitch in eax; pops 52.
void forward_whole_picture(uint32_t descriptor, uint32_t ra);
// Changed areas, 15 arguments (... luma rows, alpha, flags): flags before
// alpha on the driver's stack; pops 60.
void forward_changed_areas(uint32_t descriptor, uint32_t ra);
// Changed areas, 14 arguments (... luma rows, flags): no alpha plane; pops 56.
void forward_changed_areas_plain(uint32_t descriptor, uint32_t ra);

}  // namespace film
