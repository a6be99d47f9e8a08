/*
 * Packs channels and a running serial into handles and checks them against the channel records, so
 * an old handle fails once its channel's record holds another.
 */
#include "guest/sound/sound_handles.h"

#include "guest/sound/engine_layout.h"
#include "runtime/vavodo.h"

namespace sound {

namespace {

bool holds(uint32_t channel, uint32_t handle) {
    return channel < pool::kChannelCount &&
           rd32(kChannelSounds + kChannelSoundBytes * channel + channel_sound::kHandle) == handle;
}

}  // namespace

bool handle_current(uint32_t handle) {
    if (handle == 0 || !holds(first_channel(handle), handle)) return false;
    const uint32_t second = second_channel(handle);
    return second == kNoSecondChannel || holds(second, handle);
}

uint32_t make_handle(uint32_t first, uint32_t second) {
    if (first >= pool::kChannelCount || (second != kNoSecondChannel && second >= pool::kChannelCount)) return 0;
    const uint32_t serial = rd32(kHandleSerial);
    // The serial has 20 bits, so past 0xFFFFF it restarts from kSerialRestart.
    wr32(kHandleSerial, serial + 1 > 0xFFFFF ? rd32(kSerialRestart) : serial + 1);
    // Channel 5, no second channel and serial 2 give 0x2FC5.
    return first | (serial << 12) | (second << 6);
}

}  // namespace sound
