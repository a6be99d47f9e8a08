// A lossy shim for datagrams between netplay peers: seeded loss,
// duplication, reordering within a window and delay on a clock of the
// test's choice; every datagram that survives still crosses a real
// loopback socket.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/udp.h"

namespace vavodo_test {

struct LossyShim {
    struct Held {
        plat_udp socket;
        plat_udp_addr to;
        std::vector<uint8_t> bytes;
        uint64_t due;
    };
    // Loss, duplication and delay draw from `r` on each send; the reordering
    // draws from `pick_r`, so that which datagrams survive depends only on
    // the order of the sends, not on when the receivers read them.
    uint32_t r = 1, pick_r = 1;
    int loss = 0, duplicate = 0, reorder = 1, most_delay_ms = 0;
    std::vector<Held> held;
    uint64_t (*clock)() = nullptr;  // ms; the due times are on it (none: all due at once)
    uint64_t now() const { return clock ? clock() : 0; }
    uint32_t offered = 0, sent = 0, dropped = 0, doubled = 0;

    void reset(uint32_t seed, int loss_percent, int duplicate_percent, int reorder_window, int delay_ms) {
        uint64_t (*const kept)() = clock;
        *this = LossyShim{};
        clock = kept;
        r = seed;
        pick_r = seed ^ 0x5A5A5A5Au;
        loss = loss_percent;
        duplicate = duplicate_percent;
        reorder = reorder_window;
        most_delay_ms = delay_ms;
    }
    uint32_t next() {
        r = r * 1664525u + 1013904223u;
        return r >> 8;
    }
    void take(plat_udp socket, const void* bytes, int length, const plat_udp_addr& to) {
        offered++;
        if (static_cast<int>(next() % 100u) < loss) {
            dropped++;
            return;
        }
        const int copies = static_cast<int>(next() % 100u) < duplicate ? 2 : 1;
        if (copies == 2) doubled++;
        const uint8_t* b = static_cast<const uint8_t*>(bytes);
        for (int c = 0; c < copies; c++) {
            const uint64_t delay = next() % static_cast<uint32_t>(most_delay_ms + 1);
            held.push_back({socket, to, std::vector<uint8_t>(b, b + length), now() + delay});
        }
    }
    // Sends what is due by the clock, each time one of the first
    // `reorder` due datagrams chosen at random.
    void release() {
        for (;;) {
            std::vector<size_t> due;
            for (size_t i = 0; i < held.size() && static_cast<int>(due.size()) < reorder; i++)
                if (held[i].due <= now()) due.push_back(i);
            if (due.empty()) return;
            pick_r = pick_r * 1664525u + 1013904223u;
            const size_t pick = due[(pick_r >> 8) % due.size()];
            const Held h = held[pick];
            held.erase(held.begin() + static_cast<std::ptrdiff_t>(pick));
            plat_udp_send(h.socket, h.bytes.data(), static_cast<int>(h.bytes.size()), h.to);
            sent++;
        }
    }
};

}  // namespace vavodo_test
