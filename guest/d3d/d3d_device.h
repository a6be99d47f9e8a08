// The graphics library's device record and the globals around it, by guest
// address. All of the library's state lives in guest memory: the game's own
// render code reads and writes these words inline, so they are a fixed
// interface, not a layout this code may choose.
#pragma once
#include <cstdint>

#include "runtime/vavodo.h"

namespace d3d {

// The device pointer word (0 until creation succeeds) and the record.
constexpr uint32_t kDevicePointer = 0x00124180;
constexpr uint32_t kDevice = 0x00124930;
constexpr uint32_t kKickOffSize = 0x00127564;
constexpr uint32_t kPushBufferSize = 0x00127568;

// Fields of the device record (offsets).
enum : uint32_t {
    kPut = 0x0000,
    kLimit = 0x0004,
    kStateFlags = 0x0008,
    kPushStart = 0x0024,
    kPushEnd = 0x0028,
    kKickedPut = 0x002C,
    kNextTime = 0x0030,
    kDoneTimeAddress = 0x0034,
    kRingIndex = 0x0038,
    kRingMask = 0x003C,
    kCallBytes = 0x0040,
    kWrapSize = 0x0044,
    kRunTime = 0x0048,
    kRing = 0x004C,
    kFenceTable = 0x0050,
    kRecordingBuffer = 0x0350,
    kRecordOverflow = 0x0354,
    kSavedLimit = 0x0358,
    kSavedPut = 0x035C,
    kShaderStageProgram = 0x037C,
    kGpuRegisters = 0x04FC,
    kBlockCallback = 0x21AC,
    kBlockCallbackTime = 0x21B0,
    kChannelRegisters = 0x23BC,
    kIdleEvent = 0x2564,
    kIdleEventState = 0x2568,
    kCallBytesDone = 0x2BD8,
    kSwapCount = 0x2C10,
};

// StateFlags bits.
enum : uint32_t {
    kRecording = 0x4,
    kNoFence = 0x800,
    kFenceSkipped = 0x1000,
    kNoGpu = 0x2000,
};

// A fence record: time stamp, ring position, CallBytes; 12 bytes.
enum : uint32_t { kFenceTime = 0, kFencePosition = 4, kFenceCallBytes = 8, kFenceRecordSize = 12 };

// Registers the library reads, relative to ChannelRegisters and GpuRegisters.
constexpr uint32_t kDmaPut = 0x40, kDmaGet = 0x44, kCallReturn = 0x324C;

// Kernel import slots.
constexpr uint32_t kSlotContiguousAlloc = 0x0016FFB0;
constexpr uint32_t kSlotContiguousFree = 0x0016FFBC;
constexpr uint32_t kSlotWaitSingleObject = 0x001700C4;

constexpr uint32_t kOutOfMemory = 0x8007000E;

inline uint32_t device() { return rd32(kDevicePointer); }

// Words another thread writes (the graphics emulation): loaded atomically
// so a polling loop re-reads them.
inline uint32_t load_shared(uint32_t address) { return __atomic_load_n(gptr<uint32_t>(address), __ATOMIC_ACQUIRE); }

// A switch-table entry that names none of the cases a routine lists: the
// guest would jump there. An unresolved target is logged and skipped with
// the stack as the routine leaves it (its return address and `pops` bytes).
inline void jump_unlisted(uint32_t target, uint32_t pops) {
    if (vavodo_resolve(target)) {
        vavodo_ijump(target);
        return;
    }
    vavodo_ijump(target);
    g_esp += pops;
}

// The fast reciprocal square root of the graphics library (vector_helpers.cpp).
double fast_rsqrt(float length);

}  // namespace d3d
