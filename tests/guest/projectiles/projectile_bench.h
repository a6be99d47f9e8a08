// The projectile tests' shared set-up: the counted-list routines faked with
// the list behaviour their callers rely on, the object database, projectiles
// and slots on the test heap.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "guest/projectiles/hit_volume.h"
#include "guest/projectiles/projectile_layout.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

namespace vavodo_test {

// The four counted-list routines (ecx the list): append at the tail, pop
// the head, find a node, unlink a node.
struct ListFakes {
    FakeFn find{0x000D0970, 4}, pop{0x000D0990, 0}, append{0x000D09D0, 4}, unlink{0x000D0AB0, 4};
    ListFakes() {
        append.body([](const FakeCall& c) { list_append(c.ecx, c.arg(0)); });
        pop.body([](const FakeCall& c) {
            const uint32_t node = rd32(c.ecx + 4);
            if (node != 0) list_unlink(c.ecx, node);
            g_eax = node;
        });
        find.body([](const FakeCall& c) {
            g_eax = 0;
            for (uint32_t n = rd32(c.ecx + 4); n != 0; n = rd32(n + 4))
                if (n == c.arg(0)) g_eax = n;
        });
        unlink.body([](const FakeCall& c) { list_unlink(c.ecx, c.arg(0)); });
    }
    static void list_append(uint32_t list, uint32_t node) {
        const uint32_t tail = rd32(list + 8);
        wr32(node + 0, 1);
        wr32(node + 4, 0);
        wr32(node + 8, tail);
        if (tail != 0) {
            wr32(tail + 4, node);
        } else {
            wr32(list + 4, node);
        }
        wr32(list + 8, node);
        wr32(list, rd32(list) + 1);
    }
    static void list_unlink(uint32_t list, uint32_t node) {
        const uint32_t next = rd32(node + 4), prev = rd32(node + 8);
        if (prev != 0) {
            wr32(prev + 4, next);
        } else {
            wr32(list + 4, next);
        }
        if (next != 0) {
            wr32(next + 8, prev);
        } else {
            wr32(list + 8, prev);
        }
        wr32(node + 0, 0);
        wr32(node + 4, 0);
        wr32(node + 8, 0);
        wr32(list, rd32(list) - 1);
    }
    // The list's nodes from its head.
    static std::vector<uint32_t> nodes(uint32_t list) {
        std::vector<uint32_t> out;
        for (uint32_t n = rd32(list + 4); n != 0 && out.size() < 100; n = rd32(n + 4)) out.push_back(n);
        return out;
    }
};

class ProjectileTest : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        db_ = heap(0x84 + 4 * 2048);
        wr32(projectile::kDatabase, db_);
        lists_ = std::make_unique<ListFakes>();  // after the fixture has cleared the overrides
    }
    void TearDown() override {
        lists_.reset();
        GuestCodeTest::TearDown();
    }
    // A projectile of the given type on the heap with a planted vtable.
    uint32_t make_projectile(int32_t type, uint32_t vtable = 0) {
        const uint32_t p = heap(projectile::kBytes, 16);
        wr32(p, vtable);
        wr32(p + projectile::kType, static_cast<uint32_t>(type));
        return p;
    }
    static void set_vec(uint32_t at, float x, float y, float z, float w) {
        wrf(at, x);
        wrf(at + 4, y);
        wrf(at + 8, z);
        wrf(at + 12, w);
    }
    // A character of `n` hit volumes (attach parts 10 + k, boxes about (k, 2, 3))
    // whose part matrices are all identities.
    uint32_t character(uint32_t role, uint32_t n) {
        const uint32_t ch = heap(0x600, 16), model = heap(0x600, 16), set = heap(0x300, 16), parts = heap(128 * 4, 16);
        wr32(ch + 0x114, role);
        wr32(ch + 0x3D0 + 4, model);
        wr32(model + 0x58, set);
        wr32(model + 0x5DC, parts);
        for (uint32_t k = 0; k < 8; k++)
            for (uint32_t i = 0; i < 4; i++) wrf(parts + 64 * k + 20 * i, 1.0f);  // both matrices of 4 parts
        wr32(set + 8, 0x10);
        const uint32_t b = set + 0x10;
        wr32(b + 20, 0x20);
        const uint32_t h = b + 0x20;
        wr16(h + 20, static_cast<uint16_t>(n));
        wr32(h + 24, 0x40);
        for (uint32_t k = 0; k < 3; k++) {
            const uint32_t v = h + 0x40 + k * projectile::hit_volume::kBytes;
            wr32(v, 10 + k);
            for (uint32_t i = 0; i < 8; i++) {
                wrf(v + 4 + 12 * i, static_cast<float>(k) + ((i & 1) ? 1.0f : -1.0f));
                wrf(v + 4 + 12 * i + 4, 2.0f + ((i & 2) ? 1.0f : -1.0f));
                wrf(v + 4 + 12 * i + 8, 3.0f + ((i & 4) ? 0.5f : -0.5f));
            }
            for (uint32_t i = 0; i < 18; i++) wrf(v + 100 + 4 * i, 0.5f);
        }
        return ch;
    }
    // The level placement's projectiles: the lists reset, n objects built
    // and put on the free list.
    std::vector<uint32_t> place_projectiles(int n) {
        GuestCall(0x000D4100).pops(0).result(Result::Eax).run();
        std::vector<uint32_t> objects;
        for (int i = 0; i < n; i++) {
            const uint32_t o = heap(projectile::kBytes, 16);
            EXPECT_EQ(GuestCall(0x000D6380).ecx(o).pops(0).result(Result::Eax).run().eax, o);
            GuestCall(0x000D4140).args({o}).pops(0).result(Result::None).run();
            objects.push_back(o);
        }
        return objects;
    }
    // A slot carrying p, appended to `list` with the given activation time.
    uint32_t make_slot(uint32_t list, uint32_t p, float time = 0.0f) {
        const uint32_t s = heap(projectile::slot::kBytes);
        wr32(s + projectile::slot::kObject, p);
        wrf(s + projectile::slot::kTime, time);
        ListFakes::list_append(list, s);
        return s;
    }
    uint32_t db_ = 0;
    std::unique_ptr<ListFakes> lists_;
};

}  // namespace vavodo_test
