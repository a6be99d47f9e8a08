// The upgrade and results pictures (see the header).
#include "mods/heroes/upgrade_pictures.h"

int32_t s_endlvl_g = -1;    // not per player
int32_t s_end_loaded = -1;  // not per player
int32_t s_end_shown = -2;   // not per player
int32_t s_end_mem = 0;      // not per player

const UpgSource s_upg_src[kUpgSkins] = {
    {nullptr, 0, 0, 0, 46, 84},        {"stills2.BFF", 6, 0, 30, 380, 448}, {"stills1.BFF", 2, 40, 0, 520, 448},
    {"stills2.BFF", 5, 0, 0, 330, 448}, {nullptr, 0, 0, 0, 40, 80},        {nullptr, 0, 0, 0, 70, 100},
    {"stills3.BFF", 7, 120, 0, 520, 448},
};
const NameImage s_name_img[kUpgSkins] = {};

const char* upg_redirect(const char*, const char*) { return nullptr; }

void upgrade_pictures_reset_for_tests() {
    s_endlvl_g = -1;
    s_end_loaded = -1;
    s_end_shown = -2;
    s_end_mem = 0;
}
