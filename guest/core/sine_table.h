// The game's sine table: 512 (sin, cos) float pairs at 0x8D2978 and the byte
// at 0x8D397A that says it is built. Start-up and the table routine fill it
// the same way.
#pragma once

namespace core {

// Angle k = the image's start angle + k x its step (the product of two image
// floats), accumulated in double; each sine and cosine rounded to float.
// Sets the built byte.
void fill_sine_table();

}  // namespace core
