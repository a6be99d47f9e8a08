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

// The extent of the state image the loader last made current from a noted
// chunk. Words of the image that its relocation list does not name are
// used as they stand, so where the interpreter takes an address out of the
// image's data it follows it only when it lies in here. A state loaded
// without a note, or planted by hand, has no known extent.
struct LoadedScriptImage {
    uint32_t state = 0, start = 0;  // state 0: none
    uint64_t end = 0;               // exclusive
};
// Game thread only; the loader sets it.
inline LoadedScriptImage g_script_loaded_image;

// Whether the `bytes` bytes at `at` lie inside the image of `state`; true
// for a state whose image has no known extent.
inline bool in_state_image(uint32_t state, uint64_t at, uint64_t bytes) {
    const LoadedScriptImage& image = g_script_loaded_image;
    if (state == 0 || state != image.state) return true;
    return at >= image.start && at + bytes <= image.end;
}

}  // namespace script
