// Easing of composed attack clips (see clip_easing.h).
#include "mods/heroes/clip_easing.h"

int mq_ease(uint8_t* clip, uint64_t clip_length, const uint8_t* his_bank, uint64_t his_length, int cls) {
    (void)clip;
    (void)clip_length;
    (void)his_bank;
    (void)his_length;
    (void)cls;
    return 0;
}
