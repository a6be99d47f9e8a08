// How every voice routine of the library writes its hardware voices' front-end
// methods: select each hardware voice with 0x2F8, bracket the words with the
// voice lock 0x2FC where the voice may already run, and give the second and
// third hardware voices the format word with bit 22. The caller waits for
// room (wait_free_space, with the exact count it is about to write) and
// holds the IRQL guard around the whole sequence.
#pragma once
#include <cstdint>

#include "guest/dsound/apu_access.h"
#include "runtime/vavodo.h"

namespace dsound {

const uint32_t kVoiceHandles = 0x0C, kVoiceFlags = 0x12, kVoiceFormat = 0x14, kVoiceCount = 0x64;
const uint32_t kSelectVoice = 0x2F8, kVoiceLock = 0x2FC, kFormatMethod = 0x304;
const uint32_t kSecondaryFormatBit = 0x400000;

inline void voice_method(uint32_t method, uint32_t value) { apu_write(0xFE820000 + method, value); }

inline uint32_t hardware_voice_count(uint32_t voice) { return rd8(voice + kVoiceCount); }
inline uint32_t hardware_voice(uint32_t voice, uint32_t i) { return rd16(voice + kVoiceHandles + 2 * i); }
inline bool holds_hardware_voices(uint32_t voice) { return (rd16(voice + kVoiceFlags) & 1) != 0; }

// The format word hardware voice i gets: bit 22 on all but the first.
inline uint32_t format_for_hardware_voice(uint32_t voice, uint32_t i) {
    return rd32(voice + kVoiceFormat) + (i > 0 ? kSecondaryFormatBit : 0);
}

enum class VoiceLock { none, bracket };

// For each hardware voice i: select it, lock it when asked, `words(i)`, unlock.
template <class Words>
void write_hardware_voices(uint32_t voice, VoiceLock lock, Words&& words) {
    for (uint32_t i = 0; i < hardware_voice_count(voice); i++) {
        voice_method(kSelectVoice, hardware_voice(voice, i));
        if (lock == VoiceLock::bracket) voice_method(kVoiceLock, 1);
        words(i);
        if (lock == VoiceLock::bracket) voice_method(kVoiceLock, 0);
    }
}

}  // namespace dsound
