// The audio processor manager's record, shared by its set-up and its
// interrupt paths: the fields both sides read and the kernel objects it owns.
#pragma once
#include <cstdint>

namespace dsound {

// ApuManager fields.
const uint32_t kManagerEngine = 0x08, kManagerListener = 0x58, kManagerOutputs = 0x1C;
const uint32_t kManagerFree2d = 0x2F8, kManagerFree3d = 0x2FC, kManagerRanges = 0x300, kManagerBusy = 0x324,
               kManagerOwners = 0x328, kManagerLists = 0x728, kManagerCompletions = 0x740, kManagerDeferred = 0x750,
               kManagerPending = 0x758, kManagerTaken = 0x760, kManagerVoiceDpc = 0x768, kManagerTimer = 0x788,
               kManagerTimerDpc = 0x7B0, kManagerShutdown = 0x7CC;
const uint32_t kManagerVoiceLists = 3;

// The library's one interrupt object.
const uint32_t kApuInterrupt = 0x001347B0;

}  // namespace dsound
