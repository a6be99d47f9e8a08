// Shared ground of the scene list tests: the block built by its own
// initialiser, material records, models whose draw slots are fakes, and the
// submit calls in their guest forms.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "guest/scene/scene_lists.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

namespace scene_test {

using scene::SceneLists;

class SceneListsTest : public vavodo_test::GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        vavodo_test::GuestCall(0x0004FCD0).ecx(SceneLists::kAddress).pops(0).run();
    }

    // A material record and its texture record.
    uint32_t material() {
        const uint32_t texture = heap(0x40), record = heap(0x20);
        wr32(record + scene::kMaterialTexture, texture);
        return record;
    }
    static uint32_t bound(uint32_t material) { return rd32(material + scene::kMaterialTexture) + scene::kTextureHeader; }

    // A model (or any object with a table) whose table is `table`; its owner
    // record names no owner.
    uint32_t model(uint32_t table) {
        const uint32_t m = heap(0x600), owner_record = heap(16);
        wr32(m, table);
        wr32(m + 0x550, owner_record);
        return m;
    }
    uint32_t table() { return heap(0x40); }

    uint32_t matrix(float tx) {
        const uint32_t m = heap(64);
        for (uint32_t i = 0; i < 16; i++) wrf(m + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
        wrf(m + 0x30, tx);
        return m;
    }

    // A pick source whose chain is empty.
    uint32_t no_source() { return heap(16); }

    void submit(uint32_t m, uint32_t at, uint32_t mat, uint32_t second, uint32_t flags) {
        vavodo_test::GuestCall(0x00052090).args({m, at, mat, second, flags, no_source()}).pops(0).run();
    }
    void submit_additive(uint32_t m, uint32_t at, uint32_t mat) {
        vavodo_test::GuestCall(0x00052230).args({m, at, mat}).pops(0).run();
    }
    void submit_group(uint32_t key, uint32_t object, uint32_t at, uint32_t mat, uint32_t colour) {
        vavodo_test::GuestCall(0x00051F20).args({key, object, at, mat, 2, colour}).pops(0).run();
    }

    // The nodes of a list entry, head first.
    static std::vector<uint32_t> chain(uint32_t head_word, uint32_t next) {
        std::vector<uint32_t> out;
        for (uint32_t n = rd32(head_word); n != 0 && out.size() < 400; n = rd32(n + next)) out.push_back(n);
        return out;
    }
    static std::vector<uint32_t> models_of(uint32_t list, uint32_t k) {
        std::vector<uint32_t> out;
        for (uint32_t n : chain(list + 4 * k, scene::SceneModelNode::kNext)) out.push_back(rd32(n + scene::SceneModelNode::kModel));
        return out;
    }
    static uint32_t stat(uint32_t word) { return rd32(scene::SceneStats::kCurrent + word); }
};

}  // namespace scene_test
