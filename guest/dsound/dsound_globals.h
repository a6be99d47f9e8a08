// Guest addresses the sound library shares between its files: its globals,
// the virtual tables it stores and the kernel import slots it calls through.
#pragma once
#include <cstdint>

namespace dsound {

enum : uint32_t {
    // Library globals.
    kLibraryLock = 0x001340F0,     // guest critical-section record
    kShutdownFlag = 0x001340E4,    // 1 once the audio processor is shut down
    kDevicePointer = 0x00134780,   // the one DSoundDevice, or 0
    kFpSaveDepth = 0x0013410C,     // nesting of the floating-point bracket
    kFpSaveArea = 0x00134784,      // its kernel save record
    kSoundHeap = 0x00134704,       // ContiguousHeap, or 0
    kPoolCounterPtr = 0x001347A8,  // -> pool byte counter
    kContigCounterPtr = 0x001347A4,  // -> contiguous byte counter
    kPoolCounter = 0x001340C4,
    kContigCounter = 0x001340C8,
    kHeapTotalPtr = 0x00134824,    // -> heap total-bytes counter
    kHeapInUsePtr = 0x00134820,    // -> heap bytes-in-use counter
    kHeapTotal = 0x001340CC,
    kHeapInUse = 0x001340D0,
    kRangeCount = 0x001340DC,      // the range allocator's entry count

    // Virtual tables (image data; only their addresses are stored).
    kVtBase = 0x0018517C,
    kVtDevice = 0x00185124,
    kVtVoice = 0x0018513C,
    kVtBuffer = 0x00185148,
    kVtStream = 0x00185160,
    kVtStreamVoice = 0x00185154,
    kVtHeap = 0x00185224,
    kVtRangeAllocator = 0x00185220,
    kVtVoiceSettings = 0x00185130,
    kVtBufferSettings = 0x00185188,
    kVtStreamSettings = 0x00185194,

    // Kernel import slots.
    kSlotLeaveCs = 0x0016FFA0,
    kSlotEnterCs = 0x0016FFA4,
    kSlotContigAlloc = 0x0016FFB0,
    kSlotContigSize = 0x0016FFB4,
    kSlotContigFree = 0x0016FFBC,
    kSlotLowerIrql = 0x00170084,
    kSlotPoolFree = 0x001700E4,
    kSlotRaiseIrql = 0x0017010C,
    kSlotFpSave = 0x00170150,
    kSlotFpRestore = 0x00170154,
    kSlotPoolSize = 0x00170158,
    kSlotPoolAlloc = 0x0017015C,
    kSlotStall = 0x0017011C,
    kSlotPhysicalAddress = 0x00170120,
    kSlotLockPages = 0x00170124,
    kSlotInitDpc = 0x001700CC,
    kSlotInterruptVector = 0x00170108,
    kSlotShutdownNotification = 0x00170110,
    kSlotConnectInterrupt = 0x00170114,
    kSlotInitInterrupt = 0x00170118,
    kSlotInsertDpc = 0x00170128,
    kSlotDisconnectInterrupt = 0x00170144,
    kSlotRemoveDpc = 0x00170160,
    kSlotSynchronize = 0x00170164,

    // The audio processor's memory blocks: 16 records of 16 bytes
    // {virtual, physical, size, owned}.
    kMemoryBlocks = 0x00134830,

    // Block tags, as dwords of the four bytes in memory order.
    kTagObject = 0x626F5344,  // "DSob"
    kTagData = 0x61645344,    // "DSda"
    kTagPool = 0x6C6F6F70,    // "pool"
    kTagSlop = 0x706F6C73,    // "slop"

    kStatusFail = 0x80004005,
    kStatusNoMemory = 0x8007000E,
};

}  // namespace dsound
