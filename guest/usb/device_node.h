// The device node pool shared by the core's routines: nodes by index, and
// taking and returning pool entries as the attach and release paths do
// inline.
#pragma once
#include <cstdint>

#include "guest/usb/usb_layout.h"
#include "runtime/vavodo.h"

namespace usb {

inline uint32_t node_at(uint8_t index) { return index == kNoNode ? 0 : rd32(kNodePoolBase) + 32u * index; }

inline uint8_t node_index(uint32_t node) { return static_cast<uint8_t>(((node - rd32(kNodePoolBase)) & 0x1FE0) / 32u); }

// A node from the free list, its links cleared; 0 when the pool is empty.
inline uint32_t take_node() {
    const uint8_t index = rd8(kEnumerator + 0x79);
    const uint32_t pool = rd32(kNodePoolBase);
    if (index == kNoNode || pool == 0) return 0;
    const uint32_t node = pool + 32u * index;
    wr8(kEnumerator + 0x79, rd8(node + 1));
    wr8(node + 1, kNoNode);
    wr8(node + 2, kNoNode);
    wr8(node + 3, kNoNode);
    wr32(node + 28, 0);
    wr8(node + 7, 0xFF);
    return node;
}

// The node back at the head of the free list; its index.
inline uint8_t return_node(uint32_t node) {
    const uint8_t index = node_index(node);
    wr8(node + 0, 0xFF);
    wr8(node + 1, rd8(kEnumerator + 0x79));
    wr8(kEnumerator + 0x79, index);
    return index;
}

}  // namespace usb
