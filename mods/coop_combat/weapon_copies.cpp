// The extra players' weapon copies.
#include "mods/coop_combat/weapon_copies.h"

#include "mods/coop/coop_state.h"

const coop_wset coop_wsets[kCoopWsets] = {
    {"caldrin", {0x13F82514, 0, 0, 0x69DAC4B8}, {0x29636120, 0, 0, 0xBD9E230B}},
    {"ithvane", {0xEF8EBCEC, 0xEF8EBCEC, 0x69DAC4B8, 0}, {0x9126E92A, 0x9126E92A, 0xBD9E230B, 0}},
    {"borrik", {0x2B9252D0, 0, 0, 0}, {0xAB926BE7, 0, 0, 0}},
    {"halvard", {0x13F82514, 0, 0, 0x69DAC4B8}, {0x29636120, 0, 0, 0xBD9E230B}},
};

uint32_t coop_build_weapon_as(uint32_t, uint32_t, uint32_t) { return 0; }

uint32_t coop_build_weapon_ext(uint32_t weapon) { return coop_build_weapon_as(weapon, coop_attach_bone_seen, 0); }

int coop_p2_wslot(uint32_t, uint32_t* model, uint32_t* texture) {
    if (model) *model = 0;
    if (texture) *texture = 0;
    return 0;
}

void mk_recdump(const char*) {}
