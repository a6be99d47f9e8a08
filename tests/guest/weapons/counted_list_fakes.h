// The counted list helpers of the app area (pop the head, append, push at
// the head, find, unlink) as fakes over guest memory: count +0, head +4, tail +8; a node's
// linked flag +0, next +4, previous +8. Make it inside a test (after the
// fixture's set-up, which clears test overrides).
#pragma once
#include <cstdint>
#include <vector>

#include "runtime/vavodo.h"
#include "support/fake_fn.h"

namespace vavodo_test {

// Replaces five guest list routines with versions that work on the same guest memory, so code
// under test and test helpers see one list. Each fake takes the list from ecx and passes on to a
// static method, which tests can also call directly. The methods keep count, head, tail and both
// link directions in step.
class CountedListFakes {
public:
    CountedListFakes() : pop_(0x000D0990, 0), append_(0x000D09D0, 4), find_(0x000D0970, 4), unlink_(0x000D0AB0, 4), push_(0x000D0A10, 4) {
        pop_.body([](const FakeCall& c) { g_eax = pop_head(c.ecx); });
        append_.body([](const FakeCall& c) { g_eax = append(c.ecx, c.arg(0)); });
        find_.body([](const FakeCall& c) { g_eax = listed(c.ecx, c.arg(0)) ? c.arg(0) : 0; });
        unlink_.body([](const FakeCall& c) { unlink(c.ecx, c.arg(0)); });
        push_.body([](const FakeCall& c) { g_eax = push_head(c.ecx, c.arg(0)); });
    }

    // Walks from the head through the next links and ignores the count. The limit of 200 nodes
    // ends the walk even if the links form a loop.
    static std::vector<uint32_t> nodes(uint32_t list) {
        std::vector<uint32_t> out;
        for (uint32_t n = rd32(list + 4); n != 0 && out.size() < 200; n = rd32(n + 4)) out.push_back(n);
        return out;
    }
    static bool listed(uint32_t list, uint32_t n) {
        for (uint32_t m : nodes(list)) {
            if (m == n) return true;
        }
        return false;
    }
    static uint32_t pop_head(uint32_t list) {
        // The count decides, not the head: zero or a negative count returns 0 and changes nothing.
        if (static_cast<int32_t>(rd32(list)) <= 0) return 0;
        const uint32_t n = rd32(list + 4), next = rd32(n + 4);
        wr32(list + 4, next);
        // When the last node leaves, the tail must be cleared too, or the next append would link
        // to a removed node.
        if (next) wr32(next + 8, 0); else wr32(list + 8, 0);
        wr32(n, 0);
        wr32(n + 4, 0);
        wr32(n + 8, 0);
        wr32(list, rd32(list) - 1);
        return n;
    }
    // The node must not be on a list already, since its flag and links are overwritten.
    static uint32_t append(uint32_t list, uint32_t n) {
        const uint32_t tail = rd32(list + 8);
        wr32(n, 1);
        wr32(n + 4, 0);
        wr32(n + 8, tail);
        if (tail) wr32(tail + 4, n); else wr32(list + 4, n);
        wr32(list + 8, n);
        wr32(list, rd32(list) + 1);
        return n;
    }
    static uint32_t push_head(uint32_t list, uint32_t n) {
        const uint32_t head = rd32(list + 4);
        wr32(n, 1);
        wr32(n + 4, head);
        wr32(n + 8, 0);
        if (head) wr32(head + 8, n); else wr32(list + 8, n);
        wr32(list + 4, n);
        wr32(list, rd32(list) + 1);
        return n;
    }
    // The caller must know that the node is on this list. Its own flag and links stay as they
    // were; append or push_head rewrites them.
    static void unlink(uint32_t list, uint32_t n) {
        const uint32_t next = rd32(n + 4), prev = rd32(n + 8);
        if (prev) wr32(prev + 4, next); else wr32(list + 4, next);
        if (next) wr32(next + 8, prev); else wr32(list + 8, prev);
        wr32(list, rd32(list) - 1);
    }

private:
    FakeFn pop_, append_, find_, unlink_, push_;
};

}  // namespace vavodo_test
