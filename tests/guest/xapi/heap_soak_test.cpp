// A model-based soak of the process heap: a fixed-seed mix of allocations,
// frees and reallocations from 0 to 300 KB (small lists, list 0, further
// segments and big blocks all take part), each block filled with its own
// pattern; after every operation the validator passes and the blocks still
// hold their patterns. Once on the kernel's memory services, once with a
// kernel that refuses some reservations and commits.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "heap_test_support.h"
#include "runtime/vavodo.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class HeapSoak : public HeapTest {
protected:
    struct Live {
        uint32_t bytes;
        uint8_t seed;
    };
    static uint8_t pattern(uint8_t seed, uint32_t i) { return static_cast<uint8_t>(seed + i * 7 + (i >> 8)); }
    static void fill(uint32_t p, const Live& l) {
        uint8_t* host = vavodo_host(p);
        for (uint32_t i = 0; i < l.bytes; i++) host[i] = pattern(l.seed, i);
    }
    // The whole block, or its two ends.
    static bool holds(uint32_t p, const Live& l, bool whole) {
        const uint8_t* host = vavodo_host(p);
        const auto at = [&](uint32_t i) { return host[i] == pattern(l.seed, i); };
        if (whole || l.bytes <= 32) {
            for (uint32_t i = 0; i < l.bytes; i++)
                if (!at(i)) return false;
            return true;
        }
        for (uint32_t i = 0; i < 16; i++)
            if (!at(i) || !at(l.bytes - 1 - i)) return false;
        return true;
    }
    static uint32_t pick_size(std::mt19937& rng) {
        const uint32_t kind = rng() % 100;
        if (kind < 70) return rng() % 2048;           // small lists
        if (kind < 95) return 2048 + rng() % 62000;   // list 0
        return 64000 + rng() % (300 * 1024 - 64000);  // big blocks and whole segments
    }

    void soak(uint32_t operations) {
        const uint32_t h = create(2, 0, 0);
        ASSERT_NE(h, 0u);
        std::mt19937 rng(20261217);
        std::map<uint32_t, Live> live;
        uint32_t failures = 0;
        for (uint32_t op = 0; op < operations; op++) {
            const uint32_t what = rng() % 100;
            uint32_t touched = 0;
            if (live.empty() || (what < 45 && live.size() < 48)) {
                const Live l{pick_size(rng), static_cast<uint8_t>(rng())};
                const uint32_t p = allocate(h, l.bytes);
                if (p == 0) {
                    failures++;
                } else {
                    ASSERT_EQ(live.count(p), 0u) << "op " << op << ": a live block handed out again";
                    ASSERT_GE(size_of(h, p), l.bytes);
                    fill(p, l);
                    live[p] = l;
                    touched = p;
                }
            } else {
                auto it = live.begin();
                std::advance(it, rng() % live.size());
                const uint32_t p = it->first;
                const Live old = it->second;
                if (what < 80) {
                    ASSERT_TRUE(release(h, p)) << "op " << op;
                    live.erase(it);
                } else {
                    const Live l{pick_size(rng), old.seed};
                    const uint32_t q = reallocate(h, p, l.bytes);
                    if (q == 0) {
                        failures++;
                    } else {
                        // The kept bytes move along: the pattern's prefix.
                        const Live kept{std::min(old.bytes, l.bytes), old.seed};
                        ASSERT_TRUE(holds(q, kept, true)) << "op " << op << ": content lost by the move";
                        live.erase(it);
                        ASSERT_EQ(live.count(q), 0u);
                        fill(q, l);
                        live[q] = l;
                        touched = q;
                    }
                }
            }
            const std::string broken = validate_heap(h);
            ASSERT_EQ(broken, "") << "op " << op;
            for (const auto& [p, l] : live) ASSERT_TRUE(holds(p, l, p == touched)) << "op " << op;
        }
        for (const auto& [p, l] : live) ASSERT_TRUE(release(h, p));
        EXPECT_EQ(validate_heap(h), "");
        RecordProperty("failed_requests", static_cast<int>(failures));
    }
};

TEST_F(HeapSoak, OnTheKernelsMemoryServices) {
    soak(100000);
}

TEST_F(HeapSoak, WithSomeReservationsAndCommitsRefused) {
    // Every seventh request refused; the others go to the real service.
    const uint32_t real = rd32(kAllocateSlot);
    uint32_t calls = 0;
    SlotFake allocate_fake(kAllocateSlot, 20);
    allocate_fake.body([&](const FakeCall& call) {
        if (++calls % 7 == 0) {
            g_eax = 0xC0000017u;
            return;
        }
        const uint32_t esp = g_esp;
        for (int i = 4; i >= 0; i--) vavodo_push32(call.arg(i));
        vavodo_icall(real, 0x00012399);
        g_esp = esp;
    });
    soak(20000);
}

}  // namespace
