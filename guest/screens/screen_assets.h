// The asset loading the load-game and save game screens' enters share: the
// front-end package's picture handles into the 18 resource words and its
// element file, the static view object once a run, and the element texts.
#pragma once
#include <cstdint>

namespace screens {

struct ScreenAssets {
    uint32_t view_object;   // the screen's static view object
    uint32_t guard;         // its once-a-run word or byte, bit 0
    bool guard_is_byte;
    uint32_t view_exit;     // its exit routine for the runtime's exit list
    bool element_file_named;  // the element file call passes the entry's name (else 0)
    uint32_t elements;      // element 0 of the screen's fifteen rows
    uint32_t title_text, header_text;  // elements 1 and 3
};

const uint32_t kResourceWords = 0x4AB630, kResourceWordCount = 18;

// The 18 resource words cleared, the view object set up once a run, the
// room view set up and every package entry of kind 3 taken; return
// addresses from ra on (ra .. ra + 9).
void load_screen_assets(const ScreenAssets& a, uint32_t ra);

// Pictures of elements 0 and 2, texts of elements 1, 3 and 14, the picture
// element and the menu texts 34 to 38 (ra .. ra + 4).
void set_up_screen_elements(const ScreenAssets& a, uint32_t ra);

}  // namespace screens
