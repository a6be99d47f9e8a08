// The graphics library's created device planted around a push-buffer ring,
// as creation leaves it; shared by the tests that run the library's writers
// through the real front end and by the benchmarks that time them.
#pragma once

#include <cstdint>

#include "guest/d3d/d3d_device.h"
#include "runtime/guest_memory.h"

namespace vavodo_test {

constexpr uint32_t kNotifier = 0x80001000u;  // the completion word's page
constexpr uint32_t kRingStart = 0x80100000u;
constexpr uint32_t kFenceRing = 0x00200000u;

// The device block cleared and planted as creation leaves it: a ring of
// `size` bytes at kRingStart cut into `kick_off` blocks, the completion word
// at kNotifier reading 3, the fence records at kFenceRing cleared, the state
// flags `flags`, and the channel's get and put at the ring's start.
inline void plant_device_ring(uint32_t size, uint32_t kick_off, uint32_t flags) {
    using namespace d3d;
    for (uint32_t i = 0; i < 0x2C30; i += 4) wr32(kDevice + i, 0);
    wr32(kPushBufferSize, size);
    wr32(kKickOffSize, kick_off);
    wr32(kDevicePointer, kDevice);
    wr32(kDevice + kDoneTimeAddress, kNotifier);
    wr32(kNotifier, 3);
    wr32(kDevice + kGpuRegisters, 0xFD000000);
    wr32(kDevice + kChannelRegisters, 0xFD800000);
    wr32(kDevice + kStateFlags, flags);
    wr32(kDevice + kPushStart, kRingStart);
    wr32(kDevice + kPushEnd, kRingStart + size);
    wr32(kDevice + kPut, kRingStart);
    wr32(kDevice + kLimit, kRingStart + kick_off - 516);
    wr32(kDevice + kNextTime, 5);
    uint32_t records = 2;
    while (records <= (size - 1) / kick_off) records <<= 1;
    wr32(kDevice + kRingMask, records - 1);
    wr32(kDevice + kRing, kFenceRing);
    for (uint32_t i = 0; i < 12 * records; i += 4) wr32(kFenceRing + i, 0);
    wr32(0xFD800044u, kRingStart & 0x0FFFFFFF);
    wr32(0xFD800040u, kRingStart & 0x0FFFFFFF);
}

}  // namespace vavodo_test
