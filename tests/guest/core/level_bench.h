// The level bench: a WorldStepRecord built by the real constructor in the
// test heap (its render view's constructor faked) and published at
// g:0x8D2484; the game's word store faked as the plain store it is, so the
// real database routines link objects; resource entries of both node
// layouts, game objects with fake vtables added through the real database;
// and a fake per callee of a list.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <functional>
#include <map>
#include <string>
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

// A fake per callee, made together; every fake answers eax 0 unless given
// another result or body.
struct Callee {
    uint32_t address, pops, args;
};

class FakeSet {
public:
    // One fake per callee of the list, but those of `except`, which run.
    template <size_t N>
    explicit FakeSet(const Callee (&callees)[N], std::initializer_list<uint32_t> except = {}) {
        for (const Callee& c : callees) {
            if (fakes_.count(c.address) || std::find(except.begin(), except.end(), c.address) != except.end()) continue;
            auto f = std::make_unique<FakeFn>(c.address, c.pops);
            f->args(c.args).body([](const FakeCall&) { g_eax = 0; });
            fakes_[c.address] = std::move(f);
        }
    }
    FakeFn& operator[](uint32_t address) { return *fakes_.at(address); }
    // The addresses of their calls, in the order they happened.
    std::vector<uint32_t> order() const {
        std::vector<MarkedFake> all;
        for (auto& [a, f] : fakes_) all.push_back({f.get()});
        return call_order(all);
    }

private:
    std::map<uint32_t, std::unique_ptr<FakeFn>> fakes_;
};

// Every callee of the world step but the database walk and the helper
// library's normalise, each with its pops and the stack words it records.
inline constexpr Callee kWorldStepCallees[] = {
    {0x000E6080, 0, 0}, {0x000E60B0, 0, 1}, {0x000C7350, 0, 0}, {0x0001BBD0, 0, 1}, {0x0009E1D0, 0, 1},
    {0x00068DC0, 4, 1}, {0x0009C380, 0, 1}, {0x00089220, 0, 1}, {0x000D43E0, 0, 1}, {0x0008F230, 0, 1},
    {0x0008E360, 0, 1}, {0x000881C0, 0, 1}, {0x00087E00, 0, 1}, {0x00093870, 0, 1}, {0x0008C340, 0, 1},
    {0x0008D6C0, 0, 1}, {0x000DBBE0, 0, 1}, {0x00043C00, 0, 0}, {0x00043C20, 0, 0}, {0x0004D270, 0, 2},
    {0x0004DFB0, 0, 1}, {0x0008D860, 0, 1}, {0x0004DD10, 0, 4}, {0x0004D9F0, 0, 1}, {0x00054E70, 0, 0},
    {0x00042AE0, 0, 0}, {0x000E47D0, 0, 1}, {0x0005AAC0, 0, 1}, {0x000C73E0, 0, 0}, {0x000C8010, 4, 1},
    {0x0005CC40, 0, 0}, {0x0006A130, 0, 2}, {0x000CA210, 0, 1}, {0x000E6AC0, 0, 0},
};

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

    // The package directory: fakes of its six accessors, each (index, 0)
    // with the caller removing them, answering from `chunks`.
    struct Chunk {
        uint32_t type, data, id, size;
    };
    std::vector<Chunk> chunks;
    uint32_t directory_word4 = 0;
    void serve_directory() {
        auto make = [&](uint32_t address, std::function<uint32_t(uint32_t)> answer) {
            auto f = std::make_unique<FakeFn>(address, 0);
            f->args(2).body([answer](const FakeCall& c) { g_eax = answer(c.arg(0)); });
            directory_.push_back(std::move(f));
        };
        auto at = [this](uint32_t i) -> const Chunk& {
            static const Chunk none{0xFFFFFFFF, 0, 0, 0};
            return i < chunks.size() ? chunks[i] : none;
        };
        make(0x000D3A10, [this](uint32_t) { return static_cast<uint32_t>(chunks.size()); });
        make(0x000D3A40, [this](uint32_t) { return directory_word4; });
        make(0x000D3B50, [at](uint32_t i) { return at(i).type; });
        make(0x000D3BB0, [at](uint32_t i) { return at(i).data; });
        make(0x000D3B00, [at](uint32_t i) { return at(i).id; });
        make(0x000D3BA0, [at](uint32_t i) { return at(i).size; });
    }
    FakeFn& accessor(uint32_t address) {
        for (auto& f : directory_)
            if (f->address() == address) return *f;
        return *directory_.front();
    }

    // A PlacementRecord: kind, the name block (N bytes, the name and its
    // terminator rounded up to 4), then the body words.
    uint32_t placement(uint32_t kind, const std::string& name, const std::vector<uint32_t>& body) {
        const uint32_t n = (static_cast<uint32_t>(name.size()) + 4) & ~3u;
        const uint32_t r = heap(8 + n + 4 * static_cast<uint32_t>(body.size()) + 4);
        wr32(r, kind);
        wr32(r + 4, n);
        for (size_t k = 0; k < name.size(); k++) wr8(r + 8 + static_cast<uint32_t>(k), static_cast<uint8_t>(name[k]));
        uint32_t a = r + 8 + n;
        for (uint32_t w : body) wr32(a, w), a += 4;
        return r;
    }

    // The ResourceFactory at [0x4B8328]: slots 5 .. 11 answer the resources
    // queued for them (0 when none is left), slot 11 with three arguments.
    std::map<uint32_t, std::vector<uint32_t>> factory_answers;
    uint32_t resource_factory() {
        if (factory_) return factory_;
        factory_ = heap(64);
        wr32(factory_, heap(64));
        wr32(0x4B8328, factory_);
        for (uint32_t slot = 5; slot <= 11; slot++) {
            auto f = std::make_unique<FakeFn>(0, slot == 11 ? 12 : 4);
            f->body([this, slot](const FakeCall&) {
                auto& q = factory_answers[slot];
                g_eax = q.empty() ? 0 : q.front();
                if (!q.empty()) q.erase(q.begin());
            });
            FakeVtable(rd32(factory_)).slot(4 * slot, *f);
            factory_slots_[slot] = std::move(f);
        }
        return factory_;
    }
    FakeFn& factory_slot(uint32_t slot) { return *factory_slots_.at(slot); }

    std::vector<std::unique_ptr<FakeFn>> directory_;
    std::map<uint32_t, std::unique_ptr<FakeFn>> factory_slots_;
    uint32_t factory_ = 0;

    std::unique_ptr<FakeFn> word_store_;
    uint32_t record_ = 0;
};

// What the placement factories share, for their tests: the game pool over the
// test heap (each request's size recorded; `fail_from` makes the n-th request
// on, counting from 0, answer 0) and constructors that give their block a
// vtable whose position, orientation and two anchor slots are recording
// fakes. Make it in SetUp (it installs fakes).
class PlacementFakes {
public:
    // With `fake_pool` false the game's own pool serves the factories.
    explicit PlacementFakes(std::function<uint32_t(uint32_t)> heap, bool fake_pool = true) : heap_(std::move(heap)) {
        if (fake_pool) pool_ = std::make_unique<FakeFn>(0x000E6B50, 0);
        if (pool_) pool_->args(1).body([this](const FakeCall& c) {
            const size_t n = sizes.size();
            sizes.push_back(c.arg(0));
            g_eax = n >= fail_from ? 0 : heap_(c.arg(0));
            if (g_eax) blocks.push_back(g_eax);
        });
        // The slots' code at fixed addresses where no routine lies.
        vtable_ = heap_(64 * 4);
        wr32(vtable_ + 0x28, kSlotCode[0]);
        wr32(vtable_ + 0x2C, kSlotCode[1]);
        wr32(vtable_ + 0x64, kSlotCode[2]);
        wr32(vtable_ + 0x68, kSlotCode[3]);
    }
    // A constructor (ecx the block) that plants the recording vtable, then
    // runs `also` when given.
    FakeFn& constructor(uint32_t address, uint32_t pops = 0, std::function<void(const FakeCall&)> also = nullptr) {
        auto f = std::make_unique<FakeFn>(address, pops);
        f->body([this, also](const FakeCall& c) {
            wr32(c.ecx, vtable_);
            if (also) also(c);
        });
        constructors_.push_back(std::move(f));
        return *constructors_.back();
    }
    FakeFn& pool() { return *pool_; }
    uint32_t vtable() const { return vtable_; }
    // The three float words a position or orientation call received, x first.
    static std::vector<uint32_t> vector_of(const FakeCall& c) { return {c.arg(0), c.arg(1), c.arg(2)}; }
    // One position call with (1, 2, 3) and one orientation call with
    // (4, 5, 6), the pose the factories' test records carry, then one call of
    // each anchor slot with the object's own +0xF0 and +0xE0. Callers wrap it
    // in ASSERT_NO_FATAL_FAILURE when they look at the calls afterwards.
    void expect_placed(uint32_t object) const {
        ASSERT_EQ(position.calls.size(), 1u);
        EXPECT_EQ(vector_of(position.calls[0]), (std::vector<uint32_t>{0x3F800000, 0x40000000, 0x40400000}));
        ASSERT_EQ(orientation.calls.size(), 1u);
        EXPECT_EQ(vector_of(orientation.calls[0]), (std::vector<uint32_t>{0x40800000, 0x40A00000, 0x40C00000}));
        ASSERT_EQ(anchor_a.calls.size(), 1u);
        EXPECT_EQ(anchor_a.calls[0].arg(0), object + 0xF0);
        ASSERT_EQ(anchor_b.calls.size(), 1u);
        EXPECT_EQ(anchor_b.calls[0].arg(0), object + 0xE0);
    }

    std::vector<uint32_t> sizes, blocks;
    size_t fail_from = ~size_t{0};
    static constexpr uint32_t kSlotCode[4] = {0x0016FF50, 0x0016FF60, 0x0016FF70, 0x0016FF80};
    FakeFn position{kSlotCode[0], 12}, orientation{kSlotCode[1], 12}, anchor_a{kSlotCode[2], 4},
        anchor_b{kSlotCode[3], 4};

private:
    std::function<uint32_t(uint32_t)> heap_;
    std::unique_ptr<FakeFn> pool_;
    std::vector<std::unique_ptr<FakeFn>> constructors_;
    uint32_t vtable_ = 0;
};

// A level type table (word per index) and its setter.
struct TypeTable {
    uint32_t setter, table;
};

// Fakes of the type tables' setters, (index, value) with the caller removing
// them, in the order of `tables`: each stores the value into its table for an
// index up to `last` and ignores any other.
template <size_t N>
std::vector<std::unique_ptr<FakeFn>> type_table_setters(const TypeTable (&tables)[N], uint32_t last) {
    std::vector<std::unique_ptr<FakeFn>> setters;
    for (const TypeTable& t : tables) {
        auto f = std::make_unique<FakeFn>(t.setter, 0);
        const uint32_t table = t.table;
        f->args(2).body([table, last](const FakeCall& c) {
            if (c.arg(0) <= last) wr32(table + 4 * c.arg(0), c.arg(1));
        });
        setters.push_back(std::move(f));
    }
    return setters;
}

}  // namespace vavodo_test
