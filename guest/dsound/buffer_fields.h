// Fields of a sound buffer (a voice with buffer parts behind +0x88) and of
// its settings record, shared by the routines that start, stop, position
// and notify buffers.
#pragma once
#include <cstdint>

#include "runtime/vavodo.h"

namespace dsound {

// Voice and buffer fields.
const uint32_t kVoiceManager = 0x08, kVoiceBits = 0x40, kOrderNode = 0x4C, kListIndex = 0x65,
               kVoiceNotifiers = 0x68, kVoiceSettings = 0x78, kBufferSettings = 0x88, kBufferRange = 0x8C,
               kSavedPosition = 0x150, kNotifiedUpTo = 0x154, kNextNotification = 0x158, kBufferBase = 0x15C;

// Settings fields.
const uint32_t kSettingsKind = 0x08, kSettingsTag = 0x0C, kSettingsBits = 0x0F, kSettingsBlock = 0x14,
               kSettingsOutput = 0xB0, kOutputTarget = 0x20, kSettingsAddress = 0xB8, kSettingsSize = 0xBC,
               kStartOffset = 0xC0, kPlayLength = 0xC4, kLoopStart = 0xC8, kLoopLength = 0xCC,
               kBlockIndex = 0xD0, kNotifications = 0xD4, kNotificationCount = 0xD8;

// Settings kinds.
const uint32_t kKind3d = 0x10, kKindStartOnly = 0x2000, kKindGiveBack = 0x40000, kKindBlock11 = 0x180000,
               kKindSubmix = 0x182000;

// Flags word bits.
const uint16_t kFlagHeld = 0x0001, kFlagStarted = 0x0002, kFlagPersist = 0x0010, kFlagGroupPause = 0x0040,
               kFlagMapped = 0x0100, kFlagLooped = 0x0200, kFlagsPaused = 0x0444, kFlagStopping = 0x8000;

// Format word bits.
const uint32_t kFormatPersist = 1u << 23, kFormatLoop = 1u << 25;

// The device's busy count and scatter-gather allocator.
const uint32_t kDeviceBusy = 0x324, kDeviceSge = 0x300, kDeviceLists = 0x728;

// Virtual slots of a buffer: schedule an event, cancel one.
const uint32_t kSlotScheduleEvent = 0x18, kSlotCancelEvent = 0x1C;

// Processor voice records: state word (bit 20 while the processor has not
// taken the voice up) and current buffer offset (bits 0-23, in samples).
const uint32_t kVoiceRecords = 0x00134860, kVoiceRecordBytes = 128, kRecordState = 0x54, kRecordOffset = 0x58;
const uint32_t kStateNotTaken = 1u << 20;

const uint32_t kBlockFormatTag = 0x69, kSamplesPerBlock = 64;

inline uint32_t buffer_settings(uint32_t buffer) { return rd32(buffer + kBufferSettings); }
inline uint16_t voice_flags(uint32_t voice) { return rd16(voice + 0x12); }
inline void set_voice_flags(uint32_t voice, uint16_t flags) { wr16(voice + 0x12, flags); }

// The state word of a hardware voice's processor record, read afresh at
// every call: the processor changes it.
inline uint32_t processor_state(uint32_t hardware_voice) {
    const uint32_t at = rd32(kVoiceRecords) + kVoiceRecordBytes * hardware_voice + kRecordState;
    return __atomic_load_n(gptr<uint32_t>(at), __ATOMIC_RELAXED);
}

// Until the processor has taken up the hardware voice.
inline void wait_taken_up(uint32_t hardware_voice) {
    while (processor_state(hardware_voice) & kStateNotTaken) {
    }
}

// Event kinds scheduled through the buffer's virtual slots.
inline void schedule_event(uint32_t buffer, uint32_t kind, uint32_t return_address) {
    for (uint32_t word : {0u, 0u, 0u, kind}) vavodo_push32(word);
    vavodo_vcall(buffer, kSlotScheduleEvent, return_address);
}
inline void cancel_event(uint32_t buffer, uint32_t kind, uint32_t return_address) {
    vavodo_push32(kind);
    vavodo_vcall(buffer, kSlotCancelEvent, return_address);
}

}  // namespace dsound
