// The level loader's note to the script image loader: the size of the
// chunk that holds the image, so that a damaged image is refused before its
// relocation writes outside the chunk. Inline, so the level loader needs no
// link to this area.
#pragma once
#include <cstdint>

namespace script {

struct ScriptImageExtent {
    bool set = false;
    uint32_t data = 0, size = 0;
};
// Game thread only; the loader reads and clears it.
inline ScriptImageExtent g_script_image_extent;

// Set right before the image at `data` is loaded. Without a note the loader
// relocates as the image says.
inline void script_image_extent(uint32_t data, uint32_t size) {
    g_script_image_extent = ScriptImageExtent{true, data, size};
}

}  // namespace script
