// The GPU hardware record the interrupt, start-up, object, display-mode,
// tile and FIFO routines share (device + 0x23C0, handed to them in ecx), and
// the few NV2A registers they poll. The game's code reads several of these
// words inline, so the offsets are a fixed interface.
#pragma once
#include <cstdint>

#include "guest/d3d/d3d_device.h"

namespace d3d {

constexpr uint32_t kGpuHardware = 0x23C0;  // within the device record

// Fields of the GPU hardware record (offsets from it).
enum : uint32_t {
    kNvBase = 0x000,
    kDisplayPitch = 0x004,
    kDisplayMode = 0x008,
    kDisplayFormat = 0x00C,
    kInstanceBase = 0x010,
    kInterruptObject = 0x014,
    kDpc = 0x084,
    kInterruptEnabled = 0x0A0,
    kVblankTakenInIsr = 0x0A4,
    kGpuDeviceId = 0x0A8,
    kFramebufferSize = 0x0AC,
    kRamTypeCode = 0x0B0,
    kInterruptEnableMask = 0x0B4,
    kCrystalHz = 0x0BC,
    kGpuRevision = 0x0C0,
    kMemoryClockHz = 0x0C4,
    kVideoClockHz = 0x0C8,
    kCoreClockHz = 0x0CC,
    kMemoryPll = 0x0D0,
    kVideoPll = 0x0E0,
    kCorePll = 0x0F0,
    kChannel = 0x100,
    kChannelDmaMask = 0x104,
    kChannelsInUse = 0x108,
    kChannelContextUnit = 0x10C,
    kFifoInterruptEnable = 0x11C,
    kFifoDelay = 0x120,
    kFifoWord124 = 0x124,
    kRamfcAddress = 0x128,
    kRamroAddress = 0x12C,
    kRamhtAddress = 0x130,
    kCurrentContextChannel = 0x134,
    kChannelContext = 0x138,
    kContextTableUnit = 0x140,
    kContextNeedsInit = 0x144,
    kSavedFbConfig0 = 0x14C,
    kSavedFbConfig1 = 0x150,
    kSavedUnitEnable = 0x154,
    kSavedInterruptEnable = 0x158,
    kNextInstanceUnit = 0x160,
    kShutdownRegistration = 0x164,
    kSwapQueue = 0x174,
    kSwapCallback = 0x18C,
    kVblankCallback = 0x190,
    kVblankEvent = 0x194,
    kIdleEventOfGpu = 0x1A4,
    kModeFlags = 0x1B4,
    kDisplayStartHeld = 0x1B8,
    kSwapsDone = 0x1BC,
    kVblankCount = 0x1C0,
    kSwapDueVblank = 0x1C4,
    kLastSwapTarget = 0x1C8,
    kSwapsRequested = 0x1CC,
    kFieldParity = 0x1D0,
    kTscPerVblank = 0x1D4,
    kLastVblankTsc = 0x1D8,
    kGammaRamps = 0x1DC,
    kGammaPending = 0x7DC,
    kGammaSlot = 0x7E4,
    kGraphicsDebug = 0x7EC,
    kCallBytesDoneOfGpu = 0x818,
    kAlarmEnabled = 0x81C,
    kVblankPeriod = 0x820,
    kNextEmulatedVblank = 0x828,
    kAlarmTime = 0x830,
    kAlarmArmed = 0x840,
    kCallbackSlot = 0x844,
    kAlarmCallback = 0x848,
    kAlarmCallbackArg = 0x84C,
};

// A queued swap: pending, target vertical blank, display address.
enum : uint32_t { kSwapPending = 0, kSwapTarget = 4, kSwapAddress = 8, kSwapSlotSize = 12 };

// Kernel import slots of the GPU routines.
constexpr uint32_t kSlotSetEvent = 0x001700C0;
constexpr uint32_t kSlotInitializeDpc = 0x001700CC;
constexpr uint32_t kSlotHardwareInfo = 0x001700E0;
constexpr uint32_t kSlotInterruptVector = 0x00170108;
constexpr uint32_t kSlotShutdownNotification = 0x00170110;
constexpr uint32_t kSlotConnectInterrupt = 0x00170114;
constexpr uint32_t kSlotInitializeInterrupt = 0x00170118;
constexpr uint32_t kSlotInsertQueueDpc = 0x00170128;
constexpr uint32_t kSlotShutdownQuery = 0x00170130;
constexpr uint32_t kSlotEncoderOption = 0x00170134;
constexpr uint32_t kSlotPciSpace = 0x00170140;
constexpr uint32_t kSlotDisconnectInterrupt = 0x00170144;
constexpr uint32_t kSlotClaimInstanceMemory = 0x0017014C;

// Guest words of the library.
constexpr uint32_t kFieldDisplayAddress = 0x0012756C;
constexpr uint32_t kVideoOutputWord = 0x00124170;
constexpr uint32_t kDisplayModeTable = 0x00123728;
constexpr uint32_t kDisplayModeEntries = 185;
constexpr uint32_t kSoftwareMethodTable = 0x0011DF34;

// The instance-memory aperture: unit u lies at nvBase + 0x700000 + 16 u.
constexpr uint32_t kInstanceAperture = 0x700000;

// A register the emulation or another thread changes while a loop polls it.
inline uint32_t reg_poll(uint32_t nv, uint32_t offset) { return load_shared(nv + offset); }

// Calls a routine of this family with ecx = the record.
inline void call_gpu(vavodo_fn f, uint32_t g, uint32_t return_address) {
    g_ecx = g;
    vavodo_call(f, return_address);
}
inline void call_gpu_args(vavodo_fn f, uint32_t g, uint32_t return_address, std::initializer_list<uint32_t> args) {
    g_ecx = g;
    vavodo_call_args(f, return_address, args);
}

// The field bit of the video status port (0x80C0): this system has no such
// port, so the read leaves al as the code before it left it, and the field
// flag comes from that byte (bit 5 clear: 1; for the scan type 0x40000000 the
// bit itself).
inline uint32_t field_parity(uint32_t al, uint32_t display_mode) {
    const uint32_t bit5 = (al >> 5) & 1;
    return (display_mode & 0xC0000000) == 0x40000000 ? bit5 : bit5 ^ 1;
}

// Instance memory unit u.
inline uint32_t instance_unit(uint32_t nv, uint32_t u) { return nv + kInstanceAperture + 16 * u; }

// One write through the graphics engine's RDI port.
inline void rdi_write(uint32_t nv, uint32_t index, uint32_t value) {
    wr32(nv + 0x400750, index);
    wr32(nv + 0x400754, value);
}

}  // namespace d3d
