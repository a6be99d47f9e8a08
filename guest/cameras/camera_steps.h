// Small steps the camera routines share: 4-word vector copies, the unit
// point (0, 0, 0, 1), and the fields of the world's collision query record
// that the cameras fill and read.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "guest/cameras/camera.h"
#include "runtime/guest_memory.h"

namespace cameras {

inline void copy_vec(uint32_t out, uint32_t in) {
    for (uint32_t w = 0; w < 16; w += 4) wr32(out + w, rd32(in + w));
}

inline void unit_point(uint32_t out) {
    wr32(out, 0);
    wr32(out + 4, 0);
    wr32(out + 8, 0);
    wr32(out + 12, 0x3F800000);  // 1.0
}

// Empties a switch queue: counts and indexes 0, every entry {0, -1, 0}.
inline void empty_switch_queue(uint32_t queue) {
    for (uint32_t o : {SwitchQueue::kCount, SwitchQueue::kWrite, SwitchQueue::kRead, SwitchQueue::kSpare}) wr32(queue + o, 0);
    for (uint32_t i = 0; i < SwitchQueue::kSlots; i++) {
        wr32(queue + SwitchQueue::kEntryBytes * i, 0);
        wr32(queue + SwitchQueue::kEntryBytes * i + 4, 0xFFFFFFFFu);
        wr32(queue + SwitchQueue::kEntryBytes * i + 8, 0);
    }
}

struct CollisionQuery {
    static constexpr uint32_t kBytes = 0x70;
    static constexpr uint32_t kStart = 0x00, kEnd = 0x10, kDelta = 0x20, kArea = 0x60, kFlags = 0x6C;
    static constexpr uint32_t kObjectMask = 0x48;  // -1 before a query
};

}  // namespace cameras
