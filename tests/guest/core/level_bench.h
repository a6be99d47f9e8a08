// The level bench: a WorldStepRecord built by the real constructor in the
// test heap (its render view's constructor faked) and published at
// g:0x8D2484; the game's word store faked as the plain store it is, so the
// real database routines link objects; resource entries of both node
// layouts, game objects with fake vtables added through the real database;
// and the calls of several fakes merged into one ordered list.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

namespace vavodo_test {

// The record's layout.
struct WorldStep {
    static constexpr uint32_t kBytes = 0x4814;
    static constexpr uint32_t kRenderView = 0x2090, kRegistry = 0x2784, kEndState = 0x4808;
    static constexpr uint32_t kCutsceneScene = 0x480C, kScene = 0x480D, kSceneWord = 0x4810;
    static constexpr uint32_t kCount = 128, kSlots = 132;
    static constexpr uint32_t kLive = 0x8D2484, kCamera = 0x8D2480, kMarker = 0x8D2488;
};

// The addresses of the calls of `fakes`, in the order they happened.
inline std::vector<uint32_t> call_order(std::initializer_list<const FakeFn*> fakes) {
    std::vector<std::pair<uint64_t, uint32_t>> all;
    for (const FakeFn* f : fakes)
        for (const FakeCall& c : f->calls) all.emplace_back(c.seq, f->address());
    std::sort(all.begin(), all.end());
    std::vector<uint32_t> out;
    for (auto& [seq, address] : all) out.push_back(address);
    return out;
}

class LevelBench : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // The game's word store: [ecx] = the argument, eax the old word.
        word_store_ = std::make_unique<FakeFn>(0x00097AD0, 4);
        word_store_->body([](const FakeCall& c) {
            g_eax = rd32(c.ecx);
            wr32(c.ecx, c.arg(0));
        });
        record_ = heap(WorldStep::kBytes);
        FakeFn view(0x0004F330, 0);
        GuestCall(0x000F2B60).ecx(record_).pops(0).result(Result::Eax).run();
    }

    uint32_t record() const { return record_; }
    uint32_t registry() const { return record_ + WorldStep::kRegistry; }

    // A resource whose registry node is its first two words (link, id).
    uint32_t resource(uint32_t id, uint32_t bytes = 32) {
        uint32_t r = heap(bytes);
        wr32(r + 4, id);
        return r;
    }
    // A bucket-0 resource: its node at +4 (link +4, id +8); answers the node.
    uint32_t resource_node_at_4(uint32_t id, uint32_t bytes = 32) {
        uint32_t r = heap(bytes);
        wr32(r + 8, id);
        return r + 4;
    }
    // Links a node at the head of a registry bucket, raises the count and
    // files it in the id table, as the package load does.
    void register_node(uint32_t node, uint32_t bucket) {
        wr32(node, rd32(registry() + 4 * bucket));
        wr32(registry() + 4 * bucket, node);
        wr16(registry() + WorldStep::kCount, rd16(registry() + WorldStep::kCount) + 1);
        GuestCall(0x000F27D0).ecx(registry()).args({node}).pops(4).result(Result::Regs).run();
    }

    // A game object with a fake vtable (slots planted by the caller through
    // vtable()), id and role word, added to the main database's bucket
    // through the real add.
    uint32_t object(uint32_t bucket, uint32_t id, uint32_t bytes = 0x500) {
        uint32_t o = heap(bytes);
        uint32_t vt = heap(64 * 4);
        wr32(o, vt);
        wr32(o + 20, id);
        GuestCall(0x00019880).ecx(record_).args({o, bucket}).pops(8).result(Result::Regs).run();
        return o;
    }
    FakeVtable vtable(uint32_t object) const { return FakeVtable(rd32(object)); }

    std::unique_ptr<FakeFn> word_store_;
    uint32_t record_ = 0;
};

}  // namespace vavodo_test
