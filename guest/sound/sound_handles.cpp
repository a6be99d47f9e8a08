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

}  // namespace sound
