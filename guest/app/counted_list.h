// CountedList: the game's intrusive doubly linked list with a count. The
// member objects embed a CountedListNode and the list links the nodes'
// addresses; the projectile pool and the sound engine's voices use it.
// Offsets in bytes, all words 32-bit.
#pragma once
#include <cstdint>

namespace app {

struct CountedList {
    static constexpr uint32_t kCount = 0;  // i32: linked nodes
    static constexpr uint32_t kHead = 4;   // first node, 0 when empty
    static constexpr uint32_t kTail = 8;   // last node, 0 when empty
    static constexpr uint32_t kBytes = 12;
};

struct CountedListNode {
    static constexpr uint32_t kLinked = 0;  // 1 while in a list
    static constexpr uint32_t kNext = 4;    // 0 at the tail
    static constexpr uint32_t kPrev = 8;    // 0 at the head
    static constexpr uint32_t kBytes = 12;
};

}  // namespace app
