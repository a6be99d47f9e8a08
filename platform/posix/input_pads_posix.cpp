// Linux: SDL2 through the dynamic loader; there is no XInput.
#include "platform/input_pads.h"

plat_library* plat_pads_open_sdl() {
    return plat_library_open("libSDL2-2.0.so.0");
}
