// The image words the translated main menu reads, as the game has them: its
// case tables (each state at its own block), the fade's steps, its timing
// and layout constants and the sound ids; the loaded front-end assets.
#pragma once
#include "guest/screens/level_select.h"
#include "runtime/guest_memory.h"
#include "support/image_planter.h"

namespace vavodo_test {

inline void plant_main_menu_image() {
    ImagePlanter().words(0x7A2BC, {0x79E04, 0x79B20, 0x79A66, 0x79BBB});
    ImagePlanter().words(0x7A2DC, {0x7A12E, 0x7A086, 0x79FA9, 0x79FDF});
    ImagePlanter().words(0x7A2CC, {0x79EC4, 0x79ED6, 0x79EE4, 0x79EF2});
    ImagePlanter().words(0x79988, {0x798CF, 0x798A6, 0x79883, 0x79926});
    ImagePlanter().words(0x7904C, {0x78FEC, 0x78FA0, 0x78F64, 0x78FC9});
    ImagePlanter().words(0x3ECB8, {0x3EC50, 0x3EC50, 0x3EC50, 0x3EC50, 0x3EC50});  // the fade's steps
    ImagePlanter().f32(0x173ECC, 2.5f).f32(0x173EDC, 30.0f).f32(0x173EE0, 2.0f).f32(0x170458, 200.0f);
    ImagePlanter().u32(0x1B19E4, 17).u32(0x1B19A4, 18).u32(0x1B19C4, 19);
    wrf(0x4B8BA0, 0.25f);
    wr32(screens::FrontEndAssetSlots::kLoaded, 1);
}

}  // namespace vavodo_test
