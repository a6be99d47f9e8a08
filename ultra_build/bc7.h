// BC7 block codec: one 16-byte block <-> 4 x 4 RGBA8 pixels (row-major).
#pragma once

#include <cstdint>

namespace ultra_build {

// Decodes every mode 0-7; a block with no mode bit set (reserved) gives 0,0,0,0.
void bc7_decode_block(const uint8_t block[16], uint8_t rgba_out[64]);

// Encodes 16 pixels. Deterministic and thread-safe (all tables are constant);
// a block of one colour comes back exactly.
void bc7_encode_block(const uint8_t rgba_in[64], uint8_t block_out[16]);

}  // namespace ultra_build
