// The attach points of an extra hero's skeleton: which of his bones stands
// for a bone of the playable hero's skeleton, and the repairs of his "skel"
// block that the animation composer makes on the copy of his header part
// (the hero's aiming data, missing attach points, per-skin fixes).
#pragma once
#include <cstdint>

// The composition's modes: play, the main menu's figure, the upgrade screen's figure.
enum SkelMode : int {
    kSkelPlay = 0,
    kSkelMenu = 1,
    kSkelFigure = 2,
};

// His bone that best stands for `hero_bone` of the hero's skeleton: the
// matching attach point's bone, else the nearest by bind position scaled to
// his height (among the bones the skin row's bone map sends there, when any),
// 0 when nothing fits. `skin` is a row of s_skins (0 to 20).
uint32_t guest_bone_for(const uint8_t* hero_image, uint64_t hero_size, const uint8_t* his_image, uint64_t his_size,
                        int skin, uint32_t hero_bone);

// The repairs of his "skel" block on his header part copied to out[0 ..
// header_end) (room out_room bytes), against the hero's bank and his own.
// Each repair is skipped when its conditions fail; answers the header part's
// end after the repairs (header_end when nothing grew).
uint64_t skel_repair(uint8_t* out, uint64_t out_room, uint64_t header_end, const uint8_t* hero_bank, uint64_t hero_len,
                     const uint8_t* his_bank, uint64_t his_len, int skin, int mode);

// Tests only: the working tables forgotten.
void attach_points_reset_for_tests();
